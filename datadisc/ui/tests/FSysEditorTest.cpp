// The file-system editor driven with input events; what it edits is checked in the image it builds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include <sys/stat.h>

#include "../../tests/FSysFixture.h"
#include "../../tests/SimulatedDisc.h"
#include "AddSources.h"
#include "AppLook.h"
#include "CDJobRAW.h"
#include "BootPropertiesSheet.h"
#include "DiscVerifyCommand.h"
#include "DragAutoScroll.h"
#include "DragInfo.h"
#include "DropPayload.h"
#include "FSysEditing.h"
#include "HostCallbacks.h"
#include "AutorunPages.h"
#include "AutorunTextIds.h"
#include "SelectFileDlg.h"
#include "CWndFSysFrame.h"
#include "CFindDlg.h"
#include "CommandRouter.h"
#include "EntryPropertySheets.h"
#include "FilterDlg.h"
#include "HfsCatalog.h"
#include "IconTheme.h"
#include "FindNext.h"
#include "FsSort.h"
#include "MainMenu.h"
#include "SplitExtent.h"
#include "FileListModel.h"
#include "FileSystemOptionPages.h"
#include "NameRules.h"
#include "OutsideTools.h"
#include "PlacePriorities.h"
#include "ResolveConflictDlg.h"
#include "TPropertySheet.h"

namespace {

class EditorTest : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    GetAppSettings().m_viewJoliet = FALSE;
    GetAppSettings().m_confirmFileDelete = TRUE;
    GetAppSettings().m_confirmDirDelete = TRUE;
    GetAppSettings().m_formatOnRefresh = FALSE;
    GetAppSettings().m_experience = 0;
    RegisterFSysEditorStep();
    host = std::make_unique<QWidget>();
    host->resize(900, 500);
    // The program's path: Init makes the editor in the job pane; activation shows it.
    CWnd* window = job->Init(nullptr, host.get(), FindProjectType("ISO9660"), JOBMODE_NEW);
    ASSERT_NE(window, NoJobWindow());
    job->m_pWnd = window;
    window->resize(host->size());
    // The main window's key table, routed to the editor as the main window routes it.
    BindAccelerators(host.get(), [this](UINT id) {
      CCmdUI ui;
      ui.id = id;
      if (Frame()->OnUpdateCommand(ui) && ui.enabled) Frame()->OnCommand(id);
    });
    host->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }
  void TearDown() override {
    SetConflictPromptHandler(nullptr);
    FSysJobTest::TearDown();
    host.reset();
  }

  CWndFSysFrame* Frame() { return static_cast<CWndFSysFrame*>(job->m_pFrame); }
  QTreeWidget* Tree() { return Frame()->FolderTree(); }
  QTableView* List() { return Frame()->FileList(); }

  void MakeFiles(const std::string& folder, std::initializer_list<const char*> names, size_t size = 100) {
    std::filesystem::create_directories(base + "/" + folder);
    for (const char* n : names) ASSERT_TRUE(testsupport::WriteFile(base + "/" + folder + "/" + n, std::string(size, 'x')));
  }
  QTreeWidgetItem* Item(CFsDirEntry* folder) { return static_cast<QTreeWidgetItem*>(folder->m_treeItem); }
  // A file in the root whose ISO 9660 name holds a control character, with the name checks on: a layout of the
  // project lists it as a conflict.
  CFsFileEntry* AddFileOfABadIsoName() {
    GetAppSettings().m_checkFilenames = TRUE;
    GetAppSettings().m_checkLevels = TRUE;
    MakeFiles("", {"x.txt"});
    FsFindData find;
    EXPECT_TRUE(FsFindDataFromPath(base + "/x.txt", find));
    find.longName = "A\tB.TXT";
    auto* bad = new CFsFileEntry(find, base.c_str(), job->GetRoot(), 3);
    job->GetRoot()->AddFile(bad, FALSE);
    GetFSysVolume()->checkNames = 1;
    return bad;
  }
  // Clicks the folder's item and waits for the deferred file list.
  void ClickFolder(CFsDirEntry* folder) {
    QTreeWidgetItem* item = Item(folder);
    ASSERT_NE(item, nullptr);
    Tree()->scrollToItem(item);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(item).center());
    ASSERT_EQ(Frame()->CurrentFolder(), folder);
    auto listed = [&] {
      const std::vector<CFsFileEntry*>& rows = Frame()->FileModel()->Rows();
      return rows.size() == VisibleFiles(folder) && (rows.empty() || rows.front()->GetParent() == folder);
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed(), 2000);
  }
  size_t VisibleFiles(CFsDirEntry* folder) {
    size_t n = 0;
    for (CFsFileEntry* f : folder->GetFiles()) n += f->TestFlags(job->m_bJolietView ? FSE_NOJOLIET : FSE_NOISO) ? 0 : 1;
    return n;
  }
  void ClickRow(const char* jolietName, Qt::KeyboardModifiers keys = {}) {
    int row = -1;
    for (size_t i = 0; i < Frame()->FileModel()->Rows().size(); ++i)
      if (Frame()->FileModel()->Rows()[i]->GetJolietName() == jolietName) row = int(i);
    ASSERT_GE(row, 0) << jolietName;
    const QRect rect = List()->visualRect(Frame()->FileModel()->index(row, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, keys, rect.center());
  }
  // Types into the in-place editor that the key opened and confirms with Enter.
  void EditWith(QWidget* view, const QString& text) {
    QTest::keyClick(view, Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits the edit from its queue
  }
  CFsDirEntry* Sub(CFsDirEntry* in, const char* joliet) { return in->FindSubdir(joliet, TRUE); }
  // The boot properties sheet that opens next is closed with OK or Cancel; its caption goes into caption.
  static void CloseNextBootSheet(QString* caption, bool ok) {
    QTimer::singleShot(0, [caption, ok] {
      auto* sheet = qobject_cast<BootPropertiesSheet*>(QApplication::activeModalWidget());
      if (!sheet) return;
      if (caption) *caption = sheet->windowTitle();
      if (ok) sheet->accept();
      else sheet->reject();
    });
  }
  static std::string IsoOf(const char* name, bool folder) {
    CString oem;
    CheckIsoName(name, &oem, folder);
    return OemToAnsi(oem.c_str());
  }

  std::unique_ptr<QWidget> host;
};

TEST_F(EditorTest, RenameNewFolderCutPasteAndDeleteReachTheImage) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  ScopedScriptedMessages messages;
  MakeFiles("Docs", {"a.txt", "b.txt", "c.txt", "d.txt"});
  AddFolder("Docs");
  job->RebuildView();
  CFsDirEntry* root = job->GetRoot();
  CFsDirEntry* docs = Sub(root, "Docs");
  ASSERT_NE(Item(docs), nullptr);  // the root is expanded, its children made

  // Rename a folder in the ISO view: the ISO name is the conforming form, the Joliet name the text.
  Tree()->setFocus();
  Tree()->setCurrentItem(Item(docs));
  EditWith(Tree(), "papers");
  EXPECT_EQ(docs->GetJolietName(), "papers");
  EXPECT_EQ(docs->GetIsoName(), "PAPERS");
  EXPECT_EQ(Item(docs)->text(0).toStdString(), "PAPERS");

  // Insert makes a new folder in the selected one and opens its name for editing.
  Tree()->setCurrentItem(Item(root));
  QTest::keyClick(Tree(), Qt::Key_Insert);
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().toStdString(), "FOLDER");
  edit->selectAll();
  QTest::keyClicks(edit, "Archive");
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  CFsDirEntry* archive = Sub(root, "Archive");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetIsoName(), "ARCHIVE");

  // The Joliet view: file names edited there; a name that breaks the rules is refused.
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_VIEW_JOLIET));
  EXPECT_EQ(Item(root)->text(0).left(1).toStdString(), "\\");
  ClickFolder(docs);
  ClickRow("a.txt");
  EditWith(List(), "Readme first.txt");
  WORD refused = 0;
  SetConflictPromptHandler([&](CString&, WORD status, BOOL, CFsEntry*, BOOL, int*, int) {
    refused = status;
    return int(CONFLICT_DISCARD);
  });
  ClickRow("b.txt");
  EditWith(List(), "bad*name.txt");
  EXPECT_EQ(refused, FSAS_NAME);
  EXPECT_NE(docs->FindFileExcept("b.txt", TRUE, nullptr), nullptr);

  // Cut one file (no question), paste it into the folder selected in the tree.
  ClickRow("b.txt");
  QTest::keyClick(List(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(docs->FindFileExcept("b.txt", TRUE, nullptr), nullptr);
  EXPECT_TRUE(messages.Shown().empty());
  Tree()->setFocus();
  ClickFolder(archive);
  QTest::keyClick(Tree(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_NE(archive->FindFileExcept("b.txt", TRUE, nullptr), nullptr);

  // Deleting two files asks once; No keeps them, Yes deletes them.
  ClickFolder(docs);
  ClickRow("c.txt");
  ClickRow("d.txt", Qt::ControlModifier);
  messages.Answer(IDNO);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(docs->GetFiles().size(), 3u);
  ClickRow("c.txt");
  ClickRow("d.txt", Qt::ControlModifier);
  messages.Answer(IDYES);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(docs->GetFiles().size(), 1u);
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[0].text, "Do you really want to delete the selected files?");

  const std::string iso = BuildAndStream();
  const std::string isoList = Capture({"isoinfo", "-l", "-i", iso});
  const std::string jolietList = Capture({"isoinfo", "-J", "-l", "-i", iso});
  EXPECT_NE(isoList.find("Directory listing of /PAPERS/"), std::string::npos) << isoList;
  EXPECT_NE(isoList.find(IsoOf("Readme first.txt", false) + ";1"), std::string::npos) << isoList;
  EXPECT_NE(isoList.find("Directory listing of /ARCHIVE/"), std::string::npos) << isoList;
  EXPECT_EQ(isoList.find("C.TXT"), std::string::npos) << isoList;
  EXPECT_NE(jolietList.find("Directory listing of /papers/"), std::string::npos) << jolietList;
  EXPECT_NE(jolietList.find("Readme first.txt"), std::string::npos) << jolietList;
  EXPECT_NE(jolietList.find("Directory listing of /Archive/"), std::string::npos) << jolietList;
  const size_t archiveAt = jolietList.find("Directory listing of /Archive/");
  EXPECT_NE(jolietList.find(" b.txt", archiveAt), std::string::npos) << jolietList;
  EXPECT_EQ(jolietList.find("d.txt"), std::string::npos) << jolietList;
}

// Delete, Cut and Copy look at every selected row: a locked entry anywhere keeps them off.
TEST_F(EditorTest, LockedRowAnywhereInTheSelectionBlocksDelete) {
  MakeFiles("Set", {"a.txt", "b.txt", "c.txt"});
  AddFolder("Set");
  job->RebuildView();
  CFsDirEntry* set = Sub(job->GetRoot(), "Set");
  set->FindFileExcept("c.txt", TRUE, nullptr)->SetFlags(FSE_GENERATED);
  ClickFolder(set);
  ClickRow("a.txt");
  EXPECT_TRUE(Frame()->IsCommandEnabled(IDC_FS_DELETE));
  ClickRow("c.txt", Qt::ControlModifier);
  EXPECT_FALSE(Frame()->IsCommandEnabled(IDC_FS_DELETE));
  EXPECT_FALSE(Frame()->IsCommandEnabled(IDC_FS_CUT));
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(set->GetFiles().size(), 3u);

  // Check lays the volume out and names its size.
  ScopedScriptedMessages messages;
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_CHECK));
  ASSERT_EQ(messages.Shown().size(), 1u);
  const std::string blocks = std::to_string(job->GetImageBlocks());
  EXPECT_EQ(messages.Shown()[0].text, "The ISO image check completed without errors\nSize of ISO image is " + blocks +
                                          " Blocks ( " + std::to_string(job->GetImageBlocks() / 512) + " MB)");
}

// Rows dragged from the file list onto a folder of the tree move there; with Ctrl they are copied.
TEST_F(EditorTest, DraggedRowsMoveOrCopyToTheFolderUnderThePoint) {
  MakeFiles("From", {"a.txt", "b.txt"});
  MakeFiles("To", {"x.txt"});
  AddFolder("From");
  AddFolder("To");
  job->RebuildView();
  CFsDirEntry* from = Sub(job->GetRoot(), "From");
  CFsDirEntry* to = Sub(job->GetRoot(), "To");
  ClickFolder(from);
  auto drop = [&](int row, Qt::KeyboardModifiers keys) {
    std::unique_ptr<QMimeData> mime(Frame()->FileModel()->mimeData({Frame()->FileModel()->index(row, 0)}));
    const QPoint at = Tree()->visualItemRect(Item(to)).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(Tree()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(Tree()->viewport(), &dropEvent);
    QCoreApplication::processEvents();
  };
  drop(0, Qt::ControlModifier);  // a.txt copied
  EXPECT_EQ(from->GetFiles().size(), 2u);
  EXPECT_NE(to->FindFileExcept("a.txt", TRUE, nullptr), nullptr);
  ClickFolder(from);
  drop(1, {});  // b.txt moved
  EXPECT_EQ(from->GetFiles().size(), 1u);
  EXPECT_NE(to->FindFileExcept("b.txt", TRUE, nullptr), nullptr);
  EXPECT_EQ(Frame()->CurrentFolder(), to);
  // A folder is never dropped into itself.
  EXPECT_EQ(Frame()->DropEntries({to}, to, false), 0);
}

// A drag over a folder that takes no entries (a plug-in's) shows the no-drop answer; dropped anyway,
// nothing moves and the editor says why. A folder dragged onto one of its own folders likewise.
TEST_F(EditorTest, DragOverARefusingFolderIsRefusedAndTheDropSaysWhy) {
  MakeFiles("From", {"a.txt"});
  MakeFiles("Locked", {"x.txt"});
  AddFolder("From");
  AddFolder("Locked");
  job->RebuildView();
  CFsDirEntry* from = Sub(job->GetRoot(), "From");
  CFsDirEntry* locked = Sub(job->GetRoot(), "Locked");
  locked->SetFlags(FSE_EXTERNAL);  // a plug-in's folder
  job->RebuildView();
  ClickFolder(from);
  struct Case {
    CFsDirEntry* target;
    std::function<QMimeData*()> mime;
    UINT text;
  } cases[] = {
      {locked, [&] { return Frame()->FileModel()->mimeData({Frame()->FileModel()->index(0, 0)}); }, 6270000},
      {from, [&] {
         auto* m = new QMimeData;
         m->setData(QString::fromLatin1(kFsEntriesMime), EncodeEntries({job->GetRoot()}));  // the root onto its folder
         return m;
       }, 6270001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScopedScriptedMessages messages;
    std::unique_ptr<QMimeData> mime(c.mime());
    ASSERT_NE(Item(c.target), nullptr);
    const QPoint at = Tree()->visualItemRect(Item(c.target)).center();
    ASSERT_EQ(Tree()->itemAt(at), Item(c.target));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree()->viewport(), &enter);
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction) << "the drag was shown as allowed";
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree()->viewport(), &dropEvent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Shown().empty(); }, 2000)) << "the drop said nothing";
    EXPECT_EQ(messages.Shown()[0].text, LoadResString(c.text));
  }
  EXPECT_EQ(from->GetFiles().size(), 1u);
  EXPECT_EQ(locked->GetFiles().size(), 1u);
}

// Find Next without a search text asks for one; each further F3 goes on from the last match.
TEST_F(EditorTest, FindNextAsksForTheTextAndSelectsEachMatch) {
  FindNextPattern().clear();
  GetFindNext().Reset();
  MakeFiles("One", {"report.txt", "other.txt"});
  MakeFiles("Two", {"report.txt"});
  AddFolder("One");
  AddFolder("Two");
  job->RebuildView();
  ASSERT_TRUE(job->m_bJolietView == FALSE);
  Tree()->setFocus();
  Tree()->setCurrentItem(Item(job->GetRoot()));
  bool asked = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CFindDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    asked = true;
    QTest::keyClicks(dlg->Field(), "REPORT.TXT");
    QTest::mouseClick(dlg->FindNextButton(), Qt::LeftButton);
  });
  QTest::keyClick(Tree(), Qt::Key_F3);
  ASSERT_TRUE(asked);
  host->activateWindow();  // a closed dialog leaves no active window on this platform
  QCoreApplication::processEvents();
  std::vector<CString> found;
  for (int i = 0; i < 2; ++i) {
    const std::vector<CFsEntry*> selected = Frame()->SelectedEntries();
    ASSERT_EQ(selected.size(), 1u);
    found.push_back(selected[0]->GetParent()->GetJolietName() + "/" + selected[0]->GetJolietName());
    EXPECT_TRUE(List()->hasFocus());
    QTest::keyClick(List(), Qt::Key_F3);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<CString>{"One/report.txt", "Two/report.txt"}));
}

// Runs the sheet that the key opens: act on it, then OK.
void RunSheet(QWidget* view, const std::function<void(TPropertySheet&)>& act) {
  // A closed sheet leaves no active window behind on this platform: shortcuts need one.
  view->window()->activateWindow();
  QCoreApplication::processEvents();
  view->setFocus();
  bool reached = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* sheet = qobject_cast<TPropertySheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    reached = true;
    act(*sheet);
    auto* box = sheet->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) ok = b;
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  timer.start(0);
  QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(reached);
}

TEST_F(EditorTest, PropertyPagesSetDatesAndHiddenFlagsOfSeveralFiles) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  MakeFiles("Pics", {"e.txt", "f.txt", "g.txt"});
  AddFolder("Pics");
  job->RebuildView();
  CFsDirEntry* pics = Sub(job->GetRoot(), "Pics");
  ClickFolder(pics);
  ClickRow("e.txt");
  ClickRow("f.txt", Qt::ControlModifier);
  RunSheet(List(), [](TPropertySheet& sheet) {
    ASSERT_EQ(sheet.GetPageCount(), 3);
    sheet.SetActivePage(1);  // pages take their values when they were shown
    auto* isoPage = static_cast<EntryNamesPage*>(sheet.GetPage(1));
    EXPECT_FALSE(isoPage->NameField()->isEnabled());  // several files: no name
    isoPage->DateBox()->setChecked(true);
    isoPage->DateField()->setDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    isoPage->HiddenBox()->setCheckState(Qt::Checked);
    sheet.SetActivePage(2);
    auto* jolietPage = static_cast<EntryNamesPage*>(sheet.GetPage(2));
    jolietPage->DateBox()->setChecked(true);
    jolietPage->DateField()->setDateTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
  });
  // The list is made again after the sheet and the two files stay selected, the last one current.
  std::vector<std::string> selected;
  for (const QModelIndex& i : List()->selectionModel()->selectedRows())
    selected.push_back(List()->model()->index(i.row(), 0).data().toString().toStdString());
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"E.TXT", "F.TXT"}));  // the view shows ISO 9660 names
  EXPECT_EQ(List()->currentIndex().siblingAtColumn(0).data().toString().toStdString(), "F.TXT");
  // The folder's properties: its hidden flag in the Joliet tree.
  Tree()->setFocus();
  Tree()->setCurrentItem(Item(pics));
  EXPECT_TRUE(Frame()->IsCommandEnabled(IDC_FS_PROPERTIES));
  RunSheet(Tree(), [](TPropertySheet& sheet) {
    sheet.SetActivePage(2);
    auto* jolietPage = static_cast<EntryNamesPage*>(sheet.GetPage(2));
    jolietPage->HiddenBox()->setCheckState(Qt::Checked);
  });
  EXPECT_TRUE(pics->IsHidden(TRUE));
  EXPECT_FALSE(pics->IsHidden(FALSE));

  const std::string iso = BuildAndStream();
  const std::string isoList = Capture({"isoinfo", "-l", "-i", iso});
  const std::string jolietList = Capture({"isoinfo", "-J", "-l", "-i", iso});
  // Hidden files carry the existence bit (01) and the new date; g keeps its own.
  std::smatch m;
  EXPECT_TRUE(std::regex_search(isoList, m, std::regex(R"(Feb  3 2001 \[ *\d+ 01\]  E\.TXT;1)"))) << isoList;
  EXPECT_TRUE(std::regex_search(isoList, m, std::regex(R"(Feb  3 2001 \[ *\d+ 01\]  F\.TXT;1)"))) << isoList;
  EXPECT_TRUE(std::regex_search(isoList, m, std::regex(R"(\[ *\d+ 00\]  G\.TXT;1)"))) << isoList;
  EXPECT_TRUE(std::regex_search(jolietList, m, std::regex(R"(Dec 31 1999 \[ *\d+ 00\]  e\.txt)"))) << jolietList;
  EXPECT_TRUE(std::regex_search(jolietList, m, std::regex(R"(\[ *\d+ 03\]  Pics)"))) << jolietList;
}

// Clicks a button of the sheet's page as a person does.
void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
}

// The folder's Common page edits its filters; every page's Defaults drops the edits made on it; the name
// field takes only what the name level allows, raised to capitals.
TEST_F(EditorTest, FolderPagesEditFiltersAndPutDefaultsBack) {
  GetAppSettings().m_isoNames = NAMES_ISOL1;
  MakeFiles("Docs", {"keep.txt", "drop.tmp"});
  AddFolder("Docs");
  job->RebuildView();
  CFsDirEntry* docs = Sub(job->GetRoot(), "Docs");
  ClickFolder(docs);
  ASSERT_EQ(Frame()->FileModel()->Rows().size(), 2u);
  Tree()->setFocus();
  Tree()->setCurrentItem(Item(docs));
  bool filterDialogShown = false;
  RunSheet(Tree(), [&](TPropertySheet& sheet) {
    auto* common = static_cast<EntryCommonPage*>(sheet.GetPage(0));
    EXPECT_FALSE(common->NoIsoBox()->isVisible());  // beginners see only the filters
    // Edit... opens the Filter dialog: a rule that leaves out "*.tmp", then OK.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<FilterDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      filterDialogShown = true;
      QTest::keyClicks(dlg->ValueField(), "*.tmp");
      QTest::mouseClick(dlg->findChild<QPushButton*>("add"), Qt::LeftButton);
      QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    Click(common->FiltersButton());
    sheet.SetActivePage(1);
    auto* iso = static_cast<EntryNamesPage*>(sheet.GetPage(1));
    iso->NameField()->selectAll();
    QTest::keyClicks(iso->NameField(), "ab.c d_1");
    EXPECT_EQ(iso->NameField()->text(), "ABCD_1");
    Click(iso->DefaultsButton());
    EXPECT_EQ(iso->NameField()->text().toStdString(), docs->GetIsoName());
    QTest::keyClick(iso->HiddenBox(), Qt::Key_Space);
    EXPECT_TRUE(iso->HiddenBox()->isChecked());
    Click(iso->DefaultsButton());
    EXPECT_FALSE(iso->HiddenBox()->isChecked());
  });
  EXPECT_TRUE(filterDialogShown);
  ASSERT_NE(docs->GetFilterRules(), nullptr);
  EXPECT_EQ(docs->GetFilterRules()->m_pattern, "*.TMP");
  EXPECT_EQ(docs->GetIsoName(), "DOCS");
  EXPECT_FALSE(docs->IsHidden(FALSE));
  // The filter took the file out of both trees; the other stays.
  for (CFsFileEntry* f : docs->GetFiles()) {
    const bool kept = f->GetJolietName() == "keep.txt";
    EXPECT_EQ(f->TestFlags(FSE_ISOLINKED) != 0, kept) << f->GetJolietName();
    EXPECT_EQ(f->TestFlags(FSE_JOLIETLINKED) != 0, kept) << f->GetJolietName();
  }

  // Experts see the exclusion boxes; Defaults takes a check back.
  GetAppSettings().m_experience = 10;
  Tree()->setCurrentItem(Item(docs));
  RunSheet(Tree(), [&](TPropertySheet& sheet) {
    auto* common = static_cast<EntryCommonPage*>(sheet.GetPage(0));
    EXPECT_TRUE(common->NoIsoBox()->isVisible());
    QTest::keyClick(common->NoIsoBox(), Qt::Key_Space);
    EXPECT_TRUE(common->NoIsoBox()->isChecked());
    Click(common->DefaultsButton());
    EXPECT_FALSE(common->NoIsoBox()->isChecked());
  });
  EXPECT_FALSE(docs->TestFlags(FSE_NOISO));
}

// The file pages name a file's origin, size and version; with several files a given date changes only
// the day of each file and keeps its own time, and parts left without a value change nothing.
TEST_F(EditorTest, FilePagesShowTheFileAndChangeOnlyWhatWasGiven) {
  MakeFiles("Pics", {"e.txt", "f.txt"}, 1536);
  AddFolder("Pics");
  job->RebuildView();
  CFsDirEntry* pics = Sub(job->GetRoot(), "Pics");
  ClickFolder(pics);
  std::map<CString, FsDateTime> before;
  for (CFsFileEntry* f : pics->GetFiles()) {
    ASSERT_TRUE(f->GetDate(before[f->GetJolietName()], FALSE));
    f->SetHidden(f->GetJolietName() == "e.txt", FALSE);  // a mixed hidden state
  }
  auto dateOf = [&](const char* name) {
    FsDateTime d;
    for (CFsFileEntry* f : pics->GetFiles())
      if (f->GetJolietName() == name) f->GetDate(d, FALSE);
    return d;
  };

  ClickRow("e.txt");
  RunSheet(List(), [&](TPropertySheet& sheet) {
    auto* common = static_cast<EntryCommonPage*>(sheet.GetPage(0));
    EXPECT_EQ(common->OriginField()->text().toStdString(), base + "/Pics/e.txt");
    EXPECT_TRUE(common->SizeField()->text().contains("1,536 Bytes") || common->SizeField()->text().contains("1536"))
        << common->SizeField()->text().toStdString();
    EXPECT_EQ(common->DiscField(), nullptr);  // one disc: no disc row
    sheet.SetActivePage(1);
    auto* iso = static_cast<EntryNamesPage*>(sheet.GetPage(1));
    EXPECT_EQ(iso->VersionText()->text(), "Version 1");
    EXPECT_TRUE(iso->DateBox()->isChecked());
    EXPECT_EQ(iso->DateField()->date(), QDate(before["e.txt"].year, before["e.txt"].month, before["e.txt"].day));
  });
  EXPECT_EQ(dateOf("e.txt").Serial(), before["e.txt"].Serial());  // OK without edits keeps the date

  ClickRow("f.txt", Qt::ControlModifier);
  RunSheet(List(), [&](TPropertySheet& sheet) {
    auto* common = static_cast<EntryCommonPage*>(sheet.GetPage(0));
    EXPECT_EQ(common->OriginField()->text(), "- Multiple selection -");
    sheet.SetActivePage(1);
    auto* iso = static_cast<EntryNamesPage*>(sheet.GetPage(1));
    EXPECT_EQ(iso->NameField()->text(), "- Multiple selection -");
    EXPECT_FALSE(iso->DateBox()->isChecked());
    EXPECT_FALSE(iso->TimeBox()->isChecked());
    EXPECT_EQ(iso->HiddenBox()->checkState(), Qt::PartiallyChecked);
    // Only the date is given.
    QTest::keyClick(iso->DateBox(), Qt::Key_Space);
    EXPECT_TRUE(iso->DateField()->isEnabled());
    EXPECT_FALSE(iso->TimeField()->isEnabled());
    iso->DateField()->setFocus();
    iso->DateField()->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(iso->DateField(), "20010203");
    EXPECT_EQ(iso->DateField()->date(), QDate(2001, 2, 3));
  });
  for (const char* name : {"e.txt", "f.txt"}) {
    const FsDateTime d = dateOf(name);
    const FsDateTime& was = before[name];
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day}), std::vector<int>({2001, 2, 3})) << name;
    EXPECT_EQ(std::vector<int>({d.hour, d.minute, d.second}), std::vector<int>({was.hour, was.minute, was.second}))
        << name;
  }
  for (CFsFileEntry* f : pics->GetFiles())  // the mixed hidden box left as it was
    EXPECT_EQ(f->IsHidden(FALSE) != 0, f->GetJolietName() == "e.txt");
}

TEST_F(EditorTest, DiscOfAFileInASpannedSet) {
  MakeFiles("Set", {"whole.bin", "split.bin"});
  AddFolder("Set");
  CFsDirEntry* set = Sub(job->GetRoot(), "Set");
  CFsFileEntry* whole = set->FindFile("whole.bin", TRUE, -1, FALSE);
  CFsFileEntry* split = set->FindFile("split.bin", TRUE, -1, FALSE);
  ASSERT_TRUE(whole && split);
  whole->SetDiscNumber(2);
  for (BYTE disc : {1, 2, 3}) split->AppendSplitExtent(new SPLIT_EXTENT{disc, 0, 1, 0, nullptr});
  EXPECT_EQ(FileDiscText(whole, 4), "2 of 4");
  EXPECT_EQ(FileDiscText(split, 4), "3 parts from disc 1 to 3");
  // The Common page shows the row only in a set of several discs.
  job->m_nDiscCount = 4;
  EntryCommonPage page(*job, {whole});
  ASSERT_NE(page.DiscField(), nullptr);
  EXPECT_EQ(page.DiscField()->text(), "2 of 4");
  whole->SetIsoVersion(0);
  EntryNamesPage iso({whole}, false);
  EXPECT_EQ(iso.VersionText()->text(), "Version : None");
}

// A build the layout refused leaves start action 3: the next activation walks the formatter's conflicts,
// and shows nothing once the list is empty.
TEST_F(EditorTest, NextActivationWalksTheConflictsOfARefusedLayout) {
  CFsFileEntry* bad = nullptr;
  ASSERT_NO_FATAL_FAILURE(bad = AddFileOfABadIsoName());
  CString text;
  ASSERT_NE(job->CheckLayout(text), 0);
  ASSERT_NE(GetFSysViolations()->next, nullptr);

  auto activateWith = [this](int action) {
    job->Deactivate();
    job->m_nStartAction = action;
    CFsEntry* shown = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CResolveConflictDlg*>(QApplication::activeModalWidget())) {
        shown = static_cast<CFsEntry*>(dlg->Current()->node->owner);
        // The program's own pages: the name page of the offending tree, then the common page.
        EXPECT_TRUE(dlg->Sheet() && dlg->Sheet()->GetPageCount() == 2);
        if (dlg->Sheet() && dlg->Sheet()->GetPageCount() > 0) {
          EXPECT_NE(dynamic_cast<EntryNamesPage*>(dlg->Sheet()->GetPage(0)), nullptr);
        }
        dlg->reject();
      }
    });
    poll.start(10);
    job->Activate(1);
    // The walk is posted to the event loop; the dialog, when it opens, runs until the poll closes it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return shown;
  };
  EXPECT_EQ(activateWith(FSA_NAME_CONFLICTS), bad);
  EXPECT_EQ(job->m_nStartAction, FSA_NONE);
  EXPECT_EQ(activateWith(FSA_NONE), nullptr);
  // Conflicts resolved meanwhile: nothing to walk, and no other window.
  GetFSysVolume()->checkNames = 0;
  ASSERT_EQ(job->CheckLayout(text), 0);
  EXPECT_EQ(activateWith(FSA_NAME_CONFLICTS), nullptr);
}

// A conflict's pages applied by Next change the project as any other edit does: it is marked changed and the
// size meter counted again; a walk cancelled at once changes nothing.
TEST_F(EditorTest, ANextInTheConflictWalkMarksTheProjectChangedAndCountsIt) {
  ASSERT_NO_FATAL_FAILURE(AddFileOfABadIsoName());

  static int modified = 0, counted = 0;
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  const auto hostSetModified = cb->SetModified;
  const auto hostRefresh = cb->RefreshTrackList;
  cb->SetModified = [](BOOL on) -> BOOL { return modified += on ? 1 : 0; };
  cb->RefreshTrackList = [] { ++counted; };
  auto checkAnswering = [this](bool next) {
    modified = counted = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CResolveConflictDlg*>(QApplication::activeModalWidget()))
        next ? dlg->NextButton()->click() : dlg->reject();
    });
    poll.start(10);
    Frame()->OnCommand(IDC_FS_CHECK);
  };
  checkAnswering(false);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(counted, 0);
  checkAnswering(true);
  cb->SetModified = hostSetModified;
  cb->RefreshTrackList = hostRefresh;
  EXPECT_EQ(modified, 1);
  EXPECT_GE(counted, 1);
}

// The name page refuses a sibling's name when it is left (the entry keeps its name), shows where the entry
// is from the root in both trees, read only, and is editable when the first chosen entry is.
TEST_F(EditorTest, NamePageRefusesASiblingsNameAndShowsTheFoldersPath) {
  MakeFiles("Set", {"a.txt", "b.txt"});
  std::filesystem::create_directories(base + "/Set/Sub");
  AddFolder("Set");
  job->RebuildView();
  CFsDirEntry* set = Sub(job->GetRoot(), "Set");
  CFsFileEntry* a = set->FindFileExcept("a.txt", TRUE, nullptr);
  ASSERT_NE(a, nullptr);
  struct Case {
    bool joliet;
    const char* typed;
    const char* message;
  } cases[] = {{false, "B.TXT", "A file with this name already exists"},
               {false, "SUB", "A folder with this name already exists"},
               {true, "b.txt", "A file with this name already exists"},
               {true, "Sub", "A folder with this name already exists"}};
  for (const Case& c : cases) {
    ScopedScriptedMessages messages;
    EntryNamesPage page({a}, c.joliet);
    page.NameField()->setText(c.typed);
    EXPECT_FALSE(page.OnKillActive()) << c.typed;
    ASSERT_EQ(messages.Shown().size(), 1u) << c.typed;
    EXPECT_EQ(messages.Shown()[0].text, c.message);
    page.OnOK();
    EXPECT_EQ(c.joliet ? a->GetJolietName() : a->GetIsoName(), c.joliet ? "a.txt" : "A.TXT");
    ASSERT_NE(page.PathField(), nullptr);
    EXPECT_TRUE(page.PathField()->isReadOnly());
    EXPECT_EQ(page.PathField()->text().toStdString(), c.joliet ? "\\Set" : "\\SET");
  }
  // A locked entry after the first leaves the page editable; a locked first entry does not.
  CFsFileEntry* b = set->FindFileExcept("b.txt", TRUE, nullptr);
  b->SetFlags(FSE_GENERATED);
  EXPECT_TRUE(EntryNamesPage({a, b}, false).isEnabled());
  EXPECT_FALSE(EntryNamesPage({b, a}, false).isEnabled());
}

// Check, when the layout is made, has the project window show the size just computed.
TEST_F(EditorTest, CheckPostsRefreshTime) {
  MakeFiles("x", {"x.txt"});
  AddFolder("x");
  int refreshes = 0;
  GetCommandRouter().SetHandler(CommandLevel::View, IDC_FS_REFRESH_TIME, [&](UINT) { ++refreshes; });
  ScopedScriptedMessages messages;
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_CHECK));
  EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, 5000));
  GetCommandRouter().RemoveHandler(CommandLevel::View, IDC_FS_REFRESH_TIME, IDC_FS_REFRESH_TIME);
}

// File rows carry the icon of their type; a plug-in's entry names the project type that made it.
TEST_F(EditorTest, FileRowsShowTheirTypeAndThePluginThatMadeThem) {
  SetUpLook();  // the fallback theme, as at start-up
  MakeFiles("Mixed", {"photo.png", "notes.txt", "other.txt", "page.html"});
  AddFolder("Mixed");
  job->RebuildView();
  CFsDirEntry* mixed = Sub(job->GetRoot(), "Mixed");
  ClickFolder(mixed);
  std::map<CString, QString> iconOf;
  FileListModel* model = Frame()->FileModel();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QIcon icon = model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull()) << row;
    iconOf[model->Rows()[size_t(row)]->GetJolietName()] = icon.name();
  }
  EXPECT_EQ(iconOf["photo.png"], "image-png");
  EXPECT_EQ(iconOf["notes.txt"], iconOf["other.txt"]);
  EXPECT_NE(iconOf["notes.txt"], iconOf["page.html"]);
  EXPECT_NE(iconOf["notes.txt"], iconOf["photo.png"]);

  CFsFileEntry* made = mixed->FindFile("notes.txt", TRUE, -1, FALSE);
  ASSERT_NE(made, nullptr);
  made->SetFlags(FSE_EXTERNAL);
  EXPECT_EQ(FileColumnText(made, FSCOL_ORIGIN, false), "External");  // no owner
  static ZEB_PLUGINFO album{};
  std::strcpy(album.szDisplayName, "Video CD");
  CCDJobRAW owner;
  owner.m_pTypeInfo = &album;
  job->m_pFSOwner = &owner;
  EXPECT_EQ(FileColumnText(made, FSCOL_ORIGIN, false), "Video CD");
  job->m_pFSOwner = nullptr;
}

// Reads the volume identifier of the first descriptor of that type (1 primary, 2 supplementary).
std::u16string VolumeIdOf(const std::string& image, int type) {
  const std::string bytes = testsupport::ReadFile(image);
  for (size_t sector = 16; (sector + 1) * 2048 <= bytes.size() && sector < 32; ++sector) {
    const char* d = bytes.data() + sector * 2048;
    if (BYTE(d[0]) != type) continue;
    std::u16string out;
    for (int i = 0; i < 16; ++i) out += char16_t((BYTE(d[40 + 2 * i]) << 8) | BYTE(d[41 + 2 * i]));
    return out;
  }
  return u"";
}

TEST_F(EditorTest, VolumeLabelAndDescriptorTextsReachTheImage) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  GetAppSettings().m_experience = 10;
  MakeFiles("Any", {"x.txt"});
  AddFolder("Any");
  job->RebuildView();
  Tree()->setFocus();
  Tree()->setCurrentItem(Item(job->GetRoot()));
  EditWith(Tree(), "my disc: one");
  EXPECT_NE(Item(job->GetRoot())->text(0).toStdString().find("MY_DISC__ONE"), std::string::npos);
  RunSheet(Tree(), [](TPropertySheet& sheet) {  // the root's properties are the file system's
    ASSERT_EQ(sheet.GetPageCount(), 6);  // General, two descriptors, Checking, Multisession, Autorun
    // Checking: the name level is fixed once the project has entries; Multisession: a plain choice.
    auto* checking = static_cast<FileSystemCheckingPage*>(sheet.GetPage(3));
    auto* multisession = static_cast<FileSystemMultisessionPage*>(sheet.GetPage(4));
    sheet.SetActivePage(3);
    EXPECT_FALSE(checking->NameButton(0)->isEnabled());
    checking->DepthBox()->setChecked(false);
    sheet.SetActivePage(4);
    multisession->HandlingButton(3)->setChecked(true);
    sheet.SetActivePage(2);
    sheet.SetActivePage(1);
    auto* joliet = static_cast<VolumeDescriptorPage*>(sheet.GetPage(1));
    auto* isoPage = static_cast<VolumeDescriptorPage*>(sheet.GetPage(2));
    EXPECT_EQ(joliet->Field(0)->text().toStdString(), "my disc_ one");
    joliet->Field(3)->setText("Joliet Publisher");
    // Copied to the ISO 9660 page, the texts are raised and lose what its fields do not take.
    joliet->Field(6)->setText("abs tract.txt");
    ASSERT_TRUE(joliet->CopyButton()->isVisible());
    QTest::mouseClick(joliet->CopyButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.GetActivePage(), isoPage);
    EXPECT_EQ(isoPage->Field(0)->text().toStdString(), "MYDISC_ONE");
    isoPage->Field(0)->setText("MY_DISC__ONE");
    EXPECT_EQ(isoPage->Field(3)->text().toStdString(), "JOLIET PUBLISHER");
    EXPECT_EQ(isoPage->Field(6)->text().toStdString(), "ABSTRACT.TXT");
    isoPage->Field(3)->setText("ISO PUBLISHER");
    isoPage->Field(5)->setText("");
    QTest::keyClicks(isoPage->Field(5), "copy right.txt");
    EXPECT_EQ(isoPage->Field(5)->text().toStdString(), "COPYRIGHT.TXT");
    isoPage->SaveDefaultBox()->setChecked(true);
  });
  EXPECT_EQ(GetAppSettings().m_isoPvd.publisher, "ISO PUBLISHER");
  EXPECT_FALSE(GetAppSettings().m_checkLevels);
  EXPECT_EQ(GetFSysVolume()->checkLevel, 0);
  EXPECT_EQ(GetAppSettings().m_multisessionFileHandling, 3);
  const std::string iso = BuildAndStream();
  const std::string info = Capture({"isoinfo", "-d", "-i", iso});
  EXPECT_NE(info.find("Volume id: MY_DISC__ONE"), std::string::npos) << info;
  EXPECT_NE(info.find("Publisher id: ISO PUBLISHER"), std::string::npos) << info;
  EXPECT_NE(info.find("Copyright File id: COPYRIGHT.TXT"), std::string::npos) << info;
  EXPECT_NE(info.find("Abstract File id: ABSTRACT.TXT"), std::string::npos) << info;
  EXPECT_EQ(GetAppSettings().m_isoPvd.copyright, "COPYRIGHT.TXT");
  EXPECT_EQ(VolumeIdOf(iso, 2), std::u16string(u"my disc_ one    "));
}

// xorriso's "File data lba" of every file, by path.
std::map<std::string, long> ReportedBlocks(const std::string& iso) {
  std::map<std::string, long> out;
  std::istringstream lines(Capture({"xorriso", "-indev", iso, "-find", "/", "-exec", "report_lba"}));
  std::string line;
  const std::regex pattern(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,.*'(.*)'$)");
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_search(line, m, pattern)) out[m[2]] = std::stol(m[1]);
  return out;
}

TEST_F(EditorTest, PlacementBlockNumbersMatchTheImageBeforeAndAfterMoves) {
  TESSARO_REQUIRE_TOOL("xorriso");
  MakeFiles("Data", {"one.bin", "two.bin", "three.bin", "four.bin"}, 5000);
  AddFolder("Data");
  job->SetJolietView(TRUE);  // the paths xorriso reports are the Joliet ones
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_EDIT_PLACEMENT));
  ASSERT_TRUE(Frame()->IsPlacementMode());
  QTreeWidget* list = Frame()->PlacementList();
  // Tab alternates between the levels and the list as between folders and files.
  EXPECT_EQ(job->OnTabulator(1), 1);
  EXPECT_TRUE(Frame()->PriorityTree()->hasFocus());
  EXPECT_EQ(job->OnTabulator(1), 0);
  EXPECT_TRUE(list->hasFocus());
  auto compare = [&](const char* when) {
    const std::string iso = BuildAndStream();
    const std::map<std::string, long> reported = ReportedBlocks(iso);
    Frame()->FillPlacementList(Frame()->CurrentPriority());
    int files = 0;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
      QTreeWidgetItem* item = list->topLevelItem(r);
      std::string path = item->text(2).toStdString() + "/" + item->text(0).toStdString();
      std::replace(path.begin(), path.end(), '\\', '/');
      while (path.find("//") != std::string::npos) path.erase(path.find("//"), 1);
      auto it = reported.find(path.front() == '/' ? path : "/" + path);
      if (it == reported.end()) continue;  // folders
      ++files;
      EXPECT_EQ(item->text(1).toLong(), it->second) << when << " " << path;
    }
    EXPECT_EQ(files, 4) << when;
  };
  compare("before");
  // The first row to the end of the session, then another one to the high level.
  list->setFocus();
  list->clearSelection();
  int first = -1;
  for (int r = 0; r < list->topLevelItemCount() && first < 0; ++r)
    if (list->topLevelItem(r)->text(0).endsWith(".bin")) first = r;
  ASSERT_GE(first, 0);
  const QString moved = list->topLevelItem(first)->text(0);
  list->topLevelItem(first)->setSelected(true);
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_PLACE_END));
  EXPECT_EQ(list->topLevelItem(list->topLevelItemCount() - 1)->text(0), moved);
  EXPECT_TRUE(list->topLevelItem(list->topLevelItemCount() - 1)->isSelected());
  compare("after the move");
  list->clearSelection();
  list->topLevelItem(list->topLevelItemCount() - 1)->setSelected(true);
  Frame()->SetSelectionPriority(10000);
  bool gone = true;
  for (int r = 0; r < list->topLevelItemCount(); ++r) gone = gone && list->topLevelItem(r)->text(0) != moved;
  EXPECT_TRUE(gone);
  const std::string iso = BuildAndStream();
  const std::map<std::string, long> reported = ReportedBlocks(iso);
  long lowest = 1L << 30;
  std::string lowestPath;
  for (const auto& [path, block] : reported)
    if (block < lowest) lowest = block, lowestPath = path;
  EXPECT_EQ(lowestPath, "/Data/" + moved.toStdString()) << "the high level comes first";
}

// The source browser hands the job a payload with the point of the drop; another program drops a URL list
// on the file list.
TEST_F(EditorTest, DropsFromTheSourceBrowserAndFromOtherPrograms) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  ScopedScriptedMessages messages;
  MakeFiles("Photos", {"p1.jpg", "p2.jpg"});
  ASSERT_TRUE(testsupport::WriteFile(base + "/loose.txt", "loose"));
  CFsDirEntry* target = AddNewFolder(job->GetRoot());
  ASSERT_TRUE(RenameFromEdit(target, "Target"));
  job->RebuildView();

  CDragInfo payload;
  ASSERT_TRUE(BuildFileDropPayload({base + "/Photos"}, payload));
  const QPoint over = Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(Item(target)).center());
  EXPECT_TRUE(job->DragQuery(&payload, over.x(), over.y(), 0, 0));
  ASSERT_TRUE(job->DragDrop(&payload, over.x(), over.y(), 0, 0));
  CFsDirEntry* photos = Sub(target, "Photos");
  ASSERT_NE(photos, nullptr);
  EXPECT_EQ(photos->GetFiles().size(), 2u);
  EXPECT_EQ(Frame()->CurrentFolder(), target);
  ASSERT_NE(Item(photos), nullptr);  // shown under the expanded target
  // Outside the editor's views no folder takes it.
  EXPECT_FALSE(job->DragQuery(&payload, -5000, -5000, 0, 0));

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(base + "/loose.txt"))});
  const QPoint at = List()->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(List()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(List()->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  QTRY_VERIFY(target->FindFileExcept("loose.txt", TRUE, nullptr) != nullptr);
  EXPECT_EQ(Frame()->FileModel()->Rows().size(), 1u);
  EXPECT_TRUE(messages.Shown().empty());

  const std::string iso = BuildAndStream();
  const std::string jolietList = Capture({"isoinfo", "-J", "-l", "-i", iso});
  EXPECT_NE(jolietList.find("Directory listing of /Target/Photos/"), std::string::npos) << jolietList;
  EXPECT_NE(jolietList.find("p2.jpg"), std::string::npos) << jolietList;
  EXPECT_NE(jolietList.find("loose.txt"), std::string::npos) << jolietList;
}

// Another program drops files of two folders and a folder of a third on the file list: every one is added, and
// the disc holds them all.
TEST_F(EditorTest, ADropFromSeveralFoldersAddsEveryItem) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  ScopedScriptedMessages messages;
  MakeFiles("One", {"a.txt", "b.txt"});
  MakeFiles("Two", {"c.txt"});
  MakeFiles("Three/Inner", {"d.txt"});
  job->RebuildView();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(base + "/One/a.txt")),
                QUrl::fromLocalFile(QString::fromStdString(base + "/Two/c.txt")),
                QUrl::fromLocalFile(QString::fromStdString(base + "/One/b.txt")),
                QUrl::fromLocalFile(QString::fromStdString(base + "/Three/Inner"))});
  const QPoint at = List()->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(List()->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(List()->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  CFsDirEntry* root = job->GetRoot();
  // The drop is taken once its event is over; the last folder's item comes last.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sub(root, "Inner") != nullptr; }, 10000));
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    EXPECT_NE(root->FindFileExcept(name, TRUE, nullptr), nullptr) << name;
  EXPECT_TRUE(messages.Shown().empty());

  const std::string jolietList = Capture({"isoinfo", "-J", "-l", "-i", BuildAndStream()});
  for (const char* name : {"a.txt", "b.txt", "c.txt", "Directory listing of /Inner/", "d.txt"})
    EXPECT_NE(jolietList.find(name), std::string::npos) << name << "\n" << jolietList;
}

// A pipe dropped beside a file holds no file data: it is left out when dropped, named as a folder's read
// names one, and the file beside it comes in.
TEST_F(EditorTest, DroppedPipeIsLeftOutAtOnceWithItsNotice) {
  ScopedScriptedMessages messages;
  ASSERT_TRUE(testsupport::WriteFile(base + "/plain.txt", "plain"));
  ASSERT_EQ(mkfifo((base + "/pipe").c_str(), 0644), 0);
  job->RebuildView();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(base + "/pipe")),
                QUrl::fromLocalFile(QString::fromStdString(base + "/plain.txt"))});
  const QPoint at = List()->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(List()->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(List()->viewport(), &drop);
  QTRY_VERIFY(job->GetRoot()->FindFileExcept("plain.txt", TRUE, nullptr) != nullptr);
  EXPECT_EQ(job->GetRoot()->FindFileExcept("pipe", TRUE, nullptr), nullptr);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Left out: " + base + "/pipe is no file or folder (a pipe, socket or device).");
}

// A drop leaves open the folders that were open, and the toolbar's buttons follow the new contents.
TEST_F(EditorTest, DropKeepsOpenFoldersAndRefreshesTheToolbar) {
  ScopedScriptedMessages messages;
  GetAppSettings().m_isoToolbar = TRUE;
  ASSERT_EQ(job->Activate(1), 1);
  QToolBar* bar = Frame()->Toolbar();
  ASSERT_NE(bar, nullptr);
  QAction* check = bar->findChild<QAction*>(QString("cmd%1").arg(IDC_FS_CHECK));
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->isEnabled());  // nothing on the disc yet

  // A boot image set from the track list's Boot Properties... makes the disc no longer empty.
  ASSERT_TRUE(testsupport::WriteFile(base + "/boot.img", std::string(1474560, '\0')));
  job->GetBootInfo()->SetImageFile(base + "/boot.img");
  QMenu trackMenu;
  ASSERT_EQ(job->QueryContextMenu(2, reinterpret_cast<LPARAM>(&trackMenu), 32933, 32952, 1, 0), 1);
  CloseNextBootSheet(nullptr, true);
  EXPECT_EQ(job->DoContextCommand(2, 32933, 0, 0), 1);
  ASSERT_FALSE(job->IsEmpty());
  EXPECT_TRUE(check->isEnabled());

  MakeFiles("Docs/Inner", {"a.txt"});
  MakeFiles("More", {"m.txt"});
  auto dropOnRoot = [&](const std::string& folder) {
    CDragInfo payload;
    ASSERT_TRUE(BuildFileDropPayload({base + "/" + folder}, payload));
    const QPoint at = Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(Tree()->topLevelItem(0)).center());
    ASSERT_TRUE(job->DragDrop(&payload, at.x(), at.y(), 0, 0));
  };
  dropOnRoot("Docs");

  CFsDirEntry* docs = Sub(job->GetRoot(), "Docs");
  ASSERT_NE(docs, nullptr);
  Item(docs)->setExpanded(true);
  CFsDirEntry* inner = Sub(docs, "Inner");
  ASSERT_NE(inner, nullptr);
  Item(inner)->setExpanded(true);
  dropOnRoot("More");
  ASSERT_NE(Sub(job->GetRoot(), "More"), nullptr);
  ASSERT_NE(Item(docs), nullptr);
  EXPECT_TRUE(Item(docs)->isExpanded());
  ASSERT_NE(Item(inner), nullptr);
  EXPECT_TRUE(Item(inner)->isExpanded());
  EXPECT_TRUE(messages.Shown().empty());
}

// The job's popup in the main menu and the view's update requests follow the editor's rules; the toolbar
// comes and goes with its command and shows the placement buttons only in the placement view.
TEST_F(EditorTest, JobMenuUpdateRequestsAndToolbar) {
  GetAppSettings().m_isoToolbar = FALSE;
  ASSERT_EQ(job->Activate(1), 1);
  EXPECT_EQ(Frame()->Toolbar(), nullptr);
  LPARAM out = 0;
  ASSERT_EQ(job->GetMenu(0, &out, 0), 1);
  const auto* jobMenu = reinterpret_cast<const JOB_MENU*>(out);
  EXPECT_STREQ(jobMenu->title, "&CD-ROM Editor");
  EXPECT_EQ(jobMenu->command, 32889u);
  EXPECT_STREQ(jobMenu->itemText, "CD-ROM &Editor Toolbar");
  auto* popup = static_cast<QMenu*>(jobMenu->popup);
  ASSERT_NE(popup, nullptr);
  auto action = [popup](UINT id) { return popup->findChild<QAction*>(QString("cmd%1").arg(id)); };
  const QList<QAction*> items = popup->actions();
  for (int i = 1; i < items.size(); ++i) EXPECT_FALSE(items[i - 1]->isSeparator() && items[i]->isSeparator());
  EXPECT_FALSE(items.first()->isSeparator() || items.last()->isSeparator());

  auto ask = [this](UINT id) {
    CCmdUI ui;
    ui.id = id;
    return std::make_pair(job->DoCmdUI(&ui), ui);
  };
  emit popup->aboutToShow();
  EXPECT_FALSE(action(IDC_FS_CHECK)->isEnabled());  // nothing on the disc yet
  EXPECT_TRUE(action(IDC_FS_EDIT_PLACEMENT)->isEnabled());
  EXPECT_FALSE(action(IDC_FS_PLACE_START)->isEnabled());
  EXPECT_TRUE(ask(IDC_FS_IMPORT_SESSION).second.enabled);
  EXPECT_FALSE(ask(IDC_FS_PREVIEW).second.enabled);  // no CD-ROM emulator here
  EXPECT_TRUE(ask(IDC_FS_BOOT).second.enabled);
  EXPECT_TRUE(ask(IDC_FS_LAYERLAP).second.enabled);  // the Layerlap settings of a data project
  EXPECT_EQ(ask(32774).first, 0);  // not an editor command: left to its own handler

  MakeFiles("Data", {"one.bin"});
  AddFolder("Data");
  job->RebuildView();
  EXPECT_TRUE(ask(IDC_FS_CHECK).second.enabled);
  EXPECT_TRUE(ask(IDC_FS_SELECT_ALL).second.enabled);

  action(IDC_FS_TOOLBAR)->trigger();
  QToolBar* bar = Frame()->Toolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(GetAppSettings().m_isoToolbar);
  EXPECT_TRUE(ask(IDC_FS_TOOLBAR).second.checked);
  auto button = [bar](UINT id) { return bar->findChild<QAction*>(QString("cmd%1").arg(id)); };
  ASSERT_NE(button(IDC_FS_PLACE_START), nullptr);
  EXPECT_FALSE(button(IDC_FS_PLACE_START)->isVisible());
  EXPECT_TRUE(button(IDC_FS_CHECK)->isEnabled());

  action(IDC_FS_EDIT_PLACEMENT)->trigger();
  ASSERT_TRUE(Frame()->IsPlacementMode());
  EXPECT_TRUE(button(IDC_FS_PLACE_START)->isVisible());
  const auto [answered, ui] = ask(IDC_FS_EDIT_PLACEMENT);
  EXPECT_EQ(answered, 1);
  EXPECT_TRUE(ui.enabled && ui.checked);
  EXPECT_TRUE(ask(IDC_FS_MOVE_UP).second.enabled);
  EXPECT_FALSE(ask(IDC_FS_DELETE).second.enabled);

  // Leaving the editor takes the toolbar away; coming back brings it again while the setting is on.
  job->Deactivate();
  EXPECT_EQ(Frame()->Toolbar(), nullptr);
  job->Activate(1);
  EXPECT_NE(Frame()->Toolbar(), nullptr);
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_TOOLBAR));
  EXPECT_EQ(Frame()->Toolbar(), nullptr);
  EXPECT_FALSE(GetAppSettings().m_isoToolbar);
  // The project window hands main-menu commands to the job's window it shows, as a command target.
  auto* target = dynamic_cast<ICommandTarget*>(job->m_pWnd);
  ASSERT_NE(target, nullptr);
  CCmdUI viaMenu;
  viaMenu.id = IDC_FS_TOOLBAR;
  EXPECT_TRUE(target->OnUpdateCommand(viaMenu));
  EXPECT_TRUE(viaMenu.enabled);
  EXPECT_TRUE(target->OnCommand(IDC_FS_TOOLBAR));
  EXPECT_NE(Frame()->Toolbar(), nullptr);
}

// The toolbar's buttons show images (the fallback theme, as at start-up), with the command's text as tip.
TEST_F(EditorTest, ToolbarButtonsShowImages) {
  SetUpLook();
  GetAppSettings().m_isoToolbar = TRUE;
  ASSERT_EQ(job->Activate(1), 1);
  QToolBar* bar = Frame()->Toolbar();
  ASSERT_NE(bar, nullptr);
  int buttons = 0;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator()) continue;
    ++buttons;
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    ASSERT_NE(button, nullptr) << action->objectName().toStdString();
    EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << action->toolTip().toStdString();
    EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_FALSE(action->toolTip().isEmpty());
  }
  EXPECT_GE(buttons, 8);
}

// Verify... of the editor's menu and toolbar runs the installed verify on the job once the disc has content;
// Boot Properties... opens the boot sheet, and is off for a project over an imported session.
TEST_F(EditorTest, VerifyAndBootPropertiesOfTheEditor) {
  GetAppSettings().m_isoToolbar = FALSE;
  ASSERT_EQ(job->Activate(1), 1);
  auto ask = [this](UINT id) {
    CCmdUI ui;
    ui.id = id;
    job->DoCmdUI(&ui);
    return ui.enabled;
  };
  MakeFiles("Data", {"one.bin"});
  AddFolder("Data");
  job->RebuildView();
  EXPECT_FALSE(ask(IDC_FS_VERIFY));  // no verify module installed
  int verified = 0;
  SetDiscVerifyCommand([&](CCDJob& verifiedJob) {
    EXPECT_EQ(&verifiedJob, job);
    ++verified;
  });
  struct Uninstall {
    ~Uninstall() { SetDiscVerifyCommand(nullptr); }
  } uninstall;

  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_TOOLBAR));
  QToolBar* bar = Frame()->Toolbar();
  ASSERT_NE(bar, nullptr);
  auto button = [bar](UINT id) { return bar->findChild<QAction*>(QString("cmd%1").arg(id)); };
  ASSERT_NE(button(IDC_FS_VERIFY), nullptr);
  ASSERT_NE(button(IDC_FS_BOOT), nullptr);
  EXPECT_TRUE(button(IDC_FS_VERIFY)->isEnabled());
  EXPECT_TRUE(button(IDC_FS_BOOT)->isEnabled());
  button(IDC_FS_VERIFY)->trigger();
  EXPECT_EQ(verified, 1);

  QString caption;
  CloseNextBootSheet(&caption, false);
  button(IDC_FS_BOOT)->trigger();
  EXPECT_EQ(caption, "Select Boot Properties");

  LPARAM out = 0;
  ASSERT_EQ(job->GetMenu(0, &out, 0), 1);
  auto* popup = static_cast<QMenu*>(reinterpret_cast<const JOB_MENU*>(out)->popup);
  auto action = [popup](UINT id) { return popup->findChild<QAction*>(QString("cmd%1").arg(id)); };
  job->m_bImportedSession = TRUE;
  emit popup->aboutToShow();
  EXPECT_FALSE(action(IDC_FS_BOOT)->isEnabled());
  EXPECT_TRUE(action(IDC_FS_VERIFY)->isEnabled());
  job->m_bImportedSession = FALSE;
  emit popup->aboutToShow();
  EXPECT_TRUE(action(IDC_FS_BOOT)->isEnabled());
  action(IDC_FS_VERIFY)->trigger();
  EXPECT_EQ(verified, 2);
}

// The track list hands the job (track, menu, first id, last id, flags, 0); the job's item carries the first
// id, and Boot Properties opens the boot properties sheet on the job's settings.
TEST_F(EditorTest, TrackListContextItemOfTheJob) {
  QMenu menu;
  EXPECT_EQ(job->QueryContextMenu(2, reinterpret_cast<LPARAM>(&menu), 32933, 32952, 1, 0), 1);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_TRUE(menu.actions()[0]->isSeparator());
  QAction* item = menu.actions()[1];
  EXPECT_EQ(item->text(), "&Boot Properties...");
  EXPECT_EQ(item->data().toUInt(), 32933u);
  EXPECT_TRUE(item->isEnabled());
  CCmdUI ui;
  ui.id = 32933;
  EXPECT_EQ(job->DoContextCommand(2, 32933, 1, reinterpret_cast<LPARAM>(&ui)), 1);
  EXPECT_TRUE(ui.enabled);
  QString caption;
  CloseNextBootSheet(&caption, false);
  EXPECT_EQ(job->DoContextCommand(2, 32933, 0, 0), 1);
  EXPECT_EQ(caption, "Select Boot Properties");
  EXPECT_EQ(job->DoContextCommand(2, 32934, 1, reinterpret_cast<LPARAM>(&ui)), 0);
  // Without the flag nothing is added; the answer is the distance to the id remembered.
  EXPECT_EQ(job->QueryContextMenu(2, reinterpret_cast<LPARAM>(&menu), 32940, 32952, 0, 0), 7);
  EXPECT_EQ(menu.actions().size(), 2);
}

// Placement rows dragged onto a level take that level; dropped on a row they go before it, on empty space last.
TEST_F(EditorTest, PlacementRowsDroppedOnALevelOrOnARow) {
  MakeFiles("Data", {"one.bin", "two.bin", "three.bin"});
  AddFolder("Data");
  PriorityLevels() = {{0, "Low"}, {5000, "Normal"}, {10000, "High"}};
  ASSERT_TRUE(Frame()->OnCommand(IDC_FS_EDIT_PLACEMENT));
  QTreeWidget* list = Frame()->PlacementList();
  QTreeWidget* levels = Frame()->PriorityTree();
  ASSERT_GE(levels->topLevelItemCount(), 2);
  const int start = Frame()->CurrentPriority();
  auto rowOf = [&](const char* name) {
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      if (list->topLevelItem(r)->text(0).compare(name, Qt::CaseInsensitive) == 0) return r;
    return -1;
  };
  auto dropOn = [&](QWidget* port, const QPoint& at) {
    QMimeData mime;
    mime.setData(QString::fromLatin1(kFsEntriesMime), EncodeEntries(Frame()->SelectedEntries()));
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(port, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(port, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);  // the list never removes rows by itself
    QCoreApplication::processEvents();
  };
  // "three" before the first row.
  const int three = rowOf("three.bin");
  ASSERT_GT(three, 0);
  list->clearSelection();
  list->topLevelItem(three)->setSelected(true);
  dropOn(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
  EXPECT_EQ(rowOf("three.bin"), 0);
  // "one" onto empty space: last.
  list->clearSelection();
  list->topLevelItem(rowOf("one.bin"))->setSelected(true);
  dropOn(list->viewport(), QPoint(5, list->viewport()->height() - 3));
  EXPECT_EQ(rowOf("one.bin"), list->topLevelItemCount() - 1);
  // "two" onto another level.
  QTreeWidgetItem* other = nullptr;
  for (int i = 0; i < levels->topLevelItemCount() && !other; ++i)
    if (levels->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt() != start) other = levels->topLevelItem(i);
  ASSERT_NE(other, nullptr);
  const int level = other->data(0, Qt::UserRole + 1).toInt();
  CFsEntry* two = Sub(job->GetRoot(), "Data")->FindFileExcept("two.bin", TRUE, nullptr);
  ASSERT_NE(two, nullptr);
  list->clearSelection();
  list->topLevelItem(rowOf("two.bin"))->setSelected(true);
  dropOn(levels->viewport(), levels->visualItemRect(other).center());
  EXPECT_EQ(two->GetPriority(), level);
  EXPECT_EQ(rowOf("two.bin"), -1);  // gone from the level shown
  PriorityLevels().clear();
}

// A drag held just above or below a view scrolls it one row per tick, faster with Shift, until it leaves.
TEST(DragAutoScrollTest, ScrollsNearTheEdgesAndStops) {
  QTreeWidget tree;
  for (int i = 0; i < 200; ++i) new QTreeWidgetItem(&tree, {QString::number(i)});
  tree.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  tree.resize(200, 150);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  QScrollBar* bar = tree.verticalScrollBar();
  bar->setValue(100);
  DragAutoScroll scroll(nullptr);
  bool dragging = true;
  scroll.SetDragGoesOn([&dragging] { return dragging; });
  QWidget* port = tree.viewport();
  const QPoint above = port->mapToGlobal(QPoint(20, -5));
  const QPoint middle = port->mapToGlobal(QPoint(20, port->height() / 2));
  const QPoint below = port->mapToGlobal(QPoint(20, port->height() - 2));
  const QPoint beside = port->mapToGlobal(QPoint(port->width() + 30, -5));

  scroll.Track(&tree, above, false);
  EXPECT_EQ(scroll.GetState(), DragAutoScroll::Slow);
  QTRY_VERIFY_WITH_TIMEOUT(bar->value() <= 98, 2000);
  scroll.Track(&tree, below, true);
  EXPECT_EQ(scroll.GetState(), DragAutoScroll::Fast);
  const int before = bar->value();
  QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= before + 3, 2000);
  for (const QPoint& at : {middle, beside}) {
    scroll.Track(&tree, below, false);
    scroll.Track(&tree, at, false);
    EXPECT_EQ(scroll.GetState(), DragAutoScroll::Off);
  }
  // The drag ended elsewhere: the next tick stops it.
  scroll.Track(&tree, below, false);
  dragging = false;
  QTRY_COMPARE_WITH_TIMEOUT(int(scroll.GetState()), int(DragAutoScroll::Off), 2000);
}

// An empty project may still change its name level; OK stores it and the confirmations.
TEST_F(EditorTest, CheckingAndGeneralPagesTakeTheirSettings) {
  GetAppSettings().m_isoNames = 1;
  FileSystemCheckingPage page(job->IsEmpty() == FALSE);
  ASSERT_TRUE(page.NameButton(1)->isChecked());
  ASSERT_TRUE(page.NameButton(2)->isEnabled());
  page.NameButton(2)->setChecked(true);
  page.OnOK();
  EXPECT_EQ(GetAppSettings().m_isoNames, 2);
  // The General page's delete confirmations go to their settings, also when the owner holds Joliet.
  job->m_bJolietOffByOwner = TRUE;
  FileSystemGeneralPage general(*job);
  ASSERT_TRUE(general.ConfirmFolderDeleteBox()->isChecked());
  general.ConfirmFolderDeleteBox()->setChecked(false);
  general.OnOK();
  EXPECT_FALSE(GetAppSettings().m_confirmDirDelete);
  EXPECT_TRUE(GetAppSettings().m_confirmFileDelete);
  job->m_bJolietOffByOwner = FALSE;

  // Clearing Joliet clears and disables the view and clears UDF; UDF checked again brings Joliet back.
  GetAppSettings().m_generateUdf = TRUE;
  GetAppSettings().m_forceImage = FALSE;
  FileSystemGeneralPage page2(*job);
  ASSERT_TRUE(page2.GenerateUdfBox()->isChecked());
  QTest::mouseClick(page2.GenerateJolietBox(), Qt::LeftButton);
  EXPECT_FALSE(page2.ViewJolietBox()->isChecked() || page2.ViewJolietBox()->isEnabled());
  EXPECT_FALSE(page2.GenerateUdfBox()->isChecked());
  QTest::mouseClick(page2.GenerateUdfBox(), Qt::LeftButton);
  EXPECT_TRUE(page2.GenerateJolietBox()->isChecked());
  EXPECT_TRUE(page2.ViewJolietBox()->isChecked());
  page2.ForceImageBox()->setChecked(true);
  page2.OnOK();
  EXPECT_TRUE(GetAppSettings().m_generateUdf);
  EXPECT_TRUE(GetAppSettings().m_forceImage);
  EXPECT_TRUE(job->m_bJolietView);
}

// A file kept out of Joliet, or out of ISO 9660, in its properties is still on the disc's UDF side, under
// its Joliet name where it has one: UDF holds what either tree holds.
TEST_F(EditorTest, FilesKeptOutOfOneTreeStayInUdf) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  MakeFiles("Docs", {"Both sides.txt", "Only ISO.txt", "Only Joliet.txt"});
  AddFolder("Docs");
  FileSystemGeneralPage general(*job);
  general.show();
  if (!general.GenerateUdfBox()->isChecked()) QTest::mouseClick(general.GenerateUdfBox(), Qt::LeftButton);
  ASSERT_TRUE(general.GenerateUdfBox()->isChecked());
  general.OnOK();
  job->RebuildView();
  CFsDirEntry* docs = Sub(job->GetRoot(), "Docs");
  ASSERT_NE(docs, nullptr);
  ClickFolder(docs);
  for (auto [name, box] : {std::pair{"Only ISO.txt", &EntryCommonPage::NoJolietBox},
                           std::pair{"Only Joliet.txt", &EntryCommonPage::NoIsoBox}}) {
    ClickRow(name);
    RunSheet(List(), [box = box](TPropertySheet& sheet) {
      auto* common = static_cast<EntryCommonPage*>(sheet.GetPage(0));
      QTest::mouseClick((common->*box)(), Qt::LeftButton);
      EXPECT_TRUE((common->*box)()->isChecked());
    });
  }
  const std::string iso = BuildAndStream();
  const std::string isoList = Capture({"isoinfo", "-l", "-i", iso});
  const std::string jolietList = Capture({"isoinfo", "-J", "-l", "-i", iso});
  EXPECT_EQ(isoList.find(IsoOf("Only Joliet.txt", false)), std::string::npos) << isoList;
  EXPECT_EQ(jolietList.find("Only ISO"), std::string::npos) << jolietList;
  const std::string udfList = Capture({"7z", "l", "-tudf", "-slt", iso});
  // The file kept out of Joliet has only its ISO 9660 name.
  for (const std::string& path : {std::string("Docs/Both sides.txt"), std::string("Docs/Only Joliet.txt"),
                                  "Docs/" + IsoOf("Only ISO.txt", false)})
    EXPECT_NE(udfList.find("Path = " + path + "\n"), std::string::npos) << path << "\n" << udfList;
}

// A folder's dots are part of its one name: "A B" comes before "A.B" (blank before dot), in the folder's
// records and in the path table, as the outside readers expect.
TEST_F(EditorTest, FolderNamesWithDotsAreOrderedWhole) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  for (const char* folder : {"A.B", "A B", "A"}) MakeFiles(folder, {"x.txt"});
  for (const char* folder : {"A.B", "A B", "A"}) AddFolder(folder);
  job->RebuildView();
  const std::string isoA = IsoOf("A", true), isoSpace = IsoOf("A B", true), isoDot = IsoOf("A.B", true);
  ASSERT_EQ(isoSpace, "A B");
  ASSERT_EQ(isoDot, "A.B");
  const std::string iso = BuildAndStream();
  const std::string isoList = Capture({"isoinfo", "-l", "-i", iso});
  const size_t rootStart = isoList.find("Directory listing of /\n");
  ASSERT_NE(rootStart, std::string::npos) << isoList;
  const std::string root = isoList.substr(rootStart, isoList.find("Directory listing of /", rootStart + 1) - rootStart);
  const size_t a = root.find("]  " + isoA + " "), space = root.find("]  " + isoSpace + " "),
               dot = root.find("]  " + isoDot + " ");
  ASSERT_NE(dot, std::string::npos) << root;
  EXPECT_LT(a, space) << root;
  EXPECT_LT(space, dot) << root;
  // The path table (isoinfo lists the folders in its order) agrees.
  EXPECT_LT(isoList.find("Directory listing of /A B/"), isoList.find("Directory listing of /A.B/")) << isoList;
  if (testsupport::HaveTool("isovfy")) {
    const std::string check = Capture({"isovfy", iso});
    EXPECT_NE(check.find("No errors found"), std::string::npos) << check;
  }
}

// The eight-level limit is ISO 9660's: a tree nested deeper is refused for its ISO 9660 folders only, and
// kept out of ISO 9660 it goes onto the disc in the Joliet tree.
TEST_F(EditorTest, NestingLimitHoldsForTheIsoTreeOnly) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  std::string deep = "Deep";
  for (int level = 1; level <= 8; ++level) deep += "/L" + std::to_string(level);
  MakeFiles(deep, {"x.txt"});
  SetConflictPromptHandler([](CString&, WORD status, BOOL, CFsEntry*, BOOL, int*, int) {
    return int(status & FSAS_NESTING ? CONFLICT_IGNORE : CONFLICT_DISCARD);  // the check stays on
  });
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/Deep", find));
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                                          nullptr, TRUE, nullptr),
            nullptr);
  SetConflictPromptHandler(nullptr);
  job->RebuildView();
  ScopedScriptedMessages messages;
  EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  const std::string refused = messages.Shown()[0].text;
  EXPECT_NE(refused.find("L8 (ISO 9660)"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("(Joliet)"), std::string::npos) << refused;

  // Kept out of ISO 9660 in its properties, the tree is built.
  CFsDirEntry* top = Sub(job->GetRoot(), "Deep");
  ASSERT_NE(top, nullptr);
  Tree()->setFocus();
  Tree()->setCurrentItem(Item(top));
  RunSheet(Tree(), [](TPropertySheet& sheet) {
    QTest::mouseClick(static_cast<EntryCommonPage*>(sheet.GetPage(0))->NoIsoBox(), Qt::LeftButton);
  });
  ASSERT_TRUE(top->TestFlags(FSE_NOISO));
  const std::string iso = BuildAndStream();
  EXPECT_EQ(messages.Shown().size(), 1u);
  const std::string jolietList = Capture({"isoinfo", "-J", "-l", "-i", iso});
  EXPECT_NE(jolietList.find("/Deep/L1/L2/L3/L4/L5/L6/L7/L8/"), std::string::npos) << jolietList;
}

// A file of an HFS volume has its source's name and date: the origin column names the Macintosh name, and
// a DATE filter rule of its folder judges it by the catalog's modification date.
TEST_F(EditorTest, HfsFilesHaveTheirSourceNameAndDate) {
  MakeFiles("Docs", {"today.txt"});
  AddFolder("Docs");
  CFsDirEntry* docs = Sub(job->GetRoot(), "Docs");
  ASSERT_NE(docs, nullptr);
  HfsCatalogInfo info;
  const BYTE name[] = {8, 'C', 'a', 'f', 0x8E, '.', 't', 'x', 't'};  // Mac Roman 0x8E: e acute
  std::memcpy(info.name, name, sizeof name);
  info.dataForkLength = 3000;
  info.modDate = 3107347200u;  // 2002-06-19
  auto* mac = new CFsFileEntry(info, docs, FSL_ISO | FSL_JOLIET);
  docs->AddFile(mac, FALSE);
  job->RebuildView();
  ClickFolder(docs);
  EXPECT_EQ(FileColumnText(mac, FSCOL_ORIGIN, false), "HFS File: Caf\xC3\xA9.txt");
  // Its icon is the HFS file's; with "No System Icons" a disk file has the plain file icon.
  SetUpIconTheme();
  auto rowIcon = [&](const CFsFileEntry* f) {
    const std::vector<CFsFileEntry*>& rows = Frame()->FileModel()->Rows();
    const auto at = std::find(rows.begin(), rows.end(), f) - rows.begin();
    return Frame()->FileModel()->index(int(at), 0).data(Qt::DecorationRole).value<QIcon>().name().toStdString();
  };
  CFsFileEntry* today = docs->FindFileExcept("today.txt", TRUE, nullptr);
  ASSERT_NE(today, nullptr);
  EXPECT_EQ(mac->GetIconIndex(), kFsIconHfsFile);
  EXPECT_EQ(rowIcon(mac), "application-mac-binhex40");
  EXPECT_EQ(today->GetIconIndex(), kFsIconOfType);
  GetAppSettings().m_noSystemIcons = TRUE;
  EXPECT_EQ(today->GetIconIndex(), kFsIconFile);
  EXPECT_EQ(rowIcon(today), "text-x-generic");
  GetAppSettings().m_noSystemIcons = FALSE;

  Tree()->setFocus();
  Tree()->setCurrentItem(Item(docs));
  RunSheet(Tree(), [&](TPropertySheet& sheet) {
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<FilterDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      dlg->TakeList()->setCurrentIndex(0);  // don't take files
      dlg->KindList()->setCurrentIndex(FILTER_DATE);
      dlg->OperatorList()->setCurrentIndex(FILTER_LESS);
      dlg->ValueField()->clear();
      QTest::keyClicks(dlg->ValueField(), "2010-01-01");
      QTest::mouseClick(dlg->findChild<QPushButton*>("add"), Qt::LeftButton);
      QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    Click(static_cast<EntryCommonPage*>(sheet.GetPage(0))->FiltersButton());
  });
  ASSERT_NE(docs->GetFilterRules(), nullptr);
  EXPECT_EQ(docs->GetFilterRules()->m_kind, FILTER_DATE);
  EXPECT_FALSE(mac->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED));  // from 2002: left out
  EXPECT_TRUE(today->TestFlags(FSE_ISOLINKED) && today->TestFlags(FSE_JOLIETLINKED));
}

// The file-system pages name their boxes and the descriptor fields as the program always has.
TEST_F(EditorTest, FileSystemPagesCarryTheirControlTexts) {
  FileSystemGeneralPage general(*job);
  EXPECT_EQ(general.ViewJolietBox()->text().toStdString(), "Show &Joliet / UDF representation of file system");
  EXPECT_EQ(general.GenerateJolietBox()->text().toStdString(), "&Generate Joliet file system");
  VolumeDescriptorPage iso(*job, false);
  std::vector<std::string> labels;
  for (int i = 0; i < 8; ++i) {
    std::string text;
    for (QLabel* label : iso.findChildren<QLabel*>())
      if (label->buddy() == iso.Field(i)) text = label->text().toStdString();
    labels.push_back(text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"&Volume Label", "&System ID", "V&olume Set ID", "&Publisher",
                                              "&Application ID", "&Copyright", "Abs&tract", "&Bibliography"}));
}

TEST_F(EditorTest, DescriptorFieldsFollowTheirFileSystemsRules) {
  MakeFiles("Only folders", {"x.txt"});
  AddFolder("Only folders");
  job->m_bSpanning = TRUE;
  job->m_nDiscCount = 12;
  VolumeDescriptorPage iso(*job, false);
  VolumeDescriptorPage joliet(*job, true);
  EXPECT_EQ(iso.Field(0)->maxLength(), 29);  // "_12" stays free
  EXPECT_EQ(joliet.Field(0)->maxLength(), 13);
  EXPECT_EQ(iso.Field(5)->maxLength(), 37);
  EXPECT_EQ(joliet.Field(7)->maxLength(), 18);
  // The root holds folders only: nothing to pick for the file ids.
  for (int i = 0; i < 3; ++i) {
    auto* pick = iso.findChild<QPushButton*>(QString("fileButton%1").arg(i));
    ASSERT_NE(pick, nullptr);
    EXPECT_FALSE(pick->isEnabled());
  }
  EXPECT_FALSE(iso.CopyButton()->isVisibleTo(&iso));  // no partner page
  iso.Field(0)->clear();
  QTest::keyClicks(iso.Field(0), "abc def");
  EXPECT_EQ(iso.Field(0)->text().toStdString(), "ABCDEF");
  iso.Field(3)->clear();
  QTest::keyClicks(iso.Field(3), "a b");
  EXPECT_EQ(iso.Field(3)->text().toStdString(), "A B");
  joliet.Field(0)->clear();
  QTest::keyClicks(joliet.Field(0), "abc def");
  EXPECT_EQ(joliet.Field(0)->text().toStdString(), "abc def");
  job->m_bSpanning = FALSE;
  job->m_nDiscCount = 1;
}

TEST_F(EditorTest, SelectFileListsTheRootsFilesOfOneFileSystem) {
  MakeFiles("", {"a.txt", "b.txt"});
  for (const char* name : {"a.txt", "b.txt"}) {
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/" + name, find));
    WORD status = 0;
    job->GetRoot()->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    ASSERT_NE(job->GetRoot()->AddFileFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status,
                                                nullptr, nullptr, nullptr),
              nullptr);
  }
  job->GetRoot()->GetFiles().front()->SetFlags(FSE_NOISO);
  CSelectFileDlg iso(job->GetRoot(), false, "B.TXT");
  ASSERT_EQ(iso.List()->count(), 1);
  EXPECT_EQ(iso.List()->currentItem()->text(), "B.TXT");
  CSelectFileDlg joliet(job->GetRoot(), true, "");
  ASSERT_EQ(joliet.List()->count(), 2);
  EXPECT_EQ(joliet.List()->currentItem(), nullptr);
  VolumeDescriptorPage page(*job, false);
  EXPECT_TRUE(page.findChild<QPushButton*>("fileButton0")->isEnabled());
}

// Replaces the autorun sheet by a scripted one for a test.
struct ScriptedAutorunSheet {
  explicit ScriptedAutorunSheet(AutorunSheetRunner runner) { SetAutorunSheetRunner(std::move(runner)); }
  ~ScriptedAutorunSheet() {
    SetAutorunSheetRunner(nullptr);
    RegisterAutorunSheet();
  }
};

TEST_F(EditorTest, SetAsAutorunPutsTheGeneratedFileInTheRootUntilItIsDeleted) {
  MakeFiles("", {"setup.exe"});
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/setup.exe", find));
  WORD status = 0;
  job->GetRoot()->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  ASSERT_NE(job->GetRoot()->AddFileFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status,
                                              nullptr, nullptr, nullptr),
            nullptr);
  job->RebuildView();
  ClickFolder(job->GetRoot());
  ClickRow("setup.exe");
  std::vector<int> pages;
  ScriptedAutorunSheet sheet([&pages](CCDJobFSys&, CAutorunModel& m, const AutorunSheetRequest& r) {
    pages.push_back(r.page);
    EXPECT_EQ(m.program, "setup.exe");
    return IDOK;
  });
  // The project window hands the command to the editor.
  EXPECT_TRUE(Frame()->OnCommand(IDC_FS_SET_AUTORUN));
  EXPECT_EQ(pages, std::vector<int>{1});
  ASSERT_EQ(Frame()->FileModel()->Rows().size(), 2u);
  EXPECT_EQ(Frame()->FileModel()->Rows().front(), job->m_pAutorunEntry);
  EXPECT_EQ(testsupport::ReadFile(job->m_szAutorunTempFile), "[autorun]\r\nopen=setup.exe \r\nicon=setup.exe,0\r\n");
  ClickRow("setup.exe");
  EXPECT_TRUE(Frame()->AutorunPopupEnabled());

  // Deleting the row switches autorun off; the Autorun page agrees.
  ClickRow("Autorun.inf");
  ScopedScriptedMessages messages;
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_FALSE(job->m_bAutorun);
  EXPECT_EQ(job->m_pAutorunEntry, nullptr);
  EXPECT_FALSE(IsoPropAutorun(*job).GenerateBox()->isChecked());
}

TEST_F(EditorTest, AutorunOfTheUsersOwnKeepsTheOptionOff) {
  MakeFiles("", {"autorun.inf"});
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/autorun.inf", find));
  WORD status = 0;
  job->GetRoot()->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  ASSERT_NE(job->GetRoot()->AddFileFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status,
                                              nullptr, nullptr, nullptr),
            nullptr);
  job->RebuildView();
  ClickFolder(job->GetRoot());
  ClickRow("autorun.inf");
  EXPECT_FALSE(Frame()->AutorunPopupEnabled());
  ScopedScriptedMessages messages;
  IsoPropAutorun page(*job);
  QTest::mouseClick(page.GenerateBox(), Qt::LeftButton);
  EXPECT_FALSE(page.GenerateBox()->isChecked());
  EXPECT_FALSE(page.ModifyButton()->isEnabled());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(IDS_AR_USER_FILE));
  page.OnOK();
  EXPECT_FALSE(job->m_bAutorun);

  // Without a file of the user's own, the box alone gives a file of the header line.
  job->RemoveAutorunEntry(TRUE);
  IsoPropAutorun again(*job);
  QTest::mouseClick(again.GenerateBox(), Qt::LeftButton);
  EXPECT_TRUE(again.ModifyButton()->isEnabled());
  again.OnOK();
  EXPECT_TRUE(job->m_bAutorun);
  EXPECT_EQ(testsupport::ReadFile(job->m_szAutorunTempFile), "[autorun]\r\n");
}

// Import Session in the job's menu: the disc in the recorder is read into the editor, which shows the
// previous session's folder; the user's own entries stay.
TEST_F(EditorTest, ImportSessionMenuItemReadsTheDiscInTheRecorder) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  ScopedScriptedMessages messages;
  MakeFiles("old/Earlier", {"kept.txt"});
  int status = 0;
  Capture({"genisoimage", "-quiet", "-J", "-o", base + "/old.iso", base + "/old"}, &status);
  ASSERT_EQ(status, 0);
  InsertImageDisc(base + "/open.disc", testsupport::ReadFile(base + "/old.iso"), false);
  MakeFiles("Mine", {"mine.txt"});
  AddFolder("Mine");
  ASSERT_EQ(job->Activate(1), 1);
  LPARAM out = 0;
  ASSERT_EQ(job->GetMenu(0, &out, 0), 1);
  auto* popup = static_cast<QMenu*>(reinterpret_cast<const JOB_MENU*>(out)->popup);
  emit popup->aboutToShow();
  QAction* import = popup->findChild<QAction*>(QString("cmd%1").arg(IDC_FS_IMPORT_SESSION));
  ASSERT_TRUE(import && import->isEnabled());
  import->trigger();
  EXPECT_TRUE(job->m_bImportedSession) << (messages.Shown().empty() ? "" : messages.Shown().back().text);
  CFsDirEntry* earlier = nullptr;  // the ISO 9660 folder (the disc has no link table: its Joliet twin is apart)
  for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling())
    if (d->GetIsoName() == "EARLIER" && !d->TestFlags(FSE_NOISO)) earlier = d;
  ASSERT_NE(earlier, nullptr);
  EXPECT_TRUE(earlier->TestFlags(FSE_PREVSESSION));
  EXPECT_NE(Item(earlier), nullptr);  // shown in the folder tree
  EXPECT_NE(job->GetRoot()->FindSubdir("MINE", FALSE), nullptr);
  emit popup->aboutToShow();
  EXPECT_FALSE(import->isEnabled());  // one session a project
  RemoveSimulatedRecorders();
}

// How often the job told the host that the project changed, for the scope's lifetime.
struct CountedChanges {
  static inline int count = 0;
  BOOL (*saved)(BOOL) = GetZebCallbacks()->SetModified;
  CountedChanges() {
    count = 0;
    GetZebCallbacks()->SetModified = [](BOOL modified) -> BOOL {
      if (modified) ++count;
      return modified;
    };
  }
  ~CountedChanges() { GetZebCallbacks()->SetModified = saved; }
  CountedChanges(const CountedChanges&) = delete;
  CountedChanges& operator=(const CountedChanges&) = delete;
};

// An append project imports the open disc when its editor first shows: the imported session is a change
// of the project, as an import from the menu is.
TEST_F(EditorTest, TheStartImportOfAnAppendProjectChangesTheProject) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  ScopedScriptedMessages messages;
  MakeFiles("old/Earlier", {"kept.txt"});
  int status = 0;
  Capture({"genisoimage", "-quiet", "-J", "-o", base + "/old.iso", base + "/old"}, &status);
  ASSERT_EQ(status, 0);
  InsertImageDisc(base + "/open.disc", testsupport::ReadFile(base + "/old.iso"), false);
  const CountedChanges changes;
  Frame()->Activated(FSA_IMPORT_SESSION);
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->m_bImportedSession != FALSE; }, 30000))
      << (messages.Shown().empty() ? "" : messages.Shown().back().text);
  QCoreApplication::processEvents();
  EXPECT_GE(CountedChanges::count, 1) << "the imported session left the project unchanged";
  RemoveSimulatedRecorders();
}

}  // namespace

// "Remove" in "File splitting required", answered in its window while the editor lists the file: the
// row goes with the file, and the list shows only what its folder still holds.
TEST_F(EditorTest, RemovingAFileTooLargeForOneDiscTakesItsRowAlong) {
  std::filesystem::create_directories(base + "/Set");
  ASSERT_TRUE(testsupport::WriteFile(base + "/Set/a.bin", "a"));
  ASSERT_TRUE(testsupport::WriteFile(base + "/Set/big.bin", ""));
  std::filesystem::resize_file(base + "/Set/big.bin", 5000ull * 2048);  // sparse: planning never reads it
  AddFolder("Set");
  job->m_bSpanning = TRUE;
  job->m_dwSizeLimit = 4000 + 150;
  GetAppSettings().m_splitFiles = FALSE;
  Frame()->RebuildView();
  CFsDirEntry* set = Sub(job->GetRoot(), "Set");
  ASSERT_NE(set, nullptr);
  ClickFolder(set);
  ClickRow("big.bin");
  QString asked;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &asked] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    asked = modal->windowTitle();
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->text().remove('&') == "Remove") b->click();
    poll->deleteLater();
  });
  poll->start(10);
  int changes = 0;
  {
    const CountedChanges counted;
    EXPECT_EQ(job->PrepareBuild(0), 0u);
    changes = CountedChanges::count;
  }
  EXPECT_EQ(asked, "File splitting required");
  ASSERT_EQ(set->FindFile("big.bin", TRUE, -1, FALSE), nullptr);
  EXPECT_GE(changes, 1) << "the file taken out left the project unchanged";
  const std::vector<CFsFileEntry*>& rows = Frame()->FileModel()->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front(), set->FindFile("a.bin", TRUE, -1, FALSE));
  EXPECT_EQ(Frame()->FileModel()->rowCount(), 1);
  // The row left is the one the keys act on.
  ClickRow("a.bin");
  EXPECT_EQ(Frame()->SelectedEntries(), std::vector<CFsEntry*>{rows.front()});
}

// Ins on a folder without subfolders: the new folder shows under it, its name edited in place where the
// user sees it, and the name typed is the folder's.
TEST_F(EditorTest, NewFolderInAFolderWithoutSubfoldersShowsAndTakesItsName) {
  MakeFiles("top", {"a.txt"});
  AddFolder("top");
  job->RebuildView();
  CFsDirEntry* top = Sub(job->GetRoot(), "top");
  ASSERT_NE(top, nullptr);
  ClickFolder(top);
  Tree()->setFocus();
  QTest::keyClick(Tree(), Qt::Key_Insert);
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(Item(top)->isExpanded());
  edit->selectAll();
  QTest::keyClicks(edit, "Made");
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  CFsDirEntry* made = Sub(top, "Made");
  ASSERT_NE(made, nullptr);
  ASSERT_NE(Item(made), nullptr);
  EXPECT_EQ(Item(made)->text(0), "MADE");
  EXPECT_FALSE(Tree()->visualItemRect(Item(made)).isEmpty());
  EXPECT_EQ(Sub(top, "New Folder"), nullptr);
}
