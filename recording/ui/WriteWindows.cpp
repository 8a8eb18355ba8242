#include "WriteWindows.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include "DiscInRecorderDlg.h"
#include "DriveAnswers.h"
#include "RecErrorDlg.h"
#include "RecordRoad.h"
#include "ReportDlg.h"
#include "WriteImagesDlg.h"

namespace {

// The write's questions to the disc in the recorder (before its worker starts): asked on a worker, the
// window serving its events, with the wait cursor, until the answer came through the event loop.
void AskServingTheWindow(std::function<void()> question) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    question();  // a worker of the write's own asks itself
    return;
  }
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

}  // namespace

void RegisterWriteWindowsStep() {
  RegisterDiscInRecorderDialog();
  RegisterWriteImagesDialog();
  RegisterRecErrorDialogs();
  RegisterReportDialog();
  SetDriveQuestionRunner(&AskServingTheWindow);
}
