// The main window's side of the Assistant protocol: the Assistant command starts the Assistant program
// with the main window's endpoint and a fresh token on its command line; the endpoint then takes the
// requests that carry that token (anyone else gets no answer) and runs them on the GUI thread; the
// registered Assistant is told when it is detached.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WizardProtocol.h"
#include "wintypes.h"

namespace ipc {
class Endpoint;
}

// What the protocol asks of the panes; the project window installs these. Unset: nothing is there.
struct WizardPaneHooks {
  std::function<int(int paneCode)> paneWindow;                       // as IWizardTarget::PaneWindow
  std::function<bool(WORD track, WORD disc, bool any)> selectTrack;  // Track List, then the row
  std::function<int(WORD track, WORD disc)> editTrack;               // 1: the job's window shows
  std::function<bool()> artwork;                                     // false: no artwork job
  std::function<void(WORD track, WORD disc, bool any)> trackProperties;
};
WizardPaneHooks& GetWizardPaneHooks();

// Held around a properties dialog: a request of the registered Assistant that waits for the window's
// answer is released with 1 before the dialog shows, and the Assistant is told (3, 9) once the dialog has
// closed. Without a waiting request (the user's own command) nothing is sent.
class CWizardDialogReply {
 public:
  CWizardDialogReply();
  ~CWizardDialogReply();
  CWizardDialogReply(const CWizardDialogReply&) = delete;
  CWizardDialogReply& operator=(const CWizardDialogReply&) = delete;

 private:
  bool replied_ = false;
};

class CWizardServer : public wizard::IWizardTarget {
 public:
  CWizardServer();
  ~CWizardServer() override;

  // Starts the Assistant program ("General" "Wizard" in the program folder); a message when it
  // cannot. Serves the endpoint first.
  bool StartAssistant();
  // Whether the Assistant command can run: no Assistant registered and its program exists (asked once).
  bool AssistantAvailable();
  // Serves the endpoint with a new token; false when it cannot. The endpoint's name and token.
  bool Serve();
  const std::string& EndpointName() const { return endpointName_; }
  const std::string& Token() const { return token_; }
  bool WizardRegistered() const { return !wizardEndpoint_.empty(); }
  // Tells the registered Assistant (wParam 3, lParam value); forgets it after when forget is set.
  void Notify(int value, bool forget = false);
  // Answers the innermost request that the GUI thread is running and whose sender still waits; the
  // request's own reply is dropped afterwards. False when no request waits or no Assistant is registered.
  bool ReplyToWaitingRequest(int64_t value);

  // The requests (GUI thread).
  void RegisterWizard(const std::string& endpoint) override { wizardEndpoint_ = endpoint; }
  void ForgetWizard() override { wizardEndpoint_.clear(); }
  bool NewProject(const std::string& typeId) override;
  void LoadSettings(const std::string* iniFile) override;
  void SaveSettings(const std::string& iniFile) override;
  DWORD ChangeCounter() override;
  bool RecordView() override;
  bool SelectTrack(WORD track, WORD disc, bool any) override;
  int EditTrack(WORD track, WORD disc) override;
  bool Artwork() override;
  void TrackProperties(WORD track, WORD disc, bool any) override;
  int PaneWindow(int paneCode) override;
  void SetSourceWindow(bool maximized) override;
  bool DestMaximized() override;
  bool OpenProject(const std::string& file) override;
  int SaveProject(const std::string& file) override;
  void Refresh() override;

 private:
  struct Pending;
  int64_t HandleOnEndpoint(const std::string& token, int code, int64_t arg, const std::string& text, bool hasText);

  std::unique_ptr<ipc::Endpoint> endpoint_;
  // The replies of the requests being run, innermost last (a dialog's loop may run further requests);
  // each answers true when its sender was still waiting.
  std::vector<std::function<bool(int64_t)>> waiting_;
  std::shared_ptr<Pending> pending_;
  std::string endpointName_;
  std::string token_;
  std::string wizardEndpoint_;
  int assistantFound_ = -1;  // -1: not asked yet
};
