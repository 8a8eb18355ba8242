#include "TempFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "AppMessages.h"
#include "AppSettings.h"
#include "DriveTypes.h"
#include "FileOps.h"
#include "PathStrings.h"
#include "PrivateFolder.h"
#include "ResStrings.h"
#include "StartupSequence.h"
#include "TempFiles.h"
#include "TextFormat.h"
#include "proc.h"

namespace {

// A chosen "Temporary Files" folder refused at start, until the notice says so.
CString& RefusedTempFolder() {
  static CString folder;
  return folder;
}

// The user's own folder, or one of the system's (root's, such as /tmp); a link only when it and the folder it
// leads to are.
bool FolderOfUserOrSystem(const CString& folder) {
  CString named = folder;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  struct stat link {}, target {};
  // A missing folder is replaced as one that cannot be written.
  if (lstat(named.c_str(), &link) != 0 || stat(named.c_str(), &target) != 0) return true;
  auto trusted = [](uid_t owner) { return owner == getuid() || owner == 0; };
  return trusted(link.st_uid) && trusted(target.st_uid);
}

CString CacheHome() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const std::string home = proc::HomeFolder();
  return home.empty() ? CString() : home + "/.cache";
}

bool SameFileSystem(const CString& a, const CString& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Empty when the user has neither a cache nor a temporary folder of his own.
CString ReplacementFolder() {
  const CString temp = GetTempPath();
  CString best;
  if (!FindBestTempDrive(best) || best.empty()) return temp;
  if (!temp.empty() && SameFileSystem(temp, best)) return temp;
  CString folder = best + kProgramTempFolderName;
  CreateFolderPath(folder.c_str());  // a failure shows at the next check
  return folder;
}

// Projects and disc images belong with the user's documents (else the home folder), never in a folder
// the system empties.
CString ProjectsFolder() {
  char path[MAX_PATH];
  for (int csidl : {CSIDL_PERSONAL, CSIDL_PROFILE})
    if (GetShellFolderPath(nullptr, path, csidl, FALSE) && IsFolderWritable(path)) return path;
  return ReplacementFolder();
}

// Inside the user's temporary folder or cache, which the system may empty.
bool InTemporaryFolder(const CString& folder) {
  CString inside = folder;
  AddBackslash(inside);
  // The default's name only: making it here would say at every start that someone else holds it, also
  // while a folder of the user's choice takes the temporary files.
  const CString defaultName = CString(privdir::TempRoot()) + "/tessaro-" + std::to_string(getuid());
  for (CString temp : {defaultName, CacheHome()}) {
    if (temp.empty()) continue;
    AddBackslash(temp);
    if (inside.compare(0, temp.size(), temp) == 0) return true;
  }
  return false;
}

}  // namespace

BOOL FindBestTempDrive(CString& root) {
  CString cache = CacheHome();
  if (!cache.empty()) AddBackslash(cache);
  const CString candidates[] = {cache, GetTempPath()};
  ULONGLONG bestFree = 0;
  root = cache;
  BOOL found = FALSE;
  for (const CString& candidate : candidates) {
    if (candidate.empty() || !FolderExists(candidate.c_str())) continue;
    if (GetDriveType(candidate.c_str()) != DRIVE_FIXED) continue;
    ULONGLONG totalFree = 0;
    if (!GetDiskSpace(candidate.c_str(), nullptr, nullptr, &totalFree) || totalFree <= bestFree) continue;
    if (!IsFileWritable((candidate + kWritableTestFile).c_str())) continue;
    bestFree = totalFree;
    root = candidate;
    found = TRUE;
  }
  return found;
}

void SetupTempFolders(CAppSettings& settings) {
  if (!IsFolderWritable(settings.m_imageBase) || InTemporaryFolder(settings.m_imageBase)) {
    const CString folder = ProjectsFolder();
    if (!folder.empty()) settings.m_imageBase = settings.m_imageFolder = folder;
  }
  // "Temporary Files" empty is the default, the user's own temporary folder (GetTempPath), decided at each
  // use and never stored as if chosen; a stored name of it (earlier runs stored it) is the default again.
  if (IsDefaultTempFolderName(settings.m_tempFolder)) settings.m_tempFolder.clear();
  // A chosen folder that is not the user's own is refused as the default is.
  if (!settings.m_tempFolder.empty() && !FolderOfUserOrSystem(settings.m_tempFolder)) {
    RefusedTempFolder() = settings.m_tempFolder;
    settings.m_tempFolder.clear();
  }
  if (!settings.m_tempFolder.empty() && !IsFolderWritable(settings.m_tempFolder)) {
    const CString folder = ReplacementFolder();
    if (!folder.empty()) settings.m_tempFolder = IsDefaultTempFolderName(folder) ? CString() : folder;
  }
  // The default is made now, so that a start whose default was taken by someone else says so.
  if (settings.m_tempFolder.empty()) GetTempPath();
  settings.SaveDirectories(nullptr, "Directories");
}

bool IsDefaultTempFolderName(const CString& folder) {
  if (folder.empty()) return false;
  CString named = folder;
  AddBackslash(named);
  const std::string uid = std::to_string(getuid());
  for (std::string root : {privdir::TempRoot(), std::string("/tmp")}) {
    AddBackslash(root);
    if (named == root + "tessaro-" + uid + "/") return true;
  }
  CString cache = CacheHome();
  return !cache.empty() && named == cache + "/" + kOwnTempFallbackName + "/";
}

bool ReportRefusedTempFolder() {
  const CString refused = std::exchange(RefusedTempFolder(), CString());
  if (refused.empty()) return false;
  CString shown = ShownTempNames(PrivateTempFolder(""));
  if (shown.empty()) shown = GetTempPath();
  AppMessageBox(FormatPercentS(LoadResString(IDS_TEMP_FOLDER_NOT_YOURS), {refused, shown}).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
  return true;
}

void SetupTempFolders() { SetupTempFolders(GetAppSettings()); }

void RegisterTempFoldersStep() {
  static bool added = false;
  if (added) return;
  added = true;
  // What the run found refused is said once in that run; the next run in this process finds it anew.
  StartupSequence::Instance().Add({"temporary folders", kRankTempFiles, [] { SetupTempFolders(); }, [] {
                                     RefusedTempFolder().clear();
                                     privdir::ForgetRefusedFolder();
                                   }});
}

BOOL DDV_WritableFolder(BOOL saveAndValidate, const CString& folder) {
  if (!saveAndValidate) return TRUE;
  if (!FolderExists(folder.c_str())) {
    if (AppMessageBoxId(IDS_CREATE_MISSING_FOLDER, MB_YESNO | MB_ICONQUESTION) == IDYES &&
        !CreateFolderPath(folder.c_str())) {
      AppMessageBoxId(IDS_ERROR_CREATING_FOLDER, MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    }
  }
  return IsFolderWritable(folder);
}

bool WarnOfSharedTempFolder(const CString& folder) {
  if (!FolderOpenToOthers(folder)) return false;
  AppMessageBox(FormatPercentS(LoadResString(IDS_TEMP_FOLDER_OPEN_TO_OTHERS), {folder}).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
  return true;
}
