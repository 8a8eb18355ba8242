/*
 * Builds the view as two panes stacked around a horizontal splitter bar and ties them to the
 * global command router. The constructor fills both places with empty frames; SetSourceBrowser and
 * SetCDWindow later swap in the real windows and register their command sides. Commands then come
 * back from the router either to handlers that do the work here or, through ForwardToPane, to the
 * object registered for a pane at that moment. The splitter ratio, the maximized flag and the
 * toolbar state are read from the application settings during construction and toolbar creation,
 * and OnDestroy writes the ratio and toolbar state back.
 */
#include "CTessaroView.h"

#include <QApplication>
#include <QFrame>
#include <QDateTime>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>
#include <filesystem>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CSplitterBar.h"
#include "CommandIcons.h"
#include "MessageService.h"
#include "PathStrings.h"
#include "ResStrings.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "proc.h"

namespace {

// The view built last. The destructor clears it only while it still points to the dying view, so a
// newer view stays reachable.
CTessaroView* g_view = nullptr;
int g_focusCycle = 1;
std::function<bool()> g_printerAvailable;

constexpr UINT IDS_LINK_LANG_ID = 1136;      // "0409"
constexpr UINT IDS_LINK_LANG_NUMBER = 1137;  // "009"
constexpr UINT kIdsLinkCopyFailed = 8020001;

// The main editor toolbar; 0 is a separator. Each button shows its command's icon.
constexpr UINT kToolButtons[] = {57600, 57601, 57603, 0,     57635, 57634, 57637, 0,     33012,
                                 0,     32778, 32807, 32808, 32977, 0,     32921, 0,     57607};

// An empty pane place until the pane itself arrives.
QWidget* EmptyPane(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setAutoFillBackground(true);
  frame->setBackgroundRole(QPalette::Base);
  return frame;
}

// Whether a default printer is there, asked at most every 5 seconds.
bool DefaultPrinterAvailable() {
  static qint64 checked = 0;
  static bool available = false;
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A checked value of 0 means nothing was asked yet, so the first call queries at once. An answer
  // from 10000 ms is reused up to 14999 ms and asked for again at 15000 ms; OnUpdatePrint can
  // therefore call this on every update.
  if (checked == 0 || now - checked >= 5000) {
    available = !QPrinterInfo::defaultPrinter().isNull();
    checked = now;
  }
  return available;
}

// Shared by preview and real printing. The painter outlives EndPrint, and its destruction at the
// end of the function finishes the printer's document.
void PrintJobPages(IPrintableJob* job, QPrinter* printer) {
  QPainter painter(printer);
  job->BeginPrint(&painter);
  job->Print(&painter);
  job->EndPrint();
}

// A function-local static is constructed on first use, so a maker can be set even while other
// global objects are still being initialised.
std::function<void(CTessaroView&)>& PaneMaker() {
  static std::function<void(CTessaroView&)> maker;
  return maker;
}

std::function<void(CTessaroView&)>& SourcePaneMaker() {
  static std::function<void(CTessaroView&)> maker;
  return maker;
}

// isAncestorOf does not count the widget itself, hence the separate comparison; a null on either
// side answers false.
bool IsInside(QWidget* widget, QWidget* pane) { return widget && pane && (widget == pane || pane->isAncestorOf(widget)); }

}  // namespace

CTessaroView::CTessaroView(QWidget* parent) : QWidget(parent) {
  setObjectName("View");
  CAppSettings& settings = GetAppSettings();
  // Taken even when the source browser starts hidden, so that ToggleSourceWindow has a ratio to
  // return to.
  savedRatio_ = settings.m_mainSplitter;

  TB_Init(this);
  inner_ = new CSplitHost(this);
  inner_->setObjectName("InnerFrame");
  inner_->setGeometry(rect());
  source_ = EmptyPane(inner_, "Source");
  cd_ = EmptyPane(inner_, "CD");

  // A ratio of 0 puts the bar at the top edge, which leaves the source pane no height and gives
  // the CD pane the rest.
  splitter_ = new CSplitterBar(1, settings.m_destMaximized ? 0.0f : settings.m_mainSplitter);
  splitter_->CreateBar(inner_, 0, 3);
  inner_->SetSplitter(splitter_);
  splitter_->AttachPane(source_, 2);
  splitter_->AttachPane(cd_, 3);
  splitter_->RecalcLayout();

  // Set before the makers below run, so code they call already gets this view from GetView.
  g_view = this;
  RegisterCommands();
  // The callback holds this view, so UnregisterCommands must replace it with an empty one before
  // the view goes.
  GetCommandRouter().SetFocusProvider([this] { return FocusPane(); });
  if (!settings.m_oldStyle) Z30_RegisterMiddleWindow(splitter_);
  // The makers come last because SetCDWindow and SetSourceBrowser need the splitter and the empty
  // panes they replace.
  if (PaneMaker()) PaneMaker()(*this);
  if (SourcePaneMaker()) SourcePaneMaker()(*this);
}

void CTessaroView::SetPaneMaker(std::function<void(CTessaroView& view)> maker) { PaneMaker() = std::move(maker); }

void CTessaroView::SetSourcePaneMaker(std::function<void(CTessaroView& view)> maker) {
  SourcePaneMaker() = std::move(maker);
}

// OnDestroy does nothing if it already ran. The child widgets are deleted only after this body, by
// the QWidget destructor, so OnDestroy can still ask the splitter for its ratio.
CTessaroView::~CTessaroView() {
  OnDestroy();
  if (g_view == this) g_view = nullptr;
}

CTessaroView* CTessaroView::GetView() { return g_view; }

// A null window, or the one already in place, changes only the command side. A new window becomes
// a child of the inner frame, which then owns it; the command object stays a plain pointer that
// the view never deletes.
void CTessaroView::SetSourceBrowser(QWidget* window, IPaneWindow* commands) {
  if (window && window != source_) {
    window->setParent(inner_);
    // The old window marks the place to fill, so it is deleted only after the exchange.
    splitter_->ReplacePane(source_, window);
    delete source_.data();
    source_ = window;
    // Changing a widget's parent hides it, so it has to be shown again.
    window->show();
  }
  sourceCommands_ = commands;
  GetCommandRouter().SetPane(RoutePane::Source, commands);
}

// Works as SetSourceBrowser does, for the place below the bar: exchange first, then delete the old
// window, then register the command side.
void CTessaroView::SetCDWindow(QWidget* window, ICDWindow* commands) {
  if (window && window != cd_) {
    window->setParent(inner_);
    splitter_->ReplacePane(cd_, window);
    delete cd_.data();
    cd_ = window;
    window->show();
  }
  cdCommands_ = commands;
  GetCommandRouter().SetPane(RoutePane::CD, commands);
}

// Empty frames count as panes too. Without a focus widget, or with the focus in the toolbar or
// another window, the answer is None.
RoutePane CTessaroView::FocusPane() const {
  QWidget* focus = QApplication::focusWidget();
  if (IsInside(focus, source_)) return RoutePane::Source;
  if (IsInside(focus, cd_)) return RoutePane::CD;
  return RoutePane::None;
}

RoutePane CTessaroView::RouteCommandPane(UINT id) const { return RouteCommand(id, FocusPane()); }

void CTessaroView::CreateToolbar() {
  CAppSettings& settings = GetAppSettings();
  // The bar status stored by OnDestroy is handed back here, and the group's status likewise in the
  // next call.
  toolbar_ = TB_Create(this, static_cast<DWORD>(settings.m_toolbarView));
  if (!toolbar_) return;
  CString groupText = LoadResString(IDS_MAIN_TOOLBAR);
  toolItem_ = TB_AddItem(toolbar_, nullptr, 0, window(), static_cast<DWORD>(settings.m_toolGroupStatus) | 1,
                         groupText.c_str(), nullptr, 0, 0, nullptr, 0, 0);
  if (toolItem_) {
    for (UINT id : kToolButtons) {
      CString text = id ? LoadResString(id) : CString();
      HTBITEM button = TB_AddItem(toolbar_, toolItem_, id, window(), 0, text.c_str(), nullptr, 0, 0, nullptr, 0, 0);
      if (id) TB_SetItemIcon(button, CommandIcon(id));
    }
  }
  TB_Size(this, 0);
}

// Acts on the group item that CreateToolbar puts the buttons under, not on toolbar_ itself.
void CTessaroView::ShowToolbar() {
  if (toolbar_) TB_ShowItem(toolbar_, toolItem_, TRUE);
}

void CTessaroView::HideToolbar() {
  if (toolbar_) TB_ShowItem(toolbar_, toolItem_, FALSE);
}

void CTessaroView::UpdateToolbar() {
  if (toolbar_) TB_Update(toolbar_);
}

// The ratio has to be saved before SetRatio overwrites it. With the bar at 0.4, the first call
// saves 0.4 and sets 0; the second clears the flag and sets 0.4 again.
BOOL CTessaroView::ToggleSourceWindow() {
  CAppSettings& settings = GetAppSettings();
  settings.m_destMaximized = !settings.m_destMaximized;
  float ratio;
  if (!settings.m_destMaximized) {
    ratio = savedRatio_;
  } else {
    savedRatio_ = splitter_->GetRatio();
    ratio = 0.0f;
  }
  splitter_->SetRatio(ratio, TRUE);
  if (toolbar_) TB_Update(toolbar_);
  return settings.m_destMaximized;
}

int CTessaroView::FocusCycleState() { return g_focusCycle; }
void CTessaroView::SetFocusCycleState(int state) { g_focusCycle = state; }

// A pane that is absent, or whose OnTabulator answers false, gives up its turn. Only the state
// changes then: the other pane is asked at the next call, not in this one.
void CTessaroView::OnTabulator() {
  if (g_focusCycle == 1) {
    if (!sourceCommands_ || !sourceCommands_->OnTabulator()) g_focusCycle = 2;
  } else if (g_focusCycle == 2) {
    if (!cdCommands_ || !cdCommands_->OnTabulator()) g_focusCycle = 1;
  }
}

void CTessaroView::SetPrinterAvailable(std::function<bool()> available) { g_printerAvailable = std::move(available); }

// The handlers look the pane up when a command arrives, so they can be registered before the panes
// exist and need no change when a pane is replaced. With no pane registered the command is
// dropped.
void CTessaroView::ForwardToPane(RoutePane pane, UINT first, UINT last) {
  GetCommandRouter().SetHandler(
      CommandLevel::View, first, last,
      [pane](UINT id) {
        // A key acts on the pane with the focus: one pressed anywhere else leaves this one alone.
        CommandRouter& router = GetCommandRouter();
        if (router.CurrentCode() == CN_ACCELERATOR && router.FocusPane() != pane) return;
        if (ICommandTarget* target = router.Pane(pane)) target->OnCommand(id);
      },
      [pane](CCmdUI& ui) {
        // Updates have no focus test, so a menu shows the pane's state wherever the focus is.
        if (ICommandTarget* target = GetCommandRouter().Pane(pane)) target->OnUpdateCommand(ui);
      });
}

void CTessaroView::RegisterCommands() {
  CommandRouter& router = GetCommandRouter();
  // Passed to the source browser's handler of the same command.
  for (UINT id : {32780u, 32781u, 32782u, 32783u, 32809u, 32895u, 32905u, 33012u, 33015u})
    ForwardToPane(RoutePane::Source, id, id);
  // Passed to the CD window.
  for (UINT id : {32799u, 32904u, 32860u, 32861u, 57637u, 32805u, 32814u, 32813u, 32817u, 32821u, 32822u, 32828u,
                  32829u, 32831u, 32988u, 32868u, 33013u, 57635u, 57643u, 57634u, 32818u, 32819u, 32823u, 32825u,
                  32832u, 32826u, 32827u, 32830u, 32797u, 32796u, 32798u, 32802u, 32800u, 32803u, 32811u, 32810u,
                  32889u})
    ForwardToPane(RoutePane::CD, id, id);

  router.SetHandler(CommandLevel::View, 32893, [this](UINT) { OnTabulator(); });
  router.SetHandler(CommandLevel::View, 32896, [this](UINT) {
    // Falls back to the source browser whenever the focus is outside the CD window, or that window
    // has no command side.
    if (FocusPane() == RoutePane::CD && cdCommands_) {
      cdCommands_->Refresh();
    } else if (sourceCommands_) {
      sourceCommands_->Refresh();
    }
  });
  // Refresh Time waits while a project's jobs load: their tracks are not all there yet.
  router.SetHandler(CommandLevel::View, 32898, [this](UINT) {
    if (cdCommands_ && !IsProjectLoading()) cdCommands_->RefreshTime();
  });
  // Select All and Invert Selection go to the pane with the focus: the CD window, else the source browser.
  for (UINT id : {32901u, 57642u}) {
    router.SetHandler(
        CommandLevel::View, id,
        [this](UINT cmd) {
          // Unlike the refresh above, focus in a CD window without a command side leads to
          // nothing, not to the source browser.
          IPaneWindow* pane = FocusPane() == RoutePane::CD ? static_cast<IPaneWindow*>(cdCommands_) : sourceCommands_;
          if (pane) pane->OnCommand(cmd);
        },
        [this](CCmdUI& ui) {
          IPaneWindow* pane = FocusPane() == RoutePane::CD ? static_cast<IPaneWindow*>(cdCommands_) : sourceCommands_;
          if (pane) pane->OnUpdateCommand(ui);
        });
  }
  router.SetHandler(
      CommandLevel::View, 57607, 57609,
      [this](UINT id) { OnFilePrint(id == 57609); },
      [this](CCmdUI& ui) { OnUpdatePrint(ui); });
  router.SetHandler(
      CommandLevel::View, 32976, [this](UINT id) { OnLauncher(id); }, [this](CCmdUI& ui) { OnUpdateLauncher(ui); });
  router.SetHandler(
      CommandLevel::View, 33005, [this](UINT id) { OnLauncher(id); }, [this](CCmdUI& ui) { OnUpdateLauncher(ui); });
  router.SetHandler(
      CommandLevel::View, ID_URL_FIRST, ID_URL_LAST, [this](UINT id) { OnLink(id); },
      [this](CCmdUI& ui) { OnUpdateLink(ui); });
}

void CTessaroView::UnregisterCommands() {
  GetCommandRouter().SetPane(RoutePane::Source, nullptr);
  GetCommandRouter().SetPane(RoutePane::CD, nullptr);
  GetCommandRouter().SetFocusProvider({});
}

void CTessaroView::OnUpdatePrint(CCmdUI& ui) {
  IPrintableJob* job = cdCommands_ ? cdCommands_->ActivePrintJob() : nullptr;
  bool printer = g_printerAvailable ? g_printerAvailable() : DefaultPrinterAvailable();
  // The order keeps CanPrint from being called on a null job. OnFilePrint repeats the job test,
  // but not the printer test.
  ui.Enable(printer && job && job->CanPrint());
}

void CTessaroView::OnFilePrint(bool preview) {
  IPrintableJob* job = cdCommands_ ? cdCommands_->ActivePrintJob() : nullptr;
  if (!job || !job->CanPrint()) return;
  QPrinter printer;
  if (preview) {
    QPrintPreviewDialog dialog(&printer, this);
    // The dialog can request its pages more than once, so the job must stand repeated runs from
    // BeginPrint to EndPrint, and must live until exec returns.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [job](QPrinter* p) { PrintJobPages(job, p); });
    dialog.exec();
    return;
  }
  // A job with its own preparation replaces the print dialog; a false answer cancels. The pages
  // then go to the printer as constructed above.
  if (job->HasPrintPreparation()) {
    if (!job->PreparePrinting()) return;
  } else {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  PrintJobPages(job, &printer);
}

void CTessaroView::OnUpdateLauncher(CCmdUI& ui) {
  const CAppSettings& settings = GetAppSettings();
  const CString& path = ui.id == 32976 ? settings.m_controlCenterPath : settings.m_mountToolPath;
  ui.Enable(!path.empty());
  // An unset path takes the entry out of a menu, while elsewhere it is only disabled.
  if (path.empty() && ui.fromMenu) ui.Remove();
}

void CTessaroView::OnLauncher(UINT id) {
  const CAppSettings& settings = GetAppSettings();
  const CString& path = id == 32976 ? settings.m_controlCenterPath : settings.m_mountToolPath;
  if (path.empty()) return;
  if (!proc::StartProgram({path}).started) {
    AppMessageBox(LoadResString(IDS_CANNOT_START_TOOL).c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
}

void CTessaroView::OnUpdateLink(CCmdUI& ui) {
  CString folder = GetAppSettings().m_internetLinks;
  if (!folder.empty()) AddBackslash(folder);
  // Scanned again on every update, so links_ follows the folder's current content.
  links_.Scan(folder);
  int i = static_cast<int>(ui.id - ID_URL_FIRST);
  CString path = links_.PathOf(i);
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be checked counts as
  // missing.
  if (!path.empty() && std::filesystem::exists(path, ec)) {
    if (i >= 5) secondLinkGroup_ = true;
    ui.Enable(true);
    if (ui.fromMenu) {
      CString text = InternetLinks::Description(path, LoadResString(IDS_LINK_LANG_ID), LoadResString(IDS_LINK_LANG_NUMBER));
      if (!text.empty()) ui.SetText(text);
    }
  } else if (ui.fromMenu) {
    ui.Remove();
  }
}

void CTessaroView::OnLink(UINT id) {
  // Reads the list from the last scan in OnUpdateLink without scanning again, so the id still
  // means the entry that update saw.
  CString path = links_.PathOf(static_cast<int>(id - ID_URL_FIRST));
  // The copy goes into the run's private folder inside the chosen Temporary Files folder (the user's own
  // temporary folder when none is chosen).
  const CString tempFolder = GetAppSettings().m_tempFolder;
  LinkFailure why = LinkFailure::None;
  OpenInternetLink(path, tempFolder, DefaultLinkPlaceholders(LoadResString(IDS_LINK_LANG_NUMBER)), {}, &why);
  if (why == LinkFailure::NoCopy)
    AppMessageBox(FormatMessageText(LoadResString(kIdsLinkCopyFailed), {path, TempFolderShownName(tempFolder)}).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
}

void CTessaroView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizing the inner frame makes it lay out the splitter, so no RecalcLayout is needed here.
  inner_->setGeometry(0, 0, event->size().width(), event->size().height());
  if (toolbar_) TB_Size(this, 0);
  Z30_UpdateMiddleWindow();
}

void CTessaroView::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  CAppSettings& settings = GetAppSettings();
  settings.m_toolbar = toolbar_ ? TRUE : FALSE;
  if (toolbar_) {
    // Both states must be read before the item is deleted and the toolbar released.
    settings.m_toolbarView = static_cast<int>(TB_GetBarStatus(this));
    settings.m_toolGroupStatus = static_cast<int>(TB_GetStatus(toolItem_));
    TB_DelItem(toolbar_, toolItem_);
    TB_Release(this);
    toolbar_ = nullptr;
    toolItem_ = nullptr;
  }
  // The jobs hear that their view goes.
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->NotifyJobs(3, 0);
  // While the source browser is hidden the bar's ratio is 0; storing that would lose the user's
  // division.
  settings.m_mainSplitter = settings.m_destMaximized ? savedRatio_ : splitter_->GetRatio();
  UnregisterCommands();
}
