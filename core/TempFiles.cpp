#include "TempFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "FileOps.h"
#include "PathStrings.h"
#include "PrivateFolder.h"
#include "RunFolder.h"
#include "proc.h"
#include "StartupSequence.h"
#include "registry.h"

namespace {

// Recorded value: REG_BINARY of the tag, the owner's process id and the owner's start time (clock ticks
// since boot, telling a reused process id apart), each little-endian.
constexpr DWORD kRecordSize = 16;

ULONGLONG ProcessStartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the command name start with field 3 (state); the start time is field 22.
  size_t pos = close + 2;
  for (int field = 3; field < 22 && pos != std::string::npos; ++field) {
    pos = line.find(' ', pos);
    if (pos != std::string::npos) ++pos;
  }
  return pos == std::string::npos ? 0 : std::strtoull(line.c_str() + pos, nullptr, 10);
}

void PutLE(BYTE* at, ULONGLONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

ULONGLONG GetLE(const BYTE* at, int bytes) {
  ULONGLONG value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<ULONGLONG>(at[i]) << (8 * i);
  return value;
}

// The tag of a recorded run folder (the program's private folder of one run inside the temporary folder).
constexpr DWORD kRunFolderTag = 0x52554E46;  // "RUNF"

// True when the recorded owner is this process or no longer runs.
bool OwnerGone(const registry::Value& value) {
  if (value.type != REG_BINARY || value.data.size() < kRecordSize) return true;  // no owner recorded
  const int pid = static_cast<int>(GetLE(value.data.data() + 4, 4));
  const ULONGLONG started = GetLE(value.data.data() + 8, 8);
  if (pid == getpid()) return true;
  if (pid <= 0 || !proc::ProcessAlive(pid)) return true;
  return started != 0 && ProcessStartTime(pid) != started;  // the id now belongs to another process
}

std::unique_ptr<CTempFileList> g_list;

constexpr const char kRunFolderStem[] = "tessaro-";

// Removes a recorded file. One in a run folder of this process goes through its descriptor; one in a run
// folder of an ended run only when that folder is still the user's own and no link, and the folder goes
// once it is empty; any other name as it stands.
void RemoveRecorded(const CString& name) {
  const size_t slash = name.rfind('/');
  const CString folder = slash == CString::npos ? CString() : name.substr(0, slash);
  const CString leaf = name.substr(slash == CString::npos ? 0 : slash + 1);
  if (privdir::RemoveInRunFolder(folder, leaf)) return;
  const size_t stem = folder.rfind('/');
  if (stem == CString::npos || folder.compare(stem + 1, sizeof kRunFolderStem - 1, kRunFolderStem) != 0) {
    RemoveFileQuietly(name.c_str());
    return;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == getuid()) {
    unlinkat(fd, leaf.c_str(), 0);
    rmdir(folder.c_str());  // only when empty; a link at that name is not followed
  }
  close(fd);
}

// A relative name is recorded as the absolute one of the current folder, so a later run started
// elsewhere finds the same file; empty when the current folder cannot be had.
CString AbsoluteName(const char* path) {
  if (path[0] == '/') return path;
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) return {};
  CString name = folder;
  AddBackslash(name);
  return name + path;
}

}  // namespace

CTempFileList::~CTempFileList() { SweepTempFiles(); }

UINT CTempFileList::RegisterTempFile(const char* folder, const char* prefix, UINT unique, CString& name, DWORD tag) {
  if (!folder) return 0;
  CString base = *folder ? AbsoluteName(folder) : CString();
  if (base.empty()) return 0;
  AddBackslash(base);
  const CString shortPrefix = CString(prefix ? prefix : "").substr(0, 3);
  auto nameFor = [&](UINT number) {
    char tail[32];
    std::snprintf(tail, sizeof(tail), "%04X.TMP", number & 0xFFFF);
    return base + shortPrefix + tail;
  };
  CString path;
  UINT used = unique & 0xFFFF;
  if (used != 0) {
    path = nameFor(used);
  } else {
    std::random_device random;
    UINT start = static_cast<UINT>(random()) & 0xFFFF;
    for (UINT i = 0; i < 0x10000 && path.empty(); ++i) {
      const UINT number = (start + i) & 0xFFFF;
      if (number == 0) continue;
      const CString candidate = nameFor(number);
      const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        close(fd);
        path = candidate;
        used = number;
      } else if (errno != EEXIST) {
        return 0;
      }
    }
    if (path.empty()) return 0;
  }
  name = path;
  RecordTempFile(path.c_str(), tag);
  return used;
}

void RecordTempFile(const char* path, DWORD tag) {
  if (!path || !*path) return;
  const CString name = privdir::RealRunName(AbsoluteName(path));
  if (name.empty()) return;
  registry::Value record;
  record.type = REG_BINARY;
  record.data.resize(kRecordSize);
  PutLE(record.data.data(), tag, 4);
  PutLE(record.data.data() + 4, static_cast<ULONGLONG>(getpid()), 4);
  PutLE(record.data.data() + 8, ProcessStartTime(getpid()), 8);
  registry::WriteValue(HKEY_CURRENT_USER, kTempFilesKey, name, record);  // a failure leaves it unswept
}

void ForgetTempFile(const char* path) {
  if (!path || !*path) return;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kTempFilesKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValue(key, privdir::RealRunName(AbsoluteName(path)).c_str());
  RegCloseKey(key);
  SHDeleteEmptyKey(HKEY_CURRENT_USER, kTempFilesKey);
}

void RemoveTempFile(const char* path) {
  if (!path || !*path) return;
  RemoveFileQuietly(path);
  ForgetTempFile(path);
}

BOOL SweepTempFiles() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kTempFilesKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return FALSE;
  for (const std::string& name : registry::ValueNames(HKEY_CURRENT_USER, kTempFilesKey)) {
    registry::Value value;
    if (!registry::ReadValue(HKEY_CURRENT_USER, kTempFilesKey, name, value)) continue;
    if (!OwnerGone(value)) continue;  // another running instance still uses it
    const bool runFolder = value.type == REG_BINARY && value.data.size() >= kRecordSize &&
                           GetLE(value.data.data(), 4) == kRunFolderTag;
    // A run folder of this process goes when the process's run folders are dropped; one of an ended run
    // (killed, say) goes here with whatever it still holds.
    if (runFolder) {
      if (GetLE(value.data.data() + 4, 4) != ULONGLONG(getpid())) privdir::RemoveEndedRunFolder(name, kRunFolderStem);
    } else if (name[0] == '/') {
      // A relative name (recorded by an older run) may mean another file from this folder: only forgotten.
      RemoveRecorded(name);
    }
    if (RegDeleteValue(key, name.c_str()) != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  SHDeleteEmptyKey(HKEY_CURRENT_USER, kTempFilesKey);
  return TRUE;
}

CTempFileList* GetTempFileList() { return g_list.get(); }

void CreateTempFileList() {
  if (g_list) return;
  // What ended runs left (a killed run never swept) goes at the start already; other running instances
  // keep theirs.
  SweepTempFiles();
  g_list = std::make_unique<CTempFileList>();
}

void DestroyTempFileList() {
  g_list.reset();
  privdir::DropRunFolders();
}

CString PrivateTempFolder(const CString& chosen) {
  const CString parent = chosen.empty() ? GetTempPath() : chosen;
  const bool known = !privdir::KnownRunFolder(parent).empty();
  const CString folder = privdir::ProcessRunFolder(parent, kRunFolderStem);
  // A new run folder is recorded as the temporary files are, so that it goes even when this run is killed.
  if (!known && !folder.empty()) {
    CString real = privdir::RealRunName(folder);
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    if (real != parent) RecordTempFile(real.c_str(), kRunFolderTag);
  }
  return folder;
}

CString ShownTempNames(const CString& text) { return privdir::ShownRunNames(text); }

extern "C" int Q9_HostPrivateTempFolder(const char* chosen, char* name, unsigned nameSize, char* real,
                                        unsigned realSize) {
  const CString folder = PrivateTempFolder(chosen ? chosen : "");
  const CString shown = ShownTempNames(folder);
  if (folder.empty() || !name || !real || folder.size() >= nameSize || shown.size() >= realSize) return 0;
  std::memcpy(name, folder.c_str(), folder.size() + 1);
  std::memcpy(real, shown.c_str(), shown.size() + 1);
  return 1;
}

bool FolderOpenToOthers(const CString& folder) {
  struct stat st {};
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX)) return false;
  if (st.st_mode & S_IWOTH) return true;
  if (!(st.st_mode & S_IWGRP)) return false;
  // The user's private group (named as the user, and the user's own) lets nobody else in.
  const passwd* user = getpwuid(getuid());
  const group* owners = getgrgid(st.st_gid);
  return !(st.st_gid == getgid() && user && owners && std::strcmp(user->pw_name, owners->gr_name) == 0);
}

CString GetTempPath() {
  CString folder = privdir::TempRoot();
  AddBackslash(folder);
  folder += "tessaro-" + std::to_string(getuid());
  // A folder someone else took first gives way to the user's own (reported once at start).
  if (!privdir::MakePrivateFolder(folder)) folder = privdir::PrivateFallback(folder, kOwnTempFallbackName);
  if (folder.empty()) return {};
  AddBackslash(folder);
  return folder;
}

CString TempFolderShownName(const CString& chosen) {
  if (!chosen.empty()) return chosen;
  CString folder = GetTempPath();
  if (!folder.empty()) return folder;
  folder = privdir::TempRoot();
  AddBackslash(folder);
  return folder + "tessaro-" + std::to_string(getuid()) + "/";
}

void RegisterTempFilesStep() {
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add({"temporary files", kRankTempFiles, [] { CreateTempFileList(); },
                                   [] { DestroyTempFileList(); }});
}
