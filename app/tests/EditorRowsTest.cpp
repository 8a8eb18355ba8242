// The data disc's editor in the whole main window, driven with the mouse and keys: a key acts on the row
// the user picked, and what a command leaves behind (the focus, the status line, the toolbar) is what the
// user expects.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AddSources.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CMeterStatusBar.h"
#include "CTessaroView.h"
#include "CWndFSysFrame.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "FsSort.h"
#include "FsTreeTextIds.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramRun.h"
#include "ResStrings.h"
#include "TestEnv.h"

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

}  // namespace
