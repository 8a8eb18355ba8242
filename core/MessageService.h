// Every message box and prompt of the program goes through the message service. The window build
// installs a service that shows real boxes (from any thread, through the GUI bridge); tests install a
// scripted one that answers from a queue and records what was asked.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "wintypes.h"

struct MessageRequest {
  std::string text;
  std::string caption;
  UINT type = MB_OK;  // MB_ button set | MB_ICON… | MB_DEFBUTTON…
  // A notice (set checked): a check box with checkText, whose state comes back in *checked, and the
  // OK button labelled actionText.
  std::string checkText;
  std::string actionText;
  bool* checked = nullptr;
};

class IMessageService {
 public:
  virtual ~IMessageService() = default;
  // Shows the box and returns the button pressed (IDOK, IDCANCEL, IDYES, …).
  virtual int Show(const MessageRequest& request) = 0;
};

// The installed service; without one, a service that writes to stderr and answers with the default button.
IMessageService& GetMessageService();
// Installs a service (not owned); null restores the default.
void SetMessageService(IMessageService* service);
// The service installed (null: the default).
IMessageService* InstalledMessageService();

// The answer a box gives when nobody can be asked: its default button.
int DefaultAnswer(UINT type);

// Answers from a queue (then the default button) and records every request (the pointer to a notice's
// check box state is not kept).
class ScriptedMessageService : public IMessageService {
 public:
  int Show(const MessageRequest& request) override;
  void Answer(int button);
  // The check box state a notice comes back with (false until set).
  void AnswerChecked(bool checked);
  std::vector<MessageRequest> Shown() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::deque<int> answers_;
  bool checkedAnswer_ = false;
  std::vector<MessageRequest> shown_;
};

// The message service for plug-ins loaded into the program, which find it by name in the running program
// (dlsym(RTLD_DEFAULT, "Q9_HostMessageBox")); type as MessageRequest::type, the answer as Show's.
extern "C" __attribute__((visibility("default"))) int Q9_HostMessageBox(const char* text, const char* caption,
                                                                       unsigned type);

// Installs a scripted service for the lifetime of the object; the service before it is back at its end.
class ScopedScriptedMessages : public ScriptedMessageService {
 public:
  ScopedScriptedMessages() : previous_(InstalledMessageService()) { SetMessageService(this); }
  ~ScopedScriptedMessages() override { SetMessageService(previous_); }
  ScopedScriptedMessages(const ScopedScriptedMessages&) = delete;
  ScopedScriptedMessages& operator=(const ScopedScriptedMessages&) = delete;

 private:
  IMessageService* previous_;
};
