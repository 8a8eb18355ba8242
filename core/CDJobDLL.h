// The job of a project type that comes from a plug-in library: binds the library's ZEB_ entry points by
// name and maps each job operation onto its entry, selecting the job's instance first where the
// plug-in needs to know it. Optional entries that the library lacks answer with fixed defaults.
#pragma once

#include <functional>

#include "CDJob.h"
#include "ZebPlugin.h"

// String table ids of the binder.
enum : UINT {
  IDS_PLUGIN_WRONG_VERSION = 478,
  IDS_PLUGIN_LOAD_FAILED = 481,
};

// Command ids of plug-in jobs.
inline constexpr int kPluginFirstCommand = 5000;
inline constexpr int kPluginLastCommand = 7999;

class CCDJobDLL : public CCDJob {
 public:
  CCDJobDLL() = default;
  ~CCDJobDLL() override;

  const char* GetRuntimeClassName() const override { return "CCDJobDLL"; }

  // Binds the library at an absolute path. Messages 481 (cannot load) and 478 (wrong version or a
  // required entry missing) when showErrors; FALSE then.
  BOOL LoadPlugin(WORD typeCode, const char* name, const char* library, BOOL showErrors);
  // The type's library file name, resolved in the plug-in folder.
  BOOL CreateFromType(const ZEB_PLUGINFO* type, const CString& name, BOOL showErrors) override;
  BOOL Create(const CString& name) override;
  ZEB_PLUGINFO* GetPlugInfo() override;

  int DoCmdUI(void* cmdUI) override;
  int Activate(int value) override;
  int Exit() override;
  CWnd* Init(CWnd* mainWindow, CWnd* parent, ZEB_PLUGINFO* type, int creationMode) override;
  int Deactivate() override;
  BOOL Load(const char* projectFile, int savedNumber) override;
  BOOL Save(const char* projectFile) override;
  DWORD New() override;
  BOOL DragQuery(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) override;
  BOOL DragDrop(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) override;
  int DragCancel() override;
  WORD GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) override;
  DWORD PrepareBuild(DWORD request) override;
  int Build(char** fileNames, int count, const char* workFolder, void* progress, DWORD flags) override;
  BOOL PrepareWrite(ZEB_TRACKINFO* track) override;
  DWORD FillBuffer(DWORD track, void* buffer, DWORD bytes) override;
  int Discard() override;
  int SetInstance(DWORD instance) override;
  int DeleteInstance(DWORD instance) override;
  int SetCallbacks(ZEB_CALLBACKS* callbacks) override;
  int Notify(int code, int value) override;
  int ShowPropertiesDialog(CWnd* parent, int value) override;
  int GetMenu(int value, LPARAM* out, int value2) override;
  int OnTabulator(int value) override;
  int RefreshDisplay() override;
  int BeginPrint(LPARAM value) override;
  int EndPrint() override;
  int Print(LPARAM value) override;
  int PreparePrinting(LPARAM a, LPARAM b) override;
  LRESULT NotifyFSOwner(int code) override;
  int QueryContextMenu(LPARAM a, LPARAM b, LPARAM c, LPARAM d, LPARAM e, LPARAM f) override;
  int DoContextCommand(LPARAM a, LPARAM b, LPARAM c, LPARAM d) override;
  int DiscPropertiesDialog(int value) override;

  // Entry points, null when the library does not export them.
  ZEB_Init_t m_pInit = nullptr;
  ZEB_Exit_t m_pExit = nullptr;
  ZEB_Activate_t m_pActivate = nullptr;
  ZEB_Deactivate_t m_pDeactivate = nullptr;
  ZEB_Load_t m_pLoad = nullptr;
  ZEB_Save_t m_pSave = nullptr;
  ZEB_New_t m_pNew = nullptr;
  ZEB_DragQuery_t m_pDragQuery = nullptr;
  ZEB_DragDrop_t m_pDragDrop = nullptr;
  ZEB_DragCancel_t m_pDragCancel = nullptr;
  ZEB_GetTracks_t m_pGetTracks = nullptr;
  ZEB_PrepareBuild_t m_pPrepareBuild = nullptr;
  ZEB_Build_t m_pBuild = nullptr;
  ZEB_SetInstance_t m_pSetInstance = nullptr;
  ZEB_Discard_t m_pDiscard = nullptr;
  ZEB_PrepareWrite_t m_pPrepareWrite = nullptr;
  ZEB_FillBuffer_t m_pFillBuffer = nullptr;
  ZEB_DeleteInstance_t m_pDeleteInstance = nullptr;
  ZEB_SetCallbacks_t m_pSetCallbacks = nullptr;
  ZEB_Notify_t m_pNotify = nullptr;
  ZEB_ShowPropertiesDialog_t m_pShowPropertiesDialog = nullptr;
  ZEB_GetPlugInfo_t m_pGetPlugInfo = nullptr;
  ZEB_GetMenu_t m_pGetMenu = nullptr;
  ZEB_OnTabulator_t m_pOnTabulator = nullptr;
  ZEB_RefreshDisplay_t m_pRefreshDisplay = nullptr;
  ZEB_DoCmdUI_t m_pDoCmdUI = nullptr;
  ZEB_BeginPrint_t m_pBeginPrint = nullptr;
  ZEB_Print_t m_pPrint = nullptr;
  ZEB_EndPrint_t m_pEndPrint = nullptr;
  ZEB_PreparePrinting_t m_pPreparePrinting = nullptr;
  ZEB_NotifyFSOwner_t m_pNotifyFSOwner = nullptr;
  ZEB_QueryContextMenu_t m_pQueryContextMenu = nullptr;
  ZEB_DoContextCommand_t m_pDoContextCommand = nullptr;
  ZEB_DiscPropertiesDialog_t m_pDiscPropertiesDialog = nullptr;

 private:
  void Select();  // ZEB_SetInstance with the job's instance, when exported
  void ReleaseModule();
};

// Checks that a loaded library is a plug-in of our interface: ZEB_GetDllVersion answers 8 and every
// required entry is exported.
bool IsCompatiblePlugin(void* module);

// The window layer focuses a job window when it is visible (Tab for plug-ins without ZEB_OnTabulator).
void SetJobWindowFocuser(std::function<void(CWnd* window)> focuser);
