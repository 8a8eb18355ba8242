// Project-file sections of the image jobs.
#include "ProjectSection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "IniLines.h"
#include "IniReadSnapshot.h"
#include "MessageService.h"
#include "RecordingTextIds.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "TextFormat.h"

namespace {

// One line of any length (a path in it is read whole), without its line end.
bool ReadLine(std::FILE* file, CString& line) { return ini::ReadTextLine(file, line); }

void ShowBox(const CString& text) { GetMessageService().Show({text, "", MB_OK | MB_ICONEXCLAMATION}); }

}  // namespace

namespace {

// The sections of a project file, with what identifies the file read (same file, size and time).
struct ProjectSections {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified = {};
  std::vector<std::pair<CString, std::vector<CString>>> list;  // header line, its lines

  bool Describes(const struct stat& st) const {
    return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
           modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec;
  }
};

std::shared_ptr<const ProjectSections> ReadSections(std::FILE* file, const struct stat& st) {
  auto sections = std::make_shared<ProjectSections>();
  sections->device = st.st_dev;
  sections->inode = st.st_ino;
  sections->size = st.st_size;
  sections->modified = st.st_mtim;
  CString line;
  while (ReadLine(file, line)) {
    if (!CleanScriptLine(line)) continue;
    line.pop_back();  // the blank CleanScriptLine adds
    if (line[0] == '[') sections->list.emplace_back(line, std::vector<CString>());
    else if (!sections->list.empty()) sections->list.back().second.push_back(line);
  }
  return sections;
}

}  // namespace

SectionRead ReadProjectSection(const char* projectFile, const CString& header, std::vector<CString>& lines) {
  lines.clear();
  // While the project is read as a whole (a snapshot of it is held), its sections are parsed once.
  auto sections = std::static_pointer_cast<const ProjectSections>(IniSnapshotAttachment(projectFile));
  struct stat st;
  if (!sections || ::stat(projectFile, &st) != 0 || !sections->Describes(st)) {
    std::FILE* file = OpenRegularStream(projectFile, "rb");
    if (!file) return SectionRead::kCannotOpen;
    if (::fstat(::fileno(file), &st) != 0) {
      std::fclose(file);
      return SectionRead::kCannotOpen;
    }
    sections = ReadSections(file, st);
    std::fclose(file);
    SetIniSnapshotAttachment(projectFile, sections);
  }
  for (const auto& [headerLine, sectionLines] : sections->list) {
    if (headerLine.compare(0, header.size(), header) != 0) continue;
    lines = sectionLines;
    return SectionRead::kFound;
  }
  return SectionRead::kNoSection;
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
