// Planning a spanned set: which file goes onto which disc, which files are split and where, the generated
// entries every disc carries, and undoing a plan.
#include <algorithm>
#include <ctime>
#include <unordered_set>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "FSysEditing.h"
#include "FSysEditor.h"
#include "FSysTextIds.h"
#include "FilePlace.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "HostCallbacks.h"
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

constexpr ULONGLONG kPlanBlock = 2048;
constexpr ULONGLONG kInfoBytesPerFile = 1040;  // room kept for the info file per file still to place
constexpr ULONGLONG kMinPartBlocks = 2560;      // no part goes onto a disc with less room than this
constexpr ULONGLONG kMaxPartBlocks = kMaxLayerlapChunk / kPlanBlock;
constexpr DWORD kRunOut = 150;

ULONGLONG Blocks(ULONGLONG bytes) { return (bytes + kPlanBlock - 1) / kPlanBlock; }

void PlanStatus(UINT id) { FSysSetStatusText(id ? LoadResString(id).c_str() : ""); }

void ShowPlanMessage(UINT id, int number = -1) {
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

}  // namespace

void CCDJobFSys::MakeLayerlapEntries(int filesToPlace) {
  const LayerlapSet& set = GetLayerlapSet();
  if (m_pLayerlapInfoEntry || !m_pRoot) return;
  m_pLayerlapInfoEntry = MakeRootFile(m_pRoot, GetTempPath(), kLayerlapInfoName, kLayerlapInfoName, kLayerlapInfoName,
                                      kInfoBytesPerFile * ULONGLONG(filesToPlace), FSE_SPECIAL, true);
  const LONGLONG program = GetFileLength(set.programPath.c_str());
  if (program >= 0 && !m_pLayerlapProgramEntry)
    m_pLayerlapProgramEntry = MakeRootFile(m_pRoot, fileplace::FolderOf(set.programPath), kLayerlapProgramName,
                                           kLayerlapProgramName, kLayerlapProgramName, ULONGLONG(program), 0, false);
  // The restore program's layout and skin go beside it.
  const std::string folder = fileplace::FolderOf(set.programPath);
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

namespace {

// One planning run: the room of a disc, what is still to place, and the split file that goes on.
struct SpanPlan {
  VOLREC* volume = nullptr;
  ULONGLONG cap = 0;       // blocks a disc takes
  ULONGLONG minSplit = 0;  // files from this size on are split rather than moved to the next disc
  int toPlace = 0;
  CFsFileEntry* continuation = nullptr;  // the rest of a split file, first on the next disc
};

// What placing one file on the current disc did.
enum class Placed {
  Skipped,    // not here: too large for the room left, or nothing to place
  Whole,      // the whole file (or its last part) is on this disc
  LastPart,   // the last part of a split file: the list is looked at again from its start
  CappedPart, // a part capped below 4 GiB: the file goes on on the next disc, others fill the room left
  DiscFull,   // a part that takes the rest of the disc
  Removed,    // the user removed the file rather than split it
};

// The node that carries a file's data (the ISO 9660 one when it is in that tree).
FileTreeEntry* DataNode(CFsFileEntry* file) {
  return file->TestFlags(FSE_ISOLINKED) ? file->GetIsoNode() : file->GetJolietNode();
}

// Places one file, or the next part of it, on disc `disc` with usedHere blocks taken so far.
Placed PlaceFile(CCDJobFSys& job, SpanPlan& plan, CFsFileEntry* file, int disc, bool force, bool afterCap,
                 ULONGLONG& usedHere) {
  CAppSettings& settings = GetAppSettings();
  const bool continuing = file == plan.continuation;
  FileTreeEntry* node = DataNode(file);
  const ULONGLONG blocks = Blocks(FteLength(node));
  if (!continuing && usedHere + blocks <= plan.cap) {
    --plan.toPlace;
    file->SetDiscNumber(disc);
    usedHere += blocks;
    return Placed::Whole;
  }
  const ULONGLONG avail = plan.cap > usedHere ? plan.cap - usedHere : 0;
  if (avail < kMinPartBlocks) return Placed::Skipped;
  if (!settings.m_splitFiles && !continuing && blocks + 256 > plan.cap) {
    CString folder;
    file->GetParent()->GetIsoPath(folder);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const CString path = folder + "\\" + file->GetJolietName() + "\\";
    if (AskFileSplit(path) != IDOK) {
      DeleteEntries(job, std::vector<CFsEntry*>{file});
      return Placed::Removed;
    }
    settings.m_splitFiles = TRUE;
  }
  const bool split = !afterCap && (continuing || (settings.m_splitFiles && (force || blocks >= plan.minSplit)));
  if (!split) return Placed::Skipped;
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
  usedHere += part->lengthBlocks;
  partsBlocks += part->lengthBlocks;
  const ULONGLONG whole = file->GetSplitExtents()->totalSize;
  plan.continuation = nullptr;
  if (partsBlocks >= Blocks(whole)) {
    file->SetDiscNumber(disc);
    --plan.toPlace;
    SpanSetOffDisc(file, true);
    return Placed::LastPart;
  }
  SpanSetLength(file, whole - partsBlocks * kPlanBlock);
  return part->lengthBlocks < avail ? Placed::CappedPart : Placed::DiscFull;
}

// Lays the volume out with the files of earlier discs left off, and counts what this disc's own structures
// and the generated files (at the head of the list, on every disc) take. The first node after those.
FileTreeEntry* LayOutDisc(SpanPlan& plan, int disc, CCDJobFSys& job, ULONGLONG& usedHere, int& code) {
  VOLREC* v = plan.volume;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    CFsFileEntry* file = SpanFileOfNode(n);
    if (file && file->GetDiscNumber() != 0 && !(n->flags & FTE_OFFDISC)) SpanSetOffDisc(file, true);
  }
  code = IsoFmtLayout();
  if (code) return nullptr;
  if (disc == 1) job.m_dwSize = v->endBlock - v->sessionStart + kRunOut;
  // The data starts after the disc's own structures.
  ULONGLONG room = v->endBlock;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next)
    if (SpanFileOfNode(n) && !(n->flags & FTE_OFFDISC) && FteLength(n) && n->start < room) room = n->start;
  usedHere = room - v->sessionStart;
  FileTreeEntry* first = v->firstPlaced;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next)
    if (CFsFileEntry* f = SpanFileOfNode(n); f && f->TestFlags(FSE_ROOT)) {
      usedHere += Blocks(FteLength(n));
      first = n->next;
    }
  return first;
}

// What one disc's pass did.
struct DiscPass {
  int code = 0;
  bool removed = false;
  ULONGLONG used = 0;  // blocks
};

// Fills disc `disc`: the rest of a split file first, then the files of the placement list that fit; when
// nothing fits, once more with every file split that can be.
DiscPass PlanDisc(CCDJobFSys& job, SpanPlan& plan, int disc) {
  DiscPass pass;
  for (const bool force : {false, true}) {
    ULONGLONG usedHere = 0;
    FileTreeEntry* first = LayOutDisc(plan, disc, job, usedHere, pass.code);
    if (pass.code) return pass;
    bool placed = false, full = false;
    CFsFileEntry* capped = nullptr;
    if (CFsFileEntry* rest = plan.continuation) {
      switch (PlaceFile(job, plan, rest, disc, force, false, usedHere)) {
        case Placed::Removed: pass.removed = true; return pass;
        case Placed::DiscFull: plan.continuation = rest; full = placed = true; break;
        case Placed::CappedPart: capped = rest; placed = true; break;
        case Placed::Skipped: full = true; break;  // the parts of a file go on consecutive discs
        default: placed = true; break;
      }
    }
    for (FileTreeEntry* n = first; n && !full;) {
      FileTreeEntry* next = n->next;
      CFsFileEntry* file = SpanFileOfNode(n);
      if (!file || (DataNode(file)->flags & FTE_OFFDISC) || file->TestFlags(FSE_ROOT) || file == capped ||
          file == plan.continuation) {
        n = next;
        continue;
      }
      switch (PlaceFile(job, plan, file, disc, force, capped != nullptr, usedHere)) {
        case Placed::Removed: pass.removed = true; return pass;
        case Placed::Skipped: n = next; continue;
        case Placed::Whole: placed = true; n = next; continue;
        case Placed::LastPart: placed = true; n = first; continue;
        case Placed::CappedPart: placed = true; capped = file; n = next; continue;
        case Placed::DiscFull: placed = full = true; plan.continuation = file; continue;
      }
    }
    if (capped) plan.continuation = capped;
    if (placed) {
      pass.used = usedHere;
      return pass;
    }
  }
  ShowPlanMessage(IDS_SPAN_NOTHING_PLACED, disc);
  pass.code = -2;
  return pass;
}

}  // namespace

int CCDJobFSys::PlanLayerlapSet() {
  bool removed = false;
  for (;;) {
    bool again = false;
    const int code = PlanLayerlapSetOnce(again);
    if (again) {
      removed = true;  // a file the user took out: planned again without it
      continue;
    }
    // The track list's discs and the meter show the plan without the file at once, not after the write.
    if (removed) {
      if (m_pFrame) m_pFrame->ContentsChanged();
      ZEB_CALLBACKS* cb = GetZebCallbacks();
      if (cb && cb->SetModified) cb->SetModified(1);  // the file taken out is a change of the project
      if (cb && cb->RefreshTrackList) cb->RefreshTrackList();
    }
    return code;
  }
}

int CCDJobFSys::PlanLayerlapSetOnce(bool& again) {
  LayerlapSet& set = GetLayerlapSet();
  CAppSettings& settings = GetAppSettings();
  SetupFastWindow(SpeedFactor(settings.m_speed, 0));
  PlanStatus(IDS_FS_FORMATTING);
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

  SpanPlan plan;
  plan.volume = v;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    CFsFileEntry* file = SpanFileOfNode(n);
    if (!file) continue;
    if (!file->TestFlags(FSE_ROOT)) ++plan.toPlace;
    file->SetDiscNumber(0);
    if (const SPLIT_EXTENT* e = file->GetSplitExtents()) {
      SpanSetLength(file, e->totalSize);
      file->FreeSplitExtents();
    }
    SpanSetOffDisc(file, false);
  }

  plan.cap = m_dwSizeLimit > kRunOut ? m_dwSizeLimit - kRunOut : 0;
  if (plan.toPlace == 0) {  // nothing to span yet
    PlanStatus(0);
    return 0;
  }
  MakeLayerlapEntries(plan.toPlace);
  if (m_pLayerlapInfoEntry) SpanSetLength(m_pLayerlapInfoEntry, kInfoBytesPerFile * ULONGLONG(plan.toPlace));
  const ULONGLONG limitBytes = ULONGLONG(std::max(settings.m_splitFileLimit, 0)) << 20;
  plan.minSplit = std::min(Blocks(limitBytes), plan.cap > 256 ? plan.cap - 256 : 0);

  int code = 0;
  while (plan.toPlace > 0) {
    if (m_nDiscCount >= kMaxLayerlapDiscs) {
      ShowPlanMessage(IDS_SPAN_TOO_MANY_DISCS);
      code = -1;
      break;
    }
    const DiscPass pass = PlanDisc(*this, plan, ++m_nDiscCount);
    if (pass.removed) {
      // The file is gone: the plan starts again without it (skipped files took no room, so the discs
      // before keep their files).
      SpanRestoreNodes(v);
      again = true;
      return 0;
    }
    code = pass.code;
    if (code) break;
    set.sizes.push_back(DWORD(pass.used + kRunOut));
    PlanStatus(0);
  }
  SpanRestoreNodes(v);
  if (code) {
    if (plan.toPlace > 0) {
      m_nDiscCount = 0;
      ResetLayerlapSet();
    }
    PlanStatus(0);
    return code;
  }
  const std::string base = FitLayerlapBase(set.baseLabel, m_nDiscCount);
  for (int i = 1; i <= m_nDiscCount; ++i) set.labels.push_back(FormatLayerlapLabel(base, i));
  set.infoFiles.assign(size_t(m_nDiscCount), std::string());
  set.images.assign(size_t(m_nDiscCount), std::string());
  set.indexes.assign(size_t(m_nDiscCount), std::string());
  set.prepared.assign(size_t(m_nDiscCount), 0);
  PlanStatus(0);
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
