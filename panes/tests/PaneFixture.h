// A document of test jobs beside a project window, for the track list and command tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <memory>

#include "CCDWindow.h"
#include "CTrackListCtrl.h"
#include "DocTestJobs.h"
#include "MessageService.h"

namespace panetest {

// A test job with a window of its own that it shows when activated.
class WindowJob : public doctest::CTestJob {
 public:
  CWnd* Init(CWnd*, CWnd* parent, ZEB_PLUGINFO*, int mode) override {
    initMode = mode;
    label = new QLabel(QString::fromStdString("editor of " + typeId), parent);
    return m_pWnd = label;
  }
  ~WindowJob() override { delete label.data(); }
  int Activate(int track) override {
    activated.push_back(track);
    return 1;
  }
  int Deactivate() override {
    ++deactivations;
    return 0;
  }
  QPointer<QLabel> label;
  std::vector<int> activated;
  int deactivations = 0;
};

// Every job class makes a WindowJob.
inline void UseWindowJobMakers() {
  for (JobClass c : {JobClass::FSys, JobClass::Raw, JobClass::FullImage, JobClass::Dll})
    SetJobMaker(c, [] { return new WindowJob; });
}

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCommandRouter().Clear();
    window_ = std::make_unique<CCDWindow>();
    window_->resize(700, 400);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    doc_.DeleteContents();
    GetCommandRouter().Clear();
  }
  // Jobs by type id, in project order.
  void AddJobs(std::initializer_list<const char*> ids) {
    for (const char* id : ids)
      ASSERT_TRUE(CreateJob(types_.Find(id), nullptr, window_->JobPane(), -1, GetTrackTableCount(), FALSE,
                            JOBMODE_NEW))
          << id;
  }
  void UseWindowJobs() { UseWindowJobMakers(); }
  // Drags data over the track list's first row and drops it there, as the mouse does: TRUE when the window
  // accepted the drag on entering, on moving and at the drop.
  bool DropOnFirstTrackRow(QMimeData* data) {
    CTrackListCtrl* list = window_->TrackList();
    const QPoint at = window_->mapFromGlobal(
        list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(0)).center()));
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int r = 0; r < window_->TrackList()->RowCount(); ++r)
      texts.push_back(window_->TrackList()->topLevelItem(r)->text(column).toStdString());
    return texts;
  }
  std::vector<std::string> JobOrder() {
    std::vector<std::string> ids;
    for (CCDJob* job : doc_.Jobs()) ids.push_back(static_cast<doctest::CTestJob*>(job)->typeId);
    return ids;
  }

  doctest::TestTypes types_;
  doctest::TestHost host_;
  CTessaroDoc doc_;
  std::unique_ptr<CCDWindow> window_;
};

}  // namespace panetest
