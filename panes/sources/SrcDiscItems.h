// What the file system cannot show: the tracks of a CD (read by SCSI commands or through the recording
// engine), the partitions of a SCSI disk, and SCSI host adapters and devices.
#pragma once

#include "PartitionRecord.h"
#include "SrcNode.h"

enum : int { SRC_ICON_DISK = 8, SRC_ICON_HOST = 12, SRC_ICON_AUDIO_TRACK = 14, SRC_ICON_CDI_TRACK = 18, SRC_ICON_DATA_TRACK = 29 };

class CSrcTrackItem : public CSrcItem {
 public:
  CSrcTrackItem(int adapter, int target, int lun, int track, DWORD start, BYTE control, CSrcContainer* parent);
  LONGLONG GetSize() override { return m_nLength; }
  void SetTitle(const char* text) override;
  int GetColumns(const SrcColumn** set, char* key) override;
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  int GetContextMenu() const override { return SRC_MENU_TRACK; }

  virtual CString GetModeText() const;
  BOOL GetCdiMark() const { return m_bCdi; }
  void SetCdiMark(BOOL on) { m_bCdi = on; }
  DWORD GetStart() const { return m_nStart; }
  void SetLength(DWORD blocks) { m_nLength = blocks; }
  DWORD GetLength() const { return m_nLength; }
  int GetTrackNumber() const { return m_nTrack; }
  int GetAdapter() const { return m_nAdapter; }
  int GetTarget() const { return m_nTarget; }
  int GetLun() const { return m_nLun; }
  BYTE GetControl() const { return m_nControl; }
  void SetSession(int session) { m_nSession = session; }
  int GetSession() const { return m_nSession; }
  // The session the row shows (engine rows: as the engine reports it).
  virtual int GetDisplaySession() const { return m_nSession; }

 protected:
  CSrcTrackItem(int type, int adapter, int target, int lun, int track, DWORD start, BYTE control,
                CSrcContainer* parent);
  int m_nAdapter, m_nTarget, m_nLun, m_nTrack;
  DWORD m_nStart;
  DWORD m_nLength = 0;
  BYTE m_nControl;
  BOOL m_bCdi = FALSE;
  int m_nSession = 1;
};

class CSrcEngineTrackItem : public CSrcTrackItem {
 public:
  CSrcEngineTrackItem(int adapter, int target, int lun, int track, DWORD start, BYTE control, int session,
                      CSrcContainer* parent);
  int GetColumns(const SrcColumn** set, char* key) override;
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override;
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  void SetIsoFlag(BOOL on) { m_bIso = on; }
  BOOL GetIsoFlag() const { return m_bIso; }
  int GetEngineSession() const { return m_nEngineSession; }
  int GetDisplaySession() const override { return m_nEngineSession; }
  void SetContents(const CString& text) { m_strContents = text; }
  const CString& GetContents() const { return m_strContents; }

 private:
  int m_nEngineSession;
  BOOL m_bIso = FALSE;
  CString m_strContents;
};

class CSrcPartitionItem : public CSrcItem {
 public:
  CSrcPartitionItem(const PARTITION_RECORD& record, int index, CSrcContainer* parent);
  LONGLONG GetSize() override { return m_record.dwLength; }
  int GetColumns(const SrcColumn** set, char* key) override;
  void GetDispInfo(SrcDispInfo& info) override;
  BOOL BeginDrag(CDragInfo* drag, int count) override { return drag->Create(UINT(count), DRAG_KIND_PARTITIONS); }
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  DWORD GetStart() const { return m_record.dwStart; }
  DWORD GetLength() const { return m_record.dwLength; }
  int GetIndex() const { return m_nIndex; }
  const PARTITION_RECORD* GetPartitionRecord() const { return &m_record; }

 private:
  PARTITION_RECORD m_record;
  int m_nIndex;
};

// A SCSI device, named by INQUIRY; a disk lists its partitions, a CD device its disc's tracks.
class CSrcDevice : public CSrcContainer {
 public:
  CSrcDevice(int adapter, int target, int lun, CSrcContainer* parent);
  const char* GetName(CString& out) override {
    out = m_strName;
    return out.c_str();
  }
  BOOL GetTypeName(CString& out) override;
  LONGLONG GetSize() override { return -1; }
  SrcInsert GetInsertAfter() override { return SrcInsert::Last; }
  BOOL FillChildren(BOOL deep) override;
  // Rows cleared since FillChildren listed them (the list showed another container) are listed again.
  BOOL FillItems() override;
  BOOL BeginDrag(CDragInfo* drag, int count) override { return drag->Create(UINT(count), DRAG_KIND_DISCS); }
  BOOL AddToDrag(CDragInfo* drag, int* index) override;
  // Filled, or a disk that shows HFS volumes.
  BOOL CanHaveChildren() override;
  int GetDeviceType() const { return m_nDeviceType; }
  int GetAdapter() const { return m_nAdapter; }
  int GetTarget() const { return m_nTarget; }
  int GetLun() const { return m_nLun; }
  const char* GetVendor() const { return m_szVendor; }
  const char* GetProduct() const { return m_szProduct; }
  BOOL IsRecorderDrive() const;
  BOOL ListPartitions();

 private:
  int m_nAdapter, m_nTarget, m_nLun;
  int m_nDeviceType = 0;
  char m_szVendor[9] = {};
  char m_szProduct[17] = {};
  char m_szRevision[5] = {};
  CString m_strName;
};

// TRUE when the CD in the drive is to be listed as files (it has a data track and is not packet-written).
BOOL IsFileSystemDisc(int adapter, int target, int lun);
// The name of a partition type code ("unknown" for codes not in the table).
CString PartitionTypeName(BYTE type);

int CompareTrackItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
int CompareEngineTrackItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
int ComparePartitionItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam);
