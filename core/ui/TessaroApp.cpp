#include "TessaroApp.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iostream>

#include "AppLook.h"
#include "CTipDlg.h"
#include "FileDialogs.h"
#include "GuideHelp.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "LocaleDateTime.h"
#include "ScheduledActions.h"
#include "TempFiles.h"
#include "TempFolders.h"
#include "AppState.h"
#include "HostCallbacks.h"
#include "HtmlHelp.h"
#include "PlugMgr.h"
#include "CMsgBoxDlg.h"
#include "CMsgBoxService.h"
#include "CommandRouter.h"
#include "DocumentWriteCommands.h"
#include "DocumentHostQt.h"
#include "TessaroDoc.h"
#include "MainFrame.h"
#include "PathStrings.h"
#include "RecentFileList.h"
#include "ProgramServices.h"
#include "ProjectHold.h"
#include "ResStrings.h"
#include "SettingsSetAside.h"
#include "SettingsStore.h"
#include "SettingsWriteNotice.h"
#include "SharedFolderNotice.h"
#include "ShutdownRequest.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "SplashThread.h"
#include "StartupSequence.h"
#include "TerminalOptions.h"
#include "SystemInfo.h"
#include "TitleRecord.h"
#include "WizardServer.h"
#include "ipc.h"
#include "proc.h"
#include "z8src.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;
constexpr UINT kIdsUsage = 6410010;
constexpr UINT kIdsNoDisplay = 8020000;
constexpr UINT kIdsFilesNotOpened = 7110002;
constexpr UINT kIdsOpenFilter = 1036;
constexpr int kIdleRefreshMs = 5000;
constexpr UINT kIdFileSave = 57603;
constexpr UINT kIdFileSaveAs = 57604;
constexpr UINT kIdAppExit = 57665;
constexpr int kServeActivationRetryMs = 1000;
constexpr UINT kIdAssistant = 32921;
constexpr const char* kOpenDefaultExtension = "CPJ";

CTessaroApp* g_app = nullptr;

// Sees every event first: the splash takes the first key or mouse button while it is up.
class SplashFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    return SplashFilterMessage(event) || QObject::eventFilter(watched, event);
  }
};

// Ends the innermost modal window as its Cancel does; a write's progress window cancels the write and
// stays until the worker has ended it.
void CancelModalWindow(QWidget* modal) {
  if (auto* box = dynamic_cast<CMsgBoxDlg*>(modal)) {
    box->EndAsCancel();
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}

// SIGTERM and SIGINT: every modal window ends as Cancel, then File → Exit once the main window is up;
// nothing is asked from here on.
bool CloseOnSignal() {
  ShutdownRequested() = true;
  EndSplashWait();  // the start goes on at once to its window, which then closes
  CTessaroApp* app = CTessaroApp::GetApp();
  if (!app) return true;  // the run is ending already
  if (QWidget* modal = QApplication::activeModalWidget()) {
    CancelModalWindow(modal);
    return false;  // tried again until no modal window is left
  }
  CMainFrame* frame = app->MainFrame();
  if (!frame || !frame->isVisible()) return false;
  frame->OnCommand(kIdAppExit);
  return true;
}

// The temporary and image folders are checked before the view takes a new or opened project.
void CheckFoldersBeforeProjects() {
  AppHooks& hooks = GetAppHooks();
  if (auto fileNew = hooks.fileNew) {
    hooks.fileNew = [fileNew](bool wizard) {
      SetupTempFolders();
      fileNew(wizard);
    };
  }
  if (auto openFile = hooks.openFile) {
    hooks.openFile = [openFile](const std::string& path) {
      SetupTempFolders();
      return openFile(path);
    };
  }
}

// The program takes one start argument: the ones after it are named to the user, not dropped unsaid.
void ReportArgumentsLeftOut(const std::vector<std::string>& args) {
  if (args.size() < 2) return;
  std::string names;
  for (size_t i = 1; i < args.size(); ++i) names += "\n" + args[i];
  AppMessageBox(FormatMessageText(LoadResString(kIdsFilesNotOpened), {names}).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

CTessaroApp::CTessaroApp(std::vector<std::string> args) : args_(std::move(args)) {
  g_app = this;
  if (qApp) qApp->installEventFilter(new DialogHelpKeys(this));
}

CTessaroApp::~CTessaroApp() {
  if (g_app == this) g_app = nullptr;
}

CTessaroApp* CTessaroApp::GetApp() { return g_app; }

bool CTessaroApp::InitInstance() {
  AppState& state = GetAppState();
  AppHooks& hooks = GetAppHooks();

  // Every box carries the program's title, a second start's too.
  SetAppName(LoadResString(kIdsAppTitle));
  if (auto title = ReadTitleRecord(TitleRecordPath(proc::ProgramPath())); title && !title->empty()) {
    SetAppName(*title);
  }

  // A second start hands its file to the running instance, which opens it, and only then names the files
  // it leaves out.
  const StartCommand command = ParseStartArguments(args_);
  std::vector<std::string> files;
  if (command.kind == StartCommand::kOpen) files.push_back(command.text);
  if (!CheckSingleInstance(GetAppSettings().m_multiInstance, &instanceMutex_, files)) {
    ReportArgumentsLeftOut(args_);
    return false;
  }

  // The window class the desktop entry's StartupWMClass names, and the desktop entry itself: fixed, not the
  // title, which carries the version and may come from the title record.
  QApplication::setApplicationName(kWindowClass);
  QGuiApplication::setDesktopFileName(kDesktopFileName);

  // The sibling product's message and mutex.
  state.siblingMessageRegistered = true;
  bool existed = false;
  siblingMutex_ = ipc::NamedMutex::Create(kSiblingMutexName, &existed);

  if (hooks.setProcessorAffinity) hooks.setProcessorAffinity();
  if (hooks.startSplash) hooks.startSplash();

  frame_ = std::make_unique<CMainFrame>();
  classRegistered_ = true;
  frame_->SetCloseQuery([] {
    if (ShutdownRequested()) return true;  // closing on a signal asks nothing
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    return !doc || doc->SaveModified();
  });
  // One instance serves the activation endpoint. One that runs beside another (Multi Instance, or a start the
  // other refused on its way out) serves it once the other has let it go, so that later starts find a window.
  if (!frame_->ServeActivation()) {
    auto* serveLater = new QTimer(this);
    connect(serveLater, &QTimer::timeout, this, [this, serveLater] {
      if (frame_ && !frame_->ServeActivation()) return;
      serveLater->stop();
      serveLater->deleteLater();
    });
    serveLater->start(kServeActivationRetryMs);
  }
  ReportRefusedSharedFolder();
  ReportRefusedOwnFolder();
  ReportRefusedTempFolder();
  ReportSkippedPlugins();

  recordersListed_ = !hooks.readRecorders;
  if (hooks.readRecorders)
    hooks.readRecorders([this] {
      recordersListed_ = true;
      RunStartActions();
    });
  Z30_Message(Z30_MSG_HOSTINFO, HostGetInfo());

  if (state.startupProjectType.empty()) state.startupProjectType = GetAppSettings().m_initialPlugin;
  ReportSetAsideSettings();  // before any project: the user learns why the settings are the defaults
  EnableSettingsWriteNotice();  // a failed save of the settings is told from now on (one before, now)

  switch (command.kind) {
    case StartCommand::kNew:
      state.wizardMode = false;
      OnFileNew();
      break;
    case StartCommand::kWizard:
      state.wizardMode = true;
      OnFileNew();
      state.wizardMode = false;
      frame_->OnCommand(kIdAssistant);
      break;
    case StartCommand::kNewOfType:
      state.wizardMode = false;
      state.startupProjectType = command.text;
      OnFileNew();
      break;
    case StartCommand::kOpen:
      if (hooks.openFile) hooks.openFile(command.text);
      break;
  }

  WaitSplash(2000);
  if (GetAppSettings().m_maximized) {
    frame_->showMaximized();
  } else {
    frame_->show();
  }
  frame_->BringToFront();
  ReportArgumentsLeftOut(args_);
  if (command.kind != StartCommand::kWizard && hooks.showTipAtStartup) hooks.showTipAtStartup();
  if (state.siblingMessageRegistered && ipc::EndpointExists(kProjectSelectorEndpoint)) {
    ipc::SendTo(kProjectSelectorEndpoint, ipc::Message{kSiblingMessage, 1, 1, {}}, 1000);
  }
  windowUp_ = true;
  RunStartActions();

  idleTimer_ = new QTimer(this);
  connect(idleTimer_, &QTimer::timeout, this, &CTessaroApp::OnIdle);
  idleTimer_->start(kIdleRefreshMs);
  return true;
}

int CTessaroApp::Run() {
  int rc = QApplication::exec();
  if (GetAppHooks().runScheduledActions) GetAppHooks().runScheduledActions(2);
  return rc;
}

void CTessaroApp::ExitInstance() {
  if (idleTimer_) idleTimer_->stop();
  frame_.reset();
  classRegistered_ = false;
  siblingMutex_.reset();
  instanceMutex_.reset();
  // The type this run started on, that its start is over and its sibling message belong to this run: the
  // next run in this process starts afresh, on the type its own settings or command line name.
  AppState& state = GetAppState();
  state.startupProjectType.clear();
  state.startingUp = true;
  state.siblingMessageRegistered = false;
}

void CTessaroApp::RunStartActions() {
  if (!windowUp_ || !recordersListed_ || startActionsRun_) return;
  startActionsRun_ = true;
  if (GetAppHooks().runScheduledActions) GetAppHooks().runScheduledActions(1);
}

void CTessaroApp::OnIdle() {
  if (GetAppHooks().idleRefresh) GetAppHooks().idleRefresh();
}

void CTessaroApp::OnFileNew() {
  if (!MayLeaveProject()) return;
  // A project the user starts without an Assistant's type detaches the Assistant.
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (frame_ && frame_->Wizard() && !GetAppState().wizardMode && !(doc && doc->m_pPendingType))
    frame_->Wizard()->Notify(wizard::kNotifyDetached, true);
  if (GetAppHooks().fileNew) GetAppHooks().fileNew(GetAppState().wizardMode);
}

void CTessaroApp::OnFileOpen() {
  if (!MayLeaveProject()) return;  // said before the file is chosen
  CString last;
  ReadSetting(kRecentFileSection, "File1", "", last);
  FileOpen dialog(last, LoadResString(kIdsOpenFilter), frame_.get());
  dialog.setDefaultSuffix(kOpenDefaultExtension);  // a name typed without extension means a project
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenFile(dialog.selectedFiles().front().toStdString());
}

bool CTessaroApp::OpenFile(const std::string& path) {
  if (!MayLeaveProject()) return false;
  if (frame_ && frame_->Wizard()) frame_->Wizard()->Notify(wizard::kNotifyDetached, true);
  return GetAppHooks().openFile && GetAppHooks().openFile(path);
}

void CTessaroApp::OnHelp(HelpPage which) {
  std::string page = which == HelpPage::kIndex ? kGuideIndex : kGuideContents;
  if (which == HelpPage::kShownView && GetAppHooks().helpTopic) {
    const std::string topic = GetAppHooks().helpTopic();
    if (!topic.empty()) page = topic;
  }
  ShowGuidePage(page);
}

int RunTessaro(int argc, char** argv, const std::function<void()>& registerModules) {
  std::setlocale(LC_ALL, "");
  if (const TerminalOption option = FindTerminalOption({argv + std::min(argc, 1), argv + argc});
      option != TerminalOption::None) {
    CString language;
    ReadSetting("General", "Language", "", language);
    SetResourceLanguage(language);
    std::cout << (option == TerminalOption::Help ? LoadResString(kIdsUsage) : VersionLine("tessaro")) << std::endl;
    return 0;
  }
  ResetSettingsWriteNotice();  // each run tells its own first failure to save the settings
  // Without a display the window system's start ends the process through Qt's fatal message (an abort and
  // a core file): it ends here instead, with a plain message and an exit code.
  static QtMessageHandler previousHandler = nullptr;
  previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
      if (previousHandler) previousHandler(type, context, text);
      return;
    }
    const std::string message = "tessaro: " + LoadResString(kIdsNoDisplay) + "\n";
    std::fputs(message.c_str(), stderr);
    std::_Exit(kExitNoDisplay);
  });
  QApplication qapp(argc, argv);
  qInstallMessageHandler(previousHandler);
  ShutdownSignals shutdownSignals(CloseOnSignal);
  InstallMsgBoxService();
  InstallProgramServices();
  SplashFilter splashFilter;
  qapp.installEventFilter(&splashFilter);
  if (!GetAppHooks().startSplash) {
    GetAppHooks().startSplash = [] {
      EnableSplash(TRUE);
      SplashThread::Start();
    };
  }
  if (!GetAppHooks().showTipAtStartup) {
    GetAppHooks().showTipAtStartup = [] {
      if (CTessaroApp* app = CTessaroApp::GetApp()) ShowTipAtStartup(app->MainFrame());
    };
  }
  if (!GetAppHooks().setProcessorAffinity) {
    GetAppHooks().setProcessorAffinity = [] {
      if (!GetAppSettings().m_multiProcessor) SetInstanceAffinity();
      MarkRunningInstance();
    };
  }
  // The language is needed by services that come up before the settings object, so it is read from the
  // store directly.
  CString language;
  ReadSetting("General", "Language", "", language);
  SetResourceLanguage(language);
  SetUpLook();

  RegisterSchedulerStep();
  RegisterLocaleDateTimeStep();
  RegisterAppSettingsStep();
  RegisterTempFilesStep();
  RegisterTempFoldersStep();
  RegisterPlugMgrStep();
  GetHostServices().setStatusText = ZEB_UpdateStatusText;
  if (registerModules) registerModules();

  StartupSequence::Instance().Startup();
  int rc = 0;
  {
    CDocumentHostQt documentHost;
    CTessaroDoc::SetHost(&documentHost);
    CTessaroDoc document;
    InstallDocumentHooks();
    CheckFoldersBeforeProjects();
    CommandRouter& router = GetCommandRouter();
    router.SetHandler(CommandLevel::Document, kIdFileSave, [&document](UINT) { document.FileSave(); });
    router.SetHandler(CommandLevel::Document, kIdFileSaveAs, [&document](UINT) { document.FileSaveAs(); });
    RegisterDocumentWriteCommands(document);
    CTessaroApp app(std::vector<std::string>(argv + 1, argv + argc));
    if (app.InitInstance()) rc = app.Run();
    app.ExitInstance();
    router.RemoveHandler(CommandLevel::Document, kIdFileSave, kIdFileSaveAs);
    RemoveDocumentWriteCommands();
    CTessaroDoc::SetHost(nullptr);
  }
  StartupSequence::Instance().Shutdown();
  CloseSplashNow();
  RemoveProgramServices();
  RemoveMsgBoxService();
  return rc;
}
