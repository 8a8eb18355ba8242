/*
 * Hands each message request to the service installed at that moment. GetMessageService returns
 * one fixed front object that looks up the installed pointer on each Show, so a reference a caller
 * has kept follows later SetMessageService calls. The front object passes on a copy with its text
 * rewritten, and falls back to the stderr service when nothing is installed. That fallback and a
 * scripted service with an empty queue both answer through DefaultAnswer.
 */
#include "MessageService.h"

#include <atomic>
#include <cstdio>

#include "TempFiles.h"

namespace {

class StderrMessageService : public IMessageService {
 public:
  int Show(const MessageRequest& request) override {
    std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                 request.text.c_str());
    return DefaultAnswer(request.type);
  }
};

StderrMessageService g_stderrService;
// Not owned: an installed service has to outlive any Show still running on it, since the pointer
// is loaded without a lock.
std::atomic<IMessageService*> g_service{nullptr};

// Every box goes to the installed service with the temporary files it names under their real names.
class ShownNamesService : public IMessageService {
 public:
  int Show(const MessageRequest& request) override {
    IMessageService* service = g_service.load();
    MessageRequest shown = request;
    // Only the text is rewritten. The copy keeps the checked pointer, so a notice still reports
    // into the caller's own bool.
    shown.text = ShownTempNames(request.text);
    return (service ? *service : g_stderrService).Show(shown);
  }
};

ShownNamesService g_shownNames;

}  // namespace

IMessageService& GetMessageService() { return g_shownNames; }

void SetMessageService(IMessageService* service) { g_service.store(service); }

IMessageService* InstalledMessageService() { return g_service.load(); }

int DefaultAnswer(UINT type) {
  // Sets with fewer than three buttons repeat their last one, so a default position past the end
  // still gives a button of that set.
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},               // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},       // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},              // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},    // MB_RETRYCANCEL
  };
  // MB_YESNO | MB_DEFBUTTON2 is 0x104: set 4, def 1, hence IDNO. Values outside the table fall
  // back to the OK row or the first button.
  UINT set = type & MB_TYPEMASK;
  if (set > 5) set = 0;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return kButtons[set][def];
}

int ScriptedMessageService::Show(const MessageRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  shown_.push_back(request);
  // The caller's bool may be gone by the time the record is read.
  shown_.back().checked = nullptr;
  if (request.checked) *request.checked = checkedAnswer_;
  if (answers_.empty()) return DefaultAnswer(request.type);
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedMessageService::AnswerChecked(bool checked) {
  std::lock_guard<std::mutex> guard(lock_);
  checkedAnswer_ = checked;
}

void ScriptedMessageService::Answer(int button) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(button);
}

std::vector<MessageRequest> ScriptedMessageService::Shown() const {
  std::lock_guard<std::mutex> guard(lock_);
  return shown_;
}

void ScriptedMessageService::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // The answer set by AnswerChecked survives a Clear.
  shown_.clear();
  answers_.clear();
}

extern "C" int Q9_HostMessageBox(const char* text, const char* caption, unsigned type) {
  MessageRequest request;
  request.text = text ? text : "";
  request.caption = caption ? caption : "";
  request.type = type;
  return GetMessageService().Show(request);
}
