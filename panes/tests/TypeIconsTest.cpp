/*
 * Checks that a project type's picture differs from another's exactly when their image indexes
 * differ, in the New Project dialog, the track list, Insert Track and Select Track Type. Those
 * tests collect a name, an index and a picture for each row and pass them to one pairwise
 * comparison. For a dialog, a callback is registered before the call that opens it; it fills a
 * vector owned by the test and rejects the dialog, and the comparison runs after that call
 * returns. The editor toolbar test compares its button's picture directly with the track list's.
 */
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "AppLook.h"
#include "CInsertTrackDlg.h"
#include "CNewProjectDlg.h"
#include "CSelectTrackTypeDlg.h"
#include "DragInfo.h"
#include "DialogDriver.h"
#include "NewProjectChoices.h"
#include "PaneFixture.h"
#include "PlugMgr.h"
#include "ProjectWindow.h"
#include "TestEnv.h"
#include "TypeRecordChain.h"

using namespace doctest;
using namespace panetest;

namespace {

QImage Picture(const QIcon& icon, int size = 16) { return icon.pixmap(size, size).toImage(); }

// What a person sees of each row: its type image index and the picture shown. Rows of one image index
// look alike; rows of different indexes look different.
struct Shown {
  std::string name;
  int image;
  QImage picture;
};

// Compares each pair once and in both directions: two indexes sharing a picture fail, and so does
// one index drawn in two ways. An empty list would pass, so callers check the number of rows
// first. Pictures must be of one size, since images of different sizes are unequal.
void ExpectOneLookPerImage(const std::vector<Shown>& rows) {
  for (size_t a = 0; a < rows.size(); ++a) {
    // Two null images compare equal, so without this check rows of one index that draw nothing
    // would pass.
    EXPECT_FALSE(rows[a].picture.isNull()) << rows[a].name;
    for (size_t b = a + 1; b < rows.size(); ++b)
      EXPECT_EQ(rows[a].image == rows[b].image, rows[a].picture == rows[b].picture)
          << rows[a].name << " (" << rows[a].image << ") and " << rows[b].name << " (" << rows[b].image << ")";
  }
}

// Records of the project types the program knows, by their type codes.
ZEB_PLUGINFO& AddType(TypeRecordChain& chain, const char* id, WORD code, WORD category, DWORD flags = 0,
                      const std::string& history = {}, DWORD image = 0) {
  ZEB_PLUGINFO& r = chain.Add(id, category, flags, history);
  r.wTypeCode = code;
  r.dwImageIndex = image;
  return r;
}

TEST(TypeIcons, NewProjectShowsEveryTypeAndHistoryKindItsOwnImage) {
  SetUpLook();
  RegisterProjectWindow();  // as the program starts
  const std::string dir = testsupport::MakeTempDir("icons");
  // The two history records below name these files.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/Photos.CPJ", "[Tessaro Project]\r\nPlugin=ISO9660\r\n"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/Holiday.q9d", "image"));
  TypeRecordChain chain;
  AddType(chain, "ISO9660", 1, PCAT_DATA);
  AddType(chain, "ISO9660MS", 17, PCAT_DATA);
  AddType(chain, "ISOUDF", 21, PCAT_DATA);
  AddType(chain, "HYBRID", 8, PCAT_DATA);
  AddType(chain, "BOOT", 12, PCAT_DATA);
  AddType(chain, "VLLAP", 22, PCAT_DATA);
  AddType(chain, "CDDA", 2, PCAT_AUDIO);
  AddType(chain, "VCD1", 11, PCAT_VIDEO);
  AddType(chain, "SVCD1", 25, PCAT_VIDEO);
  AddType(chain, "CDIMG", 23, PCAT_COPY);
  AddType(chain, "RAW", 6, 0);
  AddType(chain, "CUST", 0xFFFF, 0);
  // The history records repeat the type codes 1 and 23 used above, and differ from those rows by
  // their flags, file and image index 9.
  AddType(chain, "ISO9660", 1, PCAT_DATA, PIF_HISTORY | PIF_HISTORY_PROJECT, dir + "/Photos.CPJ", 9);
  AddType(chain, "CDIMG", 23, PCAT_DATA, PIF_HISTORY | PIF_HISTORY_IMAGE, dir + "/Holiday.q9d", 9);

  std::vector<Shown> shown;
  CNewProjectDlg dialog;
  dialog.m_pList = chain.Head();
  WhenShown<CNewProjectDlg>([&](CNewProjectDlg* d) {
    auto* list = d->findChild<QListWidget*>("NewProjectIcons");
    ASSERT_NE(list, nullptr);
    QTabBar* tabs = d->Tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
      // These rows are left out because the check after DoModal expects one row per record over
      // the other tabs.
      if (d->CurrentCategory() == kFavoritesCategory) continue;
      // List items and Rows() are matched by position, so unequal sizes would pair a picture with
      // the wrong record or read past the end.
      ASSERT_EQ(size_t(list->count()), d->Rows().size());
      for (int row = 0; row < list->count(); ++row) {
        const ZEB_PLUGINFO* record = d->Rows()[size_t(row)];
        const std::string kind = record->pszHistoryFile ? " (History)" : "";
        shown.push_back({record->szTypeId + kind, GetProjectTypeImage(record), Picture(list->item(row)->icon(), 32)});
      }
    }
    d->reject();
  });
  dialog.DoModal();
  // Twelve plain records and two history records must give 14 rows, so a type that no visited tab
  // lists is noticed here.
  ASSERT_EQ(shown.size(), chain.records.size());
  ExpectOneLookPerImage(shown);
}

// The track list, Insert Track and the editor toolbar, with types of a data disc, an audio track, a video
// track and a track image.
class TypeIconsPaneTest : public PaneTest {
 protected:
  void SetUp() override {
    SetUpLook();
    PaneTest::SetUp();
    types_.Find("TFIRST")->wTypeCode = 1;  // a data disc
    types_.Find("TLAST")->wTypeCode = 6;   // a track image
    UseWindowJobs();
  }
  // Leaves the window in the track list, which ClickRow and RowTypePicture read.
  void MakeProject(std::initializer_list<const char*> ids) {
    AddJobs(ids);
    window_->SetViewState(DWORD(VIEW_TRACKLIST));
  }
  // The click goes to the viewport because visualItemRect gives viewport coordinates and item
  // views take their mouse events there.
  void ClickRow(int row) {
    CTrackListCtrl* list = window_->TrackList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
  }
  // The type part of a row's decoration (the state image comes first).
  QImage RowTypePicture(int row) {
    // The cut starts at x = 18 and is 16 wide, ending at 18 + 16 = 34, the full width asked for.
    // The result is 16 by 16 like Picture's default, so the two can be compared directly.
    return window_->TrackList()->topLevelItem(row)->icon(0).pixmap(34, 16).toImage().copy(18, 0, 16, 16);
  }
};

TEST_F(TypeIconsPaneTest, TrackListTellsTheTypesApart) {
  MakeProject({"TFIRST", "TAUDIO", "TVIDEO", "TLAST"});
  std::vector<Shown> rows;
  ASSERT_EQ(window_->Rows().size(), size_t(window_->TrackList()->RowCount()));
  for (int r = 0; r < window_->TrackList()->RowCount(); ++r) {
    const TrackRow& row = window_->Rows()[size_t(r)];
    rows.push_back({row.texts[0], row.image, RowTypePicture(r)});
  }
  ASSERT_EQ(rows.size(), 4u);
  ExpectOneLookPerImage(rows);
}

TEST_F(TypeIconsPaneTest, InsertTrackTellsTheTypesApart) {
  MakeProject({"TAUDIO"});

  std::vector<Shown> offered;
  WhenShown<CInsertTrackDlg>([&](CInsertTrackDlg* d) {
    // A type listed for both sides is collected twice, and the comparison then requires both of
    // its pictures to match.
    for (int side : {0, 1}) {
      if (!d->SideButton(side)->isEnabled()) continue;
      QRadioButton* button = d->SideButton(side);
      // A radio button reacts only over its mark and text, so a click at the centre of a wide one
      // could miss.
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));  // on its round mark
      ASSERT_TRUE(button->isChecked());
      for (int i = 0; i < d->List()->count(); ++i) {
        const ZEB_PLUGINFO* type = d->TypesFor(side)[size_t(i)];
        offered.push_back({type->szTypeId, GetProjectTypeImage(type), Picture(d->List()->item(i)->icon())});
      }
    }
    d->reject();
  });
  ClickRow(0);
  window_->OnCommand(IDC_INSERT);
  // Only a lower bound, because the count depends on how many sides are enabled.
  ASSERT_GE(offered.size(), 4u);
  ExpectOneLookPerImage(offered);
}

// A job that takes every drop.
class TakingJob : public CTestJob {
 public:
  BOOL DragQuery(void*, LPARAM, LPARAM, LPARAM, LPARAM) override { return TRUE; }
  BOOL DragDrop(void*, LPARAM, LPARAM, LPARAM, LPARAM) override { return TRUE; }
};

TEST_F(TypeIconsPaneTest, SelectTrackTypeTellsTheTypesApart) {
  // The makers are replaced before MakeProject, so that the job it adds is already a TakingJob.
  for (JobClass c : {JobClass::FSys, JobClass::Raw, JobClass::FullImage, JobClass::Dll})
    SetJobMaker(c, [] { return new TakingJob; });
  // An audio track, a data disc and a track image take the drop.
  types_.Find("TVIDEO")->wTypeCode = 1;
  // These three types account for the three offers expected at the end; TFIRST is given no mask
  // here.
  for (const char* id : {"TAUDIO", "TVIDEO", "TLAST"}) types_.Find(id)->dwDropMask = DROPMASK_TEXTS;
  MakeProject({"TAUDIO"});
  CTrackListCtrl* list = window_->TrackList();
  const QRect rect = list->visualItemRect(list->topLevelItem(0));
  // QRect::bottom() is the last pixel line inside the rectangle, so the point lies on the lower
  // edge of row 0.
  const QPoint below = list->viewport()->mapToGlobal(QPoint(rect.left() + 5, rect.bottom()));
  CDragInfo payload;
  ASSERT_TRUE(payload.Create(1, DRAG_KIND_TEXTS));
  ASSERT_TRUE(payload.SetString("http://one/", 0));

  std::vector<Shown> offered;
  WhenShown<CSelectTrackTypeDlg>([&](CSelectTrackTypeDlg* d) {
    for (int i = 0; i < d->List()->count(); ++i) {
      const QString name = d->List()->item(i)->text();
      // The list shows only display names, so the record is found by walking the type list. The
      // first match wins, which requires distinct display names; a name not found ends in null and
      // fails the next check.
      const ZEB_PLUGINFO* type = GetProjectTypeList();
      while (type && QString::fromUtf8(type->szDisplayName) != name) type = type->pNext;
      ASSERT_NE(type, nullptr) << name.toStdString();
      offered.push_back({type->szTypeId, GetProjectTypeImage(type), Picture(d->List()->item(i)->icon())});
    }
    d->reject();
  });
  window_->Drop(&payload, below.x(), below.y(), 0, 0);
  ASSERT_EQ(offered.size(), 3u);
  ExpectOneLookPerImage(offered);
}

TEST_F(TypeIconsPaneTest, EditorToolbarButtonsShowImagesAndTheEditorOneFollowsTheSelectedType) {
  MakeProject({"TFIRST", "TAUDIO", "TVIDEO", "TLAST"});
  auto* toolbar = window_->findChild<QToolBar*>("EditorToolbar");
  ASSERT_NE(toolbar, nullptr);
  // Finds the button by the command id in its action's data, so a changed label does not matter.
  // Gives null if no action carries that id.
  auto editorButton = [&]() -> QToolButton* {
    for (QAction* action : toolbar->actions())
      if (action->data().toUInt() == IDC_EDITOR) return qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    return nullptr;
  };
  for (QAction* action : toolbar->actions())
    EXPECT_FALSE(Picture(action->icon()).isNull()) << action->text().toStdString();
  ASSERT_NE(editorButton(), nullptr);
  ClickRow(0);
  const QImage dataDisc = Picture(editorButton()->icon());
  EXPECT_EQ(dataDisc, RowTypePicture(0)) << "the Editor button shows the data disc's image";
  ClickRow(1);
  const QImage audio = Picture(editorButton()->icon());
  EXPECT_EQ(audio, RowTypePicture(1)) << "the Editor button shows the audio track's image";
  // Without this, both checks above would also pass if the two rows drew the same picture.
  EXPECT_NE(audio, dataDisc);
  // The editor of the selected job keeps its image.
  QTest::mouseClick(editorButton(), Qt::LeftButton);
  // Had the click not opened the editor, the last comparison would hold trivially.
  ASSERT_EQ(window_->ViewState(), int(VIEW_EDITOR));
  EXPECT_EQ(Picture(editorButton()->icon()), audio);
}

}  // namespace
