// The data disc's editor in the whole main window: the keys of the main window's one table reach the view
// with the focus, and no key is bound twice anywhere in the window.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "AddSources.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CDJob.h"
#include "CTessaroView.h"
#include "CTrackListCtrl.h"
#include "CWndFSysFrame.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramRun.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

// Qt's complaint when two shortcuts of the active window take the same key.
int g_ambiguous = 0;
QtMessageHandler g_previousHandler = nullptr;
void CountAmbiguous(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains("Ambiguous shortcut overload")) ++g_ambiguous;
  if (g_previousHandler) g_previousHandler(type, context, text);
}

// Every key bound in the window (shortcuts and actions, shown or not) with how often it is bound.
std::map<QString, int> BoundKeys(QWidget* window) {
  std::map<QString, int> keys;
  for (QShortcut* s : window->findChildren<QShortcut*>())
    if (!s->key().isEmpty()) ++keys[s->key().toString()];
  for (QAction* a : window->findChildren<QAction*>())
    for (const QKeySequence& k : a->shortcuts()) ++keys[k.toString()];
  return keys;
}

std::vector<QString> KeysBoundTwice(QWidget* window) {
  std::vector<QString> twice;
  for (const auto& [key, count] : BoundKeys(window))
    if (count > 1) twice.push_back(key);
  return twice;
}

// Closes the next modal window that opens and keeps its title.
void CloseNextModal(QString* title) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, title] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    *title = modal->windowTitle();
    modal->close();
    poll->deleteLater();
  });
  poll->start(10);
}

struct KeysSeen {
  bool editorShown = false;
  bool newFolder = false, renamed = false, allSelected = false, pasted = false, deleted = false;
  bool keptForTheBrowser = false;
  QString propertiesTitle, findTitle;
  std::vector<QString> twiceInTrackList, twiceInEditor, twiceInRecordView;
};

class EditorDriver {
 public:
  EditorDriver(CWndFSysFrame* frame, CCDJobFSys* job) : frame_(frame), job_(job) {}

  void ClickFolder(CFsDirEntry* folder) {
    QTreeWidget* tree = frame_->FolderTree();
    QTreeWidgetItem* item = frame_->SelectFolderItem(folder, false);
    ASSERT_NE(item, nullptr);
    // Chosen as the arrow keys choose it; the keys under test then go to the tree.
    tree->setFocus();
    tree->setCurrentItem(item);
    ASSERT_EQ(frame_->CurrentFolder(), folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(folder); }, 5000));
  }
  bool Listed(CFsDirEntry* folder) {
    const auto& rows = frame_->FileModel()->Rows();
    return rows.size() == folder->GetFiles().size() && (rows.empty() || rows.front()->GetParent() == folder);
  }
  void ClickRow(const char* name) {
    const auto& rows = frame_->FileModel()->Rows();
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->GetJolietName() == name) row = int(i);
    ASSERT_GE(row, 0) << name << " rows " << rows.size() << " files " << Root()->GetFiles().size();
    QTableView* list = frame_->FileList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(frame_->FileModel()->index(row, 0)).center());
  }
  // Types into the in-place editor that the last key opened and confirms it.
  void TypeName(const char* name) {
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 5000));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  // The key goes where the keyboard focus is, as a person's key press does.
  static void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, mods);
  }
  CFsDirEntry* Root() { return job_->GetRoot(); }
  bool RootHasFile(const char* name) {
    for (CFsFileEntry* f : Root()->GetFiles())
      if (f->GetJolietName() == name) return true;
    return false;
  }

  void Drive(KeysSeen& seen) {
    ClickFolder(Root());
    Key(Qt::Key_Insert);  // a new folder under the selected one, its name being edited
    TypeName("Keys");
    CFsDirEntry* keys = Root()->FindSubdir("Keys", TRUE);
    seen.newFolder = keys != nullptr;
    ASSERT_NE(keys, nullptr);

    ClickFolder(Root());
    ClickRow("a.txt");
    Key(Qt::Key_F2);
    TypeName("renamed.txt");
    seen.renamed = RootHasFile("renamed.txt") && !RootHasFile("a.txt");

    Key(Qt::Key_A, Qt::ControlModifier);
    seen.allSelected = frame_->FileList()->selectionModel()->selectedRows().size() == int(Root()->GetFiles().size());

    ClickRow("b.txt");
    Key(Qt::Key_C, Qt::ControlModifier);
    ClickFolder(keys);
    Key(Qt::Key_V, Qt::ControlModifier);
    seen.pasted = keys->GetFiles().size() == 1 && keys->GetFiles().front()->GetJolietName() == "b.txt";

    ClickFolder(Root());
    ClickRow("b.txt");
    Key(Qt::Key_Delete);  // one file: no question
    seen.deleted = !RootHasFile("b.txt");

    ClickRow("renamed.txt");
    CloseNextModal(&seen.propertiesTitle);
    Key(Qt::Key_Return, Qt::AltModifier);
    // A closed sheet leaves no active window behind on this platform: the main window is made active again.
    frame_->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_->window()));
    frame_->FileList()->setFocus();
    CloseNextModal(&seen.findTitle);
    Key(Qt::Key_F, Qt::ControlModifier);

    // Del pressed in the source browser is not the editor's: the selected row stays.
    frame_->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_->window()));
    ClickRow("renamed.txt");
    QWidget* browser = CTessaroView::GetView() ? CTessaroView::GetView()->SourceWindow() : nullptr;
    ASSERT_NE(browser, nullptr);
    QAbstractItemView* view = nullptr;
    for (QAbstractItemView* v : browser->findChildren<QAbstractItemView*>())
      if (!view && v->isVisible() && v->focusPolicy() != Qt::NoFocus) view = v;
    ASSERT_NE(view, nullptr);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }, 5000));
    Key(Qt::Key_Delete);
    seen.keptForTheBrowser = RootHasFile("renamed.txt");
  }

 private:
  CWndFSysFrame* frame_;
  CCDJobFSys* job_;
};

// The two files go into the root, as a drop of them would put them.
void AddSources(CCDJobFSys* job, const std::string& folder) {
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  for (const char* name : {"a.txt", "b.txt"}) {
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(folder + "/" + name, find));
    WORD status = 0;
    ASSERT_NE(root->AddFromSource(&find, folder.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                  FALSE, nullptr),
              nullptr);
  }
}

void DriveWindow(KeysSeen& seen, const std::string& base) {
  CCDWindow* window = CCDWindow::Get();
  auto* job = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
  ASSERT_TRUE(window && job);
  window->SetViewState(DWORD(VIEW_RECORD));
  seen.twiceInRecordView = KeysBoundTwice(CMainFrame::GetMainFrame());
  window->SetViewState(DWORD(VIEW_TRACKLIST));
  seen.twiceInTrackList = KeysBoundTwice(CMainFrame::GetMainFrame());
  window->OnCommand(IDC_FILESYSTEM);
  auto* frame = qobject_cast<CWndFSysFrame*>(job->m_pWnd);
  seen.editorShown = window->ViewState() == VIEW_FILESYSTEM && frame && frame->isVisible();
  ASSERT_TRUE(seen.editorShown);
  seen.twiceInEditor = KeysBoundTwice(CMainFrame::GetMainFrame());
  AddSources(job, base + "/src");
  frame->RebuildView();
  CMainFrame::GetMainFrame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
  EditorDriver(frame, job).Drive(seen);
}

TEST(EditorKeys, TheEditorsKeysWorkInTheMainWindowAndNoKeyIsBoundTwice) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  const std::string base = testsupport::MakeTempDir("keys");
  std::filesystem::create_directories(base + "/src");
  for (const char* name : {"a.txt", "b.txt"}) ASSERT_TRUE(testsupport::WriteFile(base + "/src/" + name, "data"));
  ScopedScriptedMessages messages;
  g_previousHandler = qInstallMessageHandler(CountAmbiguous);
  KeysSeen seen;
  EXPECT_EQ(RunProgramThen([&seen, base] { DriveWindow(seen, base); }).exitCode, 0);
  qInstallMessageHandler(g_previousHandler);
  EXPECT_TRUE(seen.editorShown);
  EXPECT_TRUE(seen.twiceInTrackList.empty()) << seen.twiceInTrackList.front().toStdString();
  EXPECT_TRUE(seen.twiceInEditor.empty()) << seen.twiceInEditor.front().toStdString();
  EXPECT_EQ(g_ambiguous, 0);
  EXPECT_TRUE(seen.newFolder) << "Ins";
  EXPECT_TRUE(seen.renamed) << "F2";
  EXPECT_TRUE(seen.allSelected) << "Ctrl+A";
  EXPECT_TRUE(seen.pasted) << "Ctrl+C, Ctrl+V";
  EXPECT_TRUE(seen.deleted) << "Del";
  EXPECT_EQ(seen.propertiesTitle, "File properties") << "Alt+Enter";
  EXPECT_FALSE(seen.findTitle.isEmpty()) << "Ctrl+F";
  EXPECT_TRUE(seen.keptForTheBrowser) << "Del in the source browser";
  EXPECT_TRUE(seen.twiceInRecordView.empty()) << seen.twiceInRecordView.front().toStdString();
}

// A key acts on the widget with the focus or on nothing: with a folder chosen in the editor and the focus
// then put in the source browser's views, the record pane or the track list, none of the editor's keys
// touches the project, opens a window or takes the focus away.
struct Untouched {
  std::vector<std::string> faults;
};

// Every modal window that opens is noted and closed.
class ModalWatch {
 public:
  ModalWatch() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        titles_.push_back(modal->windowTitle().toStdString());
        modal->close();
      }
    });
    poll_.start(10);
  }
  std::vector<std::string> Take() { return std::exchange(titles_, {}); }

 private:
  QTimer poll_;
  std::vector<std::string> titles_;
};

void PressEverywhereElse(Untouched& out, const std::string& base) {
  CCDWindow* window = CCDWindow::Get();
  auto* job = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
  ASSERT_TRUE(window && job);
  window->OnCommand(IDC_FILESYSTEM);
  auto* frame = qobject_cast<CWndFSysFrame*>(job->m_pWnd);
  ASSERT_NE(frame, nullptr);
  AddSources(job, base + "/src");
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  WORD status = 0;
  ASSERT_NE(root->AddFolderFromSource(nullptr, nullptr, FSA_ISO | FSA_JOLIET, &status, "KEEP", "Keep", nullptr), nullptr);
  frame->RebuildView();
  CMainFrame::GetMainFrame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
  CFsDirEntry* keep = root->FindSubdir("Keep", TRUE);
  ASSERT_NE(keep, nullptr);
  // The folder chosen in the editor's tree: the editor's last focus is there.
  frame->FolderTree()->setFocus();
  ASSERT_NE(frame->SelectFolderItem(keep), nullptr);
  const size_t files = root->GetFiles().size();
  auto unchanged = [&] {
    return root->FindSubdir("Keep", TRUE) == keep && root->GetFiles().size() == files &&
           !keep->GetFirstSubdir() && keep->GetFiles().empty();
  };
  ModalWatch modals;
  using KeyList = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
  const KeyList keys = {
      {Qt::Key_F2, {}},     {Qt::Key_F2, Qt::ControlModifier}, {Qt::Key_Delete, {}},
      {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_Insert, {}}, {Qt::Key_Return, Qt::AltModifier},
      {Qt::Key_X, Qt::ControlModifier},    {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier},
      {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_Escape, {}},             {Qt::Key_Delete, {}}};
  auto pressAll = [&](QWidget* place, const std::string& name, const KeyList& pressed) {
    CMainFrame::GetMainFrame()->activateWindow();
    place->setFocus();
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == place; }, 5000)) {
      out.faults.push_back(name + ": cannot take the focus");
      return;
    }
    for (const auto& [key, mods] : pressed) {
      const std::string what = name + " " + QKeySequence(key | mods).toString().toStdString();
      QTest::keyClick(place, key, mods);
      QCoreApplication::processEvents();
      for (const std::string& title : modals.Take()) out.faults.push_back(what + " opened " + title);
      if (!unchanged()) {
        out.faults.push_back(what + " changed the project");
        return;
      }
      if (QApplication::focusWidget() != place) {
        out.faults.push_back(what + " moved the focus");
        place->setFocus();
      }
    }
  };
  QWidget* browser = CTessaroView::GetView()->SourceWindow();
  for (QAbstractItemView* v : browser->findChildren<QAbstractItemView*>())
    if (v->isVisible() && v->focusPolicy() != Qt::NoFocus)
      pressAll(v, std::string("source browser ") + v->metaObject()->className(), keys);
  window->SetViewState(DWORD(VIEW_RECORD));
  QWidget* recordControl = nullptr;
  for (QWidget* w : window->RecordContainer()->findChildren<QWidget*>())
    if (!recordControl && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        !qobject_cast<QAbstractItemView*>(w))
      recordControl = w;
  if (recordControl) pressAll(recordControl, "record pane", keys);
  else out.faults.push_back("record pane: no control takes the focus");
  window->SetViewState(DWORD(VIEW_TRACKLIST));
  // The track list's own keys act on its rows; the editor's rename keys are left.
  pressAll(window->TrackList(), "track list", KeyList{{Qt::Key_F2, {}}, {Qt::Key_F2, Qt::ControlModifier}});
  window->OnCommand(IDC_FILESYSTEM);
  if (!unchanged()) out.faults.push_back("the project changed");
}

TEST(EditorKeys, KeysPressedOutsideTheEditorLeaveTheProjectAlone) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  const std::string base = testsupport::MakeTempDir("keys");
  std::filesystem::create_directories(base + "/src");
  for (const char* name : {"a.txt", "b.txt"}) ASSERT_TRUE(testsupport::WriteFile(base + "/src/" + name, "data"));
  ScopedScriptedMessages messages;
  Untouched seen;
  const ProgramRun run = RunProgramThen([&seen, base] { PressEverywhereElse(seen, base); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
  for (const std::string& fault : seen.faults) ADD_FAILURE() << fault;
  EXPECT_TRUE(messages.Shown().empty()) << messages.Shown().front().text;
}

}  // namespace
