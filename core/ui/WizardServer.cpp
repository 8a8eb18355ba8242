/*
 * Lets an Assistant, a separate process, drive the program through messages. StartAssistant opens
 * the endpoint and passes its name and a fresh token on the Assistant's command line. Each request
 * arrives on the endpoint's thread, is checked against the token, and is queued to the GUI thread,
 * where DispatchWizardRequest is given the server to act on; the endpoint's thread waits for the
 * result. Pending carries the lock and stop flag both threads use. Notify sends the other way, to
 * the registered Assistant.
 */
#include "WizardServer.h"

#include <QApplication>
#include <QMetaObject>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CTessaroView.h"
#include "MainFrame.h"
#include "PaneInterfaces.h"
#include "PathStrings.h"
#include "ProjectHold.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "ipc.h"
#include "proc.h"

namespace {

constexpr UINT kIdsCannotStart = 1010;
constexpr int kNotifyTimeoutMs = 500;

struct Refused {};  // a request without the token: dropped unanswered

ICDWindow* WizardProjectWindow() {
  CTessaroView* view = CTessaroView::GetView();
  return view ? view->CDWindow() : nullptr;
}

}  // namespace

// One table for the whole process, created on first use and returned by reference so that callers
// can fill it in. The callers below test a hook before using it, and an unset one yields 0, false
// or no action.
WizardPaneHooks& GetWizardPaneHooks() {
  static WizardPaneHooks hooks;
  return hooks;
}

// Shared between the server (GUI thread) and the endpoint's thread, so that neither outlives the other's
// data: the server marks it stopping, and a waiting request gives up.
struct CWizardServer::Pending {
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  std::shared_ptr<CWizardServer*> alive;  // reset when the server goes (GUI thread)
};

namespace {
// Outcome of one request, guarded by Pending::lock. It is held by shared_ptr because the queued
// work may still run after the waiting thread has given up.
struct Call {
  bool done = false;
  int64_t result = 0;
};
}  // namespace

CWizardServer::CWizardServer() : pending_(std::make_shared<Pending>()) {
  pending_->alive = std::make_shared<CWizardServer*>(this);
}

CWizardServer::~CWizardServer() {
  // Sent first, while the token and the Assistant's endpoint name are still there.
  if (wizardEndpoint_.size()) Notify(wizard::kNotifyDetached, true);
  {
    std::lock_guard<std::mutex> hold(pending_->lock);
    // Must precede endpoint_.reset(): a handler may be waiting for work queued to this very
    // thread, which cannot run it while it is in here.
    pending_->stopping = true;
    pending_->alive.reset();
  }
  pending_->changed.notify_all();
  endpoint_.reset();
}

bool CWizardServer::Serve() {
  if (endpoint_) return true;
  token_ = wizard::MakeToken();
  if (token_.empty()) return false;
  endpointName_ = std::string(wizard::kMessageName) + "." + std::to_string(getpid());
  // The handler runs on another thread, so it captures these copies and never the server itself.
  std::shared_ptr<Pending> pending = pending_;
  std::weak_ptr<CWizardServer*> alive = pending_->alive;
  const std::string token = token_;
  endpoint_ = ipc::Endpoint::Listen(endpointName_, [pending, alive, token](const ipc::Message& m) -> int64_t {
    std::string given, argument;
    const bool hasText = wizard::DecodeText(m.text, given, argument);
    if (m.name != wizard::kMessageName || !hasText || !wizard::TokenMatches(token, given)) throw Refused{};
    auto call = std::make_shared<Call>();
    const int code = int(m.wParam);
    const int64_t arg = m.lParam;
    const bool textGiven = !argument.empty();
    // Queued, so the request runs from the GUI thread's event loop, where windows and the document
    // may be touched.
    QMetaObject::invokeMethod(
        qApp,
        [pending, alive, call, code, arg, argument, textGiven] {
          auto finish = [pending, call](int64_t value) {
            std::lock_guard<std::mutex> hold(pending->lock);
            // The first answer wins: after an early reply, the finish(result) at the end changes
            // nothing.
            if (call->done) return false;
            call->done = true;
            call->result = value;
            pending->changed.notify_all();
            return true;
          };
          // This keeps the stored pointer alive, not the server. The server can be destroyed
          // during the dispatch below, which is why stopping is read again before self is used.
          std::shared_ptr<CWizardServer*> server = alive.lock();
          if (!server) return (void)finish(0);
          CWizardServer* self = *server;
          // A properties dialog the request opens answers it early (ReplyToWaitingRequest).
          self->waiting_.push_back(finish);
          const int64_t result = wizard::DispatchWizardRequest(*self, code, arg, argument, textGiven);
          bool stopping;
          {
            std::lock_guard<std::mutex> hold(pending->lock);
            stopping = pending->stopping;
          }
          if (!stopping) self->waiting_.pop_back();  // the server is gone when it stopped meanwhile
          finish(result);
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> hold(pending->lock);
    // The condition is tested under the lock, so an answer given before the wait begins is not
    // missed.
    pending->changed.wait(hold, [&] { return call->done || pending->stopping; });
    if (!call->done) throw Refused{};
    return call->result;
  });
  return endpoint_ != nullptr;
}

bool CWizardServer::AssistantAvailable() {
  if (WizardRegistered()) return false;
  const CString& name = GetAppSettings().m_wizardFile;
  if (name.empty()) return true;
  // Negative means not looked up yet. The disk is asked once and the answer kept; a folder of that
  // name does not count as found.
  if (assistantFound_ < 0) {
    CString path = proc::ProgramFolder();
    AppendToPath(path, name.c_str());
    struct stat st {};
    assistantFound_ = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
  }
  return assistantFound_ == 1;
}

bool CWizardServer::StartAssistant() {
  CString path = proc::ProgramFolder();
  AppendToPath(path, GetAppSettings().m_wizardFile.c_str());
  // Reported when Serve fails, since no program start has then supplied an error of its own. On
  // Linux it is 99, which the box shows in hexadecimal as [63].
  int error = EADDRNOTAVAIL;
  if (Serve()) {
    const proc::StartResult started =
        proc::StartProgram(wizard::AssistantCommandLine(path, endpointName_, token_));
    // True means that the process was started; whether it has registered is not checked here.
    if (started.started) return true;
    error = started.error;
  }
  char text[2048];
  std::snprintf(text, sizeof text, "%s [%lx]\r\n%s\r\n%s", LoadResString(kIdsCannotStart).c_str(),
                static_cast<unsigned long>(error), path.c_str(), std::strerror(error));
  AppMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

bool CWizardServer::ReplyToWaitingRequest(int64_t value) {
  // The last entry is the innermost request, since a dialog's event loop can take in another
  // request while one is still being dispatched. False when that request already has its answer.
  return WizardRegistered() && !waiting_.empty() && waiting_.back()(value);
}

CWizardDialogReply::CWizardDialogReply() {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  // Answers the request with 1 now, so the Assistant need not wait until the dialog closes. The
  // destructor reports the closing only if this reply was the one that counted.
  replied_ = frame && frame->Wizard() && frame->Wizard()->ReplyToWaitingRequest(1);
}

CWizardDialogReply::~CWizardDialogReply() {
  if (CMainFrame* frame = CMainFrame::GetMainFrame(); frame && replied_)
    frame->NotifyWizard(wizard::kNotifyCode, wizard::kNotifyPropertiesClosed);
}

void CWizardServer::Notify(int value, bool forget) {
  if (wizardEndpoint_.empty()) return;
  const std::string target = wizardEndpoint_;
  // The name is copied and cleared before the send, so any further Notify finds no Assistant and
  // returns at once.
  if (forget) wizardEndpoint_.clear();
  ipc::SendTo(target, ipc::Message{wizard::kMessageName, wizard::kNotifyCode, value, wizard::EncodeText(token_, "")},
              kNotifyTimeoutMs);
}

bool CWizardServer::NewProject(const std::string& typeId) {
  ZEB_PLUGINFO* type = FindProjectType(typeId.c_str());
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!type || !doc || !MayLeaveProject()) return false;
  // Set only after MayLeaveProject agreed, so a refusal leaves no type pending, and before
  // OnFileNew, which would otherwise detach the Assistant.
  doc->m_pPendingType = type;
  if (CTessaroApp* app = CTessaroApp::GetApp()) app->OnFileNew();
  else doc->FileNew();
  return true;
}

void CWizardServer::LoadSettings(const std::string* iniFile) {
  // Loaded in the project form: an Assistant's file sets options only, never programs or folders.
  if (iniFile) GetAppSettings().Load(iniFile->c_str(), TRUE);
  // Runs without a file too, so a null iniFile still refreshes the window in this state.
  if (ICDWindow* window = WizardProjectWindow(); window && window->ViewState() == 4) window->Refresh();
}

void CWizardServer::SaveSettings(const std::string& iniFile) { GetAppSettings().Save(iniFile.c_str()); }

DWORD CWizardServer::ChangeCounter() {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  return doc ? doc->m_dwModificationCount : 0;
}

bool CWizardServer::RecordView() {
  if (ICDWindow* window = WizardProjectWindow()) window->OnCommand(ID_RECORD);
  // The result tells whether the pane's window exists after the command, not whether the command
  // itself succeeded.
  return PaneWindow(wizard::kPaneRecordPanel) != 0;
}

bool CWizardServer::SelectTrack(WORD track, WORD disc, bool any) {
  if (ICDWindow* window = WizardProjectWindow()) window->OnCommand(ID_TRACK_LIST);
  // The track list is brought up in either case; the selection is touched only when any is set.
  if (any && GetWizardPaneHooks().selectTrack) GetWizardPaneHooks().selectTrack(track, disc, any);
  return PaneWindow(wizard::kPaneTrackList) != 0;
}

int CWizardServer::EditTrack(WORD track, WORD disc) {
  return GetWizardPaneHooks().editTrack ? GetWizardPaneHooks().editTrack(track, disc) : 0;
}

bool CWizardServer::Artwork() { return GetWizardPaneHooks().artwork && GetWizardPaneHooks().artwork(); }

void CWizardServer::TrackProperties(WORD track, WORD disc, bool any) {
  if (auto& properties = GetWizardPaneHooks().trackProperties) properties(track, disc, any);
}

int CWizardServer::PaneWindow(int paneCode) {
  return GetWizardPaneHooks().paneWindow ? GetWizardPaneHooks().paneWindow(paneCode) : 0;
}

void CWizardServer::SetSourceWindow(bool) {
  if (CTessaroView* view = CTessaroView::GetView()) view->ToggleSourceWindow();
}

bool CWizardServer::DestMaximized() { return GetAppSettings().m_destMaximized != FALSE; }

bool CWizardServer::OpenProject(const std::string& file) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  // Goes straight to the document: CTessaroApp::OpenFile would notify the Assistant that it is
  // detached and forget it.
  return doc && doc->FileOpen(file.c_str());
}

int CWizardServer::SaveProject(const std::string& file) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  return doc ? doc->OnSaveDocument(file.c_str()) : 0;
}

void CWizardServer::Refresh() {
  if (ICDWindow* window = WizardProjectWindow()) window->Refresh();
}
