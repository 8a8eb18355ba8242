/*
 * Fills the type list with host-owned copies of the records that plug-in libraries give, and
 * builds the New Project list from it. The start-up step installs the host callbacks and job
 * makers, then constructs the manager, whose constructor scans the folder. ProbePlugin loads each
 * library only long enough to copy its records, and failures wait in a mutex-guarded store until
 * ReportSkippedPlugins names them. BuildNewProjectList clones the types, adds the custom project
 * and the History files, and has UpdateMruOrder number them from the settings.
 */
#include "PlugMgr.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CDJob.h"
#include "CDJobDLL.h"
#include "DllRefMap.h"
#include "HostCallbacks.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "ZebPlugin.h"
#include "dynlib.h"
#include "proc.h"
#include "registry.h"

namespace {

// An empty string means that no other folder is set, and GetPluginFolder then takes the program's
// folder.
CString& PluginFolderOverride() {
  static CString folder;
  return folder;
}

// Owns the one manager. It is empty until the start-up step fills it and again after the shut-down
// step resets it.
std::unique_ptr<CPlugMgr>& PlugMgrInstance() {
  static std::unique_ptr<CPlugMgr> instance;
  return instance;
}

// Copies text into a fixed field, cut on a character boundary, always NUL-ended.
void CopyField(char* field, size_t size, const char* text) {
  // Null text counts as empty. size must be at least 1, since the closing NUL is written in any
  // case.
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) {
    // With size 4 and a text of "ab" plus a two-byte character, n goes from 4 to 3. Byte 3 is a
    // continuation byte, so n drops to 2 and the field holds "ab".
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // UTF-8 continuation
  }
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

bool PluginEndsWithNoCase(const char* text, const char* suffix) {
  size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// stat follows symbolic links, so a link to a regular file passes as well.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A listed code overrules the category the library gave, so code 7 ends up in PCAT_DATA whatever
// the record said. Other codes keep theirs.
WORD CategoryForCode(WORD code, WORD keep) {
  switch (code) {
    case 1: case 7: case 8: case 12: case 17: return PCAT_DATA;
    case 2: case 10: case 19: case 24: return PCAT_AUDIO;
    case 3: case 11: case 18: case 25: return PCAT_VIDEO;
    case 6: return PCAT_OTHER;
    case 9: case 20: case 26: return PCAT_COPY;
    default: return keep;
  }
}

// These are the codes CategoryForCode puts in PCAT_COPY; the two lists have to be changed
// together.
bool IsCopyCode(WORD code) { return code == 9 || code == 20 || code == 26; }

// Key of a record in the project MRU: the file of History and template entries, else the type id.
CString MruKey(const ZEB_PLUGINFO* r) {
  // Several files can share one type id, so file entries need their path as key to hold separate
  // places.
  if (r->dwFlags & (PIF_HISTORY | PIF_TEMPLATE)) return r->pszHistoryFile ? r->pszHistoryFile : "";
  return r->szTypeId;
}

// The zeroed record has null text pointers, no flags and no successor. The caller owns it.
ZEB_PLUGINFO* NewBlankRecord() {
  auto* r = new ZEB_PLUGINFO;
  std::memset(static_cast<void*>(r), 0, sizeof(*r));
  return r;
}

// A History entry for one ring value, or null when the entry is skipped.
ZEB_PLUGINFO* MakeHistoryEntry(const CString& path) {
  ZEB_PLUGINFO* r = NewBlankRecord();
  CString ext;
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot counts only after the last slash, so "/a.b/disc" has no extension and is read as a
  // project file.
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) ext = path.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "q9d") != 0) {
    // This index survives only when the type is not found, as CopyProjectType otherwise overwrites
    // the whole record.
    r->dwImageIndex = 42;
    CString typeId;
    ReadSetting(kProjectSection, "Plugin", "", typeId, path.c_str());
    if (typeId.size() > 19) typeId.resize(19);
    if (!typeId.empty()) {
      CopyProjectType(r, typeId.c_str());
      if (ZEB_PLUGINFO* type = FindProjectType(typeId.c_str())) r->dwImageIndex = GetProjectTypeImage(type);
      CString original;
      ReadSetting(kProjectSection, "Original Plugin", "", original, path.c_str());
      ZEB_PLUGINFO* originalType = original.empty() ? nullptr : FindProjectType(original.c_str());
      // A "RAW" project shows the category and image of the type it was made from, if that type is
      // still known.
      if (strcasecmp(typeId.c_str(), "RAW") == 0 && originalType) {
        r->wCategory = originalType->wCategory;
        r->dwImageIndex = GetProjectTypeImage(originalType);
      }
    }
    CString description;
    if (ReadSetting(kProjectSection, "Description", "", description, path.c_str()) && !description.empty())
      CopyField(r->szDisplayName, sizeof(r->szDisplayName), description.c_str());
    // Set after CopyProjectType, which would overwrite the flags. From here on GetProjectTypeImage
    // adds 2 to the stored index.
    r->dwFlags |= PIF_HISTORY_PROJECT;
  } else {
    CopyProjectType(r, "CDIMG");
    CString title;
    const HistoryImageReaders& readers = GetHistoryImageReaders();
    if (readers.title && readers.title(path.c_str(), title))
      CopyField(r->szDisplayName, sizeof(r->szDisplayName), title.c_str());
    // Set again here because the copied "CDIMG" record brought its own index. It stays when no
    // type code can be read.
    r->dwImageIndex = 42;
    DWORD code = 0;
    if (readers.typeCode && readers.typeCode(path.c_str(), code)) {
      if (ZEB_PLUGINFO* type = FindProjectTypeByCode(WORD(code))) {
        r->wCategory = type->wCategory;
        r->dwImageIndex = GetProjectTypeImage(type);
      } else {
        r->wCategory = PCAT_OTHER;
        r->dwImageIndex = 39;
      }
    }
    // With this flag GetProjectTypeImage adds 1 to the stored index, so 42 shows as image 43.
    r->dwFlags |= PIF_HISTORY_IMAGE;
  }
  r->dwFlags |= PIF_HOSTCOPY | PIF_HISTORY;
  r->pNext = nullptr;
  r->pszHistoryFile = CopyTypeText(path.c_str());
  r->bEnabled = 1;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Plug-in folder and scan

namespace {

// A library is in at most one of the two containers: it waits until it is reported, then moves to
// named. lock guards both.
struct SkippedPlugins {
  std::mutex lock;
  std::vector<std::pair<CString, CString>> waiting;  // library, reason: not named to the user yet
  std::set<CString> named;
};

SkippedPlugins& Skipped() {
  static SkippedPlugins skipped;
  return skipped;
}

// A library already waiting keeps its first reason, and one already named is not queued again, so
// repeated scans do not repeat the message.
void NoteSkippedPlugin(const CString& path, const CString& reason) {
  SkippedPlugins& s = Skipped();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.named.count(path)) return;
  for (const auto& w : s.waiting)
    if (w.first == path) return;
  s.waiting.emplace_back(path, reason);
}

void ForgetSkippedPlugins() {
  SkippedPlugins& s = Skipped();
  std::lock_guard<std::mutex> guard(s.lock);
  s.waiting.clear();
  s.named.clear();
}

}  // namespace

BOOL ReportSkippedPlugins() {
  CString list;
  {
    // The lock ends with this block, before the message box opens, so a scan noting a library does
    // not have to wait for the user.
    SkippedPlugins& s = Skipped();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& [path, reason] : s.waiting) {
      list += "\n" + FormatMessageText(LoadResString(IDS_PLUGIN_SKIPPED_LINE), {path, reason});
      s.named.insert(path);
    }
    s.waiting.clear();
  }
  if (list.empty()) return FALSE;
  AppMessageBox(FormatMessageText(LoadResString(IDS_PLUGINS_SKIPPED), {list}).c_str(), MB_OK | MB_ICONEXCLAMATION);
  return TRUE;
}

// The folder is worked out anew on each call, so a folder set by SetPluginFolder counts from the
// next scan or path lookup.
CString GetPluginFolder() {
  CString folder = PluginFolderOverride().empty() ? CString(proc::ProgramFolder()) : PluginFolderOverride();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void SetPluginFolder(const CString& folder) { PluginFolderOverride() = folder; }

// A name with a slash anywhere passes unchanged. An empty name stays empty instead of turning into
// the bare folder.
CString PluginLibraryPath(const char* libraryFile) {
  CString file = libraryFile ? libraryFile : "";
  if (file.empty() || file.front() == '/' || file.find('/') != CString::npos) return file;
  return GetPluginFolder() + file;
}

CPlugMgr::CPlugMgr(ZEB_PLUGINFO* head) : m_pHead(head) { Scan(); }

// The types leave the shared list before they are freed, so the list does not keep pointers to
// freed records.
CPlugMgr::~CPlugMgr() {
  if (m_pPluginTypes) {
    RemoveProjectTypes(m_pPluginTypes);
    FreeTypeList(m_pPluginTypes);
  }
}

void CPlugMgr::Scan() {
  const CString folder = GetPluginFolder();
  if (folder.empty() || folder.front() != '/') return;  // plug-ins load by absolute path only
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  ZEB_PLUGINFO* found = nullptr;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // CopyField would cut a longer name to fit the record, and the library could not be found by
    // it later. Such files are passed over without a note.
    if (!PluginEndsWithNoCase(name, ".Q9L") || std::strlen(name) >= sizeof(ZEB_PLUGINFO::szPluginFile)) continue;
    const std::string path = folder + name;
    if (!IsRegularFile(path)) continue;
    CString why;
    // found is handed on from library to library, and each successful probe appends to its end. A
    // failed one leaves the chain as it was.
    if (!ProbePlugin(path.c_str(), &found, &why)) NoteSkippedPlugin(path, why);
  }
  ::closedir(dir);
  if (!found) return;
  // A later scan's types go after the earlier ones; the chain from m_pPluginTypes to "CDIMG" holds all.
  InsertProjectTypes(found);
  if (!m_pPluginTypes) m_pPluginTypes = found;
}

// On success the new records are at the end of *out, which must be null or a valid chain. why is
// set when loading, the compatibility check or the record query fails, but not for unusable
// arguments.
BOOL ProbePlugin(const char* libraryPath, ZEB_PLUGINFO** out, CString* why) {
  if (!libraryPath || !out || libraryPath[0] != '/') return FALSE;
  std::string error;
  void* module = dynlib::Load(libraryPath, &error);
  if (!module) {
    if (why) *why = error;
    return FALSE;
  }
  if (!IsCompatiblePlugin(module)) {
    if (why) *why = LoadResString(IDS_PLUGIN_NOT_COMPATIBLE);
    dynlib::Free(module);
    return FALSE;
  }
  // The callbacks go in before the records are asked for, so the library can already use them
  // while it builds its chain. A library without this function is accepted.
  if (auto setCallbacks = reinterpret_cast<ZEB_SetCallbacks_t>(dynlib::Symbol(module, "ZEB_SetCallbacks")))
    setCallbacks(GetZebCallbacks());
  auto getPlugInfo = reinterpret_cast<ZEB_GetPlugInfo_t>(dynlib::Symbol(module, "ZEB_GetPlugInfo"));
  // The chain belongs to the library and is read only until the module is freed below.
  ZEB_PLUGINFO* chain = getPlugInfo ? getPlugInfo() : nullptr;
  if (!chain) {
    if (why) *why = LoadResString(IDS_PLUGIN_NO_TYPES);
    dynlib::Free(module);
    return FALSE;
  }
  const char* slash = std::strrchr(libraryPath, '/');
  const char* fileName = slash ? slash + 1 : libraryPath;
  ZEB_PLUGINFO** tail = out;
  while (*tail) tail = &(*tail)->pNext;
  for (const ZEB_PLUGINFO* p = chain; p; p = p->pNext) {
    ZEB_PLUGINFO* copy = NewBlankRecord();
    // The raw copy also takes over pointers into the library. The description, History file and
    // successor are replaced below, before the module goes.
    std::memcpy(static_cast<void*>(copy), p, sizeof(*copy));
    copy->dwFlags |= PIF_HOSTCOPY;
    if (IsCopyCode(copy->wTypeCode)) copy->dwFlags |= PIF_OPEN_RECORD_PANE;
    CopyField(copy->szPluginFile, sizeof(copy->szPluginFile), fileName);
    copy->bEnabled = 1;
    copy->wCategory = CategoryForCode(copy->wTypeCode, copy->wCategory);
    // Texts of the library stay with it: the copy holds its own or none.
    copy->pszDescription = CopyTypeText(p->pszDescription);
    // Assigned rather than added, so the library's own flags are dropped and the owned mark is set
    // only when the copy has a text.
    copy->dwDescriptionFlags = copy->pszDescription ? DWORD(PID_DESCRIPTION_OWNED) : DWORD(0);
    // Records that are neither template nor History get null here, so no pointer of the library is
    // carried along.
    copy->pszHistoryFile = (p->dwFlags & (PIF_TEMPLATE | PIF_HISTORY)) ? CopyTypeText(p->pszHistoryFile) : nullptr;
    copy->pNext = nullptr;
    *tail = copy;
    tail = &copy->pNext;
  }
  dynlib::Free(module);
  return TRUE;
}

// The manager stays owned by the start-up step, so the pointer must not be deleted or kept beyond
// shut-down.
CPlugMgr* GetPlugMgr() { return PlugMgrInstance().get(); }

void RegisterPlugMgrStep() {
  static bool added = false;
  // A second call returns here and adds neither this step nor the library map's step again.
  if (added) return;
  added = true;
  StartupSequence::Instance().Add(StartupStep{
      "project types and plug-ins", kRankProjectTypes,
      [] {
        SetHostCallbacks(GetZebCallbacks());
        LoadDataDiscTypeTexts();
        SetJobMaker(JobClass::Dll, [] { return new CCDJobDLL; });
        SetLayerJobMaker([](const CString& library) -> CCDJob* {
          auto job = std::make_unique<CCDJobDLL>();
          // If loading fails, the unique_ptr destroys the job and the caller gets null; otherwise
          // release hands the job over to the caller.
          if (!job->LoadPlugin(0, "", library.c_str(), FALSE)) return nullptr;
          return job.release();
        });
        // Constructing the manager runs the scan, so this comes after the callbacks and job makers
        // are in place.
        PlugMgrInstance() = std::make_unique<CPlugMgr>(GetDataDiscProjectTypes());
      },
      [] {
        // The manager goes first, taking its types out of the list while the callbacks are still
        // installed.
        PlugMgrInstance().reset();
        ForgetSkippedPlugins();  // the next run in this process names them again
        SetJobMaker(JobClass::Dll, nullptr);
        SetLayerJobMaker(nullptr);
        SetHostCallbacks(nullptr);
      }});
  RegisterDllRefMapStep();
}

// ---------------------------------------------------------------------------------------------------
// Copies and images

void CopyProjectType(ZEB_PLUGINFO* out, const char* typeId) {
  // For an unknown id only the code and category are cleared, and the rest of out stays. For a
  // known one the whole record is overwritten without freeing texts it held, so out should own
  // none.
  if (!out) return;
  out->wTypeCode = 0;
  out->wCategory = 0;
  ZEB_PLUGINFO* type = FindProjectType(typeId);
  if (!type) return;
  ZEB_PLUGINFO* clone = CloneProjectType(type);
  std::memcpy(static_cast<void*>(out), clone, sizeof(*out));
  delete clone;  // its texts now belong to out
}

// The History flags are tested before the type code, because their stored index is only a base. A
// project file of a code 1 type has base 9 and gives 11, while an image file gives 10.
int GetProjectTypeImage(const ZEB_PLUGINFO* record) {
  if (!record) return 39;
  if (record->dwFlags & PIF_HISTORY_IMAGE) return int(record->dwImageIndex) + 1;
  if (record->dwFlags & PIF_HISTORY_PROJECT) return int(record->dwImageIndex) + 2;
  switch (record->wTypeCode) {
    case 1: return 9;
    case 2: case 15: return 0;
    case 3: return 33;
    case 5: case 11: case 18: case 25: return 27;
    case 7: case 8: return 15;
    case 9: case 20: case 23: case 26: return 36;
    case 10: return 6;
    case 12: return 12;
    case 17: return 18;
    case 19: return 3;
    case 21: return 21;
    case 22: return 48;
    case 24: return 30;
    case 27: return 45;
    default: return 39;
  }
}

// Both readers are empty until they are installed, so MakeHistoryEntry tests each before calling
// it.
HistoryImageReaders& GetHistoryImageReaders() {
  static HistoryImageReaders readers;
  return readers;
}

// ---------------------------------------------------------------------------------------------------
// New Project list and MRU

ZEB_PLUGINFO* BuildNewProjectList(ZEB_PLUGINFO* head) {
  ZEB_PLUGINFO* first = nullptr;
  // tail points at the link to fill next, at first first itself, so an empty list needs no special
  // case.
  ZEB_PLUGINFO** tail = &first;
  auto append = [&](ZEB_PLUGINFO* r) {
    *tail = r;
    tail = &r->pNext;
  };
  for (ZEB_PLUGINFO* p = head; p; p = p->pNext) {
    // Clones keep this list apart from the type list, so the flags and order numbers set here do
    // not reach the originals.
    ZEB_PLUGINFO* copy = CloneProjectType(p);
    if (IsCopyCode(copy->wTypeCode)) copy->dwFlags |= PIF_NO_PROJECT_NAME;
    append(copy);
  }

  // The custom project: its description text is shared, not owned.
  static CString customDescription;
  customDescription = LoadResString(IDS_CUSTOM_PROJECT_DESCRIPTION);
  ZEB_PLUGINFO* custom = NewBlankRecord();
  CopyField(custom->szTypeId, sizeof(custom->szTypeId), "CUST");
  custom->wTypeCode = 0xFFFF;
  CopyField(custom->szDisplayName, sizeof(custom->szDisplayName), LoadResString(IDS_CUSTOM_PROJECT).c_str());
  // The blank record leaves dwDescriptionFlags at 0, so this text is not marked as owned by the
  // record.
  custom->pszDescription = customDescription.data();
  custom->wCategory = PCAT_OTHER;
  custom->dwFlags = PIF_HOSTCOPY;
  custom->dwImageIndex = 39;
  custom->bEnabled = 1;
  append(custom);

  const int ringSize = GetAppSettings().m_historySize;
  // Empty slots are skipped, not taken as the end, since a slot can be emptied in the middle of
  // the ring.
  for (int i = 0; i < ringSize; ++i) {
    const CString key = std::to_string(i);
    CString path;
    ReadSetting(kHistorySection, key.c_str(), "", path);
    if (path.empty()) continue;
    if (!IsRegularFile(path)) {
      // Emptying the slot of a file that is gone keeps later calls from checking it again.
      WriteSetting(kHistorySection, key.c_str(), "");
      continue;
    }
    append(MakeHistoryEntry(path));
  }
  UpdateMruOrder(first);
  return first;
}

void UpdateMruOrder(ZEB_PLUGINFO* list) {
  std::map<CString, WORD> order;
  for (unsigned n = 0; n <= 0xFFFF; ++n) {
    char key[16];
    std::snprintf(key, sizeof(key), "%04u", n);
    CString value;
    ReadSetting(kProjectMruSection, key, "", value);
    // Places are read without gaps from "0000" on, so the first missing key ends the list. emplace
    // keeps the first place if a value occurs twice.
    if (value.empty()) break;
    order.emplace(value, WORD(n));
  }
  for (ZEB_PLUGINFO* r = list; r; r = r->pNext) {
    // Ascending numbers give known types, new types, known files, then new files. At place 3 a
    // type gets 3 and a file 0xF803; without a place they get 0xF000 and 0xFFFF.
    const bool file = r->dwFlags & (PIF_HISTORY | PIF_TEMPLATE);
    auto it = order.find(MruKey(r));
    if (it != order.end())
      r->wMruOrder = file ? WORD(it->second | 0xF800) : it->second;
    else
      r->wMruOrder = file ? 0xFFFF : 0xF000;
  }
}

void RenumberMru(ZEB_PLUGINFO* list, const ZEB_PLUGINFO* selected) {
  WORD n = 0;
  // n starts at the number of all records, deleted ones included. With five records, files without
  // a place get 5, then 4, in list order.
  for (ZEB_PLUGINFO* r = list; r; r = r->pNext) ++n;
  for (ZEB_PLUGINFO* r = list; r; r = r->pNext) {
    if (r->wCategory == PCAT_DELETED) continue;
    // Tested first, so a selected file without a place also gets 0 instead of a number from n.
    if (r == selected)
      r->wMruOrder = 0;
    else if (r->wMruOrder == 0xFFFF)
      r->wMruOrder = n--;
    else
      ++r->wMruOrder;
  }
}

void WriteMru(ZEB_PLUGINFO* list) {
  // The old section is removed first, or keys not written this time would be read back as valid
  // places.
  RegDeleteTree(HKEY_CURRENT_USER, (CString(kSettingsRoot) + kProjectMruSection).c_str());
  for (ZEB_PLUGINFO* r = list; r; r = r->pNext) {
    if (r->wCategory == PCAT_DELETED) continue;
    char key[16];
    // The same four-digit form that UpdateMruOrder looks up, so 7 is stored as "0007".
    std::snprintf(key, sizeof(key), "%04u", unsigned(r->wMruOrder));
    WriteSetting(kProjectMruSection, key, MruKey(r).c_str());
  }
}
