// The tree of a data disc: folders (CFsDirEntry) and files (CFsFileEntry). Each entry embeds one formatter
// node per file system (ISO 9660 and Joliet), keeps its own ISO 9660 name (code page 850) and Joliet name
// (UTF-16), knows its source, and links or unlinks its nodes in the formatter whenever its presence in a
// file system changes. One thread at a time (the UI thread); no lock.
#pragma once

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "DirRefMap.h"
#include "FsDate.h"
#include "FsFindData.h"
#include "FsNameIndex.h"
#include "FsNameStore.h"
#include "HfsCatalog.h"
#include "NameRules.h"
#include "TextConvert.h"
#include "lumvol.h"
#include "wintypes.h"

// Entry flags.
enum : DWORD {
  FSE_XFILE = 0x1,
  FSE_ROOT = 0x4,
  FSE_NOSCRIPT = 0x8,
  FSE_FILESSORTED = 0x10,
  // The Joliet name was changed at adding only to stand in Joliet (a clash or a rule settled): Rock Ridge
  // keeps the source's name.
  FSE_JOLIETSETTLED = 0x2,
  FSE_DIRSSORTED = 0x20,
  FSE_NOJOLIET = 0x10000,
  FSE_NOISO = 0x20000,
  FSE_ISODATESET = 0x40000,
  FSE_JOLIETDATESET = 0x80000,
  FSE_HIDDENSET = 0x100000,
  FSE_PREVSESSION = 0x200000,
  FSE_ISOLINKED = 0x400000,
  FSE_JOLIETLINKED = 0x800000,
  FSE_EXTERNAL = 0x1000000,
  FSE_DISKSOURCE = 0x2000000,
  FSE_FROMRECORD = 0x4000000,
  FSE_HFSFILE = 0x8000000,
  FSE_ISONAMEHEAP = 0x10000000,
  FSE_JOLIETNAMEHEAP = 0x20000000,
  FSE_SPECIAL = 0x40000000,
  FSE_GENERATED = 0x80000000,
};

// Bits of the directory-record constructors.
enum : int { FSR_ISO = 0x1, FSR_JOLIET = 0x2, FSR_UTF16 = 0x10 };
// The usable length of an ISO 9660 directory record with size bytes at hand: its own length when it fits
// them and holds its name, else 0 (a malformed record).
size_t FsDirRecordLength(const BYTE* record, size_t size);

// Bits of Link (1 ISO 9660, 2 Joliet) and of Unlink (4 ISO 9660, 8 Joliet).
enum : int { FSL_ISO = 1, FSL_JOLIET = 2, FSU_ISO = 4, FSU_JOLIET = 8 };

inline constexpr int kDefaultPriority = 5000;
inline constexpr size_t kIsoNameInline = 13;
inline constexpr size_t kJolietNameInline = 19;
inline constexpr size_t kPrevSessionRecordBytes = 34;

class CFsDirEntry;
// Icons of files in the editor's lists (GetIconIndex): indexes of the program's image list, or the
// desktop's icon for the file's type.
enum : int { kFsIconOfType = -1, kFsIconFile = 25, kFsIconPrevSession = 26, kFsIconHfsFile = 30 };

class CFsFileEntry;
class CFilterRule;
struct SPLIT_EXTENT;


// Hooks the data-disc job installs: "the tree changed" (placement index or priority set) and the slow-source
// test of a source folder (removable, remote or optical drive with "Force Image" on).
void SetFsTreeChangedHandler(std::function<void()> handler);
void SetFsSlowSourceTest(std::function<BOOL(const CString& folder)> test);

// While one lives on this thread, new entries are not linked into the formatter's volume: a tree that is
// only looked at (a disc's listing) leaves the open project's volume alone.
class DetachedEntriesScope {
 public:
  DetachedEntriesScope();
  ~DetachedEntriesScope();
  DetachedEntriesScope(const DetachedEntriesScope&) = delete;
  DetachedEntriesScope& operator=(const DetachedEntriesScope&) = delete;

 private:
  bool previous_;
};

// While one lives on this thread, entries made from find data leave both names to the caller, which sets
// them at once (names made from the source would only be replaced).
class NamesGivenScope {
 public:
  NamesGivenScope();
  ~NamesGivenScope();
  NamesGivenScope(const NamesGivenScope&) = delete;
  NamesGivenScope& operator=(const NamesGivenScope&) = delete;

 private:
  bool previous_;
};

// A name in the form one tree keeps and compares it (ISO 9660: code page 850; Joliet: UTF-16), converted
// once for the look-ups and the store of one entry.
struct FsTreeName {
  FsTreeName(const char* name, BOOL joliet);
  BOOL joliet;
  CString oem;   // ISO 9660
  WString wide;  // Joliet
  // The hash the folders' name indexes keep of the name, made once for all its look-ups.
  uint64_t IndexHash() const { return hashed_ ? hash_ : HashName(); }

 private:
  uint64_t HashName() const;
  mutable uint64_t hash_ = 0;
  mutable bool hashed_ = false;
};

class CFsEntry {
 public:
  virtual ~CFsEntry();
  CFsEntry(const CFsEntry&) = delete;
  CFsEntry& operator=(const CFsEntry&) = delete;

  int GetKind() const { return kind_; }  // 0 file, 1 folder
  BOOL IsDirectory() const { return kind_ == 1; }
  CFsDirEntry* GetParent() const { return parent_; }

  // --- names ---
  // Stores a UTF-8 name as the Joliet name (UTF-16, at most 64 units) or the ISO 9660 name (code page 850,
  // at most the level's longest file name), then updates the nodes. 0 when the name had to be cut to the
  // inline capacity for want of memory.
  BOOL SetName(const char* name, BOOL joliet);
  BOOL SetName(const FsTreeName& name);
  void GetJolietName(CString& out) const { out = WideToAnsi(GetJolietNameW()); }
  CString GetJolietName() const { return WideToAnsi(GetJolietNameW()); }
  void GetJolietName(char* buffer, size_t size) const { WideToAnsiBuf(GetJolietNameW(), buffer, size); }
  void GetIsoName(CString& out) const { out = OemToAnsi(GetIsoNameOem()); }
  CString GetIsoName() const { return OemToAnsi(GetIsoNameOem()); }
  const char16_t* GetJolietNameW() const { return jolietName_.Get(); }
  const char* GetIsoNameOem() const { return isoName_.Get(); }

  // An unlinked deep copy for a new parent (none for the base).
  virtual CFsEntry* Clone(CFsDirEntry*) const { return nullptr; }

  // --- nodes ---
  FileTreeEntry* GetIsoNode() { return &isoNode_; }
  FileTreeEntry* GetJolietNode() { return &jolietNode_; }
  const FileTreeEntry* GetIsoNode() const { return &isoNode_; }
  const FileTreeEntry* GetJolietNode() const { return &jolietNode_; }
  BOOL IsUnlinked() const { return unlinked_; }
  // 0 for fixed extents, plug-in entries and generated files.
  BOOL HasDataToWrite() const;
  // The formatter re-reads the linked nodes.
  void UpdateNodes();
  // Links the nodes (bits FSL_); 0 when a link call failed (the other tree is then not tried).
  virtual BOOL Link(int which);
  // Unlinks the nodes (bits FSU_); a folder unlinks its contents first.
  virtual void Unlink(int which);
  // The Joliet node shares the ISO 9660 node's data unless the entry is left out of the ISO 9660 tree.
  void ShareJolietData();
  // Adds the parent's FSE_NOISO and FSE_NOJOLIET.
  void InheritExclusion(const CFsDirEntry* parent);

  // --- other origins (FsEntrySources.cpp) ---
  // A previous-session entry made from an ISO 9660 record takes the Joliet side from the Joliet record of
  // the same file (size bytes available). 0 for a malformed record (nothing changed).
  BOOL UpdateFromJolietRecord(const BYTE* record, size_t size);
  // A plug-in entry takes the other tree's node from a record; 0 when the record is null.
  BOOL UpdateIsoFromRecord(FileTreeEntry* record);
  BOOL UpdateJolietFromRecord(FileTreeEntry* record);
  // The system-use bytes kept for a node (previous-session entries).
  const std::vector<BYTE>& GetSystemUse(BOOL joliet) const;
  // An imported entry's ISO 9660 system use when its record continued it elsewhere on the disc: whole.
  void SetIsoSystemUse(std::vector<BYTE> bytes);
  // A previous-session folder's "." record's system-use bytes in the ISO 9660 tree (its Rock Ridge entries
  // there, continued ones included), written again in the "." record of the new session.
  const std::vector<BYTE>& GetSelfSystemUse() const;
  void SetSelfSystemUse(std::vector<BYTE> bytes);
  // A previous-session entry's whole Rock Ridge name (continuation areas included); empty when the disc
  // gave it none.
  const CString& GetRockRidgeName() const;
  void SetRockRidgeName(const CString& name);
  // The whole name a previous-session entry had on the disc: its Rock Ridge name, else its Joliet name
  // (empty when it has neither). A new entry of this name is the same entry.
  CString GetWholeDiscName() const;

  // --- sources ---
  // The first 34 bytes of the previous-session directory record, or null.
  const BYTE* GetPrevSessionInfo() const;
  // The HFS catalog information, or null.
  const BYTE* GetHfsInfo() const;
  // Previous session: the raw ISO name; HFS: the Macintosh name; else the 8.3 name when asked for and
  // present, else the long name.
  CString GetSourceName(BOOL shortName) const;
  DWORD GetSourceAttributes() const { return sourceAttributes_; }
  // The name in its source folder (UTF-8), as the find data gave it.
  const CString& GetSourceLongName() const { return source_.longName; }
  // The source's date in local time; FALSE (out untouched) when the origin has none.
  BOOL GetSourceDate(FsDateTime& out) const;

  // --- node fields ---
  DWORD GetIsoFlags() const { return isoNode_.flags; }
  DWORD GetJolietFlags() const { return jolietNode_.flags; }
  WORD GetIsoVersion() const { return isoNode_.version; }
  WORD GetJolietVersion() const { return jolietNode_.version; }
  void SetIsoVersion(WORD v) { isoNode_.version = v; }
  void SetJolietVersion(WORD v) { jolietNode_.version = v; }
  DWORD GetIsoLocation() const { return isoNode_.start; }
  DWORD GetJolietLocation() const { return jolietNode_.start; }
  // A previous-session file recorded in several extents: the next extent's bytes join its length (the
  // Joliet node's, and the ISO node's too with bothNodes). With listIt the extent joins the list of the
  // file's extents, which starts with the one its nodes were made from.
  void JoinNextExtent(DWORD start, DWORD size, BOOL bothNodes, BOOL listIt);
  // (first block, bytes) pairs of the extents of a file recorded in several; empty for one extent.
  const std::vector<DWORD>& GetExtents() const;
  // Previous session: the record's length; linked ISO node: its length; else linked Joliet node; else 0.
  ULONGLONG GetLinkedSize64() const;
  ULONGLONG GetLinkedSize() const { return GetLinkedSize64(); }
  // Previous session: the record's length; else the Joliet node's length.
  ULONGLONG GetSize64() const;
  ULONGLONG GetSize() const { return GetSize64(); }
  // "H", "D", "P", "C" for FTE_HIDDEN, FTE_DIRECTORY, FTE_FIXED, FTE_SLOWSOURCE of that node.
  CString GetAttributeText(BOOL joliet) const;
  void GetRawDate(BYTE out[6], BOOL joliet) const;
  BOOL GetDate(FsDateTime& out, BOOL joliet) const;
  void SetRawDate(const BYTE date[6], BOOL joliet);
  BOOL IsHidden(BOOL joliet) const;
  void SetHidden(BOOL hidden, BOOL joliet);

  // --- placement ---
  virtual void SetPlacementIndex(int, BOOL) {}
  virtual int GetPlacementIndex(BOOL) const { return 0; }
  virtual void SetPriority(int) {}
  virtual int GetPriority() const { return 0; }

  // --- flags ---
  DWORD GetFlags() const { return flags_; }
  BOOL TestFlags(DWORD mask) const { return (flags_ & mask) != 0; }
  BOOL SetFlags(DWORD mask);    // 1 when any bit was set before
  BOOL ClearFlags(DWORD mask);  // 1 when any bit was set before

  // --- paths (UTF-8, backslash-separated) ---
  void GetIsoPath(CString& out) const;
  virtual void GetJolietPath(CString& out) const;
  void GetIsoPathFrom(CString& out, const CFsEntry* ancestor) const;
  void GetJolietPathFrom(CString& out, const CFsEntry* ancestor) const;

 protected:
  explicit CFsEntry(int kind);
  void Init(CFsDirEntry* parent);
  // The constructors' copy of the find data (the entry has no Origin block yet).
  void CopyFindData(const FsFindData& data);
  // Shared parts of the constructors of FsEntrySources.cpp.
  void InitFromDirRecord(const BYTE* record, size_t size, BOOL wantJoliet, int bits);
  void InitFromHfs(const HfsCatalogInfo& info, int linkBits);
  void InitFromNodeRecord(FileTreeEntry* record);
  BOOL TakeNodeRecord(FileTreeEntry* record, BOOL joliet);
  void StoreOemName(const char* oem, size_t n);
  ULONGLONG PrevSessionSize() const;
  // The one place that cuts a Joliet name: names we make are cut to kMaxJolietName; a name read from a disc
  // keeps its length (maxUnits 0). false when the name had to be cut to the inline capacity for want of memory.
  bool StoreJolietName(const char16_t* name, size_t n, size_t maxUnits = kMaxJolietName);
  // Names, hidden bit, dates and twin from the disk source; marks the entry unlinked.
  virtual void SetupNodes();
  static void NotifyTreeChanged();
  // The copy part shared by the copy constructors (nodes, flags, names, source data).
  void CopyEntry(const CFsEntry& source, CFsDirEntry* newParent);
  // Link bits 0xFFFF: every tree the entry is not excluded from.
  void LinkCopy(int linkBits);

  // What only entries read from a disc or an HFS volume carry, kept apart so that a file from disk
  // carries none of it: the previous session's record, the system-use bytes its fixed nodes point to,
  // the extents of a file recorded in several, the HFS catalog information; and the parts of a file split
  // over several discs (owned by the file: a copy starts without them).
  struct Origin {
    BYTE prevRecord[kPrevSessionRecordBytes] = {};
    CString shortName;  // the source's 8.3 name, where a caller had one
    std::vector<BYTE> isoSystemUse;
    std::vector<BYTE> jolietSystemUse;
    std::vector<BYTE> selfSystemUse;  // a folder's "." record's
    CString rockRidgeName;
    std::vector<DWORD> extents;
    std::optional<HfsCatalogInfo> hfsInfo;
    SPLIT_EXTENT* splitExtents = nullptr;
  };
  Origin& OriginData();  // made on first use
  // The previous session's record (zeros when there is none).
  const BYTE* PrevRecord() const;

  // What the entry keeps of its find data (its attributes beside the flags); the 8.3 name, which this
  // system does not have, is kept in the Origin block when a caller gives one.
  struct SourceData {
    FILETIME lastWrite{};  // UTC
    CString longName;
  };

  // Ordered to leave no padding: a data disc holds one of these per file. The bytes come last, so that the
  // small fields a file entry begins with fill the room behind them.
  FileTreeEntry isoNode_{};
  FileTreeEntry jolietNode_{};
  SourceData source_;
  DWORD flags_ = 0;
  DWORD sourceAttributes_ = 0;
  CFsDirEntry* parent_ = nullptr;
  FsNameStore<char, kIsoNameInline> isoName_;
  FsNameStore<char16_t, kJolietNameInline> jolietName_;
  std::unique_ptr<Origin> origin_;
  bool unlinked_ = true;
  bool indexed_ = false;  // counted in the parent's name index

 private:
  BYTE kind_;

 private:
  friend class CFsDirEntry;
  BOOL LinkNode(BOOL joliet);
  // A folder node that is linked already: left in place, or moved with its linked contents.
  BOOL RelinkFolderNode(BOOL joliet);
  void UnlinkNode(BOOL joliet);
};

class CFsFileEntry : public CFsEntry {
 public:
  // A file from disk: find data, its folder's path, the folder it goes in (not yet in its list: the
  // caller adds it with AddFile) and the trees to link it in.
  CFsFileEntry(const FsFindData& data, const char* sourceFolder, CFsDirEntry* parent, int linkBits);
  // A copy of another file for a new parent (not added to its list); link bits 0xFFFF: every tree the copy
  // is not excluded from.
  CFsFileEntry(const CFsFileEntry& source, CFsDirEntry* newParent, int linkBits);
  // A previous-session file from its ISO 9660 or Joliet directory record (size bytes available): bits
  // FSR_ISO / FSR_JOLIET make the nodes, FSR_UTF16 says the record is a Joliet one. Not added to the
  // parent's list. A malformed record gives an entry in neither tree (FSE_NOISO | FSE_NOJOLIET).
  CFsFileEntry(const BYTE* record, size_t size, CFsDirEntry* parent, BOOL wantJoliet, int bits);
  // A file of an HFS volume (FSE_HFSFILE; start 0, the data fork's length).
  CFsFileEntry(const HfsCatalogInfo& info, CFsDirEntry* parent, int linkBits);
  // A plug-in's file from its node record (owner set to the new entry; added to the list by the caller).
  CFsFileEntry(FileTreeEntry* record, CFsDirEntry* parent);
  ~CFsFileEntry() override;
  // File entries live in the entry pool (FsEntryPool.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* entry, size_t bytes);
  // An unlinked copy appended to the new parent's file list.
  CFsEntry* Clone(CFsDirEntry* newParent) const override;

  BOOL Link(int which) override;
  void Unlink(int which) override;
  // Unlink of both trees where the formatter took the nodes out already (with the folder they hang from).
  void ForgetLinks();
  void SetPlacementIndex(int index, BOOL joliet) override;
  int GetPlacementIndex(BOOL) const override { return placementIndex_; }
  void SetPriority(int p) override;
  int GetPriority() const override { return priority_; }
  void GetJolietPath(CString& out) const override { CFsEntry::GetJolietPath(out); }

  void SetDiscNumber(int n) { discNumber_ = BYTE(n); }
  int GetDiscNumber() const { return discNumber_; }
  SPLIT_EXTENT* GetSplitExtents() const { return origin_ ? origin_->splitExtents : nullptr; }
  // Appends a part to the file's chain (the file owns it); frees the whole chain.
  void AppendSplitExtent(SPLIT_EXTENT* extent);
  void FreeSplitExtents();
  // "Previous Session", "External", "HFS File: ", the source folder's path (display text), or "".
  CString GetOriginText() const;
  // The file's icon in the editor's lists: kFsIconPrevSession, kFsIconHfsFile, kFsIconFile (external
  // files, or every file while "No System Icons" is on), else kFsIconOfType (the desktop's icon for the
  // source's type).
  int GetIconIndex() const;
  CString GetOriginDisplay() const;
  const CDirRefEntry* GetSourceFolder() const { return sourceFolder_; }
  // The source folder's path and the long name joined.
  CString GetSourcePath() const;
  // The file the source path led to when the entry was added or loaded (0, 0: not known, as for files of
  // a previous session, an HFS volume or a plug-in).
  ULONGLONG GetSourceDevice() const { return sourceDevice_; }
  ULONGLONG GetSourceInode() const { return sourceInode_; }

 protected:
  void SetupNodes() override;

 private:
  // First, with the list row: they take the room behind the base's last bytes.
  BYTE discNumber_ = 0;

 public:
  int m_listRow = -1;  // the file's row in the editor's list

 private:
  CDirRefEntry* sourceFolder_ = nullptr;
  // The neighbours in the folder's file list (FsFileList).
  friend class FsFileList;
  CFsFileEntry* previousInFolder_ = nullptr;
  CFsFileEntry* nextInFolder_ = nullptr;
  int placementIndex_ = -1;
  int priority_ = kDefaultPriority;
  ULONGLONG sourceDevice_ = 0, sourceInode_ = 0;
};
// A file entry of 440 bytes (on a 64-bit system) fills a 2 MiB block of the entry pool with 4,766 of them;
// the entry's layout above keeps it there.
static_assert(sizeof(void*) != 8 || sizeof(CFsFileEntry) <= 440, "a file entry grew: see the layout of CFsEntry");

// The files of a folder, chained through the entries themselves: no allocation per file, and a file
// leaves the list without a search. A file is in its parent's list or in none.
class FsFileList {
 public:
  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = CFsFileEntry*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = CFsFileEntry*;

    iterator() = default;
    CFsFileEntry* operator*() const { return entry_; }
    iterator& operator++() {
      entry_ = entry_->nextInFolder_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    iterator& operator--() {
      entry_ = entry_ ? entry_->previousInFolder_ : list_->tail_;
      return *this;
    }
    iterator operator--(int) {
      iterator old = *this;
      --*this;
      return old;
    }
    bool operator==(const iterator& other) const { return entry_ == other.entry_; }

   private:
    friend class FsFileList;
    iterator(const FsFileList* list, CFsFileEntry* entry) : list_(list), entry_(entry) {}
    const FsFileList* list_ = nullptr;
    CFsFileEntry* entry_ = nullptr;  // null: the end
  };
  using const_iterator = iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;

  FsFileList() = default;
  FsFileList(const FsFileList&) = delete;
  FsFileList& operator=(const FsFileList&) = delete;

  iterator begin() const { return {this, head_}; }
  iterator end() const { return {this, nullptr}; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  CFsFileEntry* front() const { return head_; }
  CFsFileEntry* back() const { return tail_; }

  // The file is in this list (given that a file is only ever in its parent's).
  bool Holds(const CFsFileEntry* file) const { return file && (file->previousInFolder_ || head_ == file); }
  // The position of a file of this list.
  iterator At(CFsFileEntry* file) const { return {this, file}; }
  void push_front(CFsFileEntry* file);
  void push_back(CFsFileEntry* file);
  // Takes the file out; the iterator of the file after it.
  iterator erase(iterator at);
  void swap(FsFileList& other);
  // Chains the same files again in the given order.
  void Reorder(const std::vector<CFsFileEntry*>& files);

 private:
  CFsFileEntry* head_ = nullptr;
  CFsFileEntry* tail_ = nullptr;
  size_t size_ = 0;
};

class CFsDirEntry : public CFsEntry {
 public:
  // A folder from disk, inserted at the head of the parent's subfolders (no parent: the root).
  CFsDirEntry(const FsFindData& data, const char* sourceFolder, CFsDirEntry* parent, int linkBits);
  // A folder of the user's own (either name may be null); no parent: the root, else linked in both trees.
  CFsDirEntry(CFsDirEntry* parent, const char* isoName, const char* jolietName);
  // A copy of another folder (without contents) at the head of the new parent's subfolders.
  CFsDirEntry(const CFsDirEntry& source, CFsDirEntry* newParent, int linkBits);
  // The folder forms of the constructors of CFsFileEntry from a directory record, HFS catalog
  // information and a node record; inserted in the parent's subfolders and linked.
  CFsDirEntry(const BYTE* record, size_t size, CFsDirEntry* parent, BOOL wantJoliet, int bits);
  CFsDirEntry(const HfsCatalogInfo& info, CFsDirEntry* parent, int linkBits);
  CFsDirEntry(FileTreeEntry* record, CFsDirEntry* parent);
  ~CFsDirEntry() override;
  // An unlinked deep copy (rules, files, subfolders) in the new parent.
  CFsEntry* Clone(CFsDirEntry* newParent) const override;

  // --- adding (AddSources.cpp) ---
  // Adds a file or folder to this folder: from a disk find record and its folder path (FSA_DISK, source is
  // an FsFindData), from an HFS volume (FSA_HFS, source is an HfsCatalogInfo), from an existing entry
  // (FSA_COPY, source is a CFsEntry) or from the names alone. Checks
  // names, nesting and clashes, asks through ConflictPrompt where needed and, for folders, adds the
  // contents. Returns the new entry, the folder merged into, or null; the status word (FSAS_ bits) goes
  // through status when given. FSA_RESET starts a batch.
  CFsEntry* AddFromSource(const void* source, const char* sourceFolder, int flags, WORD* status,
                          const char* isoName, const char* jolietName, BOOL isFolder, void* context);
  CFsEntry* AddFileFromSource(const void* source, const char* sourceFolder, int flags, WORD* status,
                              const char* isoName, const char* jolietName, void* context) {
    return AddFromSource(source, sourceFolder, flags, status, isoName, jolietName, FALSE, context);
  }
  CFsEntry* AddFolderFromSource(const void* source, const char* sourceFolder, int flags, WORD* status,
                                const char* isoName, const char* jolietName, void* context) {
    return AddFromSource(source, sourceFolder, flags, status, isoName, jolietName, TRUE, context);
  }
  // Adds everything in the disk folder <sourceFolder>/<own long source name>. 0 when cancelled.
  BOOL AddFolderContents(const char* sourceFolder, int flags, void* context);
  // Adds everything in the HFS folder the record names (read through the record's volume). 0 when cancelled.
  BOOL AddHfsFolderContents(const HfsCatalogInfo& source, int flags, void* context);
  // Adds copies of another folder's rules, files and subfolders. 0 when cancelled.
  BOOL CopyFolderContents(const CFsDirEntry* source, int flags, void* context);
  // Finds or makes the chain of folders of a backslash path; the deepest folder or null.
  CFsDirEntry* AddPath(const char* jolietPath, const char* isoPath);
  // Checks and applies new names of an entry of this folder; 0 when the user gave up.
  BOOL RenameEntry(const char* isoName, const char* jolietName, BOOL isFolder, CFsEntry* entry);

  BOOL Link(int which) override;
  void Unlink(int which) override;
  void SetPlacementIndex(int index, BOOL joliet) override;
  int GetPlacementIndex(BOOL joliet) const override { return joliet ? jolietPlacement_ : isoPlacement_; }
  void SetPriority(int p) override;
  int GetPriority() const override { return priority_; }

  // --- contents ---
  // Appends (or prepends) a file and clears FSE_FILESSORTED; a plug-in folder takes plug-in files only.
  BOOL AddFile(CFsFileEntry* file, BOOL atHead);
  // Takes the file out of the list and unlinks it from both trees (the caller owns it then).
  void RemoveFile(CFsFileEntry* file);
  // Takes this folder out of its parent's subfolders and unlinks its subtree.
  void Detach(CFsDirEntry* previousSibling = nullptr);
  void DeleteFiles();
  void DeleteContents();
  CFsDirEntry* GetFirstSubdir() const { return firstSubdir_; }
  CFsDirEntry* GetNextSibling() const { return nextSibling_; }
  const FsFileList& GetFiles() const { return files_; }
  int GetDepth() const { return depth_; }
  BOOL IsRoot() const { return TestFlags(FSE_ROOT); }
  // This folder is the folder or lies below it.
  BOOL IsWithin(const CFsDirEntry* folder) const;
  int CountLinkedSubdirs(BOOL joliet) const;

  // --- lookups (names compared ignoring case) ---
  CFsDirEntry* FindSubdir(const char* name, BOOL joliet) const { return FindSubdirExcept(name, joliet, nullptr); }
  CFsDirEntry* FindSubdirExcept(const char* name, BOOL joliet, const CFsDirEntry* except) const;
  CFsDirEntry* FindSubdirExcept(const FsTreeName& name, const CFsDirEntry* except) const;
  // The next file of that name and (unless -1) version; cont 0 starts at the first file.
  CFsFileEntry* FindFile(const char* name, BOOL joliet, int version, BOOL cont);
  CFsFileEntry* FindFileExcept(const char* name, BOOL joliet, const CFsFileEntry* except) const;
  CFsFileEntry* FindFileExcept(const FsTreeName& name, const CFsFileEntry* except) const;
  // Every subfolder (folders) or file of that name, appended to out in list order. In a long list the
  // exact set of HoldsNameExcept finds them, so adding many names to one folder costs no walk per name.
  void EntriesNamed(const FsTreeName& name, BOOL folders, std::vector<CFsEntry*>& out) const {
    if (MayHold(folders ? dirIndex_ : fileIndex_, name)) AppendEntriesNamed(name, folders, out);  // most names: no
  }
  // How many subfolders (folders) or files of this folder are entries of an earlier session.
  size_t CountPreviousSessionEntries(BOOL folders) const {
    return (folders ? dirIndex_ : fileIndex_).previousSession;
  }
  CFsDirEntry* FindFolderByPath(const char* path, BOOL joliet);
  CFsFileEntry* FindFileByPath(const char* path, BOOL joliet);
  // A file or folder of this folder other than except holds the name in its tree (compared as above). For
  // many look-ups in one folder (the proposals of a batch): the first call makes an exact set of the folder's
  // names, which the folder keeps in step from then on, so a name that is there costs no walk of the list.
  BOOL HoldsNameExcept(const FsTreeName& name, const CFsEntry* except) const;
  // The files and folders the folder holds (from the same set).
  size_t CountNamedEntries() const;
  // File iteration with the folder's cursor; filtered: only files that pass the folder filters.
  BOOL GetFirstFile(CFsFileEntry*& out, BOOL filtered);
  BOOL GetNextFile(CFsFileEntry*& out, BOOL filtered);
  void ResetFileIterator() { cursor_ = files_.end(); }

  // --- filters ---
  CFilterRule* GetFilterRules() const { return filterRules_; }
  // Takes over a list of rules (the folder's old rules are deleted).
  void SetFilterRules(CFilterRule* rules);
  void DeleteFilterRules();
  // Copies the other folder's rules, each to the head of this folder's list.
  void CopyFilterRules(const CFsDirEntry* from);
  // Links the nodes of files that pass the filters and unlinks those of files that fail (recurse: in the
  // whole subtree, walked without recursion).
  void ApplyFilters(BOOL recurse);
  // Links again, under their parents, the nodes of the tree (ISO 9660 or Joliet) of every entry below this
  // folder that says it is linked there (after the formatter dropped this folder's subtree).
  void RelinkContents(BOOL joliet);

  // --- sorting (names compared with the fixed collation) ---
  // Sorts the file list by the editor's column and direction (SetFsFileSortOrder), once until a file is added.
  void SortFiles(BOOL joliet);
  void SortFiles(BOOL joliet, int column, BOOL ascending);
  // Sorts the subfolder chain by name, once until a subfolder is added.
  void SortSubdirs(BOOL joliet);
  void SortChildren(BOOL joliet) {
    SortFiles(joliet);
    SortSubdirs(joliet);
  }

  void* m_treeItem = nullptr;  // the folder's item in the editor's folder tree

 protected:
  void SetupNodes() override;

 private:
  friend class CFsFileEntry;
  void InitFolder(CFsDirEntry* parent);
  void UnlinkOwnNodes(int which);
  void ApplyFiltersHere();
  void InsertInParent();
  void ForgetFile(CFsFileEntry* file);
  BOOL Step(FsFileList::iterator from, CFsFileEntry*& out, BOOL filtered);
  // Hashes of the folded names of the files and of the subfolders, so that a lookup of a name nobody has is
  // quick.
  struct NameIndex {
    FsNameKeySet iso;
    FsNameKeySet joliet;
    size_t previousSession = 0;  // entries of an earlier session among them
  };
  friend class CFsEntry;
  void Index(CFsEntry* entry, int delta);
  // Builds the index of the files or the subfolders again from the list, without the hashes of names gone.
  void RebuildIndex(bool folders);
  bool MayHold(const NameIndex& index, const FsTreeName& name) const {
    return (name.joliet ? index.joliet : index.iso).MayHold(name.IndexHash());
  }
  // EntriesNamed of a name the index may hold.
  void AppendEntriesNamed(const FsTreeName& name, BOOL folders, std::vector<CFsEntry*>& out) const;
  bool MayHold(const NameIndex& index, const CString& oem, const WString& wide, BOOL joliet) const;
  NameIndex fileIndex_;
  NameIndex dirIndex_;
  // The entries by the whole hash of their name in each tree.
  struct ExactNames {
    std::unordered_multimap<uint64_t, const CFsEntry*> iso;
    std::unordered_multimap<uint64_t, const CFsEntry*> joliet;
  };
  const ExactNames& ExactNamesMade() const;
  void CountExactly(const CFsEntry* entry, int delta) const;
  mutable std::unique_ptr<ExactNames> exactNames_;  // made by HoldsNameExcept

  CFsDirEntry* firstSubdir_ = nullptr;
  CFsDirEntry* nextSibling_ = nullptr;
  FsFileList files_;
  FsFileList::iterator cursor_;
  CFilterRule* filterRules_ = nullptr;
  int isoPlacement_ = -1;
  int jolietPlacement_ = -1;
  int priority_ = kDefaultPriority;
  int depth_ = 0;
};

// The entry's name in that tree equals the UTF-8 name, ignoring case (code page 850 for ISO 9660 names).
BOOL FsNameEquals(const CFsEntry* entry, const char* name, BOOL joliet);

// The formatter's extent source: the extents of a previous session's file of several (its entry's list).
const DWORD* PrevSessionExtents(const FileTreeEntry* node, DWORD* count);

// The formatter's source of a previous session's folder's "." record system use (its entry's bytes).
const BYTE* PrevSessionSelfSystemUse(const FileTreeEntry* node, size_t* length);

// The slow-source test installed with SetFsSlowSourceTest (FALSE without one).
BOOL FsIsSlowSource(const CString& folder);

// The filter verdict for a file of a folder (FilterRule.cpp).
BOOL PassesFilters(const CFsDirEntry* folder, const CFsEntry* file);

// The components of a disc path split at backslashes (slashes read the same way), empty ones skipped.
std::vector<CString> DiscPathComponents(const char* path);
