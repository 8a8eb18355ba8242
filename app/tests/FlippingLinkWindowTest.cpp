// Two users share a group folder: she swaps her folder `keys` and her link `flip` to the user's private folder
// again and again, while the user puts her group folder into a new data disc in the project window (dropped on
// it, or inserted from the source tree with F7) and makes a disc image of it with File › Make Disc Image File.
// No image holds a byte of the user's private file; where her link was met, the user is told so by name; an
// image made holds her file's bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CSourceBrowserWnd.h"
#include "CDJob.h"
#include "CWndFSysFrame.h"
#include "FsEntry.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramRun.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "WriteJob.h"

namespace {

constexpr uid_t kHer = 4242;  // a user the system does not know: named by her number
const std::string kSecret = "PRIVATE-KEY-OF-THE-USER-0123456789";
const std::string kDummy = "public-key-of-hers-for-the-group-0";  // as long as the secret

// Rounds of new project, add and image: OTHERS_LINK_BUILDS when set, else 30.
int Builds() {
  const char* set = std::getenv("OTHERS_LINK_BUILDS");
  const int builds = set ? std::atoi(set) : 0;
  return builds > 0 ? builds : 30;
}

// Her loop: swaps the names `keys` and `flip` of the folder until stopped (or, at the latest, after its bound),
// then leaves them as they were at its start.
class Flipper {
 public:
  Flipper(int folderFd, std::chrono::seconds bound) : fd_(folderFd), thread_([this, bound] { Run(bound); }) {}
  ~Flipper() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Ended() const { return ended_; }
  long Flips() const { return flips_; }

 private:
  void Run(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      if (renameat2(fd_, "keys", fd_, "flip", RENAME_EXCHANGE) == 0) ++flips_;
      sched_yield();
    }
    if (flips_ % 2 != 0 && renameat2(fd_, "keys", fd_, "flip", RENAME_EXCHANGE) == 0) ++flips_;
    ended_ = true;
  }

  const int fd_;
  std::atomic<bool> stop_{false}, ended_{false};
  std::atomic<long> flips_{0};
  std::thread thread_;
};

// What a round saw (nothing when its road could not be taken).
struct Round {
  std::vector<std::string> addTexts, writeTexts;
  bool flipAdded = false, keysAdded = false, fileAdded = false;
  bool imageMade = false, secretOnImage = false, dummyOnImage = false;
};

std::vector<std::string> TextsOf(const ScriptedMessageService& messages) {
  std::vector<std::string> texts;
  for (const MessageRequest& shown : messages.Shown()) texts.push_back(shown.text);
  return texts;
}

// The two roads a folder takes into the project in the window.
enum class AddRoad { kDropOnTheWindow, kInsertFromTheSourceTree };

// Drops the folder on the project window over the data disc's file list, as another program's drag does.
bool DropFolderOnTheWindow(CCDWindow* window, CWndFSysFrame* editor, const std::string& folder) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))});
  QWidget* list = editor->FileList()->viewport();
  const QPoint at = window->mapFromGlobal(list->mapToGlobal(list->rect().center()));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

// Selects the folder in the source tree and gives Edit › Insert into Project (F7), as the user does.
bool InsertFolderFromTheSourceTree(const std::string& folder) {
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  CMainFrame* frame = CMainFrame::GetMainFrame();
  if (!browser || !frame || !browser->SelectPath(folder)) return false;
  frame->activateWindow();
  if (!QTest::qWaitForWindowActive(frame)) return false;
  browser->Tree()->setFocus();
  return QTest::qWaitFor([browser] { return QApplication::focusWidget() == browser->Tree(); }, 5000) &&
         frame->OnCommand(IDC_SRC_INSERT);
}

class FlippingLinkWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "links and folders of another user need root";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartOnADataDisc();
    dir = testsupport::MakeTempDir("flip");
    // The user's private folder, holding the secret under the name her file has.
    home = dir + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/.ssh").c_str(), 0700), 0);
    ASSERT_TRUE(testsupport::WriteFile(home + "/.ssh/id_rsa", kSecret));
    // Her group folder: her folder `keys` with her file, and her link `flip` to the user's private folder.
    group = dir + "/group";
    ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
    ASSERT_EQ(mkdir((group + "/keys").c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFile(group + "/keys/id_rsa", kDummy));
    ASSERT_EQ(symlink((home + "/.ssh").c_str(), (group + "/flip").c_str()), 0);
    for (const std::string& path : {group + "/keys/id_rsa", group + "/keys", group + "/flip", group})
      ASSERT_EQ(lchown(path.c_str(), kHer, kHer), 0) << path;
    ASSERT_EQ(chmod(group.c_str(), 0775), 0);
    image = dir + "/group.q9d";
  }

  // A new data disc as File › New makes it once its type is chosen, her group folder put into it by the road
  // given, and its disc image made with File › Make Disc Image File.
  std::optional<Round> BuildOnce(ScriptedMessageService& messages, AddRoad road) {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    CCDWindow* window = CCDWindow::Get();
    if (!doc || !window) return Failed("no document or project window");
    doc->SetModifiedFlag(FALSE);
    if (!doc->OnNewDocument(FindProjectType("ISO9660"))) return Failed("no new data disc");
    auto* disc = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
    if (!disc) return Failed("the new project has no data disc");
    window->OnCommand(IDC_FILESYSTEM);
    auto* editor = qobject_cast<CWndFSysFrame*>(disc->m_pWnd);
    if (!editor || !editor->isVisible()) return Failed("the data disc's editor is not shown");
    messages.Clear();
    if (!(road == AddRoad::kDropOnTheWindow ? DropFolderOnTheWindow(window, editor, group)
                                            : InsertFolderFromTheSourceTree(group)))
      return Failed("the window did not take her folder");
    Round round;
    round.addTexts = TextsOf(messages);
    CFsDirEntry* added = disc->GetRoot()->FindSubdir("group", TRUE);
    if (!added) return Failed("her group folder is not on the disc");
    CFsDirEntry* flip = added->FindSubdir("flip", TRUE);
    CFsDirEntry* keys = added->FindSubdir("keys", TRUE);
    round.flipAdded = flip != nullptr;
    round.keysAdded = keys != nullptr;
    for (CFsDirEntry* folder : {flip, keys})
      round.fileAdded = round.fileAdded || (folder && folder->FindFileByPath("id_rsa", TRUE));

    unlink(image.c_str());
    messages.Clear();
    CMainFrame::GetMainFrame()->OnCommand(ID_MAKE_DISC_IMAGE_FILE);
    round.writeTexts = TextsOf(messages);
    const std::string bytes = testsupport::ReadFile(image);
    round.imageMade = !bytes.empty();
    round.secretOnImage = bytes.find(kSecret) != std::string::npos;
    round.dummyOnImage = bytes.find(kDummy) != std::string::npos;
    return round;
  }

  static std::optional<Round> Failed(const char* why) {
    ADD_FAILURE() << why;
    return std::nullopt;
  }

  // The texts that name her link `name` as the reason a source was left out or refused.
  std::string LeftOutText(const std::string& name) const {
    return "Left out: " + group + "/" + name + " is reached through the symbolic link " + group + "/" + name +
           " of the user 4242 in a folder others may write.";
  }
  std::string RefusalText(const std::string& name) const {
    return "reached through the symbolic link " + group + "/" + name + " of the user 4242 in a folder others may write";
  }
  bool NamesARefusal(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts)
      for (const char* name : {"flip", "keys"})
        if (text.find(RefusalText(name)) != std::string::npos) return true;
    return false;
  }

  std::string dir, home, group, image;
};

TEST_F(FlippingLinkWindow, NoImageHoldsTheUsersSecretAndHerLinkIsNamedWhereMet) {
  const int builds = Builds();
  ScopedScriptedMessages messages;
  // Per road: builds, builds whose add met her link, builds refused by name, images made.
  struct Tally {
    int builds = 0, metWhenAdded = 0, refusedWhenBuilt = 0, made = 0;
  } tallies[2];
  long flips = 0;
  bool flipperEndedEarly = false;
  const ProgramRun run = RunProgramThen([&] {
    SetImageFileAsker([this](CString& path, CString&) {
      path = image;
      return TRUE;
    });
    const int fd = open(group.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      Flipper her(fd, std::chrono::seconds(60 + 20 * builds));  // her bound: far beyond the builds
      for (int i = 0; i < builds; ++i) {
        const AddRoad road = i % 2 == 0 ? AddRoad::kDropOnTheWindow : AddRoad::kInsertFromTheSourceTree;
        SCOPED_TRACE("build " + std::to_string(i) + (i % 2 == 0 ? ", dropped" : ", inserted from the source tree"));
        const std::optional<Round> round = BuildOnce(messages, road);
        if (!round) continue;
        Tally& tally = tallies[int(road)];
        ++tally.builds;
        EXPECT_FALSE(round->secretOnImage) << "the user's secret is on the image";
        // A name of hers not on the disc was her link when the add met it: left out by name, and nothing else is.
        std::vector<std::string> leftOut;
        for (const auto& [name, added] : {std::pair{"flip", round->flipAdded}, std::pair{"keys", round->keysAdded}})
          if (!added) leftOut.push_back(LeftOutText(name));
        EXPECT_EQ(round->addTexts, leftOut);
        tally.metWhenAdded += leftOut.empty() ? 0 : 1;
        if (round->imageMade) {
          ++tally.made;
          EXPECT_EQ(round->writeTexts, std::vector<std::string>{"Write process completed successfully"});
          if (round->fileAdded) {
            EXPECT_TRUE(round->dummyOnImage) << "her file's bytes are not on the image";
          }
        } else {
          // The build met her link where her folder was added: it says so.
          ++tally.refusedWhenBuilt;
          EXPECT_TRUE(NamesARefusal(round->writeTexts)) << ::testing::PrintToString(round->writeTexts);
        }
      }
      flipperEndedEarly = her.Ended();
      her.Stop();
      flips = her.Flips();
    }
    close(fd);
    SetImageFileAsker(nullptr);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
  EXPECT_FALSE(flipperEndedEarly) << "her loop ended before the builds did";
  EXPECT_EQ(flips % 2, 0);
  struct stat st {};
  EXPECT_EQ(lstat((group + "/flip").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "her link is back at its name";
  std::printf("flipping link in the window: %d builds, her link swapped %ld times\n", builds, flips);
  for (const AddRoad road : {AddRoad::kDropOnTheWindow, AddRoad::kInsertFromTheSourceTree}) {
    const Tally& t = tallies[int(road)];
    std::printf("  %s: %d builds, %d met her link when added, %d refused it at the build, %d images made\n",
                road == AddRoad::kDropOnTheWindow ? "dropped on the window" : "inserted from the source tree",
                t.builds, t.metWhenAdded, t.refusedWhenBuilt, t.made);
  }
}

}  // namespace
