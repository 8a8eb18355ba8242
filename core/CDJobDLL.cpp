#include "CDJobDLL.h"

#include "AppMessages.h"
#include "DllRefMap.h"
#include "PlugMgr.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "dynlib.h"

namespace {

std::function<void(CWnd*)>& Focuser() {
  static std::function<void(CWnd*)> focuser;
  return focuser;
}


template <typename T>
T Bind(void* module, const char* name) {
  return reinterpret_cast<T>(dynlib::Symbol(module, name));
}

constexpr const char* kRequiredEntries[] = {"ZEB_GetPlugInfo", "ZEB_Load", "ZEB_Save", "ZEB_New",
                                            "ZEB_DragQuery", "ZEB_DragDrop", "ZEB_DragCancel",
                                            "ZEB_GetTracks", "ZEB_Build"};

}  // namespace

bool IsCompatiblePlugin(void* module) {
  auto version = Bind<ZEB_GetDllVersion_t>(module, "ZEB_GetDllVersion");
  if (!version || version() != ZEB_DLL_VERSION) return false;
  for (const char* name : kRequiredEntries)
    if (!dynlib::Symbol(module, name)) return false;
  return true;
}

void SetJobWindowFocuser(std::function<void(CWnd* window)> focuser) { Focuser() = std::move(focuser); }

CCDJobDLL::~CCDJobDLL() {
  DeleteInstance(m_hInstance);
  ReleaseModule();
}

void CCDJobDLL::ReleaseModule() {
  if (!m_hModule) return;
  GetDllRefMap().Release(m_strLibrary.c_str());
  m_hModule = nullptr;
}

BOOL CCDJobDLL::Create(const CString& name) {
  m_strName = name;
  return FALSE;  // a plug-in job needs its type's library
}

BOOL CCDJobDLL::CreateFromType(const ZEB_PLUGINFO* type, const CString& name, BOOL showErrors) {
  if (!type) return FALSE;
  return LoadPlugin(type->wTypeCode, name.c_str(), PluginLibraryPath(type->szPluginFile).c_str(), showErrors);
}

BOOL CCDJobDLL::LoadPlugin(WORD typeCode, const char* name, const char* library, BOOL showErrors) {
  m_wTypeCode = typeCode;
  m_strName = name ? name : "";
  m_strLibrary = library ? library : "";
  CString reason;
  m_hModule = GetDllRefMap().Load(m_strLibrary.c_str(), &reason);
  if (!m_hModule) {
    if (showErrors) {
      AppMessageBox(FormatPercentS(LoadResString(IDS_PLUGIN_LOAD_FAILED), {m_strLibrary, reason}).c_str(),
                    MB_OK | MB_ICONSTOP);
    }
    return FALSE;
  }
  // A library that answers another version, or lacks an entry the host calls unconditionally, is
  // refused; it stays in the map (it is loaded) but no job uses it.
  if (!IsCompatiblePlugin(m_hModule)) {
    if (showErrors) {
      AppMessageBox(FormatPercentS(LoadResString(IDS_PLUGIN_WRONG_VERSION), {m_strLibrary}).c_str(),
                    MB_OK | MB_ICONSTOP);
    }
    m_hModule = nullptr;
    return FALSE;
  }
  m_nFirstCommand = kPluginFirstCommand;
  m_nLastCommand = kPluginLastCommand;

  void* m = m_hModule;
  m_pInit = Bind<ZEB_Init_t>(m, "ZEB_Init");
  m_pExit = Bind<ZEB_Exit_t>(m, "ZEB_Exit");
  m_pActivate = Bind<ZEB_Activate_t>(m, "ZEB_Activate");
  m_pDeactivate = Bind<ZEB_Deactivate_t>(m, "ZEB_Deactivate");
  m_pLoad = Bind<ZEB_Load_t>(m, "ZEB_Load");
  m_pSave = Bind<ZEB_Save_t>(m, "ZEB_Save");
  m_pNew = Bind<ZEB_New_t>(m, "ZEB_New");
  m_pDragQuery = Bind<ZEB_DragQuery_t>(m, "ZEB_DragQuery");
  m_pDragDrop = Bind<ZEB_DragDrop_t>(m, "ZEB_DragDrop");
  m_pDragCancel = Bind<ZEB_DragCancel_t>(m, "ZEB_DragCancel");
  m_pGetTracks = Bind<ZEB_GetTracks_t>(m, "ZEB_GetTracks");
  m_pPrepareBuild = Bind<ZEB_PrepareBuild_t>(m, "ZEB_PrepareBuild");
  m_pBuild = Bind<ZEB_Build_t>(m, "ZEB_Build");
  m_pSetInstance = Bind<ZEB_SetInstance_t>(m, "ZEB_SetInstance");
  m_pDiscard = Bind<ZEB_Discard_t>(m, "ZEB_Discard");
  m_pPrepareWrite = Bind<ZEB_PrepareWrite_t>(m, "ZEB_PrepareWrite");
  m_pFillBuffer = Bind<ZEB_FillBuffer_t>(m, "ZEB_FillBuffer");
  m_pDeleteInstance = Bind<ZEB_DeleteInstance_t>(m, "ZEB_DeleteInstance");
  m_pSetCallbacks = Bind<ZEB_SetCallbacks_t>(m, "ZEB_SetCallbacks");
  m_pNotify = Bind<ZEB_Notify_t>(m, "ZEB_Notify");
  m_pShowPropertiesDialog = Bind<ZEB_ShowPropertiesDialog_t>(m, "ZEB_ShowPropertiesDialog");
  m_pGetPlugInfo = Bind<ZEB_GetPlugInfo_t>(m, "ZEB_GetPlugInfo");
  m_pGetMenu = Bind<ZEB_GetMenu_t>(m, "ZEB_GetMenu");
  m_pOnTabulator = Bind<ZEB_OnTabulator_t>(m, "ZEB_OnTabulator");
  m_pRefreshDisplay = Bind<ZEB_RefreshDisplay_t>(m, "ZEB_RefreshDisplay");
  m_pDoCmdUI = Bind<ZEB_DoCmdUI_t>(m, "ZEB_DoCmdUI");
  m_pBeginPrint = Bind<ZEB_BeginPrint_t>(m, "ZEB_BeginPrint");
  m_pPrint = Bind<ZEB_Print_t>(m, "ZEB_Print");
  m_pEndPrint = Bind<ZEB_EndPrint_t>(m, "ZEB_EndPrint");
  m_pPreparePrinting = Bind<ZEB_PreparePrinting_t>(m, "ZEB_PreparePrinting");
  m_pNotifyFSOwner = Bind<ZEB_NotifyFSOwner_t>(m, "ZEB_NotifyFSOwner");
  m_pQueryContextMenu = Bind<ZEB_QueryContextMenu_t>(m, "ZEB_QueryContextMenu");
  m_pDoContextCommand = Bind<ZEB_DoContextCommand_t>(m, "ZEB_DoContextCommand");
  m_pDiscPropertiesDialog = Bind<ZEB_DiscPropertiesDialog_t>(m, "ZEB_DiscPropertiesDialog");

  m_bHasPropertiesDialog = m_pShowPropertiesDialog != nullptr;
  m_bCanPrint = m_pBeginPrint && m_pEndPrint && m_pPrint;
  m_bHasPrintPreparation = m_pPreparePrinting != nullptr;
  return TRUE;
}

void CCDJobDLL::Select() {
  if (m_pSetInstance) m_pSetInstance(m_hInstance);
}

ZEB_PLUGINFO* CCDJobDLL::GetPlugInfo() { return m_pGetPlugInfo ? m_pGetPlugInfo() : nullptr; }

int CCDJobDLL::DoCmdUI(void* cmdUI) { return m_pDoCmdUI ? m_pDoCmdUI(cmdUI) : 0; }

int CCDJobDLL::Activate(int value) {
  if (!m_pActivate) return 0;
  Select();
  return m_pActivate(value);
}

int CCDJobDLL::Exit() { return m_pExit ? m_pExit() : 0; }

CWnd* CCDJobDLL::Init(CWnd* mainWindow, CWnd* parent, ZEB_PLUGINFO* type, int creationMode) {
  CWnd* result = nullptr;
  if (m_pInit) m_pWnd = result = m_pInit(mainWindow, parent, type, creationMode);
  GetPlugInfo();
  if (result == NoJobWindow()) m_pWnd = nullptr;
  return result;
}

int CCDJobDLL::Deactivate() {
  if (!m_pDeactivate) return 0;
  Select();
  return m_pDeactivate();
}

BOOL CCDJobDLL::Load(const char* projectFile, int savedNumber) {
  Select();
  return m_pLoad ? m_pLoad(projectFile, savedNumber) : FALSE;
}

BOOL CCDJobDLL::Save(const char* projectFile) {
  Select();
  return m_pSave ? m_pSave(projectFile) : FALSE;
}

DWORD CCDJobDLL::New() {
  if (m_hInstance && m_pDeleteInstance) m_pDeleteInstance(m_hInstance);
  m_hInstance = m_pNew ? m_pNew() : 0;
  return m_hInstance;
}

BOOL CCDJobDLL::DragQuery(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) {
  Select();
  return m_pDragQuery ? m_pDragQuery(drag, a, b, c, d) : FALSE;
}

BOOL CCDJobDLL::DragDrop(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) {
  Select();
  return m_pDragDrop ? m_pDragDrop(drag, a, b, c, d) : FALSE;
}

int CCDJobDLL::DragCancel() {
  Select();
  return m_pDragCancel ? m_pDragCancel() : 0;
}

WORD CCDJobDLL::GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) {
  Select();
  return m_pGetTracks ? WORD(m_pGetTracks(records, firstTrackNumber) & 0xFFFF) : 0;
}

DWORD CCDJobDLL::PrepareBuild(DWORD request) {
  if (!m_pPrepareBuild) return 0;
  Select();
  return m_pPrepareBuild(request);
}

int CCDJobDLL::Build(char** fileNames, int count, const char* workFolder, void* progress, DWORD flags) {
  Select();
  return m_pBuild ? m_pBuild(fileNames, count, workFolder, progress, flags) : 0;
}

BOOL CCDJobDLL::PrepareWrite(ZEB_TRACKINFO* track) {
  if (!m_pPrepareWrite) return 1;
  Select();
  return m_pPrepareWrite(track);
}

DWORD CCDJobDLL::FillBuffer(DWORD track, void* buffer, DWORD bytes) {
  if (!m_pFillBuffer) return 0;
  Select();
  return m_pFillBuffer(track, buffer, bytes);
}

int CCDJobDLL::Discard() {
  if (!m_pDiscard) return 0;
  Select();
  return m_pDiscard();
}

int CCDJobDLL::SetInstance(DWORD instance) {
  if (m_pSetInstance) m_pSetInstance(instance);
  return 0;
}

int CCDJobDLL::DeleteInstance(DWORD instance) {
  if (m_pDeleteInstance) m_pDeleteInstance(instance);
  ReleaseModule();
  return 0;
}

int CCDJobDLL::SetCallbacks(ZEB_CALLBACKS* callbacks) {
  return m_pSetCallbacks ? m_pSetCallbacks(callbacks) : 0;
}

int CCDJobDLL::Notify(int code, int value) {
  if (!m_pNotify) return 0;
  Select();
  return m_pNotify(code, value);
}

int CCDJobDLL::ShowPropertiesDialog(CWnd* parent, int value) {
  if (!m_pShowPropertiesDialog) return 0;
  Select();
  return m_pShowPropertiesDialog(parent, value);
}

int CCDJobDLL::GetMenu(int value, LPARAM* out, int value2) {
  if (!m_pGetMenu) return 0;
  Select();
  if (out) *out = 0;
  return m_pGetMenu(value, out, value2);
}

int CCDJobDLL::OnTabulator(int value) {
  if (m_pOnTabulator) return m_pOnTabulator(value, 1);
  if (m_pWnd && Focuser()) Focuser()(m_pWnd);
  return 0;
}

int CCDJobDLL::RefreshDisplay() {
  if (!m_pRefreshDisplay) return 0;
  Select();
  return m_pRefreshDisplay();
}

int CCDJobDLL::BeginPrint(LPARAM value) {
  if (!m_pBeginPrint) return 0;
  Select();
  return m_pBeginPrint(value);
}

int CCDJobDLL::EndPrint() {
  if (!m_pEndPrint) return 0;
  Select();
  return m_pEndPrint();
}

int CCDJobDLL::Print(LPARAM value) {
  if (!m_pPrint) return 0;
  Select();
  return m_pPrint(value);
}

int CCDJobDLL::PreparePrinting(LPARAM a, LPARAM b) {
  if (!m_pPreparePrinting) return 0;
  Select();
  return m_pPreparePrinting(a, b);
}

LRESULT CCDJobDLL::NotifyFSOwner(int code) {
  if (!m_pNotifyFSOwner) return 0;
  Select();
  return m_pNotifyFSOwner(code);
}

int CCDJobDLL::QueryContextMenu(LPARAM a, LPARAM b, LPARAM c, LPARAM d, LPARAM e, LPARAM f) {
  if (!m_pQueryContextMenu) return 0;
  Select();
  return m_pQueryContextMenu(a, b, c, d, e, f);
}

int CCDJobDLL::DoContextCommand(LPARAM a, LPARAM b, LPARAM c, LPARAM d) {
  if (!m_pDoContextCommand) return 0;
  Select();
  return m_pDoContextCommand(a, b, c, d);
}

int CCDJobDLL::DiscPropertiesDialog(int value) {
  if (!m_pDiscPropertiesDialog) return 0;
  Select();
  return m_pDiscPropertiesDialog(value);
}
