// The disc image job ("CDIMG", type code 23): the whole content of one disc image file as a project
// job — its tracks and CD-Text lead-in as host track records, its sectors for the write pipeline.
#pragma once

#include <memory>
#include <vector>

#include "CDJob.h"
#include "ImageFile.h"
#include "NotedFile.h"
#include "wintypes.h"

class CCDJobFullImage : public CCDJob {
 public:
  CCDJobFullImage();
  ~CCDJobFullImage() override;
  const char* GetRuntimeClassName() const override { return "CCDJobFullImage"; }

  int Activate(int) override { return 0; }
  int Exit() override;
  CWnd* Init(CWnd*, CWnd*, ZEB_PLUGINFO*, int) override { return NoJobWindow(); }
  int Deactivate() override { return 0; }
  BOOL Load(const char* file, int savedNumber) override;
  BOOL Save(const char* projectFile) override;
  DWORD New() override;
  // One dropped ".q9d" file (CDragInfo); the drop's last argument (low 16 bits set) asks before replacing.
  BOOL DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) override;
  BOOL DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM flags) override;
  int DragCancel() override { return 0; }
  WORD GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) override;
  DWORD PrepareBuild(DWORD request) override;
  int Build(char**, int, const char*, void*, DWORD) override;
  BOOL PrepareWrite(ZEB_TRACKINFO* track) override;
  DWORD FillBuffer(DWORD record, void* buffer, DWORD bytes) override;
  int Discard() override;
  // An image refused while the write read it: named in the write's closing box.
  BOOL TakeSourceReadErrors() override;
  void ShowSourceReadErrors() override;
  int SetInstance(DWORD) override { return int(m_hInstance); }
  int DeleteInstance(DWORD instance) override;
  int SetCallbacks(ZEB_CALLBACKS* callbacks) override;
  int Notify(int code, int value) override;
  // The properties of one record's image track (display only).
  int ShowPropertiesDialog(CWnd* parent, int record) override;
  int GetMenu(int, LPARAM* out, int) override;
  int OnTabulator(int) override { return 0; }
  int RefreshDisplay() override { return 0; }
  int BeginPrint(LPARAM) override { return 0; }
  int EndPrint() override { return 0; }
  int Print(LPARAM) override { return 0; }
  int PreparePrinting(LPARAM, LPARAM) override { return 0; }
  LRESULT NotifyFSOwner(int) override { return 0; }
  // The track list's "CD-ROM Emulator" item: on while the image is set and the emulator is present; it
  // loads the image into the emulator.
  int QueryContextMenu(LPARAM track, LPARAM menu, LPARAM firstId, LPARAM lastId, LPARAM flags, LPARAM) override;
  int DoContextCommand(LPARAM track, LPARAM id, LPARAM flags, LPARAM cmdUI) override;
  int DiscPropertiesDialog(int) override;
  BOOL Create(const CString& name) override;

  // The "ZEBD" chunk's project type code, 23 when it cannot be read.
  int GetProjectType();
  // A dropped file: one file, not a folder, extension "q9d" in any case.
  static BOOL AcceptsDroppedFile(const CString& path, BOOL isFolder);
  // Takes a dropped image; flags' low 16 bits set ask before replacing the job's image.
  BOOL TakeDroppedImage(const CString& path, DWORD flags);

  const CString& GetPath() const { return m_strPath; }
  CImageFile& Image() { return m_image; }
  // Why the image last failed to open, naming it (empty when it opened).
  const CString& GetRefusal() const { return m_strRefusal; }

 private:
  // Opens the image through the noted-source check and reads its whole table (CImageFile::Open); a
  // refusal names the image and the reason.
  BOOL OpenImage(bool showError);
  void SetImagePath(const CString& path);
  BOOL ReadRecords();
  // True when the data track of this record ends, skip blocks before its end, in count empty blocks (the
  // two run-out blocks of a track-at-once write; the run-out of a data disc's volume).
  bool EndsInEmptyBlocks(const ZEB_TRACKINFO& record, int imageTrack, DWORD skip, DWORD count);
  void FreeRecords();

  CImageFile m_image;
  int m_nEmulatorItem = 0;  // the context item's command id, 0 before a menu asked
  CString m_strPath;
  NotedFile m_noted;          // what the path led to when the image was added or its project read
  CString m_strRefusal;
  CString m_strReadError;     // a refusal met while the write read the image
  std::vector<ZEB_TRACKINFO> m_records;
  std::vector<std::vector<DWORD>> m_indexTables;
  std::vector<int> m_imageTrack;  // per record, the image's track number (0 = the lead-in)
  std::vector<bool> m_endsInRunOut;  // per record, a data track whose last two blocks are empty run-out
  DWORD m_dwLeadInBlocks = 0;     // lead-in blocks in the image
  DWORD m_dwLeadInToWrite = 0;    // lead-in blocks the recorder asked for
  char m_szCatalog[14] = {};
  BOOL m_bLoaded = FALSE;
  int m_nImageTracks = 0;
  std::vector<std::unique_ptr<ZEB_TRACKOPTION[]>> m_nameOptions;
  ZEB_TRACKOPTION m_positionOption{};
  ZEB_TRACKOPTION m_settingsOption{};
  ZEB_CALLBACKS* m_pCallbacks = nullptr;
  // Reading position while data is delivered.
  long m_nReadRecord = -1;
  DWORD m_dwNextBlock = 0;
  std::vector<uint8_t> m_leadInData;
};
