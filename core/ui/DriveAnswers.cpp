#include "DriveAnswers.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <mutex>

#include "DriveWorker.h"
#include "ProjectHold.h"

struct DriveAnswers::Shared {
  std::mutex mutex;
  DriveAnswers* owner = nullptr;  // null once the owner went
};

DriveAnswers::DriveAnswers(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
}

DriveAnswers::~DriveAnswers() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->owner = nullptr;  // an answer under way is not handed over any more
  }
  worker_.reset();
}

void DriveAnswers::Ask(std::function<Answer()> question) {
  if (!worker_) worker_ = std::make_unique<DriveWorker>();
  ++pending_;
  worker_->Post([shared = shared_, question = std::move(question)] {
    Answer answer = question();
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Posted while the owner is known to be there; Qt drops it should the owner go before it arrives.
    if (DriveAnswers* owner = shared->owner)
      QMetaObject::invokeMethod(owner, [owner, answer = std::move(answer)] {
        --owner->pending_;
        if (answer) answer();
      }, Qt::QueuedConnection);
  });
}

void AskDriveServingTheWindow(std::function<void()> question) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    question();
    return;
  }
  // The road goes on with the project it was asked for: nothing replaces or closes it while the window is served.
  const ProjectHold hold;
  DriveAnswers drive;
  QEventLoop answered;
  bool done = false;
  drive.Ask([question = std::move(question), &answered, &done]() -> DriveAnswers::Answer {
    question();
    return [&answered, &done] {
      done = true;
      answered.quit();
    };
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!done) answered.exec();
  QApplication::restoreOverrideCursor();
}
