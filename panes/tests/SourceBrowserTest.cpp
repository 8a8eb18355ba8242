// The source browser over a home folder and a mounted folder: rows, sorting, view modes, and drags and
// drops that reach a job of the project.
#include <sys/stat.h>

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <fstream>

#include "AppSettings.h"
#include "BrowserHome.h"
#include "CSourceBrowserWnd.h"
#include "MessageService.h"
#include "MountTable.h"
#include "PaneFixture.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SourceRowsModel.h"
#include "SrcNode.h"
#include "TestEnv.h"
#include "ViewDropTarget.h"

using namespace doctest;
using namespace panetest;
using testsupport::MakeTempDir;
using testsupport::WriteFile;

namespace {

// A job that takes file payloads and records what it was given.
class FileDropJob : public CTestJob {
 public:
  BOOL DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) override {
    return static_cast<CDragInfo*>(drag)->Kind() == DRAG_KIND_FILES;
  }
  BOOL DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) override {
    auto* payload = static_cast<CDragInfo*>(drag);
    if (payload->Kind() != DRAG_KIND_FILES) return FALSE;
    origin = payload->Origin();
    for (UINT i = 0; i < payload->Remaining(); ++i) {
      WIN32_FIND_DATA record;
      if (payload->GetFile(record, int(i))) names.push_back(record.cFileName);
    }
    return TRUE;
  }
  std::string origin;
  std::vector<std::string> names;
};

class SourceBrowserTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    SetResourceLanguage("en");
    home_ = MakeTempDir("home");
    ASSERT_TRUE(WriteFile(home_ + "/zeta.wav", std::string(3000, 'a')));
    ASSERT_TRUE(WriteFile(home_ + "/Alpha.txt", "12"));
    ASSERT_TRUE(WriteFile(home_ + "/beta [1]*.mp3", std::string(10, 'b')));
    ASSERT_EQ(mkdir((home_ + "/Music").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home_ + "/docs").c_str(), 0755), 0);
    mounted_ = MakeTempDir("usbstick");
    ASSERT_TRUE(WriteFile(mounted_ + "/photo.jpg", "x"));
    UseBrowserHome(env_, home_, "30 22 8:33 / " + mounted_ + " rw - vfat /dev/sdc1 rw\n");
    browser_ = std::make_unique<CSourceBrowserWnd>();
    browser_->resize(800, 300);
    browser_->show();
  }
  void TearDown() override {
    browser_.reset();
    SetSourceMountTable("");
    PaneTest::TearDown();
  }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (CSrcItem* row : browser_->Rows()->Rows()) names.push_back(row->GetNameText());
    return names;
  }

  panetest::KeptBrowserSettings keptSettings_;
  testsupport::ScopedEnv env_;
  std::string home_, mounted_;
  std::unique_ptr<CSourceBrowserWnd> browser_;
};

TEST_F(SourceBrowserTest, HomeFolderRowsAndSorting) {
  ASSERT_NE(browser_->ShownContainer(), nullptr);
  CString path;
  browser_->ShownContainer()->GetPath(path);
  EXPECT_EQ(path, home_);  // the home folder is shown at start
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"docs", "Music", "Alpha.txt", "beta [1]*.mp3", "zeta.wav"}));
  EXPECT_EQ(browser_->Rows()->LayoutKey(), "SrcItem00");
  EXPECT_EQ(browser_->Rows()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");

  browser_->ClickColumn(0);  // the sort column again: descending
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Music", "docs", "zeta.wav", "beta [1]*.mp3", "Alpha.txt"}));
  browser_->ClickColumn(1);  // another column keeps the direction: by size, smallest first
  EXPECT_FALSE(browser_->SortAscending());
  EXPECT_EQ(RowNames()[2], "Alpha.txt");

  // The tree: the desktop with Computer and the home folder; the mounted folder is a drive.
  QTreeWidgetItem* top = browser_->Tree()->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0), "Desktop");
  ASSERT_GE(top->childCount(), 2);
  EXPECT_EQ(top->child(0)->text(0), "Computer");
  ASSERT_TRUE(browser_->SelectPath(mounted_));
  EXPECT_EQ(RowNames(), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(browser_->Tree()->currentItem()->text(0).toStdString().substr(0, mounted_.size()), mounted_);

  for (UINT mode : {IDC_SRC_LARGE_ICONS, IDC_SRC_SMALL_ICONS, IDC_SRC_LIST, IDC_SRC_PREVIEW, IDC_SRC_DETAILS}) {
    ASSERT_TRUE(browser_->OnCommand(mode));
    CCmdUI ui;
    ui.id = mode;
    browser_->OnUpdateCommand(ui);
    EXPECT_TRUE(ui.checked) << mode;
    EXPECT_EQ(RowNames(), std::vector<std::string>{"photo.jpg"}) << mode;
  }
  // The CD database commands are always there; titles are edited for CD tracks only, not for files.
  for (UINT id : {IDC_SRC_CDDB_INFO, IDC_SRC_CDDB_SEARCH, IDC_SRC_EDIT_TITLES}) {
    CCmdUI ui;
    ui.id = id;
    EXPECT_TRUE(browser_->OnUpdateCommand(ui));
    EXPECT_EQ(ui.enabled, id != IDC_SRC_EDIT_TITLES) << id;
  }
}

// A row picked in the list stays picked through every click on a column header: the highlight and the
// current row follow the item, not the row number.
TEST_F(SourceBrowserTest, ThePickedRowFollowsItsItemThroughSorts) {
  QTreeView* details = browser_->DetailsView();
  ASSERT_NE(details, nullptr);
  auto rowOf = [&](const std::string& name) {
    const std::vector<std::string> names = RowNames();
    return int(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const int alpha = rowOf("Alpha.txt");
  QTest::mouseClick(details->viewport(), Qt::LeftButton, {},
                    details->visualRect(browser_->Rows()->index(alpha, 0)).center());
  ASSERT_EQ(details->selectionModel()->selectedRows().size(), 1);
  QHeaderView* header = details->header();
  for (const int column : {0, 1, 1}) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    const QModelIndexList picked = details->selectionModel()->selectedRows();
    ASSERT_EQ(picked.size(), 1) << column;
    EXPECT_EQ(picked.front().row(), rowOf("Alpha.txt")) << column;
    EXPECT_EQ(details->currentIndex().row(), rowOf("Alpha.txt")) << column;
  }
  EXPECT_NE(rowOf("Alpha.txt"), alpha);  // the sorts did move it
}

// A folder of many subfolders opens in the tree with them by name (as the locale compares), whatever
// order the file system lists them in.
TEST_F(SourceBrowserTest, ManySubfoldersOpenSortedByName) {
  const std::string many = mounted_ + "/many";
  ASSERT_EQ(mkdir(many.c_str(), 0755), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    const int n = (i * 7919) % 2000;  // made in a scrambled order
    names.push_back((n % 3 == 0 ? "Folder " : "folder ") + std::to_string(n));
    ASSERT_EQ(mkdir((many + "/" + names.back()).c_str(), 0755), 0);
  }
  ASSERT_TRUE(browser_->SelectPath(many));
  QTreeWidgetItem* item = browser_->Tree()->currentItem();
  ASSERT_NE(item, nullptr);
  browser_->Tree()->expandItem(item);
  ASSERT_EQ(item->childCount(), 2000);
  std::vector<QString> shown, expected;
  for (int i = 0; i < item->childCount(); ++i) shown.push_back(item->child(i)->text(0));
  for (const std::string& name : names) expected.push_back(QString::fromStdString(name));
  std::stable_sort(expected.begin(), expected.end(),
                   [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
  EXPECT_EQ(shown, expected);
}

TEST_F(SourceBrowserTest, SearchStartsOnTheShownFolderOrSaysWhyNot) {
  ScopedScriptedMessages messages;
  const std::string bin = MakeTempDir("bin");
  env_.Set("PATH", bin);
  CCmdUI ui;
  ui.id = IDC_SRC_SEARCH;
  browser_->OnUpdateCommand(ui);
  EXPECT_TRUE(ui.enabled);
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_SEARCH));
  ASSERT_EQ(messages.Shown().size(), 1u) << "no search program: the user is told";
  EXPECT_NE(messages.Shown()[0].text.find("No program for searching files"), std::string::npos);

  // A search program finds the shown folder as its argument.
  ASSERT_TRUE(browser_->SelectPath(mounted_));
  const std::string record = bin + "/args";
  ASSERT_TRUE(WriteFile(bin + "/catfish", "#!/bin/sh\nprintf '%s' \"$1\" > " + record + ".part && mv " + record +
                                              ".part " + record + "\n"));
  ASSERT_EQ(chmod((bin + "/catfish").c_str(), 0755), 0);
  env_.Set("PATH", bin + ":/usr/bin:/bin");
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_SEARCH));
  std::string args;
  for (int i = 0; i < 300 && args.empty(); ++i) {
    QTest::qWait(10);
    args = testsupport::ReadFile(record);
  }
  EXPECT_EQ(args, "--path=" + mounted_);
  EXPECT_EQ(messages.Shown().size(), 1u);
}

TEST_F(SourceBrowserTest, ListDragReachesAJob) {
  SetJobMaker(JobClass::Dll, [] { return new FileDropJob; });
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  CViewDropTarget::Register(window_.get());
  auto* job = static_cast<FileDropJob*>(doc_.Jobs()[0]);

  browser_->DetailsView()->selectAll();
  std::unique_ptr<QMimeData> data(browser_->MakeDragData(false));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(kSourceDragMime));
  EXPECT_EQ(data->urls().size(), 5);  // other programs get the files as addresses
  EXPECT_EQ(browser_->Payload().Kind(), DRAG_KIND_FILES);
  EXPECT_TRUE(browser_->Payload().HasFolder());

  EXPECT_TRUE(DropOnFirstTrackRow(data.get()));
  EXPECT_EQ(job->origin, home_);
  std::vector<std::string> names = job->names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.txt", "Music", "beta [1]*.mp3", "docs", "zeta.wav"}));

  // F7 with one row selected: the project window gets it at the selection.
  job->names.clear();
  browser_->DetailsView()->clearSelection();
  browser_->DetailsView()->selectionModel()->select(browser_->Rows()->index(4, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  window_->TrackList()->SelectRow(0);
  EXPECT_TRUE(browser_->OnCommand(IDC_SRC_INSERT));
  EXPECT_EQ(job->names, std::vector<std::string>{"zeta.wav"});
  EXPECT_EQ(browser_->Payload().Count(), 0u);  // emptied after the insert
}

// F7 and "Copy to CD" are grey where the project would take nothing: a WAVE file in a track image project
// (its type takes image files only), and open once a job takes files.
TEST_F(SourceBrowserTest, InsertIsGreyWhereTheProjectTakesNothing) {
  doc_.m_pProjectType = types_.Find("RAW");
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  browser_->DetailsView()->setFocus();
  browser_->DetailsView()->selectionModel()->select(browser_->Rows()->index(4, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(std::string(browser_->Rows()->Row(4)->GetNameText()), "zeta.wav");
  auto insertEnabled = [&] {
    CCmdUI ui;
    ui.id = IDC_SRC_INSERT;
    EXPECT_TRUE(browser_->OnUpdateCommand(ui));
    return ui.enabled;
  };
  EXPECT_FALSE(insertEnabled());
  EXPECT_EQ(browser_->Payload().Count(), 0u);  // the question leaves no payload behind
  EXPECT_TRUE(window_->TrackList()->InsertMark().isNull()) << "and no drop mark";

  doc_.m_pProjectType = nullptr;
  SetJobMaker(JobClass::Dll, [] { return new FileDropJob; });
  AddJobs({"TAUDIO"});
  window_->FillTrackList(TRUE, 0);
  window_->TrackList()->SelectRow(0);
  EXPECT_TRUE(insertEnabled());
  EXPECT_TRUE(browser_->OnCommand(IDC_SRC_INSERT));
  EXPECT_EQ(static_cast<FileDropJob*>(doc_.Jobs()[0])->names, std::vector<std::string>{"zeta.wav"});
}

TEST_F(SourceBrowserTest, DroppedUriListsAndAddresses) {
  CViewDropTarget* target = CViewDropTarget::Register(window_.get());
  QMimeData files;
  files.setData("text/uri-list", QByteArray("file://" + QUrl::toPercentEncoding(QString::fromStdString(home_ + "/zeta.wav"), "/") +
                                            "\r\nfile://" + QUrl::toPercentEncoding(QString::fromStdString(home_ + "/Music"), "/") +
                                            "\r\nfile://" + QUrl::toPercentEncoding(QString::fromStdString(home_ + "/gone.wav"), "/") + "\r\n"));
  ASSERT_TRUE(target->BuildPayload(&files));
  CDragInfo* payload = target->CurrentPayload();
  EXPECT_EQ(payload->Kind(), DRAG_KIND_FILES);
  EXPECT_EQ(payload->Count(), 2u);  // the missing file takes no slot
  EXPECT_EQ(payload->Classes(), DRAG_CLASS_AUDIO | DRAG_CLASS_FOLDER);

  QMimeData text;
  text.setText("  https://example.org/list.m3u ");
  ASSERT_TRUE(target->BuildPayload(&text));
  EXPECT_STREQ(target->CurrentPayload()->GetString(0), "https://example.org/list.m3u");
  text.setText("just some words");
  EXPECT_FALSE(target->BuildPayload(&text));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window_.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());  // nothing the project could take
}

TEST_F(SourceBrowserTest, DeviceViewKeepsOnlySourceDiscs) {
  QTreeWidgetItem* top = browser_->Tree()->topLevelItem(0);
  const int fileViewChildren = top->childCount();
  browser_->SetDeviceMode(true);
  top = browser_->Tree()->topLevelItem(0);
  ASSERT_EQ(top->childCount(), 1);  // "Computer" alone: no home folder, no fixed disks below it
  EXPECT_EQ(top->child(0)->text(0), "Computer");
  browser_->Tree()->expandItem(top->child(0));
  for (int i = 0; i < top->child(0)->childCount(); ++i) {
    auto* drive = top->child(0)->child(i);
    EXPECT_NE(drive->text(0).toStdString().substr(0, 1), "/") << "only CD drives: " << drive->text(0).toStdString();
  }
  QTreeWidgetItem* before = top;
  browser_->SetDeviceMode(true);  // already on: nothing changes
  EXPECT_EQ(browser_->Tree()->topLevelItem(0), before);
  browser_->SetDeviceView(false);
  EXPECT_EQ(browser_->Tree()->topLevelItem(0)->childCount(), fileViewChildren);
  CString path;
  ASSERT_NE(browser_->ShownContainer(), nullptr);
  browser_->ShownContainer()->GetPath(path);
  EXPECT_EQ(path, home_);  // the file view's last folder again
}

TEST_F(SourceBrowserTest, QuickTreeChangesShowOnlyTheLast) {
  QTreeWidgetItem* top = browser_->Tree()->topLevelItem(0);
  CSrcContainer* shownBefore = browser_->ShownContainer();
  QTreeWidgetItem* computer = top->child(0);
  browser_->Tree()->setCurrentItem(computer);
  browser_->Tree()->setCurrentItem(top);
  browser_->Tree()->setCurrentItem(computer);
  EXPECT_EQ(browser_->ShownContainer(), shownBefore);  // nothing shown before the timer
  // The timer fires once, for the last choice (a slow build may take longer than its 300 ms).
  QTRY_VERIFY_WITH_TIMEOUT(browser_->ShownContainer() != shownBefore, 10000);
  ASSERT_NE(browser_->ShownContainer(), nullptr);
  EXPECT_EQ(browser_->ShownContainer()->GetType(), SRC_MY_COMPUTER);
}

// F5 with the tree focused reads the tree again where the user stands: the branches opened stay open and
// the folder picked stays picked, its list read again; the drives' answer that comes after keeps it too.
TEST_F(SourceBrowserTest, RefreshInTheTreeKeepsTheUsersPlace) {
  ASSERT_TRUE(WriteFile(home_ + "/docs/letter.txt", "x"));
  QTreeWidget* tree = browser_->Tree();
  tree->expandItem(tree->topLevelItem(0)->child(0));  // "Computer"
  ASSERT_TRUE(browser_->SelectPath(home_ + "/docs"));
  ASSERT_TRUE(WriteFile(home_ + "/docs/new.txt", "y"));  // made meanwhile: the refresh lists it
  browser_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(browser_.get()));
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 5000));
  const auto placeKept = [&](const char* when) {
    ASSERT_NE(tree->currentItem(), nullptr) << when;
    EXPECT_EQ(tree->currentItem()->text(0), "docs") << when;
    EXPECT_TRUE(tree->topLevelItem(0)->child(0)->isExpanded()) << when << ": Computer stays open";
    CString shown;
    ASSERT_NE(browser_->ShownContainer(), nullptr) << when;
    browser_->ShownContainer()->GetPath(shown);
    EXPECT_EQ(shown, home_ + "/docs") << when;
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"letter.txt", "new.txt"})) << when;
  };
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_REFRESH));
  placeKept("at once");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));
  placeKept("once the drives answered");
}

// F5 on "Computer" with the list focused: the volume picked in the list stays picked once "Computer" was
// read again.
TEST_F(SourceBrowserTest, RefreshOnComputerKeepsThePickedRow) {
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_DETAILS));
  QTreeWidget* tree = browser_->Tree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return browser_->ShownContainer() && browser_->ShownContainer()->GetType() == SRC_MY_COMPUTER; }, 10000));
  const std::vector<std::string> rows = RowNames();
  const auto stick = std::find_if(rows.begin(), rows.end(), [&](const std::string& n) { return n.rfind(mounted_, 0) == 0; });
  ASSERT_NE(stick, rows.end());
  QTreeView* details = browser_->DetailsView();
  details->selectionModel()->setCurrentIndex(browser_->Rows()->index(int(stick - rows.begin()), 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  browser_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(browser_.get()));
  details->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return details->hasFocus(); }, 5000));
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_REFRESH));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), "Computer");
  std::vector<std::string> picked;
  for (const QModelIndex& i : details->selectionModel()->selectedRows())
    picked.push_back(browser_->Rows()->Rows()[size_t(i.row())]->GetNameText());
  EXPECT_EQ(picked, std::vector<std::string>{*stick});
}

TEST_F(SourceBrowserTest, MountedVolumeAppearsAfterADeviceChange) {
  const std::string stick = MakeTempDir("stick");
  const std::string table = MakeTempDir("mounts2") + "/mountinfo";
  std::ofstream(table) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "30 22 8:33 / " + mounted_ + " rw - vfat /dev/sdc1 rw\n"
                          "31 22 8:49 / " + stick + " rw - exfat /dev/sdd1 rw\n";
  QTreeWidgetItem* computer = browser_->Tree()->topLevelItem(0)->child(0);
  browser_->Tree()->expandItem(computer);
  const int before = computer->childCount();
  SetSourceMountTable(table);
  EXPECT_TRUE(browser_->OnDeviceChange());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));
  computer = browser_->Tree()->topLevelItem(0)->child(0);
  ASSERT_EQ(computer->childCount(), before + 1);
  EXPECT_EQ(computer->child(before)->text(0).toStdString(), stick + " (exfat)");
}

}  // namespace
