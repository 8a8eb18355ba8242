/*
 * Holds the common behaviour of the source browser's nodes: reference counts, row and child lists,
 * default display texts, and sorting. A container owns a reference to each row and child and drops
 * it when clearing; a proxy lets a container appear as a row and keeps it alive meanwhile. Locks
 * postpone the clearing of rows until the last one is released. For sorting, the first row selects
 * a comparer, which the stable sort then applies to all rows.
 */
#include "SrcNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ResStrings.h"
#include "SrcDiscItems.h"
#include "SrcFileItems.h"
#include "SrcHfsItems.h"
#include "SrcTextIds.h"
#include "TextFormat.h"

const SrcColumn g_colsFile[5] = {{IDS_SRC_COL_FILENAME, false, 20}, {IDS_SRC_COL_SIZE, true, 9},
                                 {IDS_SRC_COL_TYPE, false, 20},     {IDS_SRC_COL_ATTR, false, 6},
                                 {IDS_SRC_COL_DATETIME, false, 15}};
const SrcColumn g_colsTrack[5] = {{IDS_SRC_COL_TRACK, false, 20},      {IDS_SRC_COL_SESSION, true, 10},
                                  {IDS_SRC_COL_MODE, false, 10},       {IDS_SRC_COL_TRACKSTART, true, 10},
                                  {IDS_SRC_COL_LENGTH, true, 10}};
// Differs from g_colsTrack only in the first column's number, 60 in place of 20.
const SrcColumn g_colsTrackWide[5] = {{IDS_SRC_COL_TRACK, false, 60},      {IDS_SRC_COL_SESSION, true, 10},
                                      {IDS_SRC_COL_MODE, false, 10},       {IDS_SRC_COL_TRACKSTART, true, 10},
                                      {IDS_SRC_COL_LENGTH, true, 10}};
const SrcColumn g_colsEngineTrack[5] = {{IDS_SRC_COL_TRACK, false, 20},      {IDS_SRC_COL_SESSION, true, 10},
                                        {IDS_SRC_COL_CONTENTS, false, 20},   {IDS_SRC_COL_TRACKSTART, true, 10},
                                        {IDS_SRC_COL_LENGTH, true, 10}};
const SrcColumn g_colsEngineTrackWide[5] = {{IDS_SRC_COL_TRACK, false, 60},    {IDS_SRC_COL_SESSION, true, 10},
                                            {IDS_SRC_COL_CONTENTS, false, 20}, {IDS_SRC_COL_TRACKSTART, true, 10},
                                            {IDS_SRC_COL_LENGTH, true, 10}};
const SrcColumn g_colsPartition[4] = {{IDS_SRC_COL_PARTITION, false, 20}, {IDS_SRC_COL_TYPE, false, 20},
                                      {IDS_SRC_COL_TRACKSTART, true, 15}, {IDS_SRC_COL_LENGTH, true, 15}};
const SrcColumn g_colsDefault[3] = {
    {IDS_SRC_COL_NAME, false, 30}, {IDS_SRC_COL_SIZE, true, 8}, {IDS_SRC_COL_DESCRIPTION, false, 30}};
const SrcColumn g_colsDevice[4] = {{IDS_SRC_COL_DEVICE, false, 25}, {IDS_SRC_COL_VENDOR, false, 15},
                                   {IDS_SRC_COL_ID, true, 4}, {IDS_SRC_COL_LUN, true, 6}};

CString SrcColumnTitle(const SrcColumn& column) { return LoadResString(column.titleId); }

void CSrcNode::AddRef(BOOL add) {
  if (add) {
    ++m_nRefs;
  } else if (--m_nRefs <= 0) {
    // The node deletes itself when the count reaches zero, so a caller must not touch it after
    // giving up its last reference.
    delete this;
  }
}

// ---- items ----

int CSrcItem::GetColumns(const SrcColumn** set, char* key) {
  *set = m_pColumns;
  // The type is cut to one byte so that it fits two hex digits: type 0x1A gives "SrcItem1a". The
  // caller's buffer must hold kSrcKeySize characters.
  std::snprintf(key, kSrcKeySize, "SrcItem%02x", unsigned(GetType()) & 0xFF);
  return m_nColumns;
}

void CSrcItem::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) info.image = m_nIcon;
  // Only the name column is filled here; other columns keep whatever text the caller passed unless
  // a derived class sets them.
  if ((info.mask & SRC_DI_TEXT) && info.subItem == 0) info.text = GetNameText();
}

// ---- containers ----

CSrcContainer::~CSrcContainer() {
  ReleaseChildren();
  // The forced clearing also removes rows that ReleaseChildren had to leave because of a lock.
  ClearItems(TRUE);
}

BOOL CSrcContainer::GetFirstItem(CSrcItem** out) {
  // There is one cursor per container, so a second walk started inside the first one disturbs it.
  m_cursor = 0;
  return GetNextItem(out);
}

BOOL CSrcContainer::GetNextItem(CSrcItem** out) {
  if (m_cursor >= m_items.size()) return FALSE;
  *out = m_items[m_cursor++];
  return TRUE;
}

BOOL CSrcContainer::Lock(BOOL lock) {
  if (lock) {
    ++m_nLocks;
  } else if (m_nLocks > 0) {
    // An unlock without a matching lock is ignored, which keeps the count from going below zero.
    --m_nLocks;
  }
  // The last unlock carries out a clearing that was asked for during the lock. The result tells
  // whether the container is still locked.
  if (m_nLocks == 0 && m_bClearPending) ClearItems(FALSE);
  return m_nLocks != 0;
}

void CSrcContainer::ClearItems(BOOL force) {
  // Forcing drops all locks, so later unlocks by their holders find the count at zero and do
  // nothing.
  if (force) m_nLocks = 0;
  if (m_nLocks != 0) {
    m_bClearPending = TRUE;
    return;
  }
  std::vector<CSrcItem*> items;
  // The list is emptied before any row is released, so code that runs during a release does not
  // meet rows that are already gone.
  items.swap(m_items);
  for (CSrcItem* item : items) {
    // Must come before the release, which may delete the row. A row with other holders lives on,
    // detached from this container.
    item->Detach();
    item->AddRef(FALSE);
  }
  m_cursor = 0;
  m_bClearPending = FALSE;
}

void CSrcContainer::ReleaseChildren() {
  // Makes the next fill read the children again.
  m_bChildrenFilled = FALSE;
  std::vector<CSrcContainer*> children;
  children.swap(m_children);
  for (CSrcContainer* child : children) {
    // Goes down explicitly, because a child that a proxy still holds is not deleted below and
    // would otherwise keep its own subtree.
    child->ReleaseChildren();
    child->Detach();
    child->AddRef(FALSE);
  }
  // Not forced: while the container is locked, the rows stay until the last unlock.
  ClearItems(FALSE);
}

int CSrcContainer::GetIcon(UINT) { return m_nIcon; }

int CSrcContainer::GetColumns(const SrcColumn** set, char* key) {
  *set = m_pColumns;
  // The prefix differs from that of items, so an item and a container with the same type number
  // get different keys.
  std::snprintf(key, kSrcKeySize, "SrcCont%02x", unsigned(GetType()) & 0xFF);
  return m_nColumns;
}

void CSrcContainer::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) info.image = GetIcon(0);
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: GetName(info.text); break;
    case 1: {
      const LONGLONG size = GetSize();
      info.text.clear();
      // A negative size means there is none to show, as with HFS folders, which return -1; the
      // cell stays blank.
      if (size >= 0) FormatByteSize(ULONGLONG(size), info.text);
      break;
    }
    case 2: GetTypeName(info.text); break;
    default: break;
  }
}

// ---- proxies ----

CSrcProxyItem::CSrcProxyItem(CSrcContainer* container) : CSrcItem(SRC_PROXY, nullptr), m_pContainer(container) {
  // Keeps the container alive as long as the proxy is.
  container->AddRef(TRUE);
}

const char* CSrcProxyItem::GetNameText() {
  m_pContainer->GetName(m_strProxyName);
  return m_strProxyName.c_str();
}

void CSrcProxyItem::AddRef(BOOL add) {
  CSrcContainer* container = m_pContainer;  // this may go with the next line
  CSrcItem::AddRef(add);
  // Each reference taken or dropped on the proxy is matched on its container, so the container's
  // count includes the proxy's holders.
  container->AddRef(add);
}

// ---- sorting ----

namespace {

int SignOfNode(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareSourceNodes(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  if (!row1 || !row2) return 0;
  int result = 0;
  CString a, b;
  switch (SrcSortColumn(sortParam)) {
    case 0:
      row1->GetName(a);
      row2->GetName(b);
      result = SignOfNode(std::strcmp(a.c_str(), b.c_str()));
      break;
    case 1: {
      // The cast turns -1 into the largest unsigned value, so rows without a size count as bigger
      // than all others.
      const ULONGLONG s1 = ULONGLONG(row1->GetSize()), s2 = ULONGLONG(row2->GetSize());
      result = (s1 > s2) - (s1 < s2);
      break;
    }
    case 2:
      row1->GetTypeName(a);
      row2->GetTypeName(b);
      result = SignOfNode(std::strcmp(a.c_str(), b.c_str()));
      break;
    // Returned directly: for other columns the rows are equal in either direction.
    default: return 0;
  }
  return SrcSortDirection(result, sortParam);
}

// Only the first row decides, so the chosen comparer must cope with every kind of row that can
// share its list.
SrcCompareFn CompareFunctionFor(CSrcItem* first) {
  if (!first) return nullptr;
  switch (first->GetType()) {
    case SRC_FILE: return CompareFileItems;
    case SRC_TRACK: return CompareTrackItems;
    case SRC_ENGINE_TRACK: return CompareEngineTrackItems;
    case SRC_PARTITION: return ComparePartitionItems;
    case SRC_HFS_FILE: return CompareHfsItems;
    case SRC_PROXY: {
      // A proxy's own type says nothing about its content, so the container behind it decides.
      const int type = static_cast<CSrcProxyItem*>(first)->GetContainer()->GetType();
      if (type == SRC_HFS_FOLDER) return CompareHfsItems;
      if (type == SRC_HFS_VOLUME) return CompareHfsVolumes;
      // The desktop lists "Computer" beside its folders and files: one order for all of them.
      return type == SRC_FOLDER || type == SRC_MY_COMPUTER ? CompareFileItems : CompareSourceNodes;
    }
    default: return CompareSourceNodes;
  }
}

void SortSourceRows(std::vector<CSrcItem*>& rows, SrcCompareFn compare, LPARAM sortParam) {
  if (!compare || rows.size() < 2) return;
  // Rows that compare equal keep their previous order. Only a negative result counts as "before",
  // which gives the strict ordering the sort requires.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](CSrcItem* a, CSrcItem* b) { return compare(a, b, sortParam) < 0; });
}
