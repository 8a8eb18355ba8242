// The plug-in's folders in the host's data-disc tree and the album name in the formatter's volume labels.
#include <dlfcn.h>

#include <cstring>
#include <ctime>

#include "Utf8.h"
#include "VcdBuild.h"
#include "Unicode.h"
#include "VcdHostTree.h"

namespace vidora {

namespace {

constexpr int kFolderSlots = 6;

// Folder names by slot (the removal order); the creation order is kCreateOrder's.
const char* const kVcdFolders[kFolderSlots] = {"VCD", "CDI", "EXT", "SEGMENT", "MPEGAV", "AUDIO"};
const char* const kSvcdFolders[kFolderSlots] = {"SVCD", nullptr, "EXT", "MPEG2", "MPEGAV", "SEGMENT"};
const int kVcdCreateOrder[kFolderSlots] = {1, 0, 2, 3, 4, 5};
const int kSvcdCreateOrder[kFolderSlots] = {0, 2, 3, 4, 5, -1};

bool InFormatterRoot(const FileTreeEntry* node) {
  const FormatterLink& f = Formatter();
  if (!f.getChild) return false;
  for (DWORD i = 0;; ++i) {
    const FileTreeEntry* child = f.getChild(nullptr, i);
    if (!child) return false;
    if (child == node) return true;
  }
}

// A node and, first, the nodes linked to it through plugInData (bounded: a loop ends the chain).
void RemoveNode(ZEB_CALLBACKS* host, FileTreeEntry* node, int depth) {
  if (!node || depth > 16) return;
  if (auto* linked = static_cast<FileTreeEntry*>(node->plugInData); linked && linked != node)
    RemoveNode(host, linked, depth + 1);
  host->RemoveTreeEntry(node);
}

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = lumvol::NextUtf8(text.data(), text.size(), i);
    // Joliet holds UCS-2 only; what is no character (a malformed byte, an encoded surrogate) is "_" too.
    out.push_back(c < 0x10000 && c != 0xFFFD ? char16_t(c) : u'_');
  }
  return out;
}

std::string Utf8(const char16_t* text, size_t max) {
  std::string out;
  for (size_t i = 0; i < max && text[i]; ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xE000)
      out += '_';  // no surrogate halves
    else
      AppendUtf8(out, c);
  }
  return out;
}

}  // namespace

const FormatterLink& Formatter() {
  static const FormatterLink link = [] {
    FormatterLink l;
    l.getVolume = reinterpret_cast<decltype(l.getVolume)>(dlsym(RTLD_DEFAULT, "IsoFmtGetVolume"));
    l.getChild = reinterpret_cast<decltype(l.getChild)>(dlsym(RTLD_DEFAULT, "IsoFmtGetChild"));
    return l;
  }();
  return link;
}

VOLREC* FormatterVolume() {
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  if (!Formatter().getVolume || Formatter().getVolume(&volume, &violations) != 0) return nullptr;
  return volume;
}

bool IsPlugInFolder(const Module& m, const FileTreeEntry* node) {
  for (const FileTreeEntry* f : m.folders)
    if (f && f == node) return true;
  return false;
}

void RemovePlugInFolders(Module& m) {
  for (FileTreeEntry*& node : m.folders) {
    // The host's tree may have gone with its job: then the handle is stale and only cleared.
    if (node && m.host && m.host->RemoveTreeEntry && InFormatterRoot(node)) RemoveNode(m.host, node, 0);
    node = nullptr;
  }
}

void CreatePlugInFolders(Module& m) {
  RemovePlugInFolders(m);
  if (!m.host || !m.host->AddTreeEntry) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const char* const* names = m.superVcd ? kSvcdFolders : kVcdFolders;
  for (int slot : m.superVcd ? kSvcdCreateOrder : kVcdCreateOrder) {
    if (slot < 0 || !names[slot]) continue;
    FileTreeEntry record{};
    record.flags = FTE_DIRECTORY;
    record.name = names[slot];
    record.date[0] = BYTE(local.tm_year);
    record.date[1] = BYTE(local.tm_mon + 1);
    record.date[2] = BYTE(local.tm_mday);
    record.date[3] = BYTE(local.tm_hour);
    record.date[4] = BYTE(local.tm_min);
    record.date[5] = BYTE(local.tm_sec);
    record.date[6] = BYTE(int8_t(local.tm_gmtoff / 900));  // the real offset from GMT
    m.folders[slot] = static_cast<FileTreeEntry*>(m.host->AddTreeEntry(&record));
  }
}

void ReadAlbumNameFromLabel(Module& m) {
  if (const VOLREC* v = FormatterVolume()) m.albumName = Utf8(v->jVolumeId, std::size(v->jVolumeId));
}

void WriteAlbumNameToLabels(Module& m) {
  VOLREC* v = FormatterVolume();
  if (!v) return;
  const std::string clean = CleanAlbumName(m.albumName);
  const std::u16string joliet = Utf16(clean).substr(0, std::size(v->jVolumeId) - 1);
  std::memset(v->jVolumeId, 0, sizeof v->jVolumeId);
  std::copy(joliet.begin(), joliet.end(), v->jVolumeId);
  const std::string iso = vcdauthor::IsoLabel(clean);
  std::memset(v->volumeId, 0, sizeof v->volumeId);
  std::memcpy(v->volumeId, iso.data(), std::min(iso.size(), sizeof v->volumeId - 1));
}

}  // namespace vidora
