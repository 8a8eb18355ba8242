// Project-file sections of the image jobs.
#include "ProjectSection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MessageService.h"
#include "RecordingTextIds.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "TextFormat.h"

namespace {

constexpr size_t kMaxLine = 1024;

// One line of at most kMaxLine characters; the rest of a longer line is dropped.
bool ReadLine(std::FILE* file, CString& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLine) line += char(c);
  }
  return any;
}

void ShowBox(const CString& text) { GetMessageService().Show({text, "", MB_OK | MB_ICONEXCLAMATION}); }

}  // namespace

SectionRead ReadProjectSection(const char* projectFile, const CString& header, std::vector<CString>& lines) {
  lines.clear();
  std::FILE* file = OpenRegularStream(projectFile, "rb");
  if (!file) return SectionRead::kCannotOpen;
  CString line;
  bool inSection = false;
  while (ReadLine(file, line)) {
    if (!CleanScriptLine(line)) continue;
    line.pop_back();  // the blank CleanScriptLine adds
    if (!inSection) {
      inSection = line.compare(0, header.size(), header) == 0;
      continue;
    }
    if (line[0] == '[') break;
    lines.push_back(line);
  }
  std::fclose(file);
  return inSection ? SectionRead::kFound : SectionRead::kNoSection;
}

BOOL AppendProjectText(const char* projectFile, const CString& text) {
  // An existing project file is appended to; a missing one is created (never through a link).
  OpenRefusal why = OpenRefusal::None;
  std::FILE* file = OpenRegularStream(projectFile, "ab", &why);
  if (!file && why == OpenRefusal::Missing) {
    const int fd = ::open(projectFile, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    file = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    if (!file && fd >= 0) ::close(fd);
  }
  if (!file) {
    ShowBox(LoadResString(IDS_PROJECT_OPEN_ERROR));
    return FALSE;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    ShowBox(LoadResString(IDS_ERROR_WRITING_TO) + " " + projectFile);
    return FALSE;
  }
  return TRUE;
}

bool TakeKey(const CString& line, const char* key, CString& value) {
  const size_t n = std::strlen(key);
  if (line.compare(0, n, key) != 0) return false;
  value = line.substr(n);
  return true;
}

CString Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%lx", static_cast<unsigned long>(value));
  return text;
}

DWORD ParseHex(const CString& text) { return DWORD(std::strtoul(text.c_str(), nullptr, 16)); }
