// The one way the windows ask a drive: the question runs on a worker of its own (DriveWorker), in the
// order asked, and what it answers is handed to the window thread through the event loop; the window
// never waits. An answer that arrives after its owner went is dropped, and dropping the owner does not
// wait for a question under way.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class DriveWorker;

class DriveAnswers : public QObject {
 public:
  explicit DriveAnswers(QObject* parent = nullptr);
  ~DriveAnswers() override;

  // question runs on the worker and returns what is to be done with its answer on this object's thread.
  using Answer = std::function<void()>;
  void Ask(std::function<Answer()> question);
  // Questions asked whose answers have not been handed over yet.
  int Pending() const { return pending_; }

  struct Shared;  // with the questions under way

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<DriveWorker> worker_;  // made at the first question
  int pending_ = 0;
};

// For a road that cannot go on without the drive's answer: on the window thread the question is asked on a
// worker while a loop of its own serves the window, with the wait cursor, until the answer came (or the
// program ends); on any other thread it runs there. The question keeps what it needs by value. Meanwhile the
// project is held (ProjectHold.h): what would replace or close it is refused.
void AskDriveServingTheWindow(std::function<void()> question);
