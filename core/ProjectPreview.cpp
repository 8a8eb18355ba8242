#include "ProjectPreview.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "ResStrings.h"
#include "SettingsStore.h"
#include "TessaroDoc.h"
#include "TextFormat.h"

namespace {

constexpr int kPreviewValueSize = 512;

CString Value(const char* path, const char* key) {
  char buffer[kPreviewValueSize] = {};
  ReadSettingBuf(kProjectSection, key, "", buffer, sizeof buffer, path);
  return buffer;
}

CString Extension(const char* path) {
  const CString p = path;
  const size_t dot = p.rfind('.');
  const size_t slash = p.rfind('/');
  if (dot == CString::npos || (slash != CString::npos && dot < slash)) return {};
  return p.substr(dot + 1);
}

CString Formatted(UINT id, const CString& argument) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, LoadResString(id).c_str(), argument.c_str());
  return buffer;
}

}  // namespace

CString ProjectFilePreview(const char* path) {
  CString text;
  if (CString description = Value(path, "Description"); !description.empty())
    text += LoadResString(IDS_PREVIEW_DESCRIPTION) + ": " + description + "\n";
  if (CString type = Value(path, "DiscType"); !type.empty()) text += type + "\n";
  if (CString time = Value(path, "DiscTime"); !time.empty()) text += time + "\n";
  const CString track = LoadResString(IDS_PREVIEW_TRACK);
  for (unsigned n = 1;; ++n) {
    const CString value = Value(path, ("Track" + std::to_string(n)).c_str());
    if (value.empty()) break;
    char number[16];
    std::snprintf(number, sizeof number, " %2u: ", n);
    text += track + number + value + "\n";
  }
  return text;
}

std::function<CString(const char*)>& DiscImagePreviewReader() {
  static std::function<CString(const char*)> reader;
  return reader;
}

CString FilePreview(const char* path) {
  if (!path) return {};
  const CString extension = Extension(path);
  if (strcasecmp(extension.c_str(), "cpj") == 0) return ProjectFilePreview(path);
  if (strcasecmp(extension.c_str(), "q9d") == 0 && DiscImagePreviewReader()) return DiscImagePreviewReader()(path);
  return {};
}

CString ImageTrackPreviewLine(int track, int start, int end, const char* modeName) {
  // The end is inclusive: a track from block 0 to 149 is 150 blocks long.
  const long long blocks = end >= start ? (long long)end - start + 1 : 0;
  CString time;
  FormatBlockTime(time, DWORD(blocks), TRUE);
  char number[16];
  std::snprintf(number, sizeof number, " %2d: ", track);
  return "\t" + LoadResString(IDS_PREVIEW_TRACK) + number + Formatted(IDS_PREVIEW_LENGTH, time) + " (" +
         (modeName ? modeName : "") + ")\n";
}
