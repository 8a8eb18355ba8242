#include <QTest>

#include "DropPlace.h"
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
  BOOL DragDrop(void*, LPARAM, LPARAM, LPARAM, LPARAM track) override {
    drops.push_back(int(track));
    return TRUE;
  }
  std::vector<int> queries, drops;
};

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
  int payload = 0;
  EXPECT_TRUE(window_->DragOver(&payload, middle.x(), middle.y(), 0, 0));
  EXPECT_TRUE(window_->DragOver(&payload, middle.x(), middle.y(), 0, 0));  // same place: asked once
  EXPECT_EQ(job->queries, std::vector<int>{2});
  EXPECT_TRUE(window_->Drop(&payload, middle.x(), middle.y(), 0, 0));
  EXPECT_EQ(job->drops, std::vector<int>{2});
  // New tracks before a row need the payload's kinds: nothing is taken.
  const QPoint top = list->viewport()->mapToGlobal(second.topLeft() + QPoint(5, 1));
  EXPECT_FALSE(window_->Drop(&payload, top.x(), top.y(), 0, 0));
  EXPECT_EQ(job->drops.size(), 1u);
  // Outside the track list state nothing is dropped.
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_FALSE(window_->Drop(&payload, middle.x(), middle.y(), 0, 0));
}

}  // namespace
