// The data-disc job's side of the file-system editor: the editor maker, contents changes, Check and the
// placement order.
#include <algorithm>
#include <cstdio>

#include "AppSettings.h"
#include "CommandRouter.h"
#include "CCDJobFSys.h"
#include "EditorTextIds.h"
#include "FSysTextIds.h"
#include "FSysEditor.h"
#include "FsEntry.h"
#include "HostCallbacks.h"
#include "PlacePriorities.h"
#include "ResStrings.h"
#include "ZebPlugin.h"

namespace {

// The function-local static is constructed on the first call, so a library that registers its
// maker during its own static initialisation finds a finished object whatever order the files are
// initialised in.
FSysEditorMaker& Maker() {
  static FSysEditorMaker maker;
  return maker;
}

void EditorStatus(const char* text) {
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->SetStatusText) cb->SetStatusText(text);
}

// The entry a node of the data order belongs to: its owner, or the root for nodes without one.
CFsEntry* EntryOfNode(const FileTreeEntry* n, CFsEntry* root) {
  return n->owner ? static_cast<CFsEntry*>(n->owner) : root;
}

// The editor toolbar's command (the item the job adds to the main menu).
constexpr UINT kEditorToolbarCommand = 32889;

}  // namespace

void SetFSysEditorMaker(FSysEditorMaker maker) { Maker() = std::move(maker); }
const FSysEditorMaker& GetFSysEditorMaker() { return Maker(); }

void CCDJobFSys::ContentsChanged() {
  const int capacity = GetAppSettings().m_cdSize;
  // The reserve is taken off only when the capacity is larger: the subtraction is unsigned and
  // would wrap to a huge limit otherwise. A capacity equal to the reserve, or below it, gives 0.
  m_dwSizeLimit = capacity > int(kSizeLimitReserve) ? DWORD(capacity) - kSizeLimitReserve : 0;
  m_bSizeLaidOut = FALSE;  // until the contents are laid out again
  if (GetAppSettings().m_formatOnRefresh) RefreshDisplay();
  if (m_pFrame) m_pFrame->ContentsChanged();
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->RefreshTrackList) cb->RefreshTrackList();
}

// For edits that alter the project. RebuildView calls ContentsChanged directly instead, so
// switching between the ISO and Joliet views does not mark the project as modified.
void CCDJobFSys::Changed() {
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->SetModified) cb->SetModified(1);
  ContentsChanged();
}

int CCDJobFSys::RefreshDisplay() {
  // No layout runs while the placement view is shown. The 0 is the same answer a failed layout
  // gives, but here the status text is left alone.
  if (IsPlacementMode()) return 0;
  EditorStatus(LoadResString(IDS_FS_FORMATTING).c_str());
  if (ComputeLayout() != 0) {
    EditorStatus(LoadResString(IDS_ED_RUN_CHECK).c_str());
    return 0;
  }
  EditorStatus("");
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->RefreshTrackList) cb->RefreshTrackList();
  return 1;
}

void CCDJobFSys::RefreshFileList() {
  if (m_pFrame) m_pFrame->RefreshFileList();
}

void CCDJobFSys::RebuildView() {
  if (m_pFrame) m_pFrame->RebuildView();
  ContentsChanged();
}

BOOL CCDJobFSys::SetJolietView(BOOL joliet) {
  // Both sides are reduced to 0 or 1 first, so a caller passing 2 while the flag holds TRUE does
  // not set off a needless rebuild.
  if (BOOL(joliet != 0) != BOOL(m_bJolietView != 0)) {
    m_bJolietView = joliet ? TRUE : FALSE;
    RebuildView();
  }
  return 1;
}

int CCDJobFSys::GetMenu(int, LPARAM* out, int) {
  if (!out || !m_pFrame) return 0;
  // The menu record holds bare pointers into these two member strings, and the caller gets a
  // pointer to the record itself. All three therefore live in the job, and the strings must be set
  // before the record is filled; the next call overwrites them.
  m_jobMenuTitle = LoadResString(IDS_ED_JOB_MENU_TITLE);
  m_jobMenuItem = LoadResString(IDS_ED_TOOLBAR_ITEM);
  m_jobMenu = JOB_MENU{m_pFrame->JobMenu(), m_jobMenuTitle.c_str(), kEditorToolbarCommand, m_jobMenuItem.c_str()};
  *out = reinterpret_cast<LPARAM>(&m_jobMenu);
  return m_jobMenu.popup ? 1 : 0;
}

int CCDJobFSys::DoCmdUI(void* cmdUI) {
  return m_pFrame && cmdUI && m_pFrame->UpdateCommand(*static_cast<CCmdUI*>(cmdUI)) ? 1 : 0;
}

int CCDJobFSys::OnTabulator(int) { return m_pFrame ? m_pFrame->OnTabulator() : 0; }

// Without an editor window this is false, so RefreshDisplay still lays out a job that has no
// window.
BOOL CCDJobFSys::IsPlacementMode() const { return m_pFrame && m_pFrame->IsPlacementMode(); }

int CCDJobFSys::CheckLayout(CString& text) {
  EditorStatus(LoadResString(IDS_FS_FORMATTING).c_str());
  const int code = ComputeLayout();
  EditorStatus("");
  text.clear();
  if (code != 0) return code;
  char line[512];
  std::snprintf(line, sizeof line, LoadResString(IDS_ED_CHECK_SIZE).c_str(), LoadResString(IDS_ED_CHECK_OK).c_str(),
                long(m_dwSize), long(m_dwSize / 512));
  text = line;
  return 0;
}

// Numbers the nodes in their present data order, with one counter for both trees. A node that has
// a parent but no owner is skipped and uses up no number: an ISO node, an ownerless one and a
// Joliet node get 0, nothing and 1.
void CCDJobFSys::StorePlacementIndexes() {
  VOLREC* v = GetFSysVolume();
  if (!m_bPlacementChanged || !v) return;
  int counter = 0;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    CFsEntry* entry = nullptr;
    if (n->parent) {
      entry = static_cast<CFsEntry*>(n->owner);
      if (!entry) continue;
    } else {
      entry = m_pRoot;
    }
    if (entry) entry->SetPlacementIndex(counter++, (n->flags & FTE_JOLIET) != 0);
  }
}

// Sorts the data order by the indexes StorePlacementIndexes left in the entries, within each
// priority level. Ownerless nodes, skipped there, are compared here with the root's priority and
// index.
void CCDJobFSys::RestorePlacementOrder() {
  VOLREC* v = GetFSysVolume();
  if (!m_bPlacementChanged || !v) return;
  EditorStatus(LoadResString(IDS_ED_RESTORING_ORDER).c_str());
  std::vector<FileTreeEntry*> nodes;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) nodes.push_back(n);
  CFsEntry* root = m_pRoot;
  // Higher priority first, then lower placement index; -1 (none) goes last in both. A strict order.
  auto less = [root](const FileTreeEntry* a, const FileTreeEntry* b) {
    const CFsEntry* ea = EntryOfNode(a, root);
    const CFsEntry* eb = EntryOfNode(b, root);
    const int pa = ea ? ea->GetPriority() : -1;
    const int pb = eb ? eb->GetPriority() : -1;
    if (pa != pb) {
      // With priorities 2, -1 and 5 the order becomes 5, 2, -1; a plain comparison would not treat
      // -1 as a special case if lower values were ever added.
      if (pa == -1 || pb == -1) return pb == -1;
      return pa > pb;
    }
    const int ia = ea ? ea->GetPlacementIndex((a->flags & FTE_JOLIET) != 0) : -1;
    const int ib = eb ? eb->GetPlacementIndex((b->flags & FTE_JOLIET) != 0) : -1;
    // Equal indexes must compare as false both ways, or the sort's behaviour is undefined. Entries
    // without an index tie here, and the stable sort keeps them in their present order at the end
    // of their level.
    if (ia == ib) return false;
    if (ia == -1 || ib == -1) return ib == -1;
    return ia < ib;
  };
  std::stable_sort(nodes.begin(), nodes.end(), less);
  // Relinked in one pass.
  v->firstPlaced = nodes.empty() ? nullptr : nodes.front();
  v->lastPlaced = nodes.empty() ? nullptr : nodes.back();
  // Every link is overwritten, so nothing of the old chain survives; the first node's previous and
  // the last node's next become null.
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->previous = i ? nodes[i - 1] : nullptr;
    nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
  }
  EditorStatus("");
}
