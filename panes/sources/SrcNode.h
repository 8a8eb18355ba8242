// The source item model behind the source browser: containers (tree entries with child containers and a
// list of items) and items (list rows), reference counted, driven only through the operations below.
// Plain C++; the browser's windows show it through Qt item models.
#pragma once

#include <vector>

#include "DragInfo.h"
#include "wintypes.h"

class CSrcContainer;
struct DiscQuestion;

// Type codes.
enum : int {
  SRC_FILE = 0,
  SRC_TRACK = 1,
  SRC_PARTITION = 3,
  SRC_PROXY = 4,
  SRC_HFS_FILE = 5,
  SRC_ENGINE_TRACK = 6,
  SRC_MY_COMPUTER = 7,
  SRC_FOLDER = 8,
  SRC_DRIVE = 9,
  SRC_HOST_ADAPTER = 10,
  SRC_DEVICE = 11,
  SRC_HFS_VOLUME = 12,
  SRC_HFS_FOLDER = 13,
  SRC_DESKTOP = 14,
};

// One list column: title (string id), alignment, width in average characters.
struct SrcColumn {
  UINT titleId;
  bool right;
  int width;
};

extern const SrcColumn g_colsFile[5];
extern const SrcColumn g_colsTrack[5];
extern const SrcColumn g_colsTrackWide[5];
extern const SrcColumn g_colsEngineTrack[5];
extern const SrcColumn g_colsEngineTrackWide[5];
extern const SrcColumn g_colsPartition[4];
extern const SrcColumn g_colsDefault[3];
extern const SrcColumn g_colsDevice[4];

// Size of the layout key buffers ("SrcItem%02x", "SrcCont%02x").
inline constexpr int kSrcKeySize = 16;

// A display request of a list row: what is wanted, the column; the node fills text and image. A column
// the node does not know leaves the text as it was.
enum : UINT { SRC_DI_TEXT = 1, SRC_DI_IMAGE = 2 };
struct SrcDispInfo {
  UINT mask = SRC_DI_TEXT | SRC_DI_IMAGE;
  int subItem = 0;
  CString text;
  int image = 0;
};

// Where the tree puts a new child.
enum class SrcInsert { Sort, First, Last };

// Context menus of rows: pop-ups of the browser's menu.
enum : int { SRC_MENU_NONE = 0, SRC_MENU_FILE = 5, SRC_MENU_DIR = 6, SRC_MENU_TRACK = 7 };

class CSrcNode {
 public:
  CSrcNode(const CSrcNode&) = delete;
  CSrcNode& operator=(const CSrcNode&) = delete;

  virtual int GetType() const { return m_nType; }
  virtual const char* GetName(CString& out) = 0;
  virtual BOOL GetTypeName(CString& out) = 0;
  // -1: unknown.
  virtual LONGLONG GetSize() = 0;
  virtual bool IsContainer() const = 0;

  // Row interface (items, and containers shown as rows).
  virtual int GetColumns(const SrcColumn** set, char* key) = 0;
  virtual void GetDispInfo(SrcDispInfo& info) = 0;
  virtual BOOL BeginDrag(CDragInfo* drag, int count) = 0;
  virtual BOOL AddToDrag(CDragInfo* drag, int* index) = 0;
  virtual int GetContextMenu() const { return SRC_MENU_NONE; }

  // TRUE adds a reference; FALSE takes one and deletes the node at 0.
  virtual void AddRef(BOOL add);
  int RefCount() const { return m_nRefs; }
  CSrcContainer* GetParent() const { return m_pParent; }
  // The owner lets go of the node: it no longer reaches its parent.
  void Detach() { m_pParent = nullptr; }
  // The node moves to another parent (rows read aside, taken by their container).
  void Reattach(CSrcContainer* parent) { m_pParent = parent; }

 protected:
  CSrcNode(int type, CSrcContainer* parent) : m_nType(type), m_pParent(parent) {}
  virtual ~CSrcNode() = default;

  int m_nType;
  int m_nRefs = 1;
  CSrcContainer* m_pParent;
};

class CSrcItem : public CSrcNode {
 public:
  bool IsContainer() const override { return false; }
  const char* GetName(CString& out) override {
    out = m_strName;
    return out.c_str();
  }
  BOOL GetTypeName(CString& out) override { return GetTitle(out); }
  // First column's text; name sorts use it.
  virtual const char* GetNameText() { return m_strName.c_str(); }
  virtual void SetTitle(const char* text) { m_strTitle = text ? text : ""; }
  void SetState(int state) { m_nState = state; }
  int GetState() const { return m_nState; }
  BOOL GetTitle(CString& out) const {
    out = m_strTitle;
    return !out.empty();
  }
  int GetColumns(const SrcColumn** set, char* key) override;
  void GetDispInfo(SrcDispInfo& info) override;
  int GetIconIndex() const { return m_nIcon; }

 protected:
  CSrcItem(int type, CSrcContainer* parent) : CSrcNode(type, parent) {}

  CString m_strName;
  CString m_strTitle;
  int m_nState = 0;
  const SrcColumn* m_pColumns = g_colsDefault;
  int m_nColumns = 3;
  int m_nIcon = 0;
};

class CSrcContainer : public CSrcNode {
 public:
  bool IsContainer() const override { return true; }
  BOOL GetFirstItem(CSrcItem** out);
  BOOL GetNextItem(CSrcItem** out);
  const std::vector<CSrcItem*>& Items() const { return m_items; }
  const std::vector<CSrcContainer*>& Children() const { return m_children; }
  // Counts locks; TRUE while still locked. The last unlock runs a pending clear.
  BOOL Lock(BOOL lock);
  // flags: 1 small icon, 2 open icon.
  virtual int GetIcon(UINT flags);
  virtual SrcInsert GetInsertAfter() { return SrcInsert::Sort; }
  // Makes the child containers once; deep also fills each new child's children.
  virtual BOOL FillChildren(BOOL deep) = 0;
  virtual void ReleaseChildren();
  virtual BOOL FillItems() = 0;
  // Empties the item list; while locked (and without force) the clear waits for the last unlock.
  void ClearItems(BOOL force);
  void SetIcon(int icon) { m_nIcon = icon; }
  // A CD's tracks as rows: through the recording engine (1 listed, 2 a data track could not be read) or by
  // SCSI commands (FALSE when the table of contents cannot be read or the disc is packet-written). Rows read
  // aside for the address (SetKnownDiscListing) are taken instead. errorCode: the code of a data track that
  // could not be read, instead of its message.
  int ListDiscViaEngine(int adapter, int target, int lun, DWORD* errorCode = nullptr);
  BOOL ListDiscViaScsi(int adapter, int target, int lun);
  // What the next fill would read of a CD drive's disc; FALSE when it reads none.
  virtual bool DiscReadsOfFill(DiscQuestion&) { return false; }
  virtual BOOL GetPath(CString& out) {
    out.clear();
    return TRUE;
  }
  int GetColumns(const SrcColumn** set, char* key) override;
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL HasChildren() { return !m_children.empty() || CanHaveChildren(); }
  virtual BOOL CanHaveChildren() = 0;
  BOOL ChildrenFilled() const { return m_bChildrenFilled; }
  BOOL IsLocked() const { return m_nLocks != 0; }

  // Adds a row (the list takes the node's first reference).
  void AppendItem(CSrcItem* item) { m_items.push_back(item); }
  // Adds a child container made for this one (the list takes its first reference), in front or at the end.
  void AdoptChild(CSrcContainer* child, bool front) { front ? PrependChild(child) : AppendChild(child); }

 protected:
  CSrcContainer(int type, CSrcContainer* parent) : CSrcNode(type, parent) {}
  ~CSrcContainer() override;
  void AppendChild(CSrcContainer* child) { m_children.push_back(child); }
  void PrependChild(CSrcContainer* child) { m_children.insert(m_children.begin(), child); }

  std::vector<CSrcContainer*> m_children;
  BOOL m_bChildrenFilled = FALSE;
  const SrcColumn* m_pColumns = g_colsDefault;
  int m_nColumns = 3;
  int m_nIcon = 19;
  int m_nLocks = 0;
  BOOL m_bClearPending = FALSE;
  std::vector<CSrcItem*> m_items;
  size_t m_cursor = 0;
};

// A child container shown as a row of its parent's list.
class CSrcProxyItem : public CSrcItem {
 public:
  explicit CSrcProxyItem(CSrcContainer* container);
  CSrcContainer* GetContainer() const { return m_pContainer; }
  const char* GetName(CString& out) override { return m_pContainer->GetName(out); }
  BOOL GetTypeName(CString& out) override { return m_pContainer->GetTypeName(out); }
  LONGLONG GetSize() override { return m_pContainer->GetSize(); }
  const char* GetNameText() override;
  int GetColumns(const SrcColumn** set, char* key) override { return m_pContainer->GetColumns(set, key); }
  void GetDispInfo(SrcDispInfo& info) override { m_pContainer->GetDispInfo(info); }
  BOOL BeginDrag(CDragInfo* drag, int count) override { return m_pContainer->BeginDrag(drag, count); }
  BOOL AddToDrag(CDragInfo* drag, int* index) override { return m_pContainer->AddToDrag(drag, index); }
  int GetContextMenu() const override { return m_pContainer->GetContextMenu(); }
  void AddRef(BOOL add) override;

 private:
  ~CSrcProxyItem() override = default;
  CSrcContainer* m_pContainer;
  CString m_strProxyName;
};

// List compare functions: sort parameter = column, bit 31 set for descending.
using SrcCompareFn = int (*)(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
inline constexpr LPARAM kSrcSortDescending = LPARAM(0x80000000u);
// Applies the direction to an ascending answer.
inline int SrcSortDirection(int ascending, LPARAM sortParam) {
  return (sortParam & kSrcSortDescending) ? -ascending : ascending;
}
inline int SrcSortColumn(LPARAM sortParam) { return int(sortParam & 0x7FFFFFFF); }
// Rows that stand for drives, host adapters and devices.
int CompareSourceNodes(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
// The compare function that belongs to a first row.
SrcCompareFn CompareFunctionFor(CSrcItem* firstRow);
// Sorts rows stably with a compare function.
void SortSourceRows(std::vector<CSrcItem*>& rows, SrcCompareFn compare, LPARAM sortParam);

// Text of a column title.
CString SrcColumnTitle(const SrcColumn& column);
