// The data disc's AUTORUN.INF: its text in a temporary file of the job, the generated root entry that
// stands for it, and the autorun sheet's flow.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AppSettings.h"
#include "AutorunSheet.h"
#include "AutorunTempFile.h"
#include "AutorunText.h"
#include "CCDJobFSys.h"
#include "FSysEditor.h"
#include "HostCallbacks.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "IconFile.h"
#include "RegularFile.h"
#include "TempFiles.h"
#include "TreeRemoval.h"

namespace {

AutorunSheetRunner& Runner() {
  static AutorunSheetRunner runner;
  return runner;
}

constexpr size_t kMaxAutorunBytes = 1u << 20;

// A file entry's path on the disc below the root, in the names of the view.
CString DiscPath(const CFsEntry* entry, const CFsDirEntry* root, BOOL joliet) {
  // Leading backslashes are dropped: "\SETUP\A.EXE" becomes "SETUP\A.EXE".
  CString path;
  if (joliet) entry->GetJolietPathFrom(path, root);
  else entry->GetIsoPathFrom(path, root);
  while (!path.empty() && path[0] == '\\') path.erase(0, 1);
  return path;
}

// Null and folders are refused here, which is what lets TakeIconFrom cast the entry to
// CFsFileEntry.
bool IsDiskFile(const CFsEntry* entry) {
  return entry && !entry->IsDirectory() && entry->TestFlags(FSE_DISKSOURCE) &&
         !entry->TestFlags(FSE_PREVSESSION | FSE_HFSFILE | FSE_EXTERNAL);
}

// An entry that is no disk file leaves the model untouched. One whose icons cannot be read still
// becomes the icon file, but with no images, so those of the former icon do not linger.
void TakeIconFrom(const CFsEntry* entry, const CFsDirEntry* root, BOOL joliet, CAutorunModel& model) {
  if (!IsDiskFile(entry)) return;
  model.iconFile = DiscPath(entry, root, joliet);
  model.iconIndex = 0;
  std::vector<AutorunIcon> icons;
  if (ReadIconFile(static_cast<const CFsFileEntry*>(entry)->GetSourcePath().c_str(), icons))
    model.iconImages = std::move(icons);
  else
    model.iconImages.clear();
}

// The root's AUTORUN.INF by its Joliet name, else by its ISO 9660 name, other than the one given.
CFsFileEntry* FindAutorunByName(CFsDirEntry* root, const CFsFileEntry* except) {
  if (CFsFileEntry* f = root->FindFileExcept("AUTORUN.INF", TRUE, except)) return f;
  return root->FindFileExcept("AUTORUN.INF", FALSE, except);
}

}  // namespace

void SetAutorunSheetRunner(AutorunSheetRunner runner) { Runner() = std::move(runner); }
const AutorunSheetRunner& GetAutorunSheetRunner() { return Runner(); }

BOOL CCDJobFSys::EnsureAutorunTempFile() {
  // Once made, the name is kept for the job, so later edits rewrite the same file.
  if (!m_szAutorunTempFile.empty()) return TRUE;
  const CString name = NewAutorunTempFile();
  if (name.empty()) return FALSE;
  m_szAutorunTempFile = name;
  return TRUE;
}

// Passing over the generated entry means that whatever is found is an AUTORUN.INF the user put in
// the root.
CFsFileEntry* CCDJobFSys::FindUserAutorunFile() const {
  if (!m_pRoot) return nullptr;
  return FindAutorunByName(m_pRoot, static_cast<const CFsFileEntry*>(m_pAutorunEntry));
}

// The icon look-up is installed before any return, so the model has it even when the result is
// FALSE. It holds the root pointer and the view as they are now, so it must not be called once
// that root is gone. A missing or empty file gives TRUE and leaves the model's other fields as
// they came.
BOOL CCDJobFSys::ReadAutorun(CAutorunModel& model) {
  CFsDirEntry* root = m_pRoot;
  const BOOL joliet = m_bJolietView;
  model.iconSource = [root, joliet](const CString& discPath, std::vector<AutorunIcon>& out) {
    CFsFileEntry* f = root ? root->FindFileByPath(discPath.c_str(), joliet) : nullptr;
    return IsDiskFile(f) && ReadIconFile(f->GetSourcePath().c_str(), out);
  };
  if (m_szAutorunTempFile.empty()) return FALSE;
  std::string text;
  const RegularFileStatus status = ReadRegularFile(m_szAutorunTempFile.c_str(), kMaxAutorunBytes, text);
  if (status == RegularFileStatus::kMissing) return TRUE;
  if (status != RegularFileStatus::kOk) return FALSE;
  if (!text.empty()) ParseAutorunText(text, model);
  return TRUE;
}

BOOL CCDJobFSys::StoreAutorun(const CAutorunModel& model) {
  // The text is written before the entry is made, because AddAutorunEntry builds the entry from
  // the file's find data as it stands then.
  if (!EnsureAutorunTempFile() || !ReplaceAutorunFile(m_szAutorunTempFile.c_str(), BuildText(model))) return FALSE;
  m_bAutorunContent = TRUE;
  AddAutorunEntry(m_szAutorunTempFile.c_str());
  Changed();  // the project holds the text and the disc its entry
  return TRUE;
}

// Returns 0 when there is no sheet to run or no temporary file; 1 means the sheet was run, even if
// the user cancelled it. The item goes into the model before the sheet opens, and nothing is
// stored unless the sheet ends with IDOK.
int CCDJobFSys::EditAutorun(CFsEntry* item, int page) {
  const AutorunSheetRunner& run = Runner();
  if (!run || !EnsureAutorunTempFile()) return 0;
  CAutorunModel model;
  AutorunSheetRequest request;
  // Pages run from 1 to 3; 0 or 4, for example, opens page 1.
  request.page = page < 1 || page > 3 ? 1 : page;
  if (ReadAutorun(model) && item && !item->IsDirectory()) {
    const CString path = DiscPath(item, m_pRoot, TRUE);
    if (request.page == 1) {
      model.program = path;
      model.parameters.clear();
      // Choosing a program keeps an icon already set, while page 2 replaces it.
      if (model.iconFile.empty()) TakeIconFrom(item, m_pRoot, TRUE, model);
    } else if (request.page == 2) {
      TakeIconFrom(item, m_pRoot, TRUE, model);
    } else {
      MakeVerbNameUnique(model.verbs, AutorunVerb{"verb1", path, CString()});
      // The name is read back from the list instead of being taken as still "verb1", so the menu
      // text matches the name actually stored.
      model.verbs.back().menuText = model.verbs.back().name;
      request.openLastVerb = true;
    }
  }
  if (run(*this, model, request) != IDOK) return 1;
  StoreAutorun(model);
  return 1;
}

BOOL CCDJobFSys::AddAutorunEntry(const char* file) {
  // The former generated entry goes first, and FALSE spares a file of the user's with the same
  // name. As this also clears m_bAutorun, the early return below gives FALSE.
  if (m_bAutorun) RemoveAutorunEntry(FALSE);
  const char* path = file && *file ? file : m_szAutorunTempFile.c_str();
  FsFindData find;
  if (!m_pRoot || !*path || !FsFindDataFromPath(path, find) || (find.attributes & FILE_ATTRIBUTE_DIRECTORY))
    return m_bAutorun;
  const CString full(path);
  const size_t slash = full.rfind('/');
  // "/tmp/a.inf" gives "/tmp", "/a.inf" gives "/" (the slash at 0 is kept), and "a.inf" gives ".".
  const CString folder = slash == CString::npos ? CString(".") : full.substr(0, slash ? slash : 1);
  // Made as an added file is: names and versions first, then linked into both trees.
  auto* entry = new CFsFileEntry(find, folder.c_str(), m_pRoot, 0);
  entry->ClearFlags(FSE_NOISO | FSE_NOJOLIET);
  entry->ShareJolietData();
  const WORD version = GetAppSettings().m_appendVersion ? 1 : 0;
  entry->SetJolietVersion(version);
  entry->SetName("Autorun.inf", TRUE);
  entry->SetIsoVersion(version);
  entry->SetName("AUTORUN.INF", FALSE);
  m_pRoot->AddFile(entry, TRUE);
  entry->Link(FSL_ISO | FSL_JOLIET);
  m_pAutorunEntry = entry;
  m_bAutorun = TRUE;
  // The list needs redrawing only while it shows the root, where the new entry lies.
  if (m_pFrame && m_pFrame->CurrentFolder() == m_pRoot) m_pFrame->RefreshFileList();
  return TRUE;
}

// The pointer is cleared along with the entry, so FindUserAutorunFile and the next removal never
// use a removed one. With searchByName, one further AUTORUN.INF, the user's own, is removed as
// well, the Joliet match before the ISO 9660 one. The result is 1 even when there was nothing to
// remove.
BOOL CCDJobFSys::RemoveAutorunEntry(BOOL searchByName) {
  if (m_bAutorun && m_pAutorunEntry) RemoveTreeEntries(*this, {m_pAutorunEntry});
  m_pAutorunEntry = nullptr;
  m_bAutorun = FALSE;
  if (searchByName && m_pRoot)
    if (CFsFileEntry* f = FindAutorunByName(m_pRoot, nullptr)) RemoveTreeEntries(*this, {f});
  return 1;
}
