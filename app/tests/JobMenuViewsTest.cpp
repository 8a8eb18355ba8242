// The active job's menu in the main menu bar: there exactly while a job's own window shows (its editor, the
// file-system view), whichever road leads there (keys, the view toolbar, the track row, an opened project, the
// file system a Video CD owns), and gone in the track list and the record pane.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppState.h"
#include "CCDWindow.h"
#include "CDJob.h"
#include "CTrackListCtrl.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PlugMgr.h"
#include "ProgramRun.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"

namespace {

const QString kEditorMenu = "&CD-ROM Editor";

QStringList Titles() {
  QStringList titles;
  for (QAction* a : CMainFrame::GetMainFrame()->menuBar()->actions()) titles << a->text();
  return titles;
}

// What was seen after each step that went wrong: the step, the view state and the menu bar's titles.
class Walk {
 public:
  explicit Walk(std::vector<std::string>& faults) : faults_(faults), window_(CCDWindow::Get()) {
    CMainFrame::GetMainFrame()->activateWindow();
    if (!QTest::qWaitForWindowActive(CMainFrame::GetMainFrame())) faults_.push_back("the main window is not active");
    base_ = Titles();  // the main menu's own titles
    base_.removeAll(kEditorMenu);
  }

  // The key goes where the keyboard focus is, as a person's key press does.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : CMainFrame::GetMainFrame(), key, mods);
    QCoreApplication::processEvents();
  }
  void ClickViewButton(UINT command) {
    for (QAction* action : window_->EditorToolbar()->actions())
      if (action->data().toUInt() == command)
        QTest::mouseClick(window_->EditorToolbar()->widgetForAction(action), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  void DoubleClickTrackRow() {
    CTrackListCtrl* list = window_->TrackList();
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  }
  void TrackRowSelected() {
    window_->TrackList()->SelectRow(0);
    QCoreApplication::processEvents();
  }
  void ReturnOnTrackRow() {
    CTrackListCtrl* list = window_->TrackList();
    list->setFocus();
    list->SelectRow(0);
    Key(Qt::Key_Return, {});
  }

  // The menu bar holds the job's menu (before the last two titles) or none, in the view state expected.
  void Expect(const std::string& step, int state, const QString& jobMenu) {
    QStringList expected = base_;
    if (!jobMenu.isEmpty()) expected.insert(expected.size() - 2, jobMenu);
    if (window_->ViewState() == state && Titles() == expected) return;
    faults_.push_back(step + ": state " + std::to_string(window_->ViewState()) + ", menus " +
                      Titles().join(" ").toStdString());
  }

 private:
  std::vector<std::string>& faults_;
  CCDWindow* window_;
  QStringList base_;
};

void WalkDataDisc(std::vector<std::string>& faults, const std::string& project) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  ASSERT_TRUE(doc && CCDWindow::Get() && GetDataDiscJob());
  Walk walk(faults);
  walk.Expect("a new data disc", VIEW_EDITOR, kEditorMenu);
  walk.Key(Qt::Key_T);
  walk.Expect("Ctrl+T", VIEW_TRACKLIST, {});
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D from the track list", VIEW_FILESYSTEM, kEditorMenu);
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D again", VIEW_FILESYSTEM, kEditorMenu);
  walk.Key(Qt::Key_T);
  walk.Expect("Ctrl+T from the file-system view", VIEW_TRACKLIST, {});
  walk.ReturnOnTrackRow();
  walk.Expect("Return on the track row", VIEW_EDITOR, kEditorMenu);
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D from the editor", VIEW_FILESYSTEM, kEditorMenu);
  walk.Key(Qt::Key_R);
  walk.Expect("Ctrl+R", VIEW_RECORD, {});
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D from the record pane", VIEW_FILESYSTEM, kEditorMenu);
  walk.ClickViewButton(IDC_TRACKS);
  walk.Expect("the Tracks button", VIEW_TRACKLIST, {});
  walk.DoubleClickTrackRow();
  walk.Expect("a double click on the track row", VIEW_EDITOR, kEditorMenu);
  walk.ClickViewButton(IDC_RECORD);
  walk.Expect("the Record button", VIEW_RECORD, {});
  walk.ClickViewButton(IDC_TRACKS);
  walk.TrackRowSelected();
  walk.ClickViewButton(IDC_EDITOR);
  walk.Expect("the Editor button", VIEW_EDITOR, kEditorMenu);
  walk.Key(Qt::Key_E);
  walk.Expect("Ctrl+E in the editor", VIEW_EDITOR, kEditorMenu);

  // A project opened while the file-system view shows comes up in its job's editor.
  walk.Key(Qt::Key_D);
  ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
  ASSERT_TRUE(doc->OnOpenDocument(project.c_str()));
  ASSERT_TRUE(QTest::qWaitFor([] { return CCDWindow::Get()->ViewState() == VIEW_EDITOR; }, 5000));
  walk.Expect("an opened project", VIEW_EDITOR, kEditorMenu);
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D in the opened project", VIEW_FILESYSTEM, kEditorMenu);
}

// A program run with the initial project of the plug-in named; the walk runs once the window is up.
void RunMenuWith(const char* plugin, void (*walk)(std::vector<std::string>&, const std::string&),
             std::vector<std::string>& faults) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", plugin);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  ScopedScriptedMessages messages;
  const std::string project = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/jobmenu.CPJ";
  const ProgramRun run = RunProgramThen([&faults, walk, project] { walk(faults, project); },
                                       [] {  // vidora.Q9L is beside the program
                                         SetPluginFolder(std::filesystem::path(TESSARO_BIN).parent_path().string());
                                       });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
}

TEST(JobMenuViews, TheDataDiscsMenuIsThereWhereverItsEditorShows) {
  std::vector<std::string> faults;
  RunMenuWith("ISO9660", WalkDataDisc, faults);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// A Video CD: its own job has no window (its row opens its properties) and owns the data disc, whose
// file-system view has the data disc's menu.
void WalkVideoCd(std::vector<std::string>& faults, const std::string&) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  ASSERT_TRUE(doc && CCDWindow::Get() && GetDataDiscJob());
  ASSERT_FALSE(doc->Jobs().empty());
  ASSERT_NE(doc->Jobs().front(), GetDataDiscJob());
  Walk walk(faults);
  walk.Expect("a new Video CD", VIEW_TRACKLIST, {});
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D", VIEW_FILESYSTEM, kEditorMenu);
  walk.Key(Qt::Key_T);
  walk.Expect("Ctrl+T", VIEW_TRACKLIST, {});
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D again", VIEW_FILESYSTEM, kEditorMenu);
  walk.Key(Qt::Key_R);
  walk.Expect("Ctrl+R", VIEW_RECORD, {});
  walk.Key(Qt::Key_D);
  walk.Expect("Ctrl+D from the record pane", VIEW_FILESYSTEM, kEditorMenu);
  walk.ClickViewButton(IDC_TRACKS);
  walk.Expect("the Tracks button", VIEW_TRACKLIST, {});
}

TEST(JobMenuViews, AVideoCdsFileSystemHasTheDataDiscsMenuWhileItShows) {
  std::vector<std::string> faults;
  RunMenuWith("VCD1", WalkVideoCd, faults);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
