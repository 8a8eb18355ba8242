// Placeholders of scheduled commands.
#include <sys/utsname.h>

#include <mutex>

#include "ResStrings.h"
#include "ScheduledActions.h"
#include "TempFiles.h"
#include "proc.h"

namespace {

constexpr UINT kIdsLanguageCode = 1137;

struct Folders {
  CString windows, system, temp, program;
};

// The folders are read once, at the first use.
const Folders& SystemFolders() {
  static Folders folders;
  static std::once_flag once;
  std::call_once(once, [] {
    folders.windows = "/usr";
    folders.system = "/usr/bin";
    folders.temp = GetTempPath();
    folders.program = proc::ProgramFolder();
    while (folders.program.size() > 1 && folders.program.back() == '/') folders.program.pop_back();
  });
  return folders;
}

CString OsVersionText() {
  struct utsname name {};
  if (uname(&name) != 0) return {};
  return CString(name.sysname) + " " + name.release;
}

void ReplaceAll(CString& text, const char* placeholder, const CString& value) {
  const CString key = placeholder;
  for (size_t at = text.find(key); at != CString::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
}

}  // namespace

CString ReplaceSchedulePlaceholders(const CString& text) {
  if (text.find('%') == CString::npos) return text;
  CString out = text;
  const Folders& folders = SystemFolders();
  ReplaceAll(out, "%APPVER%", "5,0,5,862");
  ReplaceAll(out, "%APP%", "zebkav");
  ReplaceAll(out, "%OSVER%", OsVersionText());
  ReplaceAll(out, "%OS%", "LINUX");
  ReplaceAll(out, "%LANG%", LoadResString(kIdsLanguageCode));
  ReplaceAll(out, "%WINDIR%", folders.windows);
  ReplaceAll(out, "%WINSYSDIR%", folders.system);
  ReplaceAll(out, "%TMPDIR%", folders.temp);
  ReplaceAll(out, "%APPDIR%", folders.program);
  return out;
}
