#include "MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "AppMessages.h"
#include "AppSettings.h"
#include "AppState.h"
#include "CAboutDlg.h"
#include "CInfoSheet.h"
#include "CMeterStatusBar.h"
#include "CTipDlg.h"
#include "CTessaroView.h"
#include "CMeterSizeDlg.h"
#include "COptionsSheet.h"
#include "CommandRouter.h"
#include "DocumentWriteCommands.h"
#include "GuiBridge.h"
#include "GuideHelp.h"
#include "HtmlHelp.h"
#include "MainMenu.h"
#include "MountWatcher.h"
#include "ProjectHold.h"
#include "ShutdownRequest.h"
#include "RecentFilesMenu.h"
#include "RecorderBusy.h"
#include "ResStrings.h"
#include "SingleInstance.h"
#include "SleepInhibitor.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WindowHelpers.h"
#include "WizardServer.h"
#include "z8src.h"

namespace {

CMainFrame* g_mainFrame = nullptr;
constexpr int kToolbarUpdateMs = 500;
constexpr UINT kAssistantCommand = 32921;
constexpr UINT kAboutCommand = 57664;
constexpr UINT kContextHelpCommand = 57669;
constexpr UINT kTipCommand = 252;
constexpr UINT kInfoCommand = 32892;
constexpr int kPassedFileRetryMs = 300;

CString LongText(const char* format, long a, long b, long c, int count) {
  char buffer[64];
  if (count == 2) std::snprintf(buffer, sizeof buffer, format, a, b);
  else std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

LRESULT ZEB_UpdateStatusText(WPARAM wParam, const char* text) {
  LRESULT result = 0;
  CString copy = text ? text : "";
  RunOnGuiThread([&] {
    if (CMainFrame* frame = CMainFrame::GetMainFrame()) result = frame->UpdateStatusText(wParam, copy.c_str());
  });
  return result;
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  g_mainFrame = this;
  setObjectName("TessaroMainWndClass");
  setWindowTitle(QString::fromStdString(GetAppName()));
  setMinimumSize(kMinFrameWidth, kMinFrameHeight);
  PlaceFromSettings();

  statusBar_ = new CMeterStatusBar(this);
  setStatusBar(statusBar_);
  connect(statusBar_, &CMeterStatusBar::meterClicked, this, [this] { OnCommand(ID_CD_METER_SIZE); });
  if (!GetAppSettings().m_statusBar) statusBar_->hide();

  view_ = new CTessaroView(this);
  setCentralWidget(view_);
  TB_SetCommandHandlers([](UINT id) { GetCommandRouter().ExecuteIfEnabled(id); },
                        [](UINT id) { return GetCommandRouter().Update(id).enabled; });
  view_->CreateToolbar();

  wizard_ = std::make_unique<CWizardServer>();
  SetAssistantLauncher([this] { return wizard_->AssistantAvailable(); }, [this] { return wizard_->StartAssistant(); });
  wizardNotify_ = [this](int, int value) {
    if (wizard_) wizard_->Notify(value);
  };
  RegisterCommands();
  BuildMainMenu(
      menuBar(), [this](UINT id) { OnCommand(id); }, [](UINT id) { return GetCommandRouter().Update(id, true); });
  BindAccelerators(this, [](UINT id) { GetCommandRouter().ExecuteIfEnabled(id, CN_ACCELERATOR); });

  // A change while the recorder is busy is kept until the write is over, then the panes see it.
  mountWatcher_ = new MountWatcher(
      [this] {
        if (g_bDeviceBusy) return false;
        OnDeviceChange();
        return true;
      },
      this);
  inhibitor_ = std::make_unique<SleepInhibitor>();
  SetWritingHook([this](bool writing) { OnWriting(writing); });

  updateTimer_ = new QTimer(this);
  connect(updateTimer_, &QTimer::timeout, this, [this] {
    if (view_) view_->UpdateToolbar();
  });
  updateTimer_->start(kToolbarUpdateMs);
  view_->UpdateToolbar();
  created_ = true;
}

CMainFrame::~CMainFrame() {
  SavePlacement();
  SetWritingHook({});
  TB_SetCommandHandlers({}, {});
  endpoint_.reset();
  wizardNotify_ = {};
  // The handlers that reach this window go with it.
  for (UINT id : {kAssistantCommand, kAboutCommand, kTipCommand, kInfoCommand})
    GetCommandRouter().RemoveHandler(CommandLevel::Frame, id, id);
  SetAssistantLauncher({}, {});
  wizard_.reset();
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

CMainFrame* CMainFrame::GetMainFrame() { return g_mainFrame; }

void CMainFrame::BringToFront(const ActivationToken& token) {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);  // keeps "maximised"
  show();
  raise();
  // The Wayland integration takes the token from the environment when the window asks for activation;
  // it must not stay there for programs started later.
  if (token.xdgActivation.empty()) {
    activateWindow();
    return;
  }
  qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token.xdgActivation));
  activateWindow();
  qunsetenv("XDG_ACTIVATION_TOKEN");
}

void CMainFrame::OpenPassedFile(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(handoverLock_);
    handedFiles_.push_back(path);
  }
  OpenHandedFiles();
}

void CMainFrame::OpenHandedFiles() {
  // Not under a dialog or a write's progress window: the files wait until they are closed.
  if (QApplication::activeModalWidget()) {
    if (!handedRetry_) {
      handedRetry_ = true;
      QTimer::singleShot(kPassedFileRetryMs, this, [this] {
        handedRetry_ = false;
        OpenHandedFiles();
      });
    }
    return;
  }
  std::string path;
  {
    std::lock_guard<std::mutex> lock(handoverLock_);
    if (leaving_ || handedFiles_.empty()) return;
    path = handedFiles_.front();
    handedFiles_.erase(handedFiles_.begin());
  }
  if (CTessaroApp* app = CTessaroApp::GetApp()) app->OpenFile(path);
  QPointer<CMainFrame> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->OpenHandedFiles();
      },
      Qt::QueuedConnection);
}

bool CMainFrame::ServeActivation() {
  QPointer<CMainFrame> self(this);
  // The endpoint's thread ends in the destructor before the members go, so the lock and the list are there
  // while it asks.
  endpoint_ = ServeMainWindowEndpoint([this, self](const ActivationToken& token, const std::vector<std::string>& files) {
    {
      std::lock_guard<std::mutex> lock(handoverLock_);
      if (leaving_) return false;
      handedFiles_.insert(handedFiles_.end(), files.begin(), files.end());
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, token] {
          if (!self) return;
          self->BringToFront(token);
          self->OpenHandedFiles();
        },
        Qt::QueuedConnection);
    return true;
  });
  return endpoint_ != nullptr;
}

void CMainFrame::PlaceFromSettings() {
  const RECT& r = GetAppSettings().m_mainFrameRect;
  if (r.right <= r.left || r.bottom <= r.top) {
    // The first start: the window with its frame inside the work area. move() places the frame (a window
    // manager puts the title bar above a position given for the contents), and the contents leave room
    // for a title bar and borders.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(SizeWithinScreen(this, QSize(900, 700)));
    move(work.topLeft() + QPoint(kWindowInset, kWindowInset));
  } else {
    const QRect stored(r.left, r.top, r.right - r.left, r.bottom - r.top);
    QScreen* screen = QGuiApplication::screenAt(stored.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : stored;
    if (work.contains(stored)) {
      setGeometry(stored);
      return;
    }
    // A placement larger than the screen, or partly off it (stored on a larger screen or at another
    // resolution), is made to fit with its frame, so the status bar and the frame's edges show.
    const QSize size = stored.size().boundedTo(
        QSize(std::max(1, work.width() - kFrameRoomWidth), std::max(1, work.height() - kFrameRoomHeight)));
    resize(size);
    move(std::max(work.left(), std::min(stored.left(), work.right() + 1 - size.width() - kFrameRoomWidth)),
         std::max(work.top(), std::min(stored.top(), work.bottom() + 1 - size.height() - kFrameRoomHeight)));
  }
}

void CMainFrame::SavePlacement() {
  if (placementSaved_) return;
  placementSaved_ = true;
  CAppSettings& settings = GetAppSettings();
  settings.m_statusBar = statusBar_ && !statusBar_->isHidden() ? TRUE : FALSE;
  if (wizardNotify_) wizardNotify_(3, 1);
  QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  if (normal.isValid()) settings.m_mainFrameRect = RECT{normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
  settings.m_maximized = isMaximized() ? TRUE : FALSE;
  if (view_) view_->OnDestroy();
  created_ = false;
}

void CMainFrame::RegisterCommands() {
  CommandRouter& router = GetCommandRouter();
  // Toolbar: the main editor toolbar of the view.
  router.SetHandler(
      CommandLevel::Frame, kToolbarCommand,
      [this](UINT) {
        CAppSettings& settings = GetAppSettings();
        if (view_->Toolbar() && view_->ToolbarItem() && !(TB_GetStatus(view_->ToolbarItem()) & TBS_HIDDEN)) {
          settings.m_toolbar = FALSE;
          view_->HideToolbar();
        } else {
          settings.m_toolbar = TRUE;
          view_->ShowToolbar();
        }
      },
      [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(view_->Toolbar() && view_->ToolbarItem() && !(TB_GetStatus(view_->ToolbarItem()) & TBS_HIDDEN));
      });
  router.SetHandler(
      CommandLevel::Frame, kStatusBarCommand, [this](UINT) { statusBar_->setVisible(statusBar_->isHidden()); },
      [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(!statusBar_->isHidden());
      });
  // View states of the CD window: sent on unchanged; its update answers.
  auto toCd = [this](UINT id) {
    if (view_->CDWindow()) view_->CDWindow()->OnCommand(id);
  };
  auto updateCd = [this](CCmdUI& ui) {
    if (view_->CDWindow()) view_->CDWindow()->OnUpdateCommand(ui);
  };
  router.SetHandler(CommandLevel::Frame, 32912, 32918, toCd, updateCd);
  router.SetHandler(CommandLevel::Frame, 32925, toCd, updateCd);
  router.SetHandler(CommandLevel::Frame, 33007, toCd, updateCd);
  router.SetHandler(
      CommandLevel::Frame, 32919, [this](UINT) { view_->ToggleSourceWindow(); },
      [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(GetAppSettings().m_destMaximized);
      });
  // Options: the preferences sheet and the disc meter size.
  const auto always = [](CCmdUI& ui) { ui.Enable(true); };
  router.SetHandler(CommandLevel::Frame, kPreferencesCommand, [](UINT) { DoOptionsSheet(kOptionsPageDae); }, always);
  router.SetHandler(CommandLevel::Frame, ID_CD_METER_SIZE, [this](UINT) { RunMeterSizeCommand(this); }, always);
  // Assistant: starts the Assistant program, which then drives this window.
  router.SetHandler(
      CommandLevel::Frame, kAssistantCommand, [this](UINT) { wizard_->StartAssistant(); },
      [this](CCmdUI& ui) { ui.Enable(wizard_->AssistantAvailable()); });
  // Info: the components and the system.
  router.SetHandler(CommandLevel::Frame, kInfoCommand, [](UINT) { DoInfoSheet(); });
  // Help → About.
  router.SetHandler(CommandLevel::Frame, kAboutCommand, [this](UINT) { CAboutDlg(this).DoModal(); });
  // Help → Tip of the Day: shown when a tip could be read.
  router.SetHandler(CommandLevel::Frame, kTipCommand, [this](UINT) {
    CTipDlg dialog(this);
    if (dialog.TipRead()) dialog.DoModal();
  });
  // The application's commands.
  router.SetHandler(CommandLevel::App, 57665, [this](UINT) { close(); });
  if (CTessaroApp* app = CTessaroApp::GetApp()) {
    router.SetHandler(CommandLevel::App, 57600, [app](UINT) { app->OnFileNew(); });
    router.SetHandler(CommandLevel::App, 57601, [app](UINT) { app->OnFileOpen(); });
    RegisterRecentFileCommands([app](const std::string& path) { return app->OpenFile(path); });
    // Help > Contents opens the guide's contents; its key, F1, the page for what the window shows.
    router.SetHandler(CommandLevel::App, 57670, [app](UINT) {
      app->OnHelp(GetCommandRouter().CurrentCode() == CN_ACCELERATOR ? CTessaroApp::HelpPage::kShownView
                                                                     : CTessaroApp::HelpPage::kContents);
    });
    router.SetHandler(CommandLevel::App, 57666, [app](UINT) { app->OnHelp(CTessaroApp::HelpPage::kIndex); });
  }
  // Shift+F1: the page of what the next click names; in the main window, the page F1 opens there.
  router.SetHandler(CommandLevel::App, kContextHelpCommand, [](UINT) {
    EnterContextHelp([] {
      const auto& topic = GetAppHooks().helpTopic;
      return topic ? topic() : std::string(kGuideContents);
    });
  });
}

bool CMainFrame::OnCommand(UINT id) { return GetCommandRouter().Execute(id); }

LRESULT CMainFrame::UpdateStatusText(WPARAM wParam, const char* text) {
  if (!statusBar_) return 0;
  int pane = static_cast<int>((wParam >> 16) & 0xFFFF);
  bool repaint = (wParam & 0xFFFF) != 0;
  statusBar_->SetPaneText(pane, text ? text : "", repaint);
  return 1;
}

void CMainFrame::SetCapacityOk(BOOL ok) {
  GetDiscCapacity().capacityOk = ok;
  SetDiscUsage(GetDiscCapacity().usedBlocks, GetDiscCapacity().meterSize);
}

void CMainFrame::SetDiscUsage(long blocks, long meterSize) {
  DiscCapacity& capacity = GetDiscCapacity();
  capacity.usedBlocks = blocks;
  capacity.meterSize = meterSize;
  statusBar_->SetPaneText(1, LongText("%ld %ld", blocks, meterSize, 0, 2));
  CString size, time;
  FormatByteSize(static_cast<ULONGLONG>(std::max(blocks, 0L)) * 2048ULL, size, 0);
  FormatBlockTime(time, static_cast<DWORD>(std::max(blocks, 0L)), TRUE);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, LoadResString(IDS_STATUS_TIME).c_str(), "", time.c_str());
  statusBar_->SetPaneText(2, size + ", " + buffer);
  statusBar_->SetPaneText(3, capacity.capacityOk ? "OK" : "NG");
  statusBar_->update();
}

void CMainFrame::ShowDiscStatus(const TRACKSIZE& size) {
  ShowDiscStatus(size.nDiscs, static_cast<DWORD>(size.qwBlocks & 0xFFFFFFFFu), size.qwBytes);
}

void CMainFrame::ShowDiscStatus(int discCount, DWORD blocks, ULONGLONG bytes) {
  DiscCapacity& capacity = GetDiscCapacity();
  capacity.usedBlocks = static_cast<long>(blocks);
  statusBar_->SetPaneText(1, LongText("%ld %ld %ld", capacity.usedBlocks, capacity.meterSize, discCount, 3));
  CString size;
  FormatByteSize(bytes, size, 0);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, LoadResString(IDS_STATUS_ON_DISCS).c_str(), discCount);
  statusBar_->SetPaneText(2, size + buffer);
  statusBar_->SetPaneText(3, capacity.capacityOk ? "OK" : "NG");
  statusBar_->update();
}

LRESULT CMainFrame::OnPowerBroadcast(WPARAM wParam) {
  if (g_bWriting && wParam == 0) return BROADCAST_QUERY_DENY;
  return Z30_Notify(Z30_NOTIFY_POWER, 0) ? TRUE : BROADCAST_QUERY_DENY;
}

BOOL CMainFrame::OnDeviceChange() {
  if (g_bDeviceBusy) return TRUE;
  BOOL answer = TRUE;
  if (view_ && view_->CDWindow()) view_->CDWindow()->OnDeviceChange();
  if (view_ && view_->SourceBrowser()) answer = view_->SourceBrowser()->OnDeviceChange() ? TRUE : FALSE;
  return answer;
}

void CMainFrame::OnWriting(bool writing) {
  std::lock_guard<std::mutex> lock(inhibitorLock_);
  if (!inhibitor_) return;
  if (writing) {
    inhibitor_->Hold("Writing a disc");
  } else {
    inhibitor_->Release();
  }
}

QMenu* CMainFrame::createPopupMenu() {
  return BuildBarsMenu(
      this, [this](UINT id) { OnCommand(id); }, [](UINT id) { return GetCommandRouter().Update(id, true); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  bool openFirst = false;
  {
    std::lock_guard<std::mutex> lock(handoverLock_);
    // A file a second start handed over before the close is opened first: that start has ended and can no
    // longer open it itself. A signal's close asks nothing and waits for nothing.
    openFirst = !handedFiles_.empty() && !ShutdownRequested();
    leaving_ = !openFirst;
  }
  if (openFirst) {
    event->ignore();
    OpenHandedFiles();
    return;
  }
  // From here a second start is refused and opens its own window: the exit question's answer may end this one.
  // A project held by a write or a wait for the drive is not closed from under it; a signal's close asks nothing.
  if (!ShutdownRequested() && !MayLeaveProject()) {
    StayAfterClose(event);
    return;
  }
  Z30_Notify(Z30_NOTIFY_CLOSING, 0);
  if (view_ && view_->CDWindow()) {
    view_->CDWindow()->SetActiveJob(nullptr);
    view_->CDWindow()->SetViewState(1);
  }
  if (wizardNotify_) wizardNotify_(3, 1);
  if (closeQuery_ && !closeQuery_()) {
    StayAfterClose(event);
    return;
  }
  SavePlacement();
  QMainWindow::closeEvent(event);
}

void CMainFrame::StayAfterClose(QCloseEvent* event) {
  event->ignore();
  {
    std::lock_guard<std::mutex> lock(handoverLock_);
    leaving_ = false;
  }
  OpenHandedFiles();
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && view_) {
    if (view_->SourceBrowser()) view_->SourceBrowser()->OnPaletteChanged();
    if (view_->CDWindow()) view_->CDWindow()->OnPaletteChanged();
  }
  if (event->type() == QEvent::ActivationChange) Z30_ActivateApp(isActiveWindow() ? 1 : 0, 0);
  QMainWindow::changeEvent(event);
}
