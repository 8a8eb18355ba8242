// The data disc's editor in the whole main window, driven with the mouse and keys: every row shows an entry
// that is still there, a key acts on the row the user picked, and what a command leaves behind (the focus,
// the status line, the toolbar) is what the user expects.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AddSources.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CMeterStatusBar.h"
#include "CMsgBoxDlg.h"
#include "CTessaroView.h"
#include "CWndFSysFrame.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "FsSort.h"
#include "FsTreeTextIds.h"
#include "HfsCatalog.h"
#include "HfsProperties.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "ProgramRun.h"
#include "ResStrings.h"
#include "TPropertySheet.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

// The editor as the user sees it: its folder tree, its rows, the main window's keys.
class Editor {
 public:
  Editor() {
    CCDWindow* window = CCDWindow::Get();
    job_ = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
    if (!window || !job_) return;
    window->OnCommand(IDC_FILESYSTEM);
    frame_ = qobject_cast<CWndFSysFrame*>(job_->m_pWnd);
  }
  bool Shown() const { return frame_ && frame_->isVisible(); }
  CCDJobFSys* Job() const { return job_; }
  CWndFSysFrame* Frame() const { return frame_; }
  CFsDirEntry* Root() const { return job_->GetRoot(); }

  // The files of the folder, as a drop of them puts them into the project.
  void Add(const std::string& folder, const std::vector<std::string>& names) {
    Root()->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    for (const std::string& name : names) {
      FsFindData find;
      ASSERT_TRUE(FsFindDataFromPath(folder + "/" + name, find));
      WORD status = 0;
      ASSERT_NE(Root()->AddFromSource(&find, folder.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                      nullptr, FALSE, nullptr),
                nullptr);
    }
  }
  void Activate() {
    frame_->RebuildView();
    CMainFrame::GetMainFrame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
  }
  void ClickRoot() {
    QTreeWidget* tree = frame_->FolderTree();
    QTreeWidgetItem* item = tree->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->FileModel()->Rows().size() == Listed(); }, 5000));
  }
  size_t Listed() const {
    size_t n = 0;
    for (CFsFileEntry* f : Root()->GetFiles()) n += !f->TestFlags(FSE_SPECIAL | FSE_NOSCRIPT) ? 1 : 0;
    return n;
  }
  int RowOf(const std::string& name) const {
    const auto& rows = frame_->FileModel()->Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->GetJolietName() == name) return int(i);
    return -1;
  }
  void ClickRow(const std::string& name) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    QTableView* list = frame_->FileList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(frame_->FileModel()->index(row, 0)).center());
  }
  void ClickHeader(int column) {
    QHeaderView* header = frame_->FileList()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }
  // The key goes where the keyboard focus is, as a person's key press does.
  static void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the focus";
    QTest::keyClick(focus, key, mods);
  }
  bool RootHas(const std::string& name) const {
    for (CFsFileEntry* f : Root()->GetFiles())
      if (f->GetJolietName() == name) return true;
    return false;
  }
  // A click on the title of the menu that holds the command, then on the command's item. An item that opens
  // a dialog returns when the dialog has closed.
  static void ChooseMenuItem(UINT command) {
    QMenuBar* bar = CMainFrame::GetMainFrame()->menuBar();
    const QString name = QString("cmd%1").arg(command);
    for (QAction* title : bar->actions()) {
      QMenu* menu = title->menu();
      if (!menu) continue;
      for (QAction* item : menu->actions()) {
        if (item->objectName() != name) continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && !menu->actionGeometry(item).isEmpty(); }, 5000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        return;
      }
    }
    FAIL() << "no menu item " << command;
  }
  // The list's rows, counted without looking at their entries.
  int RowCount() const { return frame_->FileModel()->rowCount(QModelIndex()); }
  static CString StatusText() { return CMainFrame::GetMainFrame()->MeterStatusBar()->GetPaneText(0); }

 private:
  CCDJobFSys* job_ = nullptr;
  CWndFSysFrame* frame_ = nullptr;
};

std::string SourceFolder(const std::vector<std::pair<std::string, size_t>>& files) {
  const std::string folder = testsupport::MakeTempDir("rows") + "/src";
  std::filesystem::create_directories(folder);
  for (const auto& [name, size] : files) EXPECT_TRUE(testsupport::WriteFile(folder + "/" + name, std::string(size, 'x')));
  return folder;
}

// Runs the program with the editor shown; fails when the program did not get as far as `act`.
void RunWithEditor(const std::function<void(Editor&)>& act) {
  const ProgramRun run = RunProgramThen([&] {
    Editor editor;
    ASSERT_TRUE(editor.Shown());
    act(editor);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
}

class EditorRows : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartOnADataDisc();
  }
};

// Size clicked in the header: the highlight stays on the file picked, and Del removes that file.
TEST_F(EditorRows, TheSelectionFollowsItsFileThroughASort) {
  const std::string src = SourceFolder({{"a.txt", 1}, {"b.txt", 300}, {"c.txt", 20}});
  CString statusBefore, statusAfter;
  RunWithEditor([&](Editor& editor) {
    editor.Add(src, {"a.txt", "b.txt", "c.txt"});
    editor.Activate();
    editor.ClickRoot();
    ASSERT_EQ(editor.RowOf("a.txt"), 0);
    editor.ClickRow("a.txt");
    statusBefore = Editor::StatusText();
    editor.ClickHeader(FSCOL_SIZE);  // the largest first: b, c, a
    ASSERT_EQ(editor.RowOf("b.txt"), 0);
    QTableView* list = editor.Frame()->FileList();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 5000));
    const QModelIndexList picked = list->selectionModel()->selectedRows();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.front().row(), editor.RowOf("a.txt"));
    EXPECT_EQ(list->currentIndex().row(), editor.RowOf("a.txt"));
    statusAfter = Editor::StatusText();
    Editor::Key(Qt::Key_Delete);  // one file: no question
    EXPECT_FALSE(editor.RootHas("a.txt"));
    EXPECT_TRUE(editor.RootHas("b.txt"));
    EXPECT_TRUE(editor.RootHas("c.txt"));
  });
  EXPECT_EQ(statusAfter, statusBefore);
}

// A rename that met the name question: the keys work at once on the row, and the status line no longer
// says "Adding".
void RenameThroughTheQuestion(const char* answer) {
  const std::string src = SourceFolder({{"a.txt", 1}, {"b.txt", 2}});
  ScopedScriptedMessages messages;
  bool asked = false;
  QWidget* focusAfter = nullptr;
  CString status;
  bool keysWork = false, renamed = false;
  RunWithEditor([&](Editor& editor) {
    editor.Add(src, {"a.txt", "b.txt"});
    editor.Activate();
    editor.ClickRoot();
    editor.ClickRow("a.txt");
    Editor::Key(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 5000));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    edit->selectAll();
    QTest::keyClicks(edit, "b.txt");
    // Each name the question asks about (the Joliet one, then the ISO 9660 one) gets the answer.
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      asked = true;
      const bool change = std::string(answer) == "change";
      if (change)
        for (QLineEdit* e : modal->findChildren<QLineEdit*>())
          if (!e->isReadOnly()) {
            e->selectAll();
            QTest::keyClicks(e, "d.txt");
          }
      const QString wanted = QString::fromStdString(LoadResString(change ? kIdsConflictChange : kIdsConflictDiscard));
      for (QPushButton* b : modal->findChildren<QPushButton*>())
        if (b->text() == wanted) QTest::mouseClick(b, Qt::LeftButton);
    });
    answering.start(10);
    QTest::keyClick(edit, Qt::Key_Return);
    QTableView* list = editor.Frame()->FileList();
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 5000);
    answering.stop();
    renamed = editor.RootHas(std::string(answer) == "change" ? "d.txt" : "a.txt") && editor.RootHas("b.txt");
    focusAfter = QApplication::focusWidget();
    status = Editor::StatusText();
    if (focusAfter != list) return;
    // F2 on the row opens its name for editing again; Escape leaves it.
    Editor::Key(Qt::Key_F2);
    keysWork = QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 5000);
    if (keysWork) Editor::Key(Qt::Key_Escape);
  });
  EXPECT_TRUE(asked) << answer;
  EXPECT_NE(focusAfter, nullptr) << answer;
  EXPECT_TRUE(keysWork) << answer;
  EXPECT_TRUE(renamed) << answer;
  EXPECT_EQ(status.find("Adding"), CString::npos) << answer << ": " << status;
}

TEST_F(EditorRows, ARenameDiscardedAtTheNameQuestionGivesTheFocusBack) { RenameThroughTheQuestion("discard"); }
TEST_F(EditorRows, ARenameChangedAtTheNameQuestionGivesTheFocusBack) { RenameThroughTheQuestion("change"); }

// The editor's toolbar shows the first time the editor does (the setting is on by default), and View ›
// "CD-ROM Editor Toolbar" is there to switch it off and on.
TEST_F(EditorRows, TheEditorToolbarShowsAtOnceAndItsViewItemWorks) {
  bool shownAtOnce = false, itemEnabled = false, itemChecked = false, gone = false, back = false;
  RunWithEditor([&](Editor& editor) {
    shownAtOnce = editor.Frame()->Toolbar() && editor.Frame()->Toolbar()->isVisible();
    editor.Activate();
    QMenu* view = nullptr;
    for (QAction* a : CMainFrame::GetMainFrame()->menuBar()->actions())
      if (a->menu() && a->menu()->objectName() == "popup3") view = a->menu();
    ASSERT_NE(view, nullptr);
    QAction* item = view->findChild<QAction*>("cmd32889");
    if (!item)
      for (QAction* a : view->actions())
        if (a->objectName() == "cmd32889") item = a;
    ASSERT_NE(item, nullptr);
    view->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    itemEnabled = item->isEnabled();
    itemChecked = item->isChecked();
    view->hide();
    if (!itemEnabled) return;
    item->trigger();
    gone = editor.Frame()->Toolbar() == nullptr;
    item->trigger();
    back = QTest::qWaitFor([&] { return editor.Frame()->Toolbar() && editor.Frame()->Toolbar()->isVisible(); }, 5000);
  });
  EXPECT_TRUE(shownAtOnce);
  EXPECT_TRUE(itemEnabled);
  EXPECT_TRUE(itemChecked);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(back);
}

// What a person does in the File System Properties sheet, played from the event loop the sheet and its
// question run: the HFS-Hybrid tab, Remove Files (or Remove Volume), Yes in the question, then Cancel.
class HfsRemovalAtTheSheet {
 public:
  HfsRemovalAtTheSheet(bool wholeVolume, const Editor& editor) : wholeVolume_(wholeVolume), editor_(editor) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Step(); });
    poll_.start(10);
    since_.start();
  }

  bool gaveUp = false;       // a step never came within its time: the windows were closed unanswered
  bool pageShown = false;    // the sheet had the HFS-Hybrid page
  bool cancelled = false;    // Cancel was pressed after the question
  CString question;          // the text of the question answered with Yes
  int rowsWhileOpen = -1;    // the list's rows once the removal was done, the sheet still open

 private:
  // Each click that opens a window of its own (the question) is made from its own turn of the event loop,
  // so this poll goes on while the window runs.
  static void ClickLater(QWidget* button) {
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
  }

  void Step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (since_.elapsed() > 30000) {  // never waits for ever: the test fails instead
      gaveUp = true;
      if (auto* box = qobject_cast<CMsgBoxDlg*>(modal)) box->EndAsCancel();
      else if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    if (auto* box = qobject_cast<CMsgBoxDlg*>(modal)) {
      if (!answered_)
        if (auto* yes = box->findChild<QPushButton*>("yes"); yes && yes->isVisible()) {
          answered_ = true;
          question = box->m_strMessage;
          ClickLater(yes);
        }
      return;
    }
    auto* sheet = qobject_cast<TPropertySheet*>(modal);
    if (!sheet || cancelled) return;
    if (!clicked_) {
      int index = -1;
      for (int i = 0; i < sheet->GetPageCount(); ++i)
        if (dynamic_cast<HfsProperties*>(sheet->GetPage(i))) index = i;
      pageShown = index >= 0;
      if (!pageShown) return Cancel(sheet);
      if (sheet->GetActiveIndex() != index) {
        QTabBar* tabs = sheet->TabWidget()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        return;
      }
      auto* page = static_cast<HfsProperties*>(sheet->GetPage(index));
      QPushButton* button = wholeVolume_ ? page->RemoveVolumeButton() : page->RemoveFilesButton();
      if (!button->isVisible() || !button->isEnabled()) return;
      clicked_ = true;
      // The click returns once the question was answered and the button's work done.
      QTimer::singleShot(0, button, [this, button] {
        QTest::mouseClick(button, Qt::LeftButton);
        removalDone_ = true;
      });
      return;
    }
    if (!removalDone_) return;
    rowsWhileOpen = editor_.RowCount();
    Cancel(sheet);
  }

  void Cancel(TPropertySheet* sheet) {
    cancelled = true;
    auto* buttons = sheet->findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole) ClickLater(b);
  }

  const bool wholeVolume_;
  const Editor& editor_;
  QTimer poll_;
  QElapsedTimer since_;
  bool clicked_ = false, answered_ = false, removalDone_ = false;
};

// Alt+Enter where a person clicked in the list; whatever window it opens is closed with Escape. Returns
// whether one opened.
bool PropertiesAt(Editor& editor, const QPoint& at) {
  QTableView* list = editor.Frame()->FileList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  bool opened = false;
  QTimer closing;
  QObject::connect(&closing, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    opened = true;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  closing.start(10);
  Editor::Key(Qt::Key_Return, Qt::AltModifier);  // returns when the window it opened has closed
  closing.stop();
  CMainFrame::GetMainFrame()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
  return opened;
}

// CD-ROM Editor › File System Properties › HFS-Hybrid › Remove Files (or Remove Volume) › Yes, then Cancel:
// the rows of the HFS files leave the list while the sheet is open, and Alt+Enter where they were, or on
// the row that stays, opens the properties of an entry that is still there or nothing; the project is changed
// and the size meter counts without what was removed.
void RemoveHfsThenCancel(bool wholeVolume) {
  const std::string image = testsupport::MakeTempDir("hfsrows") + "/v.img";
  ASSERT_TRUE(testsupport::WriteFile(image, std::string(800 * 1024, '\0')));
  ASSERT_EQ(testsupport::RunTool({"hformat", "-l", "Disk", image}).status, 0);
  const std::string src = SourceFolder({{"a.txt", 4}});
  int rowsBefore = -1, rowsWhileOpen = -1, rowsAfter = -1;
  bool pageShown = false, cancelled = false, keptRowOpens = false, modifiedAfter = false;
  long meterBefore = -1, meterAfter = -1, meterCounted = -1;
  CString question;
  RunWithEditor([&](Editor& editor) {
    CCDJobFSys* job = editor.Job();
    editor.Add(src, {"a.txt"});
    ASSERT_TRUE(job->AttachHfsVolumeFile(image.c_str()));
    for (const char* name : {"mac1", "mac2"}) {  // files of the volume, as dropped into the root
      HfsCatalogInfo info;
      info.name[0] = char(std::strlen(name));
      std::memcpy(info.name + 1, name, std::strlen(name));
      info.parentId = kHfsRootFolderId;
      info.dataForkLength = 2;
      editor.Root()->AddFile(new CFsFileEntry(info, editor.Root(), FSL_ISO | FSL_JOLIET), FALSE);
    }
    job->SetHfsFilesShared(TRUE);
    editor.Activate();
    editor.ClickRoot();
    rowsBefore = editor.RowCount();
    ASSERT_GE(editor.RowOf("mac2"), 0);
    QTableView* list = editor.Frame()->FileList();
    const QPoint whereMac2Was = list->visualRect(editor.Frame()->FileModel()->index(editor.RowOf("mac2"), 0)).center();
    job->ContentsChanged();
    meterBefore = GetDiscCapacity().usedBlocks;
    CTessaroDoc::GetDoc()->SetModifiedFlag(FALSE);
    {
      HfsRemovalAtTheSheet sheet(wholeVolume, editor);
      Editor::ChooseMenuItem(IDC_FS_FS_PROPERTIES);  // returns when the sheet has closed
      ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 10000));
      EXPECT_FALSE(sheet.gaveUp);
      pageShown = sheet.pageShown;
      cancelled = sheet.cancelled;
      question = sheet.question;
      rowsWhileOpen = sheet.rowsWhileOpen;
    }
    rowsAfter = editor.RowCount();
    // What Remove took is gone after Cancel too: the project is changed and the meter counts without it.
    modifiedAfter = CTessaroDoc::GetDoc()->IsModified();
    meterAfter = GetDiscCapacity().usedBlocks;
    job->ContentsChanged();
    meterCounted = GetDiscCapacity().usedBlocks;
    CMainFrame::GetMainFrame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
    // Where the HFS rows were is empty now, or a live row: either opens nothing or a live entry's sheet.
    (void)PropertiesAt(editor, whereMac2Was);
    ASSERT_EQ(rowsAfter, 1);
    ASSERT_EQ(editor.RowOf("a.txt"), 0);
    keptRowOpens = PropertiesAt(editor, list->visualRect(editor.Frame()->FileModel()->index(0, 0)).center());
  });
  EXPECT_EQ(rowsBefore, 3);
  EXPECT_TRUE(pageShown);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(question, LoadResString(wholeVolume ? 658 : 657));
  EXPECT_EQ(rowsWhileOpen, 1);
  EXPECT_EQ(rowsAfter, 1);
  EXPECT_TRUE(keptRowOpens);
  EXPECT_TRUE(modifiedAfter) << "Exit must ask to save the removal";
  EXPECT_EQ(meterAfter, meterCounted);
  if (!wholeVolume) {
    EXPECT_GT(meterCounted, meterBefore) << "the volume no longer shares the files' blocks";
  }
}

TEST_F(EditorRows, RemovedHfsFilesLeaveTheListBeforeTheSheetCloses) {
  TESSARO_REQUIRE_TOOL("hformat");
  RemoveHfsThenCancel(false);
}

TEST_F(EditorRows, ARemovedHfsVolumeTakesItsRowsBeforeTheSheetCloses) {
  TESSARO_REQUIRE_TOOL("hformat");
  RemoveHfsThenCancel(true);
}

}  // namespace
