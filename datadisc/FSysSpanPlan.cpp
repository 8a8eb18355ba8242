// Planning a spanned set: which file goes onto which disc, which files are split and where, the generated
// entries every disc carries, and undoing a plan.
#include <algorithm>
#include <ctime>
#include <unordered_set>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "FSysEditing.h"
#include "FSysTextIds.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "IsoHostCallbacks.h"
#include "LayerlapInfoFile.h"
#include "LayerlapLabels.h"
#include "LayerlapSet.h"
#include "MessageService.h"
#include "PlacePriorities.h"
#include "ResStrings.h"
#include "SourceReader.h"
#include "SpanTextIds.h"
#include "SplitExtent.h"
#include "TempFiles.h"
#include "TextConvert.h"

void FSysSetStatusText(const char* text);

namespace {

constexpr ULONGLONG kBlock = 2048;
constexpr ULONGLONG kInfoBytesPerFile = 1040;  // room kept for the info file per file still to place
constexpr ULONGLONG kMinPartBlocks = 2560;      // no part goes onto a disc with less room than this
constexpr ULONGLONG kMaxPartBlocks = kMaxLayerlapChunk / kBlock;
constexpr DWORD kRunOut = 150;

ULONGLONG Blocks(ULONGLONG bytes) { return (bytes + kBlock - 1) / kBlock; }

void Status(UINT id) { FSysSetStatusText(id ? LoadResString(id).c_str() : ""); }

void Show(UINT id, int number = -1) {
  CString text = LoadResString(id);
  const size_t at = text.find("%d");
  if (at != CString::npos) text.replace(at, 2, std::to_string(number));
  GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}

}  // namespace

// --- helpers shared with FSysSpanDiscs.cpp ---

CFsFileEntry* SpanFileOfNode(const FileTreeEntry* n) {
  if (!n || !n->owner || (n->flags & FTE_DIRECTORY)) return nullptr;
  auto* entry = static_cast<CFsEntry*>(n->owner);
  if (entry->IsDirectory()) return nullptr;
  auto* file = static_cast<CFsFileEntry*>(entry);
  // Each file once: by the node that carries its data (the ISO 9660 one when it is in that tree).
  const FileTreeEntry* data = file->TestFlags(FSE_ISOLINKED) ? file->GetIsoNode() : file->GetJolietNode();
  return n == data ? file : nullptr;
}

void SpanSetLength(CFsFileEntry* file, ULONGLONG length) {
  FteSetLength(file->GetIsoNode(), length);
  FteSetLength(file->GetJolietNode(), length);
  file->UpdateNodes();
}

void SpanSetOffDisc(CFsFileEntry* file, bool off) {
  for (FileTreeEntry* n : {file->GetIsoNode(), file->GetJolietNode()}) {
    if (off)
      n->flags |= FTE_OFFDISC;
    else
      n->flags &= ~DWORD(FTE_OFFDISC);
  }
  file->UpdateNodes();
}

// Every node back on the disc, every split file back to its whole length.
void SpanRestoreNodes(VOLREC* v) {
  if (!v) return;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    CFsFileEntry* file = SpanFileOfNode(n);
    if (!file) continue;
    if (const SPLIT_EXTENT* e = file->GetSplitExtents()) SpanSetLength(file, e->totalSize);
    SpanSetOffDisc(file, false);
  }
}

namespace {

// A generated file in the root: at the head of its list, ISO and Joliet nodes, on every disc.
CFsFileEntry* MakeRootFile(CFsDirEntry* root, const std::string& folder, const std::string& sourceName,
                           const char* isoName, const char* jolietName, ULONGLONG size, DWORD flags, bool hidden) {
  FsFindData data;
  data.longName = sourceName;
  data.size = size;
  data.attributes = FILE_ATTRIBUTE_ARCHIVE | (hidden ? FILE_ATTRIBUTE_HIDDEN : 0);
  data.lastWrite = FileTimeFromUnix(std::time(nullptr));
  auto* file = new CFsFileEntry(data, folder.c_str(), root, FSL_ISO | FSL_JOLIET);
  file->SetFlags(FSE_ROOT | FSE_NOSCRIPT | FSE_GENERATED | flags);
  file->SetName(isoName, FALSE);
  file->SetName(jolietName, TRUE);
  root->AddFile(file, TRUE);
  return file;
}

void MoveToHead(CFsFileEntry* file, CFsEntry* root) {
  if (!file) return;
  MoveInPlacementList(file->GetIsoNode(), nullptr, PLACE_START, root);
  if (file->GetJolietNode()->flags & FTE_TWIN) MoveInPlacementList(file->GetJolietNode(), nullptr, PLACE_START, root);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

void CCDJobFSys::MakeLayerlapEntries(int filesToPlace) {
  const LayerlapSet& set = GetLayerlapSet();
  if (m_pLayerlapInfoEntry || !m_pRoot) return;
  m_pLayerlapInfoEntry = MakeRootFile(m_pRoot, GetTempPath(), kLayerlapInfoName, kLayerlapInfoName, kLayerlapInfoName,
                                      kInfoBytesPerFile * ULONGLONG(filesToPlace), FSE_SPECIAL, true);
  const LONGLONG program = GetFileLength(set.programPath.c_str());
  if (program >= 0 && !m_pLayerlapProgramEntry)
    m_pLayerlapProgramEntry = MakeRootFile(m_pRoot, FolderOf(set.programPath), kLayerlapProgramName,
                                           kLayerlapProgramName, kLayerlapProgramName, ULONGLONG(program), 0, false);
  // The restore program's layout and skin go beside it.
  const std::string folder = FolderOf(set.programPath);
  const LONGLONG layout = GetFileLength((folder + "/" + kLayerlapLayoutName).c_str());
  if (program >= 0 && layout >= 0 && !m_pLayerlapLayoutEntry)
    m_pLayerlapLayoutEntry = MakeRootFile(m_pRoot, folder, kLayerlapLayoutName, "LAYOUT.LAY", kLayerlapLayoutName,
                                          ULONGLONG(layout), 0, false);
  const LONGLONG skin = GetFileLength((folder + "/" + kLayerlapSkinName).c_str());
  if (program >= 0 && skin >= 0 && !m_pLayerlapSkinEntry)
    m_pLayerlapSkinEntry = MakeRootFile(m_pRoot, folder, kLayerlapSkinName, "LAYERLAP.BMP", kLayerlapSkinName,
                                        ULONGLONG(skin), 0, false);
  // The set's autorun file starts the restore program; it takes the place of the project's own.
  if (GetFileLength(set.autorunPath.c_str()) >= 0 && !m_bLayerlapAutorun && AddAutorunEntry(set.autorunPath.c_str()) &&
      m_pAutorunEntry) {
    m_pAutorunEntry->SetFlags(FSE_ROOT | FSE_NOSCRIPT | FSE_GENERATED);
    m_bLayerlapAutorun = TRUE;
  }
  MoveToHead(m_pLayerlapInfoEntry, m_pRoot);
  MoveToHead(m_pLayerlapSkinEntry, m_pRoot);
  MoveToHead(m_pLayerlapLayoutEntry, m_pRoot);
  MoveToHead(m_pLayerlapProgramEntry, m_pRoot);
  if (m_pAutorunEntry && m_bLayerlapAutorun)
    MoveToHead(static_cast<CFsFileEntry*>(m_pAutorunEntry), m_pRoot);
}

int CCDJobFSys::PlanLayerlapSet() {
  LayerlapSet& set = GetLayerlapSet();
  CAppSettings& settings = GetAppSettings();
  SetupFastWindow(SpeedFactor(settings.m_speed, 0));
  Status(IDS_FS_FORMATTING);
  VOLREC* v = GetFSysVolume();
  if (!v || !m_pRoot) return 1;

  // A plan before this one is undone first: its labels back, its discs forgotten.
  if (set.labelsSaved) ResetLayerlapSet();
  set = LayerlapSet();
  m_nDiscCount = 0;
  set.programPath = settings.m_programFolder + kLayerlapProgramName;
  set.autorunPath = settings.m_programFolder + kLayerlapAutorunSource;
  set.baseLabel = WideToAnsi(v->jVolumeId);
  set.isoLabel = v->volumeId;
  set.labelsSaved = true;
  KeepIndexNodes(TRUE);

  int toPlace = 0;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    CFsFileEntry* file = SpanFileOfNode(n);
    if (!file) continue;
    if (!file->TestFlags(FSE_ROOT)) ++toPlace;
    file->SetDiscNumber(0);
    if (const SPLIT_EXTENT* e = file->GetSplitExtents()) {
      SpanSetLength(file, e->totalSize);
      file->FreeSplitExtents();
    }
    SpanSetOffDisc(file, false);
  }

  const ULONGLONG cap = m_dwSizeLimit > kRunOut ? m_dwSizeLimit - kRunOut : 0;
  if (toPlace == 0) {  // nothing to span yet
    Status(0);
    return 0;
  }
  MakeLayerlapEntries(toPlace);
  if (m_pLayerlapInfoEntry) SpanSetLength(m_pLayerlapInfoEntry, kInfoBytesPerFile * ULONGLONG(toPlace));
  const ULONGLONG limitBytes = ULONGLONG(std::max(settings.m_splitFileLimit, 0)) << 20;
  const ULONGLONG minSplit = std::min(Blocks(limitBytes), cap > 256 ? cap - 256 : 0);

  CFsFileEntry* continuation = nullptr;
  int code = 0;
  std::vector<ULONGLONG> used;
  while (toPlace > 0) {
    if (m_nDiscCount >= kMaxLayerlapDiscs) {
      Show(IDS_SPAN_TOO_MANY_DISCS);
      code = -1;
      break;
    }
    const int disc = ++m_nDiscCount;
    bool force = false;
    bool removed = false;
    for (;;) {  // one pass over the placement list for this disc (again when forced)
      for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
        CFsFileEntry* file = SpanFileOfNode(n);
        if (file && file->GetDiscNumber() != 0 && !(n->flags & FTE_OFFDISC)) SpanSetOffDisc(file, true);
      }
      code = IsoFmtLayout();
      if (code) break;
      if (disc == 1) m_dwSize = v->endBlock - v->sessionStart + kRunOut;
      // The disc's own structures count: the data starts after them.
      ULONGLONG room = v->endBlock;
      for (FileTreeEntry* n = v->firstPlaced; n; n = n->next)
        if (SpanFileOfNode(n) && !(n->flags & FTE_OFFDISC) && FteLength(n) && n->start < room) room = n->start;
      ULONGLONG usedHere = room - v->sessionStart;
      // The generated files (at the head of the list) are on every disc: counted first, so that a part
      // never takes their room.
      FileTreeEntry* restart = v->firstPlaced;
      for (FileTreeEntry* n = v->firstPlaced; n; n = n->next)
        if (CFsFileEntry* f = SpanFileOfNode(n); f && f->TestFlags(FSE_ROOT)) {
          usedHere += Blocks(FteLength(n));
          restart = n->next;
        }
      bool placed = false;
      bool finished = false;
      // A part capped below 4 GiB continues on the next disc; whole files fill the room the cap leaves.
      CFsFileEntry* cappedPart = nullptr;
      for (FileTreeEntry* n = restart; n && !finished;) {
        FileTreeEntry* next = n->next;
        CFsFileEntry* atNode = SpanFileOfNode(n);
        CFsFileEntry* file = continuation ? continuation : atNode;
        FileTreeEntry* node = file ? (file->TestFlags(FSE_ISOLINKED) ? file->GetIsoNode() : file->GetJolietNode()) : nullptr;
        if (!file || (node->flags & FTE_OFFDISC) || file->TestFlags(FSE_ROOT) || file == cappedPart) {
          n = next;
          continue;
        }
        const ULONGLONG blocks = Blocks(FteLength(node));
        if (!continuation && usedHere + blocks <= cap) {
          --toPlace;
          file->SetDiscNumber(disc);
          placed = true;
          usedHere += blocks;
          n = next;
          continue;
        }
        const ULONGLONG avail = cap > usedHere ? cap - usedHere : 0;
        if (avail < kMinPartBlocks) {
          n = next;
          continue;
        }
        if (!settings.m_splitFiles && !continuation && blocks + 256 > cap) {
          CString folder;
          file->GetParent()->GetIsoPath(folder);
          while (!folder.empty() && folder.back() == '\\') folder.pop_back();
          const CString path = folder + "\\" + file->GetJolietName() + "\\";
          if (AskFileSplit(path) != IDOK) {
            DeleteEntries(*this, std::vector<CFsEntry*>{file});
            removed = true;
            break;
          }
          settings.m_splitFiles = TRUE;
        }
        const bool split = !cappedPart && (continuation || (settings.m_splitFiles && (force || blocks >= minSplit)));
        if (!split) {
          n = next;
          continue;
        }
        ULONGLONG firstBlock = 0, partsBlocks = 0;
        for (const SPLIT_EXTENT* e = file->GetSplitExtents(); e; e = e->next) {
          firstBlock = e->startBlock + ULONGLONG(e->lengthBlocks);
          partsBlocks += e->lengthBlocks;
        }
        const ULONGLONG size = FteLength(node);
        auto* part = new SPLIT_EXTENT{};
        part->discNumber = BYTE(disc);
        part->startBlock = DWORD(firstBlock);
        part->lengthBlocks = DWORD(std::min({Blocks(size), avail, kMaxPartBlocks}));
        part->totalSize = size;
        file->AppendSplitExtent(part);
        placed = true;
        usedHere += part->lengthBlocks;
        partsBlocks += part->lengthBlocks;
        const ULONGLONG whole = file->GetSplitExtents()->totalSize;
        if (partsBlocks >= Blocks(whole)) {
          file->SetDiscNumber(disc);
          --toPlace;
          continuation = nullptr;
          SpanSetOffDisc(file, true);
          n = restart;
          continue;
        }
        SpanSetLength(file, whole - partsBlocks * kBlock);
        continuation = nullptr;
        if (part->lengthBlocks < avail) {
          cappedPart = file;
          if (file == atNode) n = next;  // a continuation took this turn without looking at n
          continue;
        }
        continuation = file;
        finished = true;
      }
      if (cappedPart) continuation = cappedPart;
      if (removed) break;
      if (!placed && !finished) {
        if (force) {
          Show(IDS_SPAN_NOTHING_PLACED, disc);
          code = -2;
          break;
        }
        force = true;
        continue;
      }
      used.push_back(usedHere);
      break;
    }
    if (removed) {
      // The file is gone: the plan starts again without it (skipped files took no room, so the discs
      // before keep their files).
      SpanRestoreNodes(v);
      return PlanLayerlapSet();
    }
    if (code) break;
    set.sizes.push_back(DWORD(used.back() + kRunOut));
    Status(0);
  }
  SpanRestoreNodes(v);
  if (code) {
    if (toPlace > 0) {
      m_nDiscCount = 0;
      ResetLayerlapSet();
    }
    Status(0);
    return code;
  }
  const std::string base = FitLayerlapBase(set.baseLabel, m_nDiscCount);
  for (int i = 1; i <= m_nDiscCount; ++i) set.labels.push_back(FormatLayerlapLabel(base, i));
  set.infoFiles.assign(size_t(m_nDiscCount), std::string());
  set.images.assign(size_t(m_nDiscCount), std::string());
  set.indexes.assign(size_t(m_nDiscCount), std::string());
  set.prepared.assign(size_t(m_nDiscCount), 0);
  Status(0);
  return 0;
}

BOOL CCDJobFSys::IsLayerlapPlanned() const {
  return m_bSpanning && m_nDiscCount >= 1 && GetLayerlapSet().labels.size() == size_t(m_nDiscCount);
}

void CCDJobFSys::ForgetGeneratedEntry(const CFsEntry* entry) {
  auto within = [entry](const CFsEntry* e) {
    if (!e || !entry) return false;
    if (e == entry) return true;
    return entry->IsDirectory() && e->GetParent() && e->GetParent()->IsWithin(static_cast<const CFsDirEntry*>(entry));
  };
  if (within(m_pLayerlapInfoEntry)) m_pLayerlapInfoEntry = nullptr;
  if (within(m_pLayerlapProgramEntry)) m_pLayerlapProgramEntry = nullptr;
  if (within(m_pLayerlapLayoutEntry)) m_pLayerlapLayoutEntry = nullptr;
  if (within(m_pLayerlapSkinEntry)) m_pLayerlapSkinEntry = nullptr;
  if (m_bLayerlapAutorun && within(m_pAutorunEntry)) {
    m_pAutorunEntry = nullptr;
    m_bLayerlapAutorun = FALSE;
  }
}
