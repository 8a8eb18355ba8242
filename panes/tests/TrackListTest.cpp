#include <QTest>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "AppSettings.h"
#include "DropPayload.h"
#include "MessageService.h"
#include "CDJobRAW.h"
#include "CInsertTrackDlg.h"
#include "DialogDriver.h"
#include "ImageDialogs.h"
#include "TrackImageDlg.h"
#include "CTrackListCtrl.h"
#include "HostCallbacks.h"
#include "ImageDialogHooks.h"
#include "ImageTestUtil.h"
#include "PaneFixture.h"
#include "PaneTextIds.h"
#include "RecordingJobs.h"
#include "ResStrings.h"

using namespace doctest;
using namespace panetest;

namespace {

using RowTexts = std::vector<std::string>;

TEST_F(PaneTest, NumbersTracksAcrossDiscsAndSessions) {
  Specs()["TAUDIO"].tracks = {TrackSpec{TM_CDDA, 150, TF_LEADIN, 6}, TrackSpec{TM_CDDA, 1000, 0, 6},
                              TrackSpec{TM_CDDA, 9000, TF_PREEMP | TF_COPYPR, 6}};
  Specs()["TVIDEO"].tracks = {TrackSpec{TM_CDXA, 2000, TF_NEWDISC, 2}, TrackSpec{TM_CDXA, 3000, TF_SESSION, 2},
                              TrackSpec{TM_CDXA, kUnknownLength, 0, 2}};
  AddJobs({"TAUDIO", "TVIDEO"});
  window_->FillTrackList(true);
  EXPECT_EQ(Column(0), (RowTexts{"01: Test Audio", "02: Test Audio", "01: Test Video", "02: Test Video",
                              "03: Test Video"}));
  EXPECT_EQ(Column(1), (RowTexts{"1", "1", "2", "2", "2"}));
  EXPECT_EQ(Column(2), (RowTexts{"1", "1", "1", "2", "2"}));
  EXPECT_EQ(Column(3), (RowTexts{"01", "01", "02", "02", "02"}));
  EXPECT_EQ(Column(4), (RowTexts{"CD-DA", "CD-DA", "CD-XA", "CD-XA", "CD-XA"}));
  EXPECT_EQ(Column(5), (RowTexts{"", "PC", "", "", ""}));
  EXPECT_EQ(Column(6), (RowTexts{"N/A", "N/A", "N/A", "N/A", "N/A"}));
  EXPECT_EQ(Column(8)[0], "00:13:25");
  EXPECT_EQ(Column(8)[1], "02:00:00");
  EXPECT_EQ(Column(8)[4], "unknown");
  // The header row stands for the project type; an empty project is not writable.
  ASSERT_EQ(window_->Rows()[1].trackInJob, 2);
}

// A long title is shown whole, with no character cut in half.
TEST_F(PaneTest, LongTrackTitlesAreShownWhole) {
  std::string title;
  for (int i = 0; i < 120; ++i) title += "\xC3\xA4\xE2\x82\xAC";  // "ä€", five bytes each
  Specs()["TAUDIO"].tracks = {TrackSpec{TM_CDDA, 1000, 0, 6, title}};
  AddJobs({"TAUDIO"});
  window_->FillTrackList(true);
  ASSERT_EQ(Column(0).size(), 1u);
  EXPECT_EQ(Column(0)[0], "01: " + title);
  EXPECT_EQ(window_->TrackList()->topLevelItem(0)->text(0).toStdString(), "01: " + title);
}

TEST_F(PaneTest, EmptyProjectShowsOnlyTheTypeRow) {
  doc_.m_pProjectType = types_.Find("TAUDIO");
  window_->FillTrackList(true);
  ASSERT_EQ(window_->TrackList()->RowCount(), 1);
  EXPECT_EQ(Column(0), RowTexts{"Test Audio"});
  EXPECT_EQ(window_->Rows()[0].stateImage, kHeaderStateImage);
  EXPECT_EQ(window_->Rows()[0].record, nullptr);
}

TEST(TrackRowTexts, FlagsStateImagesAndTimes) {
  ZEB_TRACKINFO record;
  InitTrackRecord(&record);
  record.dwFlags = TF_OTF | TF_PREEMP | TF_COPYPR;
  record.wIndexCount = 2;
  EXPECT_EQ(TrackFlagsText(record), "OPCI");
  EXPECT_EQ(TrackStateImage(0), 0);
  EXPECT_EQ(TrackStateImage(0x20000), 1);
  EXPECT_EQ(TrackStateImage(TF_RED), 2);
  EXPECT_EQ(TrackStateImage(TF_YELLOW), 3);
  EXPECT_EQ(TrackTimeText(75 * 60 * 90), "90:00:00");
  EXPECT_EQ(TrackTimeText(75 * 60 * 100 + 1), "01:40:00:01");
}

TEST_F(PaneTest, MoveUpAndDownKeepDocumentAndListInStep) {
  Specs()["TVIDEO"].tracks[0].mode = TM_CDDA;  // audio may not come before data
  AddJobs({"TVIDEO", "TAUDIO", "TLAST"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(1);
  EXPECT_TRUE(window_->TestFlags(CDW_CAN_UP));
  EXPECT_FALSE(window_->TestFlags(CDW_CAN_DOWN));  // the last job must stay last
  ASSERT_TRUE(window_->OnCommand(IDC_MOVE_UP));
  EXPECT_EQ(JobOrder(), (RowTexts{"TAUDIO", "TVIDEO", "TLAST"}));
  EXPECT_EQ(Column(0), (RowTexts{"01: Test Audio", "02: Test Video", "03: Test Last"}));
  EXPECT_EQ(Column(4)[1], "CD-DA");
  EXPECT_EQ(window_->TrackList()->SelectedRows(), std::vector<int>{0});
  EXPECT_TRUE(window_->TestFlags(CDW_CAN_DOWN));
  EXPECT_FALSE(window_->TestFlags(CDW_CAN_UP));
  window_->OnCommand(IDC_MOVE_DOWN);
  EXPECT_EQ(JobOrder(), (RowTexts{"TVIDEO", "TAUDIO", "TLAST"}));
  EXPECT_EQ(window_->TrackList()->SelectedRows(), std::vector<int>{1});
}

TEST_F(PaneTest, DragInsideTheListMovesTheTrack) {
  Specs()["TVIDEO"].tracks[0].mode = TM_CDDA;
  AddJobs({"TAUDIO", "TVIDEO", "TFIRST"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  CTrackListCtrl* list = window_->TrackList();
  QWidget* viewport = list->viewport();
  auto center = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
  ASSERT_EQ(JobOrder(), (RowTexts{"TFIRST", "TAUDIO", "TVIDEO"}));
  QTest::mousePress(viewport, Qt::LeftButton, {}, center(2));
  QTest::mouseMove(viewport, center(1));
  QTest::mouseMove(viewport, center(0));  // the first job must stay first: no move there
  QTest::mouseMove(viewport, center(1));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, center(1));
  EXPECT_EQ(JobOrder(), (RowTexts{"TFIRST", "TVIDEO", "TAUDIO"}));
  EXPECT_EQ(Column(0), (RowTexts{"01: Test First", "02: Test Video", "03: Test Audio"}));
  EXPECT_EQ(window_->TrackList()->SelectedRows(), std::vector<int>{2});
  QTest::mousePress(viewport, Qt::LeftButton, {}, center(2));
  QTest::mouseMove(viewport, center(1));
  QTest::mouseMove(viewport, center(0));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, center(0));
  EXPECT_EQ(JobOrder(), (RowTexts{"TFIRST", "TVIDEO", "TAUDIO"}));
  // A drop on the dragged track itself changes nothing.
  QTest::mousePress(viewport, Qt::LeftButton, {}, center(1));
  QTest::mouseMove(viewport, center(1) + QPoint(0, 1));
  QTest::mouseMove(viewport, center(1) + QPoint(30, 2));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, center(1) + QPoint(30, 2));
  EXPECT_EQ(JobOrder(), (RowTexts{"TFIRST", "TVIDEO", "TAUDIO"}));
}

// The row a drag would drop on is drawn highlighted; Escape or the list losing the focus ends the drag,
// and the button released afterwards moves nothing.
TEST_F(PaneTest, InListDragHighlightsItsTargetAndCanBeCancelled) {
  Specs()["TVIDEO"].tracks[0].mode = TM_CDDA;
  AddJobs({"TAUDIO", "TVIDEO", "TFIRST"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  CTrackListCtrl* list = window_->TrackList();
  QWidget* viewport = list->viewport();
  auto rowRect = [&](int row) { return list->visualItemRect(list->topLevelItem(row)); };
  // The right end of a row, past its texts.
  auto rowPicture = [&](int row) {
    const QRect r = rowRect(row);
    return viewport->grab(QRect(viewport->width() - 30, r.top(), 20, r.height())).toImage();
  };
  const QImage plain = rowPicture(1);
  for (const char* ending : {"Escape", "focus lost"}) {
    SCOPED_TRACE(ending);
    list->setFocus();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowRect(2).center());
    QTest::mouseMove(viewport, rowRect(1).center());
    ASSERT_TRUE(list->IsDragging());
    EXPECT_EQ(list->DropHighlightRow(), 1);
    EXPECT_NE(rowPicture(1), plain) << "the target row is drawn highlighted";
    if (std::string(ending) == "Escape") {
      QTest::keyClick(list, Qt::Key_Escape);
    } else {
      QLineEdit other(window_.get());
      other.show();
      other.setFocus();
      QApplication::processEvents();
    }
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(list->DropHighlightRow(), -1);
    EXPECT_EQ(rowPicture(1), plain) << "the highlight is gone";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowRect(1).center());
    EXPECT_EQ(JobOrder(), (RowTexts{"TFIRST", "TAUDIO", "TVIDEO"})) << "nothing moved";
  }
}

TEST_F(PaneTest, DeleteAsksAndRemovesTheJob) {
  AddJobs({"TAUDIO", "TVIDEO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(0);
  ScopedScriptedMessages messages;
  messages.Answer(IDNO);
  window_->OnCommand(IDC_DELETE);
  EXPECT_EQ(JobOrder(), (RowTexts{"TAUDIO", "TVIDEO"}));
  messages.Answer(IDYES);
  window_->OnCommand(IDC_DELETE);
  EXPECT_EQ(JobOrder(), RowTexts{"TVIDEO"});
  EXPECT_EQ(Column(0), RowTexts{"01: Test Video"});
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[0].text, "Do you really want to delete the selected tracks?");
}

TEST_F(PaneTest, HostCallbacksReachTheWindow) {
  AddJobs({"TAUDIO", "TVIDEO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(1);
  HostSetInfoText("Info from a plug-in");
  EXPECT_EQ(window_->CaptionText(), "Info from a plug-in");
  EXPECT_EQ(HostGetTrackItemState(0, 2, 1, 0x2), 0x2);
  EXPECT_EQ(HostGetTrackItemState(1, 1, 1, 0x2), 0);
  EXPECT_EQ(HostGetTrackItemState(1, 9, 1, 0x2), -1);
  EXPECT_EQ(HostGetTrackItemState(1, 2, 2, 0x2), -1);
  Specs()["TVIDEO"].tracks.push_back(TrackSpec{TM_CDXA, 500, 0, 2});
  HostRefreshTrackList();
  EXPECT_EQ(window_->TrackList()->RowCount(), 3);
}

}  // namespace

namespace {

// Mode and Flags keep widths of their own: neither is lost when the window saves them.
TEST(TrackListColumns, EveryColumnKeepsItsOwnWidth) {
  doctest::TestTypes types;
  {
    CCDWindow window;
    for (int c = 0; c < kTrackColumns; ++c) window.TrackList()->setColumnWidth(c, 40 + 10 * c);
  }
  CAppSettings& s = GetAppSettings();
  EXPECT_EQ(s.m_widthMode, 80);
  EXPECT_EQ(s.m_widthFlags, 90);
  CCDWindow again;
  for (int c = 0; c < kTrackColumns; ++c) EXPECT_EQ(again.TrackList()->columnWidth(c), 40 + 10 * c) << c;
}

}  // namespace

namespace {

// Column widths still at their defaults show every title whole in every language; a width the user
// chose is kept even when it cuts the title.
TEST(TrackListColumns, DefaultWidthsFitTheTitlesOfEveryLanguage) {
  const std::string before = GetResourceLanguage();
  CAppSettings& settings = GetAppSettings();
  settings.SetDefaults();
  for (const std::string& language : ResourceLanguages()) {
    SetResourceLanguage(language);
    CTrackListCtrl list;
    for (int c = 0; c < kTrackColumns; ++c)
      EXPECT_GE(list.columnWidth(c), list.header()->sectionSizeHint(c))
          << language << ": " << list.headerItem()->text(c).toStdString();
  }
  SetResourceLanguage("de");
  settings.m_widthJob = 30;
  CTrackListCtrl chosen;
  EXPECT_EQ(chosen.columnWidth(3), 30);
  settings.SetDefaults();
  SetResourceLanguage(before);
}

}  // namespace

namespace {

// A disc image of a data track and an audio track, with a CD-Text lead-in or without.
std::string MakeTwoTrackImage(const std::string& path, bool cdText) {
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO data = imgtest::Track(TM_CDROM, 0, 300), audio = imgtest::Track(TM_CDDA, 7, 200);
  EXPECT_TRUE(image.AddTrack(&data, 1));
  EXPECT_TRUE(image.AddTrack(&audio, 2));
  const auto first = imgtest::Pattern(300 * 2048, 1), second = imgtest::Pattern(200 * 2352, 2);
  EXPECT_TRUE(image.WriteSectors(1, 0, first.data(), DWORD(first.size())));
  EXPECT_TRUE(image.WriteSectors(2, 0, second.data(), DWORD(second.size())));
  if (cdText) {
    const auto leadIn = imgtest::LeadInData({"Disc", "Data", "Song"});
    int blocks = int(leadIn.size() / 96);
    EXPECT_TRUE(image.BeginLeadIn(10, 1, &blocks, TRUE));
    EXPECT_TRUE(image.LeadInIO(0, const_cast<uint8_t*>(leadIn.data()), DWORD(leadIn.size()), TRUE));
    EXPECT_TRUE(image.EndLeadIn());
  }
  EXPECT_TRUE(image.Finish());
  return path;
}

}  // namespace

// Properties on a disc image's row open the properties of that row's track, with a lead-in or without.
TEST_F(PaneTest, ImageTrackPropertiesOpenForTheChosenRow) {
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir("imgprops");
  std::vector<int> shown;
  const ImageDialogHooks before = GetImageDialogHooks();
  ImageDialogHooks hooks = before;
  hooks.trackProperties = [&shown](CWnd*, CImageFile&, int track) {
    shown.push_back(track);
    return 1;
  };
  SetImageDialogHooks(hooks);
  for (bool cdText : {false, true}) {
    SCOPED_TRACE(cdText ? "with CD-Text" : "without CD-Text");
    shown.clear();
    ASSERT_TRUE(doc_.OnOpenDocument(MakeTwoTrackImage(dir + (cdText ? "/text.q9d" : "/plain.q9d"), cdText).c_str()));
    window_->SetViewState(DWORD(VIEW_TRACKLIST));
    window_->FillTrackList(true);
    CTrackListCtrl* list = window_->TrackList();
    ASSERT_EQ(list->RowCount(), 3) << ::testing::PrintToString(Column(0));
    for (int row = 1; row <= 2; ++row) {  // below the project type's row
      const QRect rect = list->visualItemRect(list->topLevelItem(row));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
      ASSERT_EQ(list->SelectedRow(), row);
      window_->OnCommand(IDC_PROPERTIES);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2}));
  }
  SetImageDialogHooks(before);
}

// A file dropped on a track image project's track list becomes a track as F7 makes it, or is named with why
// not; the drop is not ignored without a word.
TEST_F(PaneTest, FileDroppedOnATrackImageProjectIsTakenOrNamed) {
  SetResourceLanguage("en");
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir("rawdrop");
  const std::string iso = dir + "/disc.iso", wav = dir + "/song.wav";
  ASSERT_TRUE(testsupport::WriteFile(iso, std::string(4 * 2048, '\0')));
  ASSERT_TRUE(testsupport::WriteFile(wav, std::string(4 * 2352, '\x05')));
  doc_.m_pProjectType = FindProjectType("RAW");
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->FillTrackList(true);
  CTrackListCtrl* list = window_->TrackList();
  const QPoint below = list->viewport()->mapToGlobal(QPoint(10, list->viewport()->height() - 4));
  ScopedScriptedMessages messages;
  CDragInfo payload;
  // No track type of the project takes a WAVE file: the drop is let in, and named with why.
  ASSERT_TRUE(BuildFileDropPayload({wav}, payload));
  EXPECT_TRUE(window_->DragOver(&payload, below.x(), below.y(), 0, 0));
  EXPECT_TRUE(list->InsertMark().isNull()) << "no place is marked for a drop that makes no track";
  EXPECT_FALSE(window_->Drop(&payload, below.x(), below.y(), 0, 0));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find(wav), CString::npos) << messages.Shown()[0].text;
  EXPECT_TRUE(doc_.Jobs().empty());
  // F7 leaves it out too (grey), without a word: only the mouse's drop needs saying why.
  EXPECT_FALSE(window_->CanInsert(&payload));
  // An ISO image becomes a track where it is dropped, as F7 makes it.
  ASSERT_TRUE(BuildFileDropPayload({iso}, payload));
  EXPECT_TRUE(window_->Drop(&payload, below.x(), below.y(), 0, 0));
  ASSERT_EQ(doc_.Jobs().size(), 1u);
  EXPECT_EQ(static_cast<CCDJobRAW*>(doc_.Jobs()[0])->GetPath(), iso);
  // Dropped on that track, the WAVE file is refused by the track's job as F7 would be, and named.
  ASSERT_TRUE(BuildFileDropPayload({wav}, payload));
  const QPoint onRow = list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(list->RowCount() - 1)).center());
  messages.Clear();
  EXPECT_TRUE(window_->DragOver(&payload, onRow.x(), onRow.y(), 0, 0));
  EXPECT_FALSE(window_->Drop(&payload, onRow.x(), onRow.y(), 0, 0));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find(wav), CString::npos);
  EXPECT_EQ(static_cast<CCDJobRAW*>(doc_.Jobs()[0])->GetPath(), iso);
  // Another image dropped on it replaces its file after the question, and the project is changed.
  const std::string other = dir + "/other.iso";
  ASSERT_TRUE(testsupport::WriteFile(other, std::string(6 * 2048, '\0')));
  ASSERT_TRUE(BuildFileDropPayload({other}, payload));
  doc_.SetModifiedFlag(FALSE);
  messages.Clear();
  messages.Answer(IDYES);
  EXPECT_TRUE(window_->Drop(&payload, onRow.x(), onRow.y(), 0, 0));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "This will replace the input file for this track. Do you want to continue?");
  EXPECT_EQ(static_cast<CCDJobRAW*>(doc_.Jobs()[0])->GetPath(), other);
  EXPECT_TRUE(doc_.IsModified());
  doc_.m_pProjectType = nullptr;
}

// A track image made by Insert Track after an audio track: its row shows the mode its dialog opens on.
TEST_F(PaneTest, NewTrackImageRowShowsTheModeItsDialogOpensOn) {
  RegisterRecordingJobs();
  RegisterImageDialogsStep();
  const std::string audio = testsupport::MakeTempDir("newraw") + "/audio.bin";
  ASSERT_TRUE(testsupport::WriteFile(audio, std::string(4 * 2352, '\x05')));
  ZEB_PLUGINFO* raw = FindProjectType("RAW");
  ASSERT_NE(raw, nullptr);
  auto* first = static_cast<CCDJobRAW*>(CreateJob(raw, nullptr, window_->JobPane(), -1, 0, FALSE, JOBMODE_NEW));
  ASSERT_NE(first, nullptr);
  first->TakeDroppedFile(audio, 0);  // the first track: nothing to fit the mode to yet
  ASSERT_EQ(first->GetRecord().wTrackMode, TM_CDDA);
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->FillTrackList(true);
  CTrackListCtrl* list = window_->TrackList();
  ASSERT_EQ(list->RowCount(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(list->topLevelItem(0)).center());
  WhenShown<CInsertTrackDlg>([&](CInsertTrackDlg* d) {
    d->SideButton(1)->click();
    const auto found = d->List()->findItems(QString::fromUtf8(raw->szDisplayName), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    d->List()->setCurrentItem(found.front());
    d->accept();
  });
  window_->OnCommand(IDC_INSERT);
  ASSERT_EQ(doc_.Jobs().size(), 2u);
  ASSERT_EQ(list->RowCount(), 2);
  ASSERT_EQ(list->SelectedRow(), 1);
  const int modeColumn = 4;
  EXPECT_EQ(Column(modeColumn)[1], Column(modeColumn)[0]) << "the audio track's mode";
  int opened = -1;
  WhenShown<CTrackImageDlg>([&](CTrackImageDlg* d) {
    opened = d->TrackFormat()->currentIndex();
    QTest::keyClick(d, Qt::Key_Escape);
  });
  window_->OnCommand(IDC_PROPERTIES);
  EXPECT_EQ(opened, TM_CDDA);
  EXPECT_EQ(Column(modeColumn)[1], Column(modeColumn)[0]);
}

namespace {

// Every change of the track list marks the project changed, whichever road made it: a track image's
// Properties (a new file, another mode; opened with Return on its row or the command), Move and Delete.
// Properties closed without a change, or cancelled, leave the project as it was.
TEST_F(PaneTest, EveryChangeOfTheTrackListMarksTheProjectChanged) {
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir("changed");
  const std::string a = dir + "/a.iso", b = dir + "/b.iso";
  ASSERT_TRUE(testsupport::WriteFile(a, std::string(20 * 2048, 'a')));
  ASSERT_TRUE(testsupport::WriteFile(b, std::string(30 * 2048, 'b')));
  ZEB_PLUGINFO* raw = FindProjectType("RAW");
  ASSERT_NE(raw, nullptr);
  auto* job = static_cast<CCDJobRAW*>(CreateJob(raw, nullptr, window_->JobPane(), -1, 0, FALSE, JOBMODE_NEW));
  ASSERT_NE(job, nullptr);
  ZEB_TRACKINFO* table = nullptr;
  doc_.GetTracks(&table, FALSE, 0);
  ASSERT_TRUE(job->TakeDroppedFile(a, 0));
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->FillTrackList(true);
  CTrackListCtrl* list = window_->TrackList();
  ASSERT_EQ(list->RowCount(), 1);
  const ImageDialogHooks before = GetImageDialogHooks();
  const struct {
    const char* name;
    std::function<int(TrackImageEdit&)> dialog;
    bool byReturn;
    bool changed;
  } cases[] = {
      {"another file", [&](TrackImageEdit& e) { e.file = b; return IDOK; }, true, true},
      {"the file again", [&](TrackImageEdit& e) { e.file = a; return IDOK; }, false, true},
      {"another data mode", [&](TrackImageEdit& e) { e.dataMode = e.dataMode == 0 ? 1 : 0; return IDOK; }, false, true},
      {"OK without a change", [](TrackImageEdit&) { return IDOK; }, true, false},
      {"Cancel after a change", [&](TrackImageEdit& e) { e.file = b; return IDCANCEL; }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDialogHooks hooks = before;
    int shown = 0;
    hooks.trackImage = [&](CWnd*, CCDJobRAW&, TrackImageEdit& edit) {
      ++shown;
      return c.dialog(edit);
    };
    SetImageDialogHooks(hooks);
    doc_.SetModifiedFlag(FALSE);
    list->SelectRow(0);
    if (c.byReturn) {
      list->setFocus();
      QTest::keyClick(list, Qt::Key_Return);
    } else {
      window_->OnCommand(IDC_PROPERTIES);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc_.IsModified() != FALSE, c.changed);
  }
  SetImageDialogHooks(before);
  EXPECT_EQ(job->GetPath(), a);

  // The list's own roads, with a data track of a test type beside the track image.
  const doctest::TrackSpec video = Specs()["TVIDEO"].tracks[0];
  Specs()["TVIDEO"].tracks[0] = doctest::TrackSpec{TM_CDROM, 300, 0, 0, ""};
  AddJobs({"TVIDEO"});
  window_->FillTrackList(true);
  ASSERT_EQ(list->RowCount(), 2);
  doc_.SetModifiedFlag(FALSE);
  list->SelectRow(1);
  ASSERT_TRUE(window_->OnCommand(IDC_MOVE_UP));
  EXPECT_TRUE(doc_.IsModified()) << "Move Up";
  doc_.SetModifiedFlag(FALSE);
  list->SelectRow(0);
  ScopedScriptedMessages messages;
  messages.Answer(IDYES);
  window_->OnCommand(IDC_DELETE);
  EXPECT_EQ(doc_.Jobs().size(), 1u);
  EXPECT_TRUE(doc_.IsModified()) << "Delete";
  Specs()["TVIDEO"].tracks[0] = video;
}

}  // namespace
