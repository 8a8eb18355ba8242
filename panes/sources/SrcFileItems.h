// The computer's file system in the source browser: the desktop root, "Computer" with every mounted volume
// and optical drive, folders (listed with stat, never with a pattern) and their files as rows, and the
// "<Tracks>" folder of a CD drive.
#pragma once

#include <functional>
#include <memory>

#include "FindData.h"
#include "SrcNode.h"

// Program icons the file-system nodes use.
enum : int {
  SRC_ICON_FIXED = 8,
  SRC_ICON_REMOTE = 9,
  SRC_ICON_CDROM = 10,
  SRC_ICON_RAMDISK = 11,
  SRC_ICON_COMPUTER = 13,
  SRC_ICON_REMOVABLE = 20,
  SRC_ICON_FOLDER = 23,
  SRC_ICON_FILE = 25,
  SRC_ICON_RECORDER = 34,
  SRC_ICON_EMULATOR = 35,
  SRC_ICON_DESKTOP = 40,
};

// The icon of a file or folder by its path (the windows install one over the desktop's file types); without
// one, or with "No System Icons", the program's folder and file icons are used.
void SetSourcePathIconResolver(std::function<int(const CString& path, bool folder)> resolver);

struct DiscVolumeFolder;

class CSrcFolder : public CSrcContainer {
 public:
  CSrcFolder(const WIN32_FIND_DATA& entry, CSrcContainer* parent);
  const char* GetName(CString& out) override;
  BOOL GetTypeName(CString& out) override;
  LONGLONG GetSize() override { return -1; }
  int GetIcon(UINT flags) override;
  SrcInsert GetInsertAfter() override { return IsTrackFolder() ? SrcInsert::Last : SrcInsert::Sort; }
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override;
  BOOL GetPath(CString& out) override;
  int GetColumns(const SrcColumn** set, char* key) override;
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  BOOL CanHaveChildren() override;
  int GetContextMenu() const override { return SRC_MENU_DIR; }

  int GetDeviceType() const { return m_nDeviceType; }
  int GetAdapter() const { return m_nAdapter; }
  int GetTarget() const { return m_nTarget; }
  int GetLun() const { return m_nLun; }
  UINT GetRootDriveType() const { return m_nDriveType; }
  const WIN32_FIND_DATA* GetFindData() const { return &m_entry; }
  virtual BOOL IsRecorderDrive();
  virtual BOOL IsEmulatorDrive();
  // A plain folder given an address becomes a track folder.
  void SetScsiAddress(int adapter, int target, int lun, int deviceType);
  bool HasScsiAddress() const { return m_nAdapter >= 0; }
  bool IsTrackFolder() const { return m_nType == SRC_FOLDER && m_bTrackFolder; }
  bool IsCdDevice() const { return HasScsiAddress() && (m_nDeviceType == 4 || m_nDeviceType == 5); }
  void SetTrackView(BOOL on) { m_bTrackView = on; }
  BOOL InTrackView() const { return m_bTrackView; }
  BOOL HasSubfolders() const { return m_bHasSubfolders; }
  bool DiscReadsOfFill(DiscQuestion& q) override;

 protected:
  // Whether the drive's CD is listed as files (read aside when the browser did, else asked now).
  BOOL FileSystemDisc() const;
  CSrcFolder(int type, CSrcContainer* parent);
  // Lists the folder's subfolders as children (in front of the chain).
  void ListSubfolders(BOOL deep);

  int m_nAdapter = -1, m_nTarget = -1, m_nLun = -1, m_nDeviceType = -1;
  WIN32_FIND_DATA m_entry{};
  UINT m_nDriveType = 0;
  BOOL m_bHasSubfolders = TRUE;
  BOOL m_bTrackView = FALSE;
  bool m_bTrackFolder = false;
};

// A mounted volume or an optical drive; its entry's name is the mount point (or the device node of a
// drive whose disc is not mounted).
class CSrcDrive : public CSrcFolder {
 public:
  CSrcDrive(const CString& root, UINT driveType, CSrcContainer* parent);
  const char* GetName(CString& out) override;
  BOOL GetTypeName(CString& out) override;
  LONGLONG GetSize() override;
  int GetIcon(UINT flags) override;
  SrcInsert GetInsertAfter() override { return SrcInsert::Last; }
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override;
  BOOL CanHaveChildren() override;
  BOOL GetPath(CString& out) override;
  int GetColumns(const SrcColumn** set, char* key) override { return CSrcContainer::GetColumns(set, key); }
  void GetDispInfo(SrcDispInfo& info) override { CSrcContainer::GetDispInfo(info); }
  BOOL IsRecorderDrive() override;
  // The drive the CD-ROM emulator answers at (by its SCSI address: drives have no letters here).
  BOOL IsEmulatorDrive() override;
  // The label and file system shown after the root; the network source of a remote volume.
  void SetVolumeInfo(const CString& label, const CString& fsType, const CString& networkSource);
  // The device node of an optical drive (empty for others).
  void SetDevice(const CString& device) { m_strDevice = device; }
  // The name shown for a drive whose disc is not mounted (else its root's path).
  void SetDriveName(const CString& name) { m_strDriveName = name; }
  const CString& GetDevice() const { return m_strDevice; }
  // A CD drive whose disc is not mounted lists the disc's ISO 9660 volume read through the SCSI layer.
  bool ListsDiscVolume() const;
  bool DiscReadsOfFill(DiscQuestion& q) override;

 private:
  CString m_strLabel, m_strFsType, m_strNetwork, m_strDevice, m_strDriveName;
  std::shared_ptr<const DiscVolumeFolder> m_discVolume;
};

// A folder reached from the desktop (home, the desktop's folders): knows the folder that contains it.
class CSrcShellFolder : public CSrcFolder {
 public:
  CSrcShellFolder(const CString& path, CSrcContainer* parent);
  BOOL GetPath(CString& out) override;
  void GetDispInfo(SrcDispInfo& info) override { CSrcContainer::GetDispInfo(info); }

 private:
  CString m_strContaining;
};

class CSrcMyComputer : public CSrcContainer {
 public:
  explicit CSrcMyComputer(CSrcContainer* parent);
  const char* GetName(CString& out) override;
  BOOL GetTypeName(CString& out) override {
    out.clear();
    return FALSE;
  }
  LONGLONG GetSize() override { return -1; }
  SrcInsert GetInsertAfter() override { return SrcInsert::First; }
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override { return TRUE; }
  void ReleaseChildren() override;
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return TRUE; }
};

class CSrcDesktop : public CSrcContainer {
 public:
  CSrcDesktop();
  const char* GetName(CString& out) override;
  BOOL GetTypeName(CString& out) override {
    out.clear();
    return FALSE;
  }
  LONGLONG GetSize() override { return -1; }
  SrcInsert GetInsertAfter() override { return SrcInsert::First; }
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override;
  void ReleaseChildren() override;
  BOOL GetPath(CString& out) override;
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return TRUE; }
};

class CSrcFileItem : public CSrcItem {
 public:
  CSrcFileItem(const WIN32_FIND_DATA& entry, CSrcContainer* parent);
  LONGLONG GetSize() override { return LONGLONG(FindDataSize(m_entry)); }
  const char* GetNameText() override { return m_entry.cFileName; }
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  int GetContextMenu() const override { return SRC_MENU_FILE; }
  CString GetAttrText() const;
  DWORD GetAttributes() const { return m_entry.dwFileAttributes; }
  BOOL GetPath(CString& out) const;
  CString GetDateText() const;
  const WIN32_FIND_DATA* GetFindData() const { return &m_entry; }
  const CString& GetShellTypeName();

 private:
  void FetchShellInfo();
  WIN32_FIND_DATA m_entry;
  DWORD m_nShellFlags = 0;
  CString m_strTypeName;
};

int CompareFileItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);

// Entries of a folder, "." and ".." left out, by stat (a link is followed); FALSE when it cannot be read.
BOOL ListFolderEntries(const CString& path, std::vector<WIN32_FIND_DATA>& out);
// Joins a folder and a name with one separator.
CString JoinSourcePath(const CString& folder, const CString& name);
