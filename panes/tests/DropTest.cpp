#include <QTest>

#include "DialogDriver.h"
#include "DragInfo.h"
#include "DropPlace.h"
#include "CSelectTrackTypeDlg.h"
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QApplication>
#include <QDropEvent>
#include "TestEnv.h"
#include "ViewDropTarget.h"
#include "PaneFixture.h"

using namespace doctest;
using namespace panetest;

namespace {

// A job that takes what is dropped into it and records the track it was asked about.
class DropJob : public CTestJob {
 public:
  BOOL DragQuery(void*, LPARAM, LPARAM, LPARAM, LPARAM track) override {
    queries.push_back(int(track));
    return TRUE;
  }
  BOOL DragDrop(void* payload, LPARAM, LPARAM, LPARAM, LPARAM track) override {
    drops.push_back(int(track));
    const auto* info = static_cast<CDragInfo*>(payload);
    if (info && info->Kind() == DRAG_KIND_TEXTS) text = info->GetString(0);
    if (info && info->Kind() == DRAG_KIND_FILES) {
      std::vector<std::string> names;
      WIN32_FIND_DATA record;
      for (UINT i = 0; i < info->Remaining(); ++i)
        if (info->GetFile(record, int(i))) names.push_back(record.cFileName);
      files.push_back(names);
    }
    return !refuse;
  }
  std::vector<int> queries, drops;
  std::string text;  // the first item it was handed
  std::vector<std::vector<std::string>> files;  // the names of each file payload it took, from its first item
  static inline bool refuse = false;
};

// A payload of addresses, one item each.
void MakeTexts(CDragInfo& payload, std::initializer_list<const char*> texts) {
  ASSERT_TRUE(payload.Create(UINT(texts.size()), DRAG_KIND_TEXTS));
  int i = 0;
  for (const char* t : texts) ASSERT_TRUE(payload.SetString(t, i++));
}

TEST_F(PaneTest, DropPositionTable) {
  Specs()["TAUDIO"].tracks = {TrackSpec{}, TrackSpec{}};
  AddJobs({"TAUDIO", "TVIDEO"});
  window_->FillTrackList(true);
  const std::vector<TrackRow>& rows = window_->Rows();
  ASSERT_EQ(rows.size(), 3u);
  struct Case {
    int row, y;
    UINT target;
    int placeRow;
    DropPosition position;
    int insertRow, jobPosition;
  };
  const Case cases[] = {
      {0, 1, 0, 0, DROP_BEFORE, 0, 1},   // upper third: before the job
      {0, 8, 0, 0, DROP_INTO, 2, 2},     // middle third: into the row's job
      {0, 16, 0, 0, DROP_AFTER, 2, 2},   // lower third: after every row of the job
      {1, 16, 0, 1, DROP_AFTER, 2, 2},
      {1, 1, 0, 1, DROP_BEFORE, 1, 1},
      {2, 1, 0, 2, DROP_BEFORE, 2, 2},
      {2, 16, 0, 2, DROP_AFTER, 3, 3},
      {-1, 0, 0, -1, DROP_AFTER, 3, 3},  // outside the rows: the end
      {-2, 0, 0, -1, DROP_AFTER, 3, 3},
      {0, 1, kDropInsertAtSelection, 0, DROP_AFTER, 2, 2},
      {1, 16, kDropIntoSelection, 1, DROP_INTO, 2, 2},
  };
  for (const Case& c : cases) {
    const DropPlace place = ResolveDropPlace(rows, c.row, c.y, 18, c.target, 2);
    SCOPED_TRACE("row " + std::to_string(c.row) + " y " + std::to_string(c.y));
    EXPECT_EQ(place.row, c.placeRow);
    EXPECT_EQ(place.position, c.position);
    EXPECT_EQ(place.insertRow, c.insertRow);
    EXPECT_EQ(place.jobPosition, c.jobPosition);
  }
  // The type row stands for the first track, or for the end of a project without tracks.
  std::vector<TrackRow> withHeader(1);
  withHeader.insert(withHeader.end(), rows.begin(), rows.end());
  EXPECT_EQ(ResolveDropPlace(withHeader, 0, 1, 18, 0, 2).row, 1);
  EXPECT_EQ(ResolveDropPlace(std::vector<TrackRow>(1), 0, 1, 18, 0, 0).row, -1);
}

TEST_F(PaneTest, DropIntoARowAsksItsJob) {
  SetJobMaker(JobClass::Dll, [] { return new DropJob; });
  Specs()["TAUDIO"].tracks = {TrackSpec{}, TrackSpec{}};
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  auto* job = static_cast<DropJob*>(doc_.Jobs()[0]);
  CTrackListCtrl* list = window_->TrackList();
  const QRect second = list->visualItemRect(list->topLevelItem(1));
  const QPoint middle = list->viewport()->mapToGlobal(second.center());
  CDragInfo payload;
  MakeTexts(payload, {"http://a/"});
  EXPECT_TRUE(window_->DragOver(&payload, middle.x(), middle.y(), 0, 0));
  EXPECT_TRUE(window_->DragOver(&payload, middle.x(), middle.y(), 0, 0));  // same place: asked once
  EXPECT_EQ(job->queries, std::vector<int>{2});
  EXPECT_TRUE(window_->Drop(&payload, middle.x(), middle.y(), 0, 0));
  EXPECT_EQ(job->drops, std::vector<int>{2});
  // No type takes addresses as new tracks: nothing is made before the row.
  const QPoint top = list->viewport()->mapToGlobal(second.topLeft() + QPoint(5, 1));
  EXPECT_FALSE(window_->DragOver(&payload, top.x(), top.y(), 0, 0));
  EXPECT_FALSE(window_->Drop(&payload, top.x(), top.y(), 0, 0));
  EXPECT_EQ(doc_.Jobs().size(), 1u);
  // Outside the track list state nothing is dropped.
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_FALSE(window_->Drop(&payload, middle.x(), middle.y(), 0, 0));
}

// Items dropped before or after a job's rows become new jobs of a type that takes them: the user picks
// the type when several do, a type that takes all items gets one job, the others one job per item, and a
// job that refuses its item is taken out again.
TEST_F(PaneTest, DroppedItemsBecomeNewJobs) {
  SetJobMaker(JobClass::Dll, [] { return new DropJob; });
  DropJob::refuse = false;
  types_.Find("TAUDIO")->dwDropMask = DROPMASK_TEXTS;
  types_.Find("TVIDEO")->dwDropMask = DROPMASK_TEXTS | DROPMASK_ALL_IN_ONE_JOB;
  Specs()["TVIDEO"].tracks[0] = TrackSpec{};  // audio, so that the tracks may stand in any order
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  CTrackListCtrl* list = window_->TrackList();
  auto pointIn = [list](int row, int y) {
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    return list->viewport()->mapToGlobal(QPoint(rect.left() + 5, y < 0 ? rect.bottom() + y + 1 : rect.top() + y));
  };

  // After the row, two types fit: the user takes the one that takes every item at once.
  CDragInfo both;
  MakeTexts(both, {"http://one/", "http://two/"});
  QPoint below = pointIn(0, -1);
  EXPECT_TRUE(window_->DragOver(&both, below.x(), below.y(), 0, 0));
  std::vector<std::string> offered;
  WhenShown<CSelectTrackTypeDlg>([&](CSelectTrackTypeDlg* d) {
    for (int i = 0; i < d->List()->count(); ++i) offered.push_back(d->List()->item(i)->text().toStdString());
    d->List()->setCurrentRow(1);
    d->accept();
  });
  EXPECT_TRUE(window_->Drop(&both, below.x(), below.y(), 0, 0));
  EXPECT_EQ(offered, (std::vector<std::string>{"Test Audio", "Test Video"}));
  EXPECT_EQ(JobOrder(), (std::vector<std::string>{"TAUDIO", "TVIDEO"}));
  EXPECT_EQ(static_cast<DropJob*>(doc_.Jobs()[1])->text, "http://one/");
  EXPECT_EQ(doc_.m_pLastDropType, types_.Find("TVIDEO"));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"01: Test Audio", "02: Test Video"}));
  EXPECT_EQ(list->SelectedRow(), 1);

  // The type of the last drop is taken without asking; one job per item, before the first row.
  doc_.m_pLastDropType = types_.Find("TAUDIO");
  CDragInfo two;
  MakeTexts(two, {"http://a/", "http://b/"});
  const QPoint above = pointIn(0, 1);
  EXPECT_TRUE(window_->Drop(&two, above.x(), above.y(), 0, 0));
  EXPECT_EQ(JobOrder(), (std::vector<std::string>{"TAUDIO", "TAUDIO", "TAUDIO", "TVIDEO"}));
  EXPECT_EQ(static_cast<DropJob*>(doc_.Jobs()[0])->text, "http://a/");
  EXPECT_EQ(static_cast<DropJob*>(doc_.Jobs()[1])->text, "http://b/");

  // A job that refuses its item does not stay.
  DropJob::refuse = true;
  CDragInfo refused;
  MakeTexts(refused, {"http://c/"});
  below = pointIn(3, -1);
  EXPECT_FALSE(window_->Drop(&refused, below.x(), below.y(), 0, 0));
  EXPECT_EQ(doc_.Jobs().size(), 4u);
  EXPECT_EQ(list->RowCount(), 4);
  DropJob::refuse = false;
}

}  // namespace

namespace {

// Files another program drops on the project window become new jobs; the place is marked while the drag
// moves over it and the mark goes when it leaves.
TEST_F(PaneTest, FilesDroppedFromOutsideBecomeNewJobs) {
  SetJobMaker(JobClass::Dll, [] { return new DropJob; });
  DropJob::refuse = false;
  types_.Find("TAUDIO")->dwDropMask = DROPMASK_FILES | DROPMASK_AUDIO_FILES;
  AddJobs({"TVIDEO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  CViewDropTarget::Register(window_.get());
  CTrackListCtrl* list = window_->TrackList();
  const std::string dir = testsupport::MakeTempDir();
  const std::string song = dir + "/song.wav";
  std::FILE* f = std::fopen(song.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
  const QRect row = list->visualItemRect(list->topLevelItem(0));
  const QPoint below =
      window_->mapFromGlobal(list->viewport()->mapToGlobal(QPoint(row.left() + 5, row.bottom() - 1)));

  QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  QDragMoveEvent move(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &move);
  EXPECT_TRUE(move.isAccepted());
  EXPECT_FALSE(list->InsertMark().isEmpty());
  EXPECT_GE(list->InsertMark().bottom(), row.bottom());
  QDragLeaveEvent leave;
  QApplication::sendEvent(window_.get(), &leave);
  EXPECT_TRUE(list->InsertMark().isEmpty());

  QApplication::sendEvent(window_.get(), &enter);
  QDropEvent drop(QPointF(below), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(JobOrder(), (std::vector<std::string>{"TVIDEO", "TAUDIO"}));
  EXPECT_EQ(Column(0)[1], "02: Test Audio");
}

// Files dropped from two folders by another program: every one becomes a track, the first folder's before the
// second's; a type that takes all items in one job takes both folders' in the one job made for the first.
TEST_F(PaneTest, FilesDroppedFromTwoFoldersAreAllTaken) {
  SetJobMaker(JobClass::Dll, [] { return new DropJob; });
  DropJob::refuse = false;
  AddJobs({"TVIDEO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  CViewDropTarget::Register(window_.get());
  CTrackListCtrl* list = window_->TrackList();
  const std::string first = testsupport::MakeTempDir("first"), second = testsupport::MakeTempDir("second");
  for (const std::string& path : {first + "/a1.wav", first + "/a2.wav", second + "/b1.wav"})
    ASSERT_TRUE(testsupport::WriteFile(path, "RIFF"));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first + "/a1.wav")),
                QUrl::fromLocalFile(QString::fromStdString(second + "/b1.wav")),
                QUrl::fromLocalFile(QString::fromStdString(first + "/a2.wav"))});
  const auto dropBelowFirstRow = [&] {
    window_->FillTrackList(true);
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    const QPoint below =
        window_->mapFromGlobal(list->viewport()->mapToGlobal(QPoint(row.left() + 5, row.bottom() - 1)));
    QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    QDragMoveEvent move(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(below), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  };
  const auto firstNames = [&] {
    std::vector<std::string> names;
    for (size_t i = 1; i < doc_.Jobs().size(); ++i)
      for (const auto& taken : static_cast<DropJob*>(doc_.Jobs()[i])->files) names.push_back(taken.at(0));
    return names;
  };

  types_.Find("TAUDIO")->dwDropMask = DROPMASK_FILES | DROPMASK_AUDIO_FILES;
  dropBelowFirstRow();
  EXPECT_EQ(JobOrder(), (std::vector<std::string>{"TVIDEO", "TAUDIO", "TAUDIO", "TAUDIO"}));
  EXPECT_EQ(firstNames(), (std::vector<std::string>{"a1.wav", "a2.wav", "b1.wav"}));

  while (doc_.Jobs().size() > 1) doc_.DeleteJob(doc_.Jobs().back());
  types_.Find("TAUDIO")->dwDropMask = DROPMASK_FILES | DROPMASK_AUDIO_FILES | DROPMASK_ALL_IN_ONE_JOB;
  dropBelowFirstRow();
  ASSERT_EQ(JobOrder(), (std::vector<std::string>{"TVIDEO", "TAUDIO"}));
  EXPECT_EQ(static_cast<DropJob*>(doc_.Jobs()[1])->files,
            (std::vector<std::vector<std::string>>{{"a1.wav", "a2.wav"}, {"b1.wav"}}));
}

}  // namespace
