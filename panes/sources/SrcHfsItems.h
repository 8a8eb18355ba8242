// The source browser's HFS items: volumes of disk partitions, their folders (containers) and files (rows),
// read through the HFS reader. A volume mounts when it is first opened and unmounts when its node goes;
// its folders and files are its descendants and go before it.
#pragma once

#include <cstdio>

#include <vector>

#include "DiskScan.h"
#include "FindData.h"
#include "SrcNode.h"
#include "hfsvol.h"

extern const SrcColumn g_colsHfsVolume[4];
extern const SrcColumn g_colsHfs[7];

class CHfsVolumeItem : public CSrcContainer {
 public:
  CHfsVolumeItem(const HFS_VOLUME_SOURCE& source, CSrcContainer* parent);
  // The volume name; a volume of an image file adds the file's name.
  const char* GetName(CString& out) override;
  BOOL GetTypeName(CString& out) override;
  LONGLONG GetSize() override { return LONGLONG(m_source.partition.blockCount) * 512; }
  SrcInsert GetInsertAfter() override { return SrcInsert::Last; }
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override { return FillChildren(FALSE); }
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  BOOL CanHaveChildren() override { return m_bHasFolders; }
  const HFS_VOLUME_SOURCE* GetVolumeSource() const { return &m_source; }

 private:
  ~CHfsVolumeItem() override;
  BOOL Mount();
  HFS_VOLUME_SOURCE m_source;
  std::FILE* m_pImage = nullptr;  // the open image file of a mounted image volume
  BOOL m_bHasFolders = TRUE;
};

class CHfsFolderItem : public CSrcContainer {
 public:
  CHfsFolderItem(const HFS_CATINFO& info, CSrcContainer* parent);
  const char* GetName(CString& out) override;
  BOOL GetTypeName(CString& out) override;
  LONGLONG GetSize() override { return -1; }
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override { return FillChildren(FALSE); }
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  BOOL CanHaveChildren() override { return m_bHasFolders; }
  int GetIcon(UINT flags) override { return (flags & 2) ? 24 : 31; }
  const HFS_VOLUME_SOURCE* GetVolumeSource() const;
  const HFS_CATINFO* GetCatInfo() const { return &m_info; }
  void SetHasFolders(BOOL has) { m_bHasFolders = has; }

 private:
  HFS_CATINFO m_info;
  BYTE m_macName[32] = {};  // the catalog record's name buffer
  CString m_strName;        // UTF-8
  BOOL m_bHasFolders = TRUE;
};

class CHfsFileItem : public CSrcItem {
 public:
  CHfsFileItem(const HFS_CATINFO& info, CSrcContainer* parent);
  BOOL GetTypeName(CString& out) override;
  LONGLONG GetSize() override { return LONGLONG(m_info.dataLogicalLength); }
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  ULONGLONG GetResourceSize() const { return m_info.rsrcLogicalLength; }
  const CString& GetTypeCode() const { return m_type; }
  const CString& GetCreatorCode() const { return m_creator; }
  const HFS_CATINFO* GetCatInfo() const { return &m_info; }
  const HFS_VOLUME_SOURCE* GetVolumeSource() const;

 private:
  HFS_CATINFO m_info;
  BYTE m_macName[32] = {};
  CString m_type, m_creator;
};

// Lists one folder of a mounted volume into a container: folders as children (in front), files as rows.
// -43 ends a whole listing (TRUE); any other reader code leaves what was read and answers FALSE.
BOOL ListHfsFolder(CSrcContainer* container, short refNum, DWORD folderId, BOOL deep, BOOL* hasFolders);
// Appends one volume node per HFS partition of the disk (none when it has no partition map).
// FALSE when the disk has no Apple partition map. A device node takes them in front of its chain.
BOOL AddHfsVolumesOfDisk(CSrcContainer* parent, int hostAdapter, int target, int lun, bool front = false);
// The same from a disk's partitions read before (on a worker).
void AddHfsVolumesOfPartitions(CSrcContainer* parent, const ScsiDiskAddress& disk,
                               const std::vector<HFS_PARTITION_INFO>& partitions, bool front = false);
// The same for a device node of a disk or disc: the volumes in front of its chain. TRUE when it already shows
// them or its disk has an Apple partition map (with or without HFS partitions); FALSE when it has none.
class CSrcDevice;
BOOL AddHfsVolumesOfDevice(CSrcDevice* device);
// A folder's entry that may be a disk image file (by its name's extension and its size: nothing is read).
bool IsHfsImageCandidate(const WIN32_FIND_DATA& entry);
// Whether a disk image file holds an HFS volume (a partition map's or a bare volume).
bool HoldsHfsVolume(const CString& path);
// Appends one volume node per HFS volume of a disk image file; FALSE when it holds none.
BOOL AddHfsVolumesOfImage(CSrcContainer* parent, const CString& path);
// Installs the lister "Computer" calls for each disk it finds.
void InstallHfsVolumeLister();
// Row order of HFS folders (proxies) and files: folders first in both directions.
int CompareHfsItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
// Two folder rows: names byte by byte (0), attribute texts (5), dates, the later first (6).
int CompareHfsProxies(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
// Two volume rows: partition numbers (0), names byte by byte (1).
int CompareHfsVolumes(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
