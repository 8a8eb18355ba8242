#include "AddSources.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <set>
#include <string_view>
#include <utility>
#include <optional>
#include <vector>

#include "AppMessages.h"
#include "AppSettings.h"
#include "DatadiscTextIds.h"
#include "DriveTypeCache.h"
#include "DriveTypes.h"
#include "EntryIdentity.h"
#include "HfsCatalog.h"
#include "JolietCut.h"
#include "JolietNameCheck.h"
#include "MessageService.h"
#include "NameRules.h"
#include "NotedFile.h"
#include "ResStrings.h"
#include "SourcePlace.h"
#include "hfsvol.h"

namespace {

ConflictPromptFn& ConflictHandler() {
  static ConflictPromptFn handler;
  return handler;
}
OldVersionsPromptFn& OldVersionsHandler() {
  static OldVersionsPromptFn handler;
  return handler;
}
std::function<void(const CString&)>& ProgressHandler() {
  static std::function<void(const CString&)> handler;
  return handler;
}
std::function<void(const CString&)>& NoticeHandler() {
  static std::function<void(const CString&)> handler;
  return handler;
}

void Notice(const CString& text) {
  if (NoticeHandler())
    NoticeHandler()(text);
  else
    GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONINFORMATION});
}

// Names an item that was left out.
void LeftOut(UINT id, const CString& path) {
  CString text = LoadResString(id);
  const size_t at = text.find("%s");
  if (at != CString::npos) text.replace(at, 2, path);
  Notice(text);
}

// Names an item left out because it is reached through a link another user may change.
void LeftOutThroughOthersLink(CString path, const RefusedLink& link) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Notice(FormatMessageText(LoadResString(kIdsLeftOutOthersLink), {path, link.path, UserName(link.owner)}));
}

// Opens the folder at path for reading its names, every link on the path decided as a source's are: -1 with
// errno (ELOOP and *refused for a link another user may change).
int OpenFolderByPath(const CString& path, RefusedLink* refused) {
  SourceFolder folder;
  if (!folder.Open(path, refused)) return -1;
  return openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

CString RealPath(const CString& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? CString(buffer) : CString();
}

std::function<CString(const CString&)>& MediumLookup() {
  static std::function<CString(const CString&)> lookup;
  return lookup;
}

// The root of the separate medium (a disc, a removable drive, a mounted disk image or a user mount)
// holding the folder (real path), empty when it is on none.
CString MediumRootOf(const CString& folder) {
  CString root;
  if (MediumLookup()) {
    root = MediumLookup()(folder);
  } else if (BatchOnSeparateMedium(folder)) {
    root = GetMountPointOf(folder.c_str());
  }
  return root.empty() ? root : RealPath(root);
}

// The medium of the folder being read by the outermost AddFolderContents (valid while one runs).
CString g_readMedium;

// The last source folder of the batch and its medium: a project's files come folder by folder, and each
// look-up reads the system's mount table.
struct MediumOfFolder {
  bool valid = false;
  CString folder;
  CString root;
} g_lastMedium;

// The same for the folder of the last source read.
MediumOfFolder g_lastSourceMedium;

const CString& BatchMediumRootOf(const CString& folder) {
  if (!g_lastMedium.valid || g_lastMedium.folder != folder) g_lastMedium = {true, folder, MediumRootOf(folder)};
  return g_lastMedium.root;
}

// The path leads off the medium at root (through a link of its own or of a folder above it).
bool LeadsOffMedium(const CString& path, const CString& root) {
  const CString real = RealPath(path);
  if (real.empty()) return false;  // a missing target: named as such where it is read
  return !(real == root || root == "/" ||
           (real.compare(0, root.size(), root) == 0 && real.size() > root.size() && real[root.size()] == '/'));
}

constexpr int kMaxHfsNesting = 64;

std::atomic<bool> g_cancelRequested{false};
// Batch state, from one reset call to the next (UI thread).
int g_rememberedAnswer = -1;
std::set<const CFsEntry*> g_metOldEntries;  // the disc's entries a new one met (is)
// "Adding %s" every fifth folder, counted over the program run.
unsigned g_folderCounter = 0;

// Folders being read by AddFolderContents further up the call chain (device, inode): no loops through
// bind mounts or the like.
std::set<std::pair<dev_t, ino_t>>& FoldersInProgress() {
  static std::set<std::pair<dev_t, ino_t>> folders;
  return folders;
}

// The folder whose entries AddFolderContents is adding (innermost), while its descriptor is open: a subfolder
// of it is opened relative to it, not by its whole path.
struct FolderBeingRead {
  const CString* path = nullptr;
  int fd = -1;
  const CString* real = nullptr;  // its resolved path (empty: not known)
};
FolderBeingRead g_folderBeingRead;

// A subfolder opened by AddFromSource for its checks, handed to the AddFolderContents that reads it, with its
// resolved path where that is known without resolving it.
struct OpenedFolder {
  int fd = -1;
  CString real;
};
OpenedFolder g_openedSubfolder;

// Descriptors of folders held open by AddFolderContents further up the call chain; past the limit a folder's
// descriptor is closed while its subfolders are read, so a deep tree never runs out of them.
int g_heldFolderFds = 0;
constexpr int kMaxHeldFolderFds = 64;

// The resolved path of the entry name in the folder resolved to real, the entry being no link.
CString JoinResolved(const CString& real, const CString& name) {
  CString joined;
  joined.reserve(real.size() + 1 + name.size());
  joined = real;
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// Opens the folder at path (sourceFolder + name) for reading, relative to the folder being read when that is
// sourceFolder, never through a link another user may change (*refused names it). A name that is no link now
// has as its resolved path the resolved one of the folder being read with the name (where that is known); a
// link is walked as a source's path is.
OpenedFolder OpenFolder(const char* sourceFolder, const CString& name, const CString& path, RefusedLink* refused) {
  if (path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return {};
  }
  const FolderBeingRead& parent = g_folderBeingRead;
  if (parent.fd < 0 || *parent.path != sourceFolder) return {OpenFolderByPath(path, refused), {}};
  const int fd = openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return {fd, parent.real && !parent.real->empty() ? JoinResolved(*parent.real, name) : CString()};
  if (errno != ELOOP && errno != ENOTDIR) return {};
  // A link (or one now, swapped since the read): walked, each link on its way decided on.
  const int reached = OpenSourceEntryAt(parent.fd, *parent.path, name, nullptr, refused);
  if (reached < 0) return {};
  const int opened = openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = errno;
  close(reached);
  errno = error;
  return {opened, {}};
}

// Opens the folder and tells whether it can be listed and its entries examined: what was opened (fd -1:
// nothing) goes to its reading. A path too long to open is left to the folder's reading, which names it as
// such. A link another user may change on its way is named here.
bool FolderCanBeRead(const char* sourceFolder, const FsFindData& find, const CString& path, OpenedFolder& opened,
                     RefusedLink& refused) {
  opened = OpenFolder(sourceFolder, find.longName, path, &refused);
  if (opened.fd < 0 && !refused.path.empty()) return false;
  if (opened.fd < 0) return errno == ENAMETOOLONG || errno == ENOENT;  // gone: nothing to add, nothing to name
  if (faccessat(opened.fd, ".", X_OK, AT_EACCESS) == 0) return true;
  close(opened.fd);
  opened.fd = -1;
  return false;
}

// Closes a descriptor on every way out of a scope unless it was handed on.
struct FdCloser {
  int& fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

void ShowAdding(const CString& name) {
  if (!ProgressHandler()) return;
  if (name.empty()) {
    ProgressHandler()(CString());
    return;
  }
  CString text = LoadResString(kIdsAdding);
  size_t at = text.find("%s");
  if (at != CString::npos) text.replace(at, 2, name);
  ProgressHandler()(text);
}

void CountFolder(const CString& name) {
  if (++g_folderCounter % 5 == 0) ShowAdding(name);
}

bool LevelCheckOn() {
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  if (IsoFmtGetVolume(&volume, &violations) == 0 && volume) return volume->checkLevel != 0;
  return GetAppSettings().m_checkLevels != 0;
}

// A file's ISO 9660 name without a dot gets one when "Append Dot" is on.
void AppendDotIfWanted(CString& name, BOOL isFolder) {
  if (!isFolder && name.find('.') == CString::npos && GetAppSettings().m_appendDot) name += '.';
}

CString WithDot(CString name, BOOL isFolder) {
  AppendDotIfWanted(name, isFolder);
  return name;
}

CString JoinNative(const CString& folder, std::string_view name) {
  CString path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

void SetRemovableMediumLookup(std::function<CString(const CString& folder)> lookup) {
  MediumLookup() = std::move(lookup);
  g_lastMedium = MediumOfFolder{};
  g_lastSourceMedium = MediumOfFolder{};
}

CString SourceMediumRoot(const CString& path) {
  const size_t last = path.rfind('/');
  if (last == CString::npos) return {};
  // A project's files come folder by folder.
  if (g_lastSourceMedium.valid && path.compare(0, last, g_lastSourceMedium.folder) == 0 &&
      g_lastSourceMedium.folder.size() == last)
    return g_lastSourceMedium.root;
  CString folder = path;
  for (;;) {
    const size_t slash = folder.rfind('/');
    if (slash == CString::npos) return {};
    folder.resize(slash == 0 ? 1 : slash);
    const CString root = BatchMediumRootOf(folder);
    if (!root.empty() || folder == "/") {
      g_lastSourceMedium = {true, path.substr(0, last), root};
      return root;
    }
  }
}

bool OpenFileLeadsOffMedium(int fd, const CString& root) {
  return LeadsOffMedium("/proc/self/fd/" + std::to_string(fd), root);
}

void SetConflictPromptHandler(ConflictPromptFn handler) { ConflictHandler() = std::move(handler); }
void SetOldVersionsPromptHandler(OldVersionsPromptFn handler) { OldVersionsHandler() = std::move(handler); }
void SetAddProgressHandler(std::function<void(const CString&)> handler) { ProgressHandler() = std::move(handler); }
std::function<void(const CString&)> SetAddNoticeHandler(std::function<void(const CString&)> handler) {
  std::swap(NoticeHandler(), handler);
  return handler;
}

BOOL IsLinkToHoldingFolder(const CString& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return FALSE;
  const CString target = RealPath(path);
  const size_t slash = path.rfind('/');
  const CString holder = RealPath(slash == CString::npos ? CString(".") : slash == 0 ? CString("/") : path.substr(0, slash));
  if (target.empty() || holder.empty()) return FALSE;
  if (target == "/" || holder == target) return TRUE;
  return holder.compare(0, target.size(), target) == 0 && holder[target.size()] == '/';
}
void RequestAddCancel() { g_cancelRequested = true; }

namespace {
thread_local ConflictPlace g_conflictPlace;
}  // namespace

const ConflictPlace& CurrentConflictPlace() { return g_conflictPlace; }
ScopedConflictPlace::ScopedConflictPlace(ConflictPlace place) : previous_(g_conflictPlace) { g_conflictPlace = place; }
ScopedConflictPlace::~ScopedConflictPlace() { g_conflictPlace = previous_; }

int ConflictPrompt(CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder, int* applyAll,
                   int remembered) {
  // The status line names the entry asked about, not a folder added before it.
  if (ConflictHandler()) {
    ShowAdding(name);
    return ConflictHandler()(name, status, joliet, clash, isFolder, applyAll, remembered);
  }
  return CONFLICT_DISCARD;
}

namespace {

// The old-versions rule for a file that is one the disc holds (old: every version of it there). Returns 1 to
// go on (version, per tree, set when a new one is to be used), 0 to add nothing, -1 when cancelled.
int ApplyOldVersions(std::vector<CFsFileEntry*>& old, const CString& name, const FsDateTime& newDate,
                     int version[2]) {
  CFsFileEntry* newest = nullptr;
  int highest[2] = {-1, -1};
  for (CFsFileEntry* f : old) {
    if (f->GetIsoVersion() > highest[1] || !newest) newest = f;
    highest[0] = std::max(highest[0], int(f->GetJolietVersion()));
    highest[1] = std::max(highest[1], int(f->GetIsoVersion()));
  }
  const auto dropOld = [&old] {
    for (CFsFileEntry* f : old) delete f;  // each takes itself out of the list and the trees
    old.clear();
  };
  CAppSettings& settings = GetAppSettings();
  int choice = settings.m_multisessionFileHandling;
  if (choice == 4) {
    BOOL keep = FALSE;
    choice = OldVersionsHandler() ? OldVersionsHandler()(name, keep) : 3;
    if (choice < 0) return -1;
    if (keep) settings.m_multisessionFileHandling = choice;
  }
  switch (choice) {
    case 0:
      dropOld();
      return 1;
    case 1: {
      FsDateTime date;
      if (newest && newest->GetDate(date, !newest->TestFlags(FSE_NOJOLIET)) && newDate.valid &&
          date.Serial() < newDate.Serial()) {
        dropOld();
        return 1;
      }
      return 0;
    }
    case 2:
      version[0] = highest[0] + 1;
      version[1] = highest[1] + 1;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

CFsEntry* CFsDirEntry::AddFromSource(const void* source, const char* sourceFolder, int flags, WORD* status,
                                     const char* isoName, const char* jolietName, BOOL isFolder, void* context) {
  if (status) *status = 0;
  const FsFindData* find = (flags & FSA_DISK) ? static_cast<const FsFindData*>(source) : nullptr;
  const CFsEntry* copy = (flags & FSA_COPY) ? static_cast<const CFsEntry*>(source) : nullptr;
  const HfsCatalogInfo* hfs = (flags & FSA_HFS) ? static_cast<const HfsCatalogInfo*>(source) : nullptr;
  CString jName = jolietName ? jolietName : "";
  CString iName = isoName ? isoName : "";
  bool haveJoliet = jolietName != nullptr, haveIso = isoName != nullptr;
  if (copy) {
    isFolder = copy->IsDirectory();
    if (!copy->TestFlags(FSE_NOISO)) flags |= FSA_ISO;
    if (!copy->TestFlags(FSE_NOJOLIET)) flags |= FSA_JOLIET;
    if (!haveIso) iName = copy->GetIsoName();
    if (!haveJoliet) jName = copy->GetJolietName();
    haveIso = haveJoliet = true;
  }
  if (flags & FSA_RESET) {
    g_lastMedium = MediumOfFolder{};
    g_lastSourceMedium = MediumOfFolder{};
    ForgetBatchDriveTypes();
    g_rememberedAnswer = -1;
    g_cancelRequested = false;
    g_metOldEntries.clear();
    return nullptr;
  }
  if (g_cancelRequested.exchange(false) &&
      AppMessageBoxId(kIdsReallyCancel, MB_YESNO | MB_ICONQUESTION) == IDYES && status) {
    *status = FSAS_CANCELLED;
    return nullptr;
  }
  if (hfs) {
    isFolder = hfs->isFolder;
    // A file without a data fork has nothing to share on the PC side.
    if (!isFolder && hfs->dataForkLength == 0 && !GetAppSettings().m_allowEmptyDataFork) return nullptr;
  } else if (find && sourceFolder) {
    // A pipe, socket or device named by the caller itself (a folder's read leaves them out already) holds
    // no file data: left out as the folder's read leaves it out.
    // So is a file the caller names through a link another user may change.
    if (!isFolder && FoldersInProgress().empty()) {
      const CString path = JoinNative(sourceFolder, find->longName);
      struct stat st;
      OpenRefusal why = OpenRefusal::None;
      RefusedLink refused;
      const int fd = OpenSourceFile(path, O_PATH, FileKind::Regular, &st, &why, &refused);
      const int error = errno;
      if (fd >= 0) close(fd);
      if (!refused.path.empty()) {
        LeftOutThroughOthersLink(path, refused);
        return nullptr;
      }
      if (why == OpenRefusal::NotRegular && error != EISDIR) {
        LeftOut(kIdsLeftOutNotAFile, path);
        return nullptr;
      }
    }
    // A link on a disc or memory stick that leads off it would pull one of the user's own files in.
    const CString& medium = FoldersInProgress().empty() ? BatchMediumRootOf(sourceFolder) : g_readMedium;
    if (!medium.empty()) {
      const CString path = JoinNative(sourceFolder, find->longName);
      if (LeadsOffMedium(path, medium)) {
        LeftOut(kIdsLeftOutOffMedium, path);
        return nullptr;
      }
    }
  }
  OpenedFolder openedFolder;  // the folder to read, opened for its checks
  FdCloser closeOpenedFolder{openedFolder.fd};
  if (find && isFolder && sourceFolder) {
    // A link to a folder that holds it would bring the folder in again and again, and so would a mount of
    // such a folder: left out and named.
    const CString path = JoinNative(sourceFolder, find->longName);
    struct stat link, target;
    const bool isLink = !find->notLink && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // A folder's read examined the entry a moment ago (its target, as stat gives it); its reading checks the
    // folder it opens again.
    const bool readJustNow = !FoldersInProgress().empty() && find->inode != 0;
    if (readJustNow) {
      target.st_dev = dev_t(find->device);
      target.st_ino = ino_t(find->inode);
    }
    const bool backToOneBeingRead = (readJustNow || stat(path.c_str(), &target) == 0) &&
                                    FoldersInProgress().count({target.st_dev, target.st_ino}) != 0;
    if ((isLink && backToOneBeingRead) || (!find->notLink && IsLinkToHoldingFolder(path))) {
      LeftOut(kIdsLeftOutLinkLoop, path);
      return nullptr;
    }
    if (backToOneBeingRead) {
      LeftOut(kIdsLeftOutFolderLoop, path);
      return nullptr;
    }
    // A folder that cannot be listed, or whose entries cannot be examined, would go onto the disc empty.
    RefusedLink refused;
    if (!FolderCanBeRead(sourceFolder, *find, path, openedFolder, refused)) {
      if (!refused.path.empty())
        LeftOutThroughOthersLink(path, refused);
      else
        LeftOut(kIdsLeftOutUnreadableFolder, path);
      return nullptr;
    }
  }

  const CString hfsName = hfs ? MacRomanToAnsi(hfs->name, sizeof hfs->name) : CString();
  bool isoNameMade = false;  // by IsoNameFromSource, which appends the dot as the settings say
  // The checks of the names as the source gave them, while they stand (Joliet, ISO 9660).
  WORD madeChecks[2] = {0, 0};
  bool checkKnown[2] = {false, false};
  if (find && !haveJoliet && !haveIso) {
    SourceNamesOf(find->longName.c_str(), find->shortName.c_str(), isFolder, jName, iName, madeChecks);
    haveJoliet = haveIso = isoNameMade = true;
    checkKnown[0] = checkKnown[1] = true;
  }
  if (!haveJoliet) {
    if (find) {
      jName = ReplaceColons(find->longName.c_str());
      haveJoliet = true;
    } else if (hfs) {
      jName = hfsName;
      haveJoliet = true;
    } else {
      flags &= ~FSA_JOLIET;
    }
  }
  if (!haveIso) {
    if (find) {
      iName = IsoNameFromSource(find->longName.c_str(), find->shortName.c_str(), isFolder);
      haveIso = isoNameMade = true;
    } else if (hfs) {
      iName = IsoNameFromSource(hfsName.c_str(), "", isFolder);
      haveIso = isoNameMade = true;
    } else {
      flags &= ~FSA_ISO;
    }
  }
  if (!isoNameMade) AppendDotIfWanted(iName, isFolder);

  // Each name is converted once for its look-ups and its store, and again only where it may have changed.
  FsTreeName jKey(jName.c_str(), TRUE), iKey(iName.c_str(), FALSE);
  bool keyStale[2] = {false, false};  // jName or iName set anew since its key was made
  const auto nameSetAnew = [&](int pass) {
    keyStale[pass] = true;
    checkKnown[pass] = false;
  };
  WORD lastStatus[2] = {0, 0};
  int version[2] = {-1, -1};
  CFsDirEntry* mergeTarget = nullptr;
  // The entry the new one is goes by its whole name, never by a name compared without case: a folder adds
  // into it; a file of the disc is met under the names the disc gave it (which stand, being on the disc
  // already, beside whatever the disc held next to them) and the old-versions rule decides.
  // A source's own name is taken as it stands (it does not change); any other whole name is made here.
  CString madeWhole;
  const CString* sourceWhole = nullptr;
  if (copy)
    madeWhole = copy->TestFlags(FSE_PREVSESSION) ? copy->GetWholeDiscName() : OwnWholeName(*copy);
  else if ((find || hfs) && haveJoliet && jolietName)
    madeWhole = OwnWholeName(find ? find->longName : hfsName, jName);
  else if (find || hfs)
    sourceWhole = find ? &find->longName : &hfsName;
  else
    madeWhole = haveJoliet ? jName : iName;
  if (madeWhole.empty() && copy) madeWhole = copy->GetIsoName();
  const CString& whole = sourceWhole ? *sourceWhole : madeWhole;
  std::vector<CFsFileEntry*> sameOld;
  bool namesOfOldEntry = false;
  static const CString kNoName;
  for (CFsEntry* e : FindSameEntries(this, whole, haveJoliet ? jName : kNoName, jKey, haveIso ? iName : kNoName,
                                     iKey, isFolder, &g_metOldEntries)) {
    if (e->TestFlags(FSE_PREVSESSION)) g_metOldEntries.insert(e);
    if (isFolder) {
      if (!mergeTarget && !e->TestFlags(FSE_EXTERNAL | FSE_GENERATED)) mergeTarget = static_cast<CFsDirEntry*>(e);
    } else if (e->TestFlags(FSE_PREVSESSION)) {
      sameOld.push_back(static_cast<CFsFileEntry*>(e));
    }
  }
  if (!sameOld.empty()) {
    const CFsFileEntry* old = sameOld.front();
    if (!old->TestFlags(FSE_NOJOLIET)) {
      jName = old->GetJolietName();
      nameSetAnew(0);
    }
    if (!old->TestFlags(FSE_NOISO)) {
      iName = old->GetIsoName();
      nameSetAnew(1);
    }
    namesOfOldEntry = true;
  }
  // The source's date, wanted only where a file of an earlier session is the new one.
  const auto newDate = [&] {
    FsDateTime date;
    if (find) date = LocalFromUnix(UnixFromFileTime(find->lastWrite));
    if (copy) copy->GetSourceDate(date);
    return date;
  };
  if (!sameOld.empty() && (flags & (FSA_ISO | FSA_JOLIET))) {
    const int go = ApplyOldVersions(sameOld, whole, newDate(), version);
    if (go < 0) {
      if (status) *status = FSAS_CANCELLED;
      return nullptr;
    }
    if (go == 0) {
      if (status) *status = FSAS_OLD_VERSION_KEPT;
      return nullptr;
    }
  }
  if (mergeTarget) lastStatus[(flags & FSA_JOLIET) ? 0 : 1] = (flags & FSA_JOLIET) ? FSAS_DIR_JOLIET : FSAS_DIR_ISO;
  // The entry holding the name in one tree that the new one may not stand beside: never the entry it is (a
  // version kept stays beside it), nor, for a file met under the disc's names, another entry of the disc.
  std::vector<CFsEntry*> named;  // one list for every look-up below
  const auto clashOf = [&](const FsTreeName& key, BOOL folders) -> CFsEntry* {
    if (folders && !firstSubdir_) return nullptr;  // no folder here to clash with (most folders hold files only)
    named.clear();
    EntriesNamed(key, folders, named);
    for (CFsEntry* e : named) {
      if (std::find(sameOld.begin(), sameOld.end(), e) != sameOld.end()) continue;
      if (namesOfOldEntry && e->TestFlags(FSE_PREVSESSION)) continue;
      return e;
    }
    return nullptr;
  };
  bool jolietSettled = false;  // the Joliet name was changed to stand in Joliet
  for (int pass = 0; pass < 2 && !mergeTarget; ++pass) {
    const BOOL joliet = pass == 0;
    if (!(flags & (joliet ? FSA_JOLIET : FSA_ISO))) continue;
    int prompts = 0;
    // A name the user let stand (Ignore) is still checked for clashes: two entries never share a name. The
    // status still names what was let stand.
    bool nestingIgnored = false, nameIgnored = namesOfOldEntry;
    WORD letStand = 0;
    for (;;) {
      CString& name = joliet ? jName : iName;
      FsTreeName& key = joliet ? jKey : iKey;
      if (keyStale[pass]) {
        key = FsTreeName(name.c_str(), joliet);
        keyStale[pass] = false;
      }
      WORD st = 0;
      CFsEntry* clash = nullptr;
      if (!nestingIgnored && !joliet && isFolder && depth_ >= 7 && LevelCheckOn()) {
        st = FSAS_NESTING;
      } else if (!nameIgnored && IsNameViolation(checkKnown[pass] ? madeChecks[pass]
                                                 : joliet         ? CheckJolietName(key.wide)
                                                                  : MakeIsoName(key.oem.c_str(), nullptr, isFolder))) {
        st = FSAS_NAME;
      } else if (CFsEntry* file = clashOf(key, FALSE)) {
        st = joliet ? FSAS_FILE_JOLIET : FSAS_FILE_ISO;
        clash = file;
      } else if (CFsEntry* dir = clashOf(key, TRUE)) {
        st = joliet ? FSAS_DIR_JOLIET : FSAS_DIR_ISO;
        clash = dir;
      } else {
        lastStatus[pass] = 0;
        break;
      }
      lastStatus[pass] = st;
      // The same entry asked again is asked in person; the batch's remembered answer stays for the others
      // unless this answer is for all.
      const bool again = ++prompts >= 2;
      int applyAll = 0;
      int answer;
      {
        ScopedConflictPlace place({this, nullptr});
        answer = ConflictPrompt(name, st, joliet, clash, isFolder, &applyAll, again ? -1 : g_rememberedAnswer);
      }
      nameSetAnew(pass);  // the prompt may have given the entry another name
      if (applyAll || !again) g_rememberedAnswer = applyAll ? answer : -1;
      if (answer == CONFLICT_ABORT) {
        g_rememberedAnswer = -1;
        if (status) *status = WORD(lastStatus[0] | lastStatus[1] | FSAS_CANCELLED);
        return nullptr;
      }
      if (answer == CONFLICT_DISCARD) {
        if (status) *status = WORD(lastStatus[0] | lastStatus[1]);
        return nullptr;
      }
      if (answer == CONFLICT_CHANGE) {
        if (joliet) {
          iName = WithDot(IsoNameFromSource(jName.c_str(), "", isFolder), isFolder);
          nameSetAnew(1);
          jolietSettled = true;
        }
        nameIgnored = false;
        letStand &= WORD(~FSAS_NAME);  // the new name is checked afresh
        continue;
      }
      // Ignore: the name stays as it is; what the answer let stand is not asked again.
      if (st == FSAS_NESTING) {
        nestingIgnored = true;
      } else if (st == FSAS_NAME) {
        nameIgnored = true;
      } else {
        break;
      }
      letStand |= st;
    }
    lastStatus[pass] |= letStand;
  }
  WORD finalStatus = WORD(lastStatus[0] | lastStatus[1]);
  auto done = [&](CFsEntry* result) {
    if (status) *status = finalStatus;
    return result;
  };

  if (isFolder) {
    CFsDirEntry* folder = mergeTarget;
    if (!folder) {
      if (find) {
        folder = new CFsDirEntry(*find, sourceFolder, this, flags & (FSA_ISO | FSA_JOLIET));
      } else if (hfs) {
        folder = new CFsDirEntry(*hfs, this, flags & (FSA_ISO | FSA_JOLIET));
      } else if (copy) {
        folder = new CFsDirEntry(*static_cast<const CFsDirEntry*>(copy), this, 0xFFFF);
      } else {
        folder = new CFsDirEntry(this, haveIso ? iName.c_str() : nullptr, haveJoliet ? jName.c_str() : nullptr);
        return done(folder);
      }
      if (flags & FSA_JOLIET) folder->SetName(jName.c_str(), TRUE);
      if (flags & FSA_ISO) folder->SetName(iName.c_str(), FALSE);
      if (jolietSettled) folder->SetFlags(FSE_JOLIETSETTLED);
    }
    const int childFlags = flags & ~(FSA_DISK | FSA_COPY | FSA_RESET);
    BOOL ok = TRUE;
    if (find) {
      folder->source_.longName = find->longName;
      std::swap(g_openedSubfolder, openedFolder);
      ok = folder->AddFolderContents(sourceFolder, childFlags, context);
    } else if (hfs) {
      ok = folder->AddHfsFolderContents(*hfs, childFlags, context);
    } else if (copy) {
      ok = folder->CopyFolderContents(static_cast<const CFsDirEntry*>(copy), childFlags, context);
    }
    if (!ok) finalStatus |= FSAS_CANCELLED;
    return done(folder);
  }

  CFsFileEntry* file = nullptr;
  if (find) {
    // Both names are set below when both trees are asked for: names made from the source would be replaced.
    std::optional<NamesGivenScope> namesFollow;
    if ((flags & FSA_JOLIET) && (flags & FSA_ISO)) namesFollow.emplace();
    file = new CFsFileEntry(*find, sourceFolder, this, 0);
  } else if (hfs)
    file = new CFsFileEntry(*hfs, this, 0);
  else if (copy)
    file = new CFsFileEntry(*static_cast<const CFsFileEntry*>(copy), this, 0);
  else
    return done(nullptr);
  const WORD newVersion = GetAppSettings().m_appendVersion ? 1 : 0;
  if (find || hfs) {
    // The constructor left both trees out for want of link bits; take the ones asked for.
    file->ClearFlags(FSE_NOISO | FSE_NOJOLIET);
    file->InheritExclusion(this);
    if (!(flags & FSA_ISO)) file->SetFlags(FSE_NOISO);
    if (!(flags & FSA_JOLIET)) file->SetFlags(FSE_NOJOLIET);
    file->ShareJolietData();
  }
  if (flags & FSA_JOLIET) {
    file->SetJolietVersion(WORD(version[0] >= 0 ? version[0] : newVersion));
    // A name the disc's tool kept longer than ours: the new entry's own is made by our rules.
    if (namesOfOldEntry && jKey.wide.size() > size_t(kMaxJolietName)) {
      MakeJolietName(CString(jName).c_str(), jName);
      jKey = FsTreeName(jName.c_str(), TRUE);
    }
    file->SetName(jKey);
    if (jolietSettled) file->SetFlags(FSE_JOLIETSETTLED);
  }
  if (flags & FSA_ISO) {
    file->SetIsoVersion(WORD(version[1] >= 0 ? version[1] : newVersion));
    file->SetName(iKey);
  }
  if (!AddFile(file, FALSE)) {
    delete file;
    return done(nullptr);
  }
  int bits = (file->TestFlags(FSE_NOISO) ? 0 : FSL_ISO) | (file->TestFlags(FSE_NOJOLIET) ? 0 : FSL_JOLIET);
  if (bits) file->Link(bits);
  return done(file);
}

namespace {

// The names in a folder, read by getdents64 straight from its descriptor (opendir would copy the descriptor
// and examine it again): each zero-ended, end to end in text, with its place and whether the read calls it a
// file or folder (no link). FALSE when the read failed.
struct ReadName {
  size_t at, size;
  bool notLink;
};
bool ReadFolderNames(int fd, CString& text, std::vector<ReadName>& names) {
  alignas(8) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);  // records are 8-byte aligned
      at += e->d_reclen;
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      const size_t size = std::strlen(e->d_name);
      names.push_back({text.size(), size, e->d_type == DT_DIR || e->d_type == DT_REG});
      text.append(e->d_name, size + 1);
    }
  }
}

// The same through opendir, for a folder that could not be opened by its path alone (too long).
bool ReadFolderNamesByPath(const CString& path, CString& text, std::vector<ReadName>& names) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    const size_t size = std::strlen(e->d_name);
    names.push_back({text.size(), size, e->d_type == DT_DIR || e->d_type == DT_REG});
    text.append(e->d_name, size + 1);
  }
  closedir(dir);
  return true;
}

}  // namespace

BOOL CFsDirEntry::AddFolderContents(const char* sourceFolder, int flags, void* context) {
  const CString diskPath = JoinNative(sourceFolder ? sourceFolder : "", source_.longName);
  // The folder is opened once (by AddFromSource for its checks, relative to its parent, or here by its path):
  // the descriptor says it is a folder (a link: its target), reads its names and examines each of them
  // relative to it, so no entry costs a walk of the whole path. Past a depth it is closed while a subfolder
  // is read, so a deep tree holds a bounded number of descriptors.
  OpenedFolder opened = std::exchange(g_openedSubfolder, OpenedFolder{});
  int folderFd = opened.fd;
  RefusedLink refusedFolder;
  int openError = 0;
  if (folderFd < 0 && diskPath.size() < PATH_MAX) {
    folderFd = OpenFolderByPath(diskPath, &refusedFolder);
    openError = errno;
  }
  if (!refusedFolder.path.empty()) {
    LeftOutThroughOthersLink(diskPath, refusedFolder);
    return TRUE;
  }
  struct stat self {};
  const bool isFolder = folderFd >= 0 ? fstat(folderFd, &self) == 0
                                      : stat(diskPath.c_str(), &self) == 0 && S_ISDIR(self.st_mode);
  const auto key = std::make_pair(self.st_dev, self.st_ino);
  const bool outermost = FoldersInProgress().empty();
  if (isFolder && outermost) g_readMedium = MediumRootOf(diskPath);
  // Not a folder, or a folder inside itself: nothing more.
  if (!isFolder || !FoldersInProgress().insert(key).second) {
    if (folderFd >= 0) close(folderFd);
    return TRUE;
  }
  CountFolder(source_.longName);
  // Its resolved path, for its files' notes and its subfolders' own.
  const CString real = opened.real.empty() ? RealPath(diskPath) : std::move(opened.real);
  KnownFolderPlaceScope place(diskPath, real);
  KnownFolderDeviceScope device(diskPath, self.st_dev);

  // The names as the folder read gives them, with their types (a name the read calls a folder or a file is no
  // link).
  CString text;
  std::vector<ReadName> names;
  // A folder the opening refused is never read by its path: only one too long to open is.
  bool read = false;
  if (folderFd >= 0)
    read = ReadFolderNames(folderFd, text, names);
  else if (diskPath.size() >= PATH_MAX)
    read = ReadFolderNamesByPath(diskPath, text, names);
  else
    errno = openError;
  if (!read && folderFd < 0 && errno != ENOENT && errno != ENAMETOOLONG)
    LeftOut(kIdsLeftOutUnreadableFolder, diskPath);  // nothing of it is added
  // In name order.
  const auto nameOf = [&text](const ReadName& n) { return std::string_view(text.data() + n.at, n.size); };
  std::sort(names.begin(), names.end(), [&](const ReadName& a, const ReadName& b) { return nameOf(a) < nameOf(b); });

  // An entry's status: a link is walked as a source's path is (*refused: one another user may change).
  auto statEntry = [&](std::string_view n, struct stat& st, RefusedLink& refused) {
    if (diskPath.size() + 1 + n.size() >= PATH_MAX) return stat(JoinNative(diskPath, n).c_str(), &st);
    if (folderFd < 0) {
      // Closed while a subfolder was read: opened again, and only the very folder read so far is taken.
      folderFd = OpenFolderByPath(diskPath, nullptr);
      struct stat again {};
      if (folderFd >= 0 && (fstat(folderFd, &again) != 0 || again.st_dev != self.st_dev || again.st_ino != self.st_ino)) {
        close(folderFd);
        folderFd = -1;
        errno = ESTALE;
      }
      if (folderFd < 0) return -1;
    }
    if (fstatat(folderFd, n.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;  // zero-ended in the text
    if (!S_ISLNK(st.st_mode)) return 0;
    const int fd = OpenSourceEntryAt(folderFd, diskPath, CString(n), &st, &refused);
    if (fd < 0) return -1;
    close(fd);
    return 0;
  };
  const FolderBeingRead outer = g_folderBeingRead;
  ++g_heldFolderFds;
  BOOL result = TRUE;
  FsFindData find;  // one record for every entry: each fills all of it
  for (const ReadName& named : names) {
    const std::string_view n = nameOf(named);
    // Links give their targets: the file or the folder (unless it holds the link, see AddFromSource).
    struct stat st;
    RefusedLink refused;
    if (statEntry(n, st, refused) != 0) {
      const CString path = JoinNative(diskPath, n);
      struct stat link;
      const int error = errno;
      if (!refused.path.empty())
        LeftOutThroughOthersLink(path, refused);
      else if (error == ENAMETOOLONG)
        LeftOut(kIdsLeftOutPathTooLong, path);  // no file below it could be read by its path either
      else if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        LeftOut(kIdsLeftOutBrokenLink, path);
      else if (error != ENOENT)
        LeftOut(kIdsLeftOutUnreadable, path);  // no permission to look at it, or a read error
      continue;  // else gone since the folder was read
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) {
      LeftOut(kIdsLeftOutNotAFile, JoinNative(diskPath, n));  // devices, pipes and sockets hold no file data
      continue;
    }
    FsFindDataFromStat(n, st, find);
    find.notLink = named.notLink;
    if (folder && folderFd >= 0 && g_heldFolderFds > kMaxHeldFolderFds) {
      close(folderFd);
      folderFd = -1;
    }
    g_folderBeingRead = {&diskPath, folderFd, &real};
    WORD status = 0;
    AddFromSource(&find, diskPath.c_str(), flags | FSA_DISK, &status, nullptr, nullptr, folder, context);
    if (status & FSAS_CANCELLED) {
      result = FALSE;
      break;
    }
  }
  g_folderBeingRead = outer;
  --g_heldFolderFds;
  if (folderFd >= 0) close(folderFd);
  FoldersInProgress().erase(key);
  if (FoldersInProgress().empty()) ShowAdding(CString());
  return result;
}

BOOL CFsDirEntry::AddHfsFolderContents(const HfsCatalogInfo& source, int flags, void* context) {
  if (depth_ > kMaxHfsNesting) return TRUE;  // a damaged catalog whose folder holds one of its parents
  CountFolder(MacRomanToAnsi(source.name, sizeof source.name));
  BOOL result = TRUE;
  for (short i = 1; i > 0; ++i) {
    BYTE name[32] = {};
    HFS_CATINFO item;
    item.vRefNum = source.volumeRef;
    item.dirId = source.id;
    item.index = i;
    item.name = name;
    if (Q9volGetCatInfo(&item) != HFS_OK) break;
    const HfsCatalogInfo info = HfsCatalogInfoOf(item);
    WORD status = 0;
    AddFromSource(&info, nullptr, flags | FSA_HFS, &status, nullptr, nullptr, info.isFolder, context);
    if (status & FSAS_CANCELLED) {
      result = FALSE;
      break;
    }
  }
  return result;
}

BOOL CFsDirEntry::CopyFolderContents(const CFsDirEntry* source, int flags, void* context) {
  if (!source || IsWithin(source)) return TRUE;  // a folder is never copied into itself
  CopyFilterRules(source);
  const std::vector<CFsFileEntry*> files(source->files_.begin(), source->files_.end());
  for (CFsFileEntry* f : files) {
    WORD status = 0;
    AddFromSource(f, nullptr, flags | FSA_COPY, &status, nullptr, nullptr, FALSE, context);
    if (status & FSAS_CANCELLED) return FALSE;
  }
  std::vector<CFsDirEntry*> subs;
  for (CFsDirEntry* d = source->firstSubdir_; d; d = d->nextSibling_) subs.push_back(d);
  for (CFsDirEntry* d : subs) {
    CountFolder(d->GetJolietName());
    WORD status = 0;
    AddFromSource(d, nullptr, flags | FSA_COPY, &status, nullptr, nullptr, TRUE, context);
    if (status & FSAS_CANCELLED) return FALSE;
  }
  return TRUE;
}


CFsDirEntry* CFsDirEntry::AddPath(const char* jolietPath, const char* isoPath) {
  const std::vector<CString> joliet = DiscPathComponents(jolietPath);
  const std::vector<CString> iso = DiscPathComponents(isoPath);
  if (joliet.empty()) return nullptr;
  CFsDirEntry* folder = this;
  for (size_t i = 0; i < joliet.size(); ++i) {
    CString isoName;
    if (iso.size() == joliet.size())
      isoName = iso[i];
    else if (i + 1 == joliet.size() && !iso.empty())
      isoName = iso[0];
    else
      isoName = IsoNameFromSource(joliet[i].c_str(), "", TRUE);  // never a folder without an ISO name
    CFsEntry* next = folder->AddFolderFromSource(nullptr, nullptr, FSA_ISO | FSA_JOLIET, nullptr, isoName.c_str(),
                                                 joliet[i].c_str(), nullptr);
    if (!next || !next->IsDirectory()) return nullptr;
    folder = static_cast<CFsDirEntry*>(next);
  }
  return folder;
}

BOOL CFsDirEntry::RenameEntry(const char* isoName, const char* jolietName, BOOL isFolder, CFsEntry* entry) {
  if (!entry) return 0;
  CString iName = isoName ? CString(isoName) : entry->GetIsoName();
  CString jName = jolietName ? CString(jolietName) : entry->GetJolietName();
  AppendDotIfWanted(iName, isFolder);
  for (int pass = 0; pass < 2; ++pass) {
    const BOOL joliet = pass == 0;
    if (entry->TestFlags(joliet ? FSE_NOJOLIET : FSE_NOISO)) continue;
    CString& name = joliet ? jName : iName;
    bool nameIgnored = false;
    for (;;) {
      WORD st = 0;
      CFsEntry* clash = nullptr;
      WORD check = joliet ? CheckJolietName(name.c_str()) : CheckIsoName(name.c_str(), nullptr, isFolder);
      if (!nameIgnored && check != 0) {
        st = FSAS_NAME;
      } else if (CFsFileEntry* f = FindFileExcept(name.c_str(), joliet, static_cast<CFsFileEntry*>(
                                                                             entry->IsDirectory() ? nullptr : entry));
                 f && f != entry) {
        st = joliet ? FSAS_FILE_JOLIET : FSAS_FILE_ISO;
        clash = f;
      } else if (CFsDirEntry* d = FindSubdirExcept(name.c_str(), joliet,
                                                   entry->IsDirectory() ? static_cast<CFsDirEntry*>(entry) : nullptr)) {
        st = joliet ? FSAS_DIR_JOLIET : FSAS_DIR_ISO;
        clash = d;
      } else {
        break;
      }
      int answer;
      {
        ScopedConflictPlace place({this, entry});
        answer = ConflictPrompt(name, st, joliet, clash, isFolder, nullptr, -1);
      }
      if (answer == CONFLICT_ABORT || answer == CONFLICT_DISCARD) return 0;
      if (answer == CONFLICT_CHANGE) {
        nameIgnored = false;
        continue;
      }
      if (st != FSAS_NAME) break;
      nameIgnored = true;  // a name let stand is still checked for clashes
    }
  }
  // A Joliet name the user gives is the entry's name for Rock Ridge too.
  if (jolietName && entry->GetJolietName() != jName) entry->ClearFlags(FSE_JOLIETSETTLED);
  entry->SetName(jName.c_str(), TRUE);
  entry->SetName(iName.c_str(), FALSE);
  return 1;
}
