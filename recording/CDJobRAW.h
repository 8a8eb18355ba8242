// The track image job ("RAW", type code 6): one track whose data comes from one file — CD sectors of
// any usual size, an ISO image, or a 44.1 kHz 16-bit stereo WAVE file.
#pragma once

#include <vector>

#include "CDJob.h"
#include "NotedFile.h"
#include "TrackFileProbe.h"
#include "wintypes.h"

// Appends a "[RAW %lx]" section for one track file to a project file (also used for a project of kept
// track images). writePosition -1 = none.
// noted: the track file's identity, kept for the project's next reading (SavedSourceKey.h).
BOOL WriteRawSection(DWORD sectionId, const char* projectFile, const char* trackFile, DWORD startBlock,
                     DWORD blockCount, const ZEB_TRACKINFO* track, BOOL readOnly, DWORD writePosition,
                     const NotedFile* noted = nullptr);

class CCDJobRAW : public CCDJob {
 public:
  CCDJobRAW();
  ~CCDJobRAW() override;
  const char* GetRuntimeClassName() const override { return "CCDJobRAW"; }

  int Activate(int) override { return 0; }
  int Exit() override;
  CWnd* Init(CWnd*, CWnd*, ZEB_PLUGINFO*, int) override { return NoJobWindow(); }
  int Deactivate() override { return 0; }
  BOOL Load(const char* projectFile, int savedNumber) override;
  BOOL Save(const char* projectFile) override;
  DWORD New() override;
  // The drag payload's file item is handed to TakeDroppedFile by the payload code; the generic forms
  // accept nothing by themselves.
  // One dropped track file (CDragInfo) that is no media file, folder or drive; the drop's last argument
  // (low 16 bits set) asks before replacing.
  BOOL DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) override;
  BOOL DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM flags) override;
  int DragCancel() override { return 0; }
  WORD GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) override;
  DWORD PrepareBuild(DWORD request) override;
  int Build(char**, int, const char*, void*, DWORD) override { return 1; }
  BOOL PrepareWrite(ZEB_TRACKINFO*) override { return 1; }
  DWORD FillBuffer(DWORD track, void* buffer, DWORD bytes) override;
  int Discard() override { return 0; }
  // A track file refused while the write read it: named in the write's closing box.
  BOOL TakeSourceReadErrors() override;
  void ShowSourceReadErrors() override;
  int SetInstance(DWORD) override { return int(m_hInstance); }
  int DeleteInstance(DWORD instance) override;
  int SetCallbacks(ZEB_CALLBACKS* callbacks) override;
  // Once a new job without a file has its place in the project, its track mode fits that place.
  int Notify(int what, int detail) override;
  // The track image file properties; OK on a track that is not read-only takes the new values.
  int ShowPropertiesDialog(CWnd* parent, int) override;
  int GetMenu(int, LPARAM* out, int) override;
  int OnTabulator(int) override { return 0; }
  int RefreshDisplay() override { return 0; }
  int BeginPrint(LPARAM) override { return 0; }
  int EndPrint() override { return 0; }
  int Print(LPARAM) override { return 0; }
  int PreparePrinting(LPARAM, LPARAM) override { return 0; }
  LRESULT NotifyFSOwner(int) override { return 0; }
  int QueryContextMenu(LPARAM, LPARAM, LPARAM, LPARAM, LPARAM, LPARAM) override { return 0; }
  int DoContextCommand(LPARAM, LPARAM, LPARAM, LPARAM) override { return 0; }
  int DiscPropertiesDialog(int) override { return 0; }
  BOOL Create(const CString& name) override;

  // Fits the track mode to the neighbours of the job's record in the document's track table.
  BOOL CheckTrackFormat(BOOL adjust);
  BOOL IsTrackModeAllowed(WORD trackMode);
  // A file dropped on the job (folder + name); flags' low 16 bits set ask before replacing a file.
  static BOOL AcceptsDroppedFile(BOOL isFolder, DWORD payloadClassFlags);
  BOOL TakeDroppedFile(const CString& path, DWORD flags);

  const CString& GetPath() const { return m_strPath; }
  const ZEB_TRACKINFO& GetRecord() const { return m_record; }
  DWORD GetStartBlock() const { return m_dwStartBlock; }
  DWORD GetBlockCount() const { return m_dwBlockCount; }

 private:
  // The one step that fits the record to its file, after every load and change: what the file is
  // (ClassifyTrackFile, on the descriptor opened through the noted-source check) decides the track's kind;
  // the project's lines and the dialog's choices stand only where they fit it (RecordFitsFile). A file that
  // cannot be a track, or is not the one noted, leaves its refusal in m_strRefusal. Start block, block
  // count and size become the file's. takeFile: the file's own modes replace the record's (a new file). True
  // when the record's modes fitted the file and were kept.
  bool MatchToFile(bool takeFile);
  // What the file open in fd is, the lead-in's subchannel data included.
  TrackFileKind KindOf(int fd) const;
  void SetFile(const CString& path);
  void ChainOptions();
  std::vector<WORD> ChooseAllowedModes() const;

  CString m_strPath;
  int m_fd = -1;
  ZEB_TRACKINFO m_record;
  std::vector<ZEB_TRACKOPTION> m_nameOption;  // one node with room for a 512-byte name
  ZEB_TRACKOPTION m_settingsOption{};
  ZEB_TRACKOPTION m_positionOption{};
  bool m_bSettingsChained = false;
  bool m_bPositionChained = false;
  DWORD m_dwBlockCount = 0;
  DWORD m_dwStartBlock = 0;
  DWORD m_dwDataOffset = 0;
  DWORD m_dwSampleFrames = 0;
  BOOL m_bIsWave = FALSE;
  // The file is there but is no track, or not the file noted: refused when the disc is written.
  bool m_bFileUnknown = false;
  CString m_strRefusal;     // why, naming the file
  NotedFile m_noted;        // what the path led to when the file was added or the project read
  CString m_strReadError;   // a refusal met while the write read the file
  static constexpr uint64_t kNoSize = ~uint64_t(0);
  uint64_t m_fileSize = kNoSize;  // the file's size as last matched; kNoSize when it did not open
  std::vector<WORD> m_allowedModes;
  DWORD m_indexPositions[100] = {};
  WORD m_wIndexNumber = 0;
  BOOL m_bReadOnly = FALSE;
  ZEB_CALLBACKS* m_pCallbacks = nullptr;
  // Reading position while data is delivered.
  uint64_t m_readStart = 0, m_readEnd = 0, m_delivered = 0;
  DWORD FillLeadIn(uint8_t* buffer, DWORD bytes);
};
