// Every road that changes a data disc's tree or settings, taken in the main window as a person takes it:
// after each the project is changed (File › Exit asks to save it) and the size meter counts what the disc
// now holds, as a new count of the disc gives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AutorunSheet.h"
#include "AutorunText.h"
#include "AutorunTextIds.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CMeterStatusBar.h"
#include "CSourceBrowserWnd.h"
#include "CWndFSysFrame.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "ProgramRun.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

struct Seen {
  std::string road;
  bool done = false;       // the road did what it is for
  bool modified = false;   // File › Exit would ask
  long before = -1, shown = -1, counted = -1;  // the meter before, after the road, after a new count
  bool grows = false;
};

// The program's windows as the roads use them.
class Place {
 public:
  Place() {
    window_ = CCDWindow::Get();
    job_ = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
    if (!window_ || !job_) return;
    window_->OnCommand(IDC_FILESYSTEM);
    frame_ = qobject_cast<CWndFSysFrame*>(job_->m_pWnd);
    browser_ = CSourceBrowserWnd::Get();
  }
  bool Ready() const { return frame_ && frame_->isVisible() && browser_; }
  CCDJobFSys* Job() const { return job_; }
  CWndFSysFrame* Frame() const { return frame_; }
  CSourceBrowserWnd* Browser() const { return browser_; }

  static void Activate() {
    CMainFrame::GetMainFrame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
  }
  static void Focus(QWidget* view) {
    Activate();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([view] { return QApplication::focusWidget() == view; }, 5000));
  }
  // The key goes where the keyboard focus is, as a person's key press does.
  static void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, mods);
  }
  // The source tree's item of the folder's HFS volume, selected.
  QTreeWidgetItem* SelectSourceItem(const std::string& folder, const QString& text) {
    if (!browser_->SelectPath(folder)) return nullptr;
    QTreeWidget* tree = browser_->Tree();
    QTreeWidgetItem* at = tree->currentItem();
    if (!at) return nullptr;
    tree->expandItem(at);
    for (int i = 0; i < at->childCount(); ++i)
      if (at->child(i)->text(0) == text) {
        tree->setCurrentItem(at->child(i));
        return at->child(i);
      }
    return nullptr;
  }
  // A drop of the data on the editor's file list, through the project window's drop target.
  bool DropOnEditor(QMimeData* data) {
    QWidget* list = frame_->FileList()->viewport();
    const QPoint at = window_->mapFromGlobal(list->mapToGlobal(list->rect().center()));
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &drop);
    return drop.isAccepted();
  }
  void ClickFolder(CFsDirEntry* folder) {
    QTreeWidget* tree = frame_->FolderTree();
    QTreeWidgetItem* item = frame_->SelectFolderItem(folder, false);
    ASSERT_NE(item, nullptr);
    // Chosen as the arrow keys choose it: a click on the folder already chosen would start its rename.
    tree->setFocus();
    tree->setCurrentItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->CurrentFolder() == folder; }, 5000));
  }
  bool ClickRow(const std::string& name) {
    const auto& rows = frame_->FileModel()->Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->GetJolietName() == name) {
        QTableView* list = frame_->FileList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(frame_->FileModel()->index(int(i), 0)).center());
        return true;
      }
    return false;
  }
  bool RootHas(const std::string& name) const {
    for (CFsFileEntry* f : job_->GetRoot()->GetFiles())
      if (f->GetJolietName() == name) return true;
    return false;
  }
  CFsDirEntry* RootFolder(const std::string& name) const {
    for (CFsDirEntry* d = job_->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling())
      if (d->GetJolietName() == name) return d;
    return nullptr;
  }

 private:
  CCDWindow* window_ = nullptr;
  CCDJobFSys* job_ = nullptr;
  CWndFSysFrame* frame_ = nullptr;
  CSourceBrowserWnd* browser_ = nullptr;
};

struct Road {
  const char* name;
  bool grows;  // what it changes takes room on the disc
  std::function<bool(Place&)> take;
};

TEST(DataDiscChanges, EveryRoadLeavesTheProjectChangedAndTheMeterCounted) {
  TESSARO_REQUIRE_TOOL("hformat");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  const std::string src = testsupport::MakeTempDir("changes") + "/src";
  std::filesystem::create_directories(src);
  for (const char* name : {"a.txt", "b.txt"}) ASSERT_TRUE(testsupport::WriteFile(src + "/" + name, std::string(5000, 'x')));
  for (const auto& [file, label] : {std::pair{"one.img", "Mac One"}, std::pair{"two.img", "Mac Two"}}) {
    ASSERT_TRUE(testsupport::WriteFile(src + "/" + file, std::string(800 * 1024, '\0')));
    ASSERT_EQ(testsupport::RunTool({"hformat", "-l", label, src + "/" + file}).status, 0);
  }
  ScopedScriptedMessages messages;

  const std::vector<Road> roads = {
      {"an HFS volume's row of the source tree, F7", true,
       [&](Place& p) {
         QTreeWidgetItem* row = p.SelectSourceItem(src, "Mac One (one.img)");
         if (!row) return false;
         Place::Focus(p.Browser()->Tree());
         Place::Key(Qt::Key_F7);
         return bool(p.Job()->m_bHfsAttached);
       }},
      {"another HFS volume's row dragged onto the editor, Yes to replace", false,
       [&](Place& p) {
         if (!p.SelectSourceItem(src, "Mac Two (two.img)")) return false;
         Place::Focus(p.Browser()->Tree());
         std::unique_ptr<QMimeData> data(p.Browser()->MakeDragData(true));
         messages.Answer(IDYES);
         return data && p.DropOnEditor(data.get()) && p.Job()->m_strHfsSourcePath == src + "/two.img";
       }},
      {"files dropped from another program", true,
       [&](Place& p) {
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(QString::fromStdString(src + "/a.txt")),
                       QUrl::fromLocalFile(QString::fromStdString(src + "/b.txt"))});
         p.ClickFolder(p.Job()->GetRoot());
         return p.DropOnEditor(&data) && p.RootHas("a.txt") && p.RootHas("b.txt");
       }},
      {"a new folder, Ins in the folder tree", true,
       [&](Place& p) {
         p.ClickFolder(p.Job()->GetRoot());
         Place::Focus(p.Frame()->FolderTree());
         Place::Key(Qt::Key_Insert);
         const bool editing =
             QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 5000);
         if (editing) {
           qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
           QTest::keyClicks(QApplication::focusWidget(), "new");
           Place::Key(Qt::Key_Return);
         }
         return editing && QTest::qWaitFor([&] { return p.RootFolder("new") != nullptr; }, 5000);
       }},
      {"a rename, F2 on a row", false,
       [&](Place& p) {
         p.ClickFolder(p.Job()->GetRoot());
         if (!QTest::qWaitFor([&] { return p.ClickRow("b.txt"); }, 5000)) return false;
         Place::Key(Qt::Key_F2);
         if (!QTest::qWaitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 5000))
           return false;
         auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
         edit->selectAll();
         QTest::keyClicks(edit, "c.txt");
         QTest::keyClick(edit, Qt::Key_Return);
         return QTest::qWaitFor([&] { return p.RootHas("c.txt"); }, 5000);
       }},
      {"a copy pasted into a folder, Ctrl+C and Ctrl+V", true,
       [&](Place& p) {
         p.ClickFolder(p.Job()->GetRoot());
         if (!QTest::qWaitFor([&] { return p.ClickRow("a.txt"); }, 5000)) return false;
         Place::Key(Qt::Key_C, Qt::ControlModifier);
         CFsDirEntry* folder = p.RootFolder("new");
         if (!folder) return false;
         p.ClickFolder(folder);
         Place::Key(Qt::Key_V, Qt::ControlModifier);
         return !folder->GetFiles().empty();
       }},
      {"a row set as the autorun program", true,
       [&](Place& p) {
         p.ClickFolder(p.Job()->GetRoot());
         if (!QTest::qWaitFor([&] { return p.ClickRow("a.txt"); }, 5000)) return false;
         p.Frame()->OnCommand(IDC_FS_SET_AUTORUN);
         return bool(p.Job()->m_bAutorun);
       }},
      {"a delete, Del on a row", true,
       [&](Place& p) {
         p.ClickFolder(p.Job()->GetRoot());
         if (!QTest::qWaitFor([&] { return p.ClickRow("c.txt"); }, 5000)) return false;
         Place::Key(Qt::Key_Delete);
         return !p.RootHas("c.txt");
       }},
  };

  std::vector<Seen> seen;
  const ProgramRun run = RunProgramThen([&] {
    Place place;
    ASSERT_TRUE(place.Ready());
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    for (const Road& road : roads) {
      Seen s;
      s.road = road.name;
      s.grows = road.grows;
      place.Job()->ContentsChanged();
      doc->SetModifiedFlag(FALSE);
      s.before = GetDiscCapacity().usedBlocks;
      s.done = road.take(place);
      s.modified = doc->IsModified();
      s.shown = GetDiscCapacity().usedBlocks;
      place.Job()->ContentsChanged();
      s.counted = GetDiscCapacity().usedBlocks;
      seen.push_back(s);
      if (!s.done) break;  // the roads after it stand on what it made
    }
    // A road that failed may leave a change behind: File › Exit's question to save it is answered No, not
    // with the Save As window no one closes.
    messages.Answer(IDNO);
  }, [&messages] {
    // The program puts up real boxes from its start: the boxes of the roads go to the test's answers instead.
    SetMessageService(&messages);
    // The autorun sheet, confirmed as it opens.
    SetAutorunSheetRunner([](CCDJobFSys&, CAutorunModel&, const AutorunSheetRequest&) { return int(IDOK); });
  });
  SetAutorunSheetRunner(nullptr);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(seen.size(), roads.size()) << "stopped at: " << (seen.empty() ? "the start" : seen.back().road);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.done) << s.road;
    EXPECT_TRUE(s.modified) << s.road << ": Exit would close without asking";
    EXPECT_EQ(s.shown, s.counted) << s.road << ": the meter shows an old count";
    if (s.grows) {
      EXPECT_NE(s.counted, s.before) << s.road;
    }
  }
}

}  // namespace
