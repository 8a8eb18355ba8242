// Files another program drops on the project window reach the data disc shown in it, from every folder of the
// dropped list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CWndFSysFrame.h"
#include "CDJob.h"
#include "FsEntry.h"
#include "ProgramRun.h"
#include "TestEnv.h"

namespace {

// Builds a small folder tree on disk, runs the program on a data disc and, from inside that run,
// sends the project window a drag enter and a drop carrying three files and a folder. The outcome
// is copied into a local struct during the run and compared once the run is over.
TEST(ProjectWindowDrop, FilesOfTwoFoldersAllReachTheDataDisc) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  const std::string base = testsupport::MakeTempDir("drop");
  std::filesystem::create_directories(base + "/one");
  std::filesystem::create_directories(base + "/two/inner");
  for (const char* name : {"one/a.txt", "one/b.txt", "two/c.txt", "two/inner/d.txt"})
    ASSERT_TRUE(testsupport::WriteFile(base + "/" + name, name));
  struct {
    bool entered = false, dropped = false;
    std::vector<std::string> rootFiles, rootFolders;
  } seen;
  // A failed ASSERT in here leaves only the lambda; the fields of seen then keep their false or
  // empty defaults, so the checks after the run fail too.
  const ProgramRun run = RunProgramThen([&] {
    CCDWindow* window = CCDWindow::Get();
    auto* disc = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
    ASSERT_TRUE(window && disc);
    window->OnCommand(IDC_FILESYSTEM);
    auto* editor = qobject_cast<CWndFSysFrame*>(disc->m_pWnd);
    ASSERT_TRUE(editor && editor->isVisible());
    QMimeData data;
    // The folders alternate (one, two, one), so taking every name from the first URL's folder
    // would lose c.txt. d.txt is not listed itself: only its folder is.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(base + "/one/a.txt")),
                  QUrl::fromLocalFile(QString::fromStdString(base + "/two/c.txt")),
                  QUrl::fromLocalFile(QString::fromStdString(base + "/one/b.txt")),
                  QUrl::fromLocalFile(QString::fromStdString(base + "/two/inner"))});
    // Over the editor's file list, which shows the root: the project window's drop target hands the drop to
    // the disc's job, which takes it into the folder shown there.
    QWidget* list = editor->FileList()->viewport();
    // Both events go straight to the window, so the list's centre is converted through global
    // coordinates into the window's own.
    const QPoint at = window->mapFromGlobal(list->mapToGlobal(list->rect().center()));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after delivery, so the acceptance can be read at once.
    QApplication::sendEvent(window, &enter);
    seen.entered = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    seen.dropped = drop.isAccepted();
    for (CFsFileEntry* file : disc->GetRoot()->GetFiles()) seen.rootFiles.push_back(file->GetJolietName());
    for (CFsDirEntry* dir = disc->GetRoot()->GetFirstSubdir(); dir; dir = dir->GetNextSibling())
      seen.rootFolders.push_back(dir->GetJolietName());
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(seen.entered);
  EXPECT_TRUE(seen.dropped);
  // Sorted so that the order in which the root holds the files does not matter.
  std::sort(seen.rootFiles.begin(), seen.rootFiles.end());
  EXPECT_EQ(seen.rootFiles, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(seen.rootFolders, std::vector<std::string>{"inner"});
}

}  // namespace
