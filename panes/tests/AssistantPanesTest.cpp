// The Assistant drives the main window over its endpoint: which of the source browser's windows show, the
// disc's row of request 7, and the properties dialogs that answer the waiting Assistant before they show
// and tell it when they have closed.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "AppSettings.h"
#include "BrowserHome.h"
#include "CPaneCaption.h"
#include "CSourceBrowserWnd.h"
#include "CTessaroView.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "PaneFixture.h"
#include "ProjectWindow.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "WizardPanes.h"
#include "WizardServer.h"
#include "ipc.h"

using namespace doctest;
using namespace panetest;
using namespace wizard;

namespace {

// A job whose track and disc properties are modal dialogs.
class DialogJob : public WindowJob {
 public:
  DialogJob() { m_bHasPropertiesDialog = TRUE; }
  int ShowPropertiesDialog(CWnd* parent, int) override { return Run(parent, trackDialogs); }
  int DiscPropertiesDialog(int) override { return Run(nullptr, discDialogs); }
  int trackDialogs = 0, discDialogs = 0;

 private:
  static int Run(QWidget* parent, int& count) {
    ++count;
    QDialog box(parent);
    box.setObjectName("PropertiesDialog");
    return box.exec();
  }
};

using Reply = std::future<std::optional<int64_t>>;

bool Ready(const Reply& reply) { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

class AssistantPanes : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCommandRouter().Clear();
    SetJobMaker(JobClass::Dll, [] { return new DialogJob; });
    CTessaroDoc::SetHost(&host_);
    const std::string home = testsupport::MakeTempDir("home");
    ASSERT_TRUE(testsupport::WriteFile(home + "/photo.jpg", "x"));
    panetest::UseBrowserHome(env_, home);
    GetAppSettings().m_sourceView = SRCVIEW_DETAILS;
    RegisterProjectWindow();
    RegisterSourceBrowser();
    RegisterWizardPanes();
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1000, 760);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    window_ = CCDWindow::Get();
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(frame_->Wizard()->Serve());
    assistant_ = ipc::Endpoint::Listen("TestAssistant." + std::to_string(getpid()), [this](const ipc::Message& m) {
      std::lock_guard<std::mutex> hold(lock_);
      notes_.push_back(int(m.lParam));
      return int64_t(1);
    });
    ASSERT_TRUE(assistant_);
    ASSERT_EQ(Request(kRegister, 0, assistant_->Name()), 1);
  }
  void TearDown() override {
    frame_.reset();
    assistant_.reset();
    doc_.DeleteContents();
    SetSourceMountTable("");
    CTessaroDoc::SetHost(nullptr);
    CTessaroView::SetPaneMaker(nullptr);
    CTessaroView::SetSourcePaneMaker(nullptr);
    GetWizardPaneHooks() = {};
    GetCommandRouter().Clear();
  }

  // Sends a request as the Assistant does, from its own thread.
  Reply Send(int code, int64_t arg, const std::string& text = "") {
    const std::string endpoint = frame_->Wizard()->EndpointName(), token = frame_->Wizard()->Token();
    return std::async(std::launch::async, [=] {
      return ipc::SendTo(endpoint, ipc::Message{kMessageName, code, arg, EncodeText(token, text)}, 10000);
    });
  }
  // Sends a request and serves the window until it is answered; -1 when no answer came.
  int64_t Request(int code, int64_t arg, const std::string& text = "") {
    Reply reply = Send(code, arg, text);
    if (!QTest::qWaitFor([&] { return Ready(reply); }, 10000)) return -1;
    return reply.get().value_or(-1);
  }
  // Sends a request that opens a dialog. While the dialog shows, the reply that arrived meanwhile is
  // taken, then the dialog is closed with Escape.
  struct DialogRun {
    bool dialogShown = false;
    int64_t replyWhileShown = -1;  // -1: none came while it showed
    int64_t reply = -1;            // -1: none came at all
  };
  DialogRun RequestWithDialog(int code, int64_t arg) {
    DialogRun run;
    Reply reply = Send(code, arg);
    bool taken = false;
    auto take = [&] {
      run.reply = reply.get().value_or(-1);
      taken = true;
    };
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || box->objectName() != "PropertiesDialog") return;
      poll.stop();
      run.dialogShown = true;
      if (QTest::qWaitFor([&] { return Ready(reply); }, 5000)) {
        take();
        run.replyWhileShown = run.reply;
      }
      QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return taken || Ready(reply); }, 10000));
    poll.stop();
    if (!taken && Ready(reply)) take();
    return run;
  }
  // Waits for the notifications the Assistant is to hear, and a little longer for any that follow.
  std::vector<int> Notes(size_t expected) {
    auto count = [this] {
      std::lock_guard<std::mutex> hold(lock_);
      return notes_.size();
    };
    (void)QTest::qWaitFor([&] { return count() >= expected; }, 2000);
    QTest::qWait(30);
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<int> out;
    out.swap(notes_);
    return out;
  }
  DialogJob* Job(size_t i) { return static_cast<DialogJob*>(doc_.Jobs()[i]); }
  void AddJob(const char* id) {
    ASSERT_TRUE(CreateJob(types_.Find(id), frame_.get(), window_->JobPane(), -1, GetTrackTableCount(), FALSE,
                          JOBMODE_NEW));
    window_->FillTrackList(true);
  }
  // Picks an item of the main menu as a person does: its menu opens and the item is clicked.
  void ClickMenuItem(UINT id) {
    QAction* item = frame_->menuBar()->findChild<QAction*>(QString("cmd%1").arg(id));
    ASSERT_NE(item, nullptr) << id;
    QMenu* menu = nullptr;
    for (QObject* o : item->associatedObjects())
      if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
    ASSERT_NE(menu, nullptr) << id;
    menu->popup(frame_->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  }

  panetest::KeptBrowserSettings keptSettings_;
  testsupport::ScopedEnv env_;
  TestTypes types_;
  CDocumentHostQt host_;
  CTessaroDoc doc_;
  std::unique_ptr<CMainFrame> frame_;
  CCDWindow* window_ = nullptr;
  std::unique_ptr<ipc::Endpoint> assistant_;
  std::mutex lock_;
  std::vector<int> notes_;
};

TEST_F(AssistantPanes, SourceBrowserWindowsAnswerWhileTheyShow) {
  ASSERT_NE(CSourceBrowserWnd::Get(), nullptr);
  const struct {
    UINT view;  // menu item, 0: as the window starts (details)
    int64_t tree, fileList, listBox;
  } cases[] = {
      {0, WindowId(kPaneFolderTree), WindowId(kPaneFileList), 0},
      {IDC_SRC_LARGE_ICONS, WindowId(kPaneFolderTree), WindowId(kPaneFileList), 0},
      // The preview's thumbnail list takes the list's place and answers for it.
      {IDC_SRC_PREVIEW, WindowId(kPaneFolderTree), WindowId(kPaneListBox), WindowId(kPaneListBox)},
      {IDC_SRC_DETAILS, WindowId(kPaneFolderTree), WindowId(kPaneFileList), 0},
  };
  for (const auto& c : cases) {
    if (c.view) ClickMenuItem(c.view);
    EXPECT_EQ(Request(kPaneWindow, kPaneFolderTree), c.tree) << c.view;
    EXPECT_EQ(Request(kPaneWindow, kPaneFileList), c.fileList) << c.view;
    EXPECT_EQ(Request(kPaneWindow, kPaneListBox), c.listBox) << c.view;
    EXPECT_EQ(Request(kPaneWindow, kPaneMediaBrowser), 0) << "no media browser";
    for (int other : {8, 9, 11}) EXPECT_EQ(Request(kPaneWindow, other), 0) << other;
  }
  EXPECT_EQ(CSourceBrowserWnd::Get()->ViewMode(), SRCVIEW_DETAILS) << "the menu items reached the browser";
  // The project window's caption button takes the browser's room: nothing of it shows, until it comes back.
  QTest::mouseClick(window_->Caption()->Button(), Qt::LeftButton);
  for (int pane : {kPaneFolderTree, kPaneFileList, kPaneListBox}) EXPECT_EQ(Request(kPaneWindow, pane), 0) << pane;
  QTest::mouseClick(window_->Caption()->Button(), Qt::LeftButton);
  EXPECT_EQ(Request(kPaneWindow, kPaneFolderTree), WindowId(kPaneFolderTree));
  EXPECT_EQ(Request(kPaneWindow, kPaneFileList), WindowId(kPaneFileList));
  // Hidden with the main window: nothing shows.
  frame_->hide();
  for (int pane : {kPaneFolderTree, kPaneFileList, kPaneListBox}) EXPECT_EQ(Request(kPaneWindow, pane), 0) << pane;
}

// Request 7 with track and disc 0 meets the project type's row first: the disc properties dialog answers
// the Assistant 1 while it shows and tells it (3, 9) when it has closed.
TEST_F(AssistantPanes, DiscRowOpensTheDiscProperties) {
  Specs()["TAUDIO"].tracks[0].flags = TF_MAIN2;
  doc_.m_pProjectType = types_.Find("TAUDIO");
  AddJob("TAUDIO");
  ASSERT_EQ(window_->Rows().size(), 2u);
  const DialogRun run = RequestWithDialog(kEditTrack, 0);
  EXPECT_TRUE(run.dialogShown);
  EXPECT_EQ(run.replyWhileShown, 1);
  EXPECT_EQ(Job(0)->discDialogs, 1);
  EXPECT_EQ(Notes(1), std::vector<int>{kNotifyPropertiesClosed});
  EXPECT_EQ(window_->GetActiveJob(), nullptr);

  // Track 1 of disc 1 opens its editor instead: no dialog, the job's window answers.
  EXPECT_EQ(Request(kEditTrack, 0x00010001), WindowId(kPaneJobWindow));
  EXPECT_EQ(window_->GetActiveJob(), Job(0));
  EXPECT_EQ(Job(0)->discDialogs, 1);
  EXPECT_TRUE(Notes(0).empty());
}

// A head track that owns the disc layout opens its job's window; a project without the type's row has
// no disc to open.
TEST_F(AssistantPanes, DiscRowOpensTheJobThatHeadsTheProject) {
  Specs()["TAUDIO"].tracks[0].flags = TF_MAIN1;
  doc_.m_pProjectType = types_.Find("TAUDIO");
  AddJob("TAUDIO");
  EXPECT_EQ(Request(kEditTrack, 0), WindowId(kPaneJobWindow));
  EXPECT_EQ(window_->GetActiveJob(), Job(0));
  EXPECT_EQ(window_->ViewState(), VIEW_EDITOR);
  EXPECT_EQ(Job(0)->discDialogs, 0);

  window_->OnCommand(IDC_TRACKS);
  doc_.m_pProjectType = nullptr;
  EXPECT_EQ(Request(kEditTrack, 0), 0);
  EXPECT_EQ(window_->GetActiveJob(), nullptr);
  EXPECT_TRUE(Notes(0).empty());
}

// Request 9: the track's properties dialog answers 1 while it shows and tells the Assistant when it has
// closed; a track without properties opens nothing and answers 0; the user's own Alt+Enter tells the
// Assistant nothing.
TEST_F(AssistantPanes, TrackPropertiesAnswerTheWaitingAssistant) {
  Specs()["TAUDIO"].tracks[0].flags = TF_HASPROPS;
  AddJob("TAUDIO");
  AddJob("TVIDEO");
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  const DialogRun run = RequestWithDialog(kTrackProperties, 0x00010001);
  EXPECT_TRUE(run.dialogShown);
  EXPECT_EQ(run.replyWhileShown, 1);
  EXPECT_EQ(Job(0)->trackDialogs, 1);
  EXPECT_EQ(Notes(1), std::vector<int>{kNotifyPropertiesClosed});

  const DialogRun none = RequestWithDialog(kTrackProperties, 0x00010002);
  EXPECT_FALSE(none.dialogShown);
  EXPECT_EQ(none.reply, 0);
  EXPECT_EQ(Job(1)->trackDialogs, 0);

  // The record panel in view: the request still reaches the track, as the menu item's rule says.
  window_->SetViewState(DWORD(VIEW_RECORD));
  ASSERT_EQ(window_->ViewState(), VIEW_RECORD);
  const DialogRun recordView = RequestWithDialog(kTrackProperties, 0x00010001);
  EXPECT_TRUE(recordView.dialogShown);
  EXPECT_EQ(recordView.replyWhileShown, 1);
  EXPECT_EQ(Job(0)->trackDialogs, 2);
  EXPECT_EQ(Notes(1), std::vector<int>{kNotifyPropertiesClosed});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));

  window_->TrackList()->SelectRow(0);
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  bool userDialog = false;
  QTimer::singleShot(50, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      userDialog = true;
      QTest::keyClick(box, Qt::Key_Escape);
    }
  });
  QTest::keyClick(window_->TrackList(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(userDialog);
  EXPECT_EQ(Job(0)->trackDialogs, 3);
  EXPECT_TRUE(Notes(0).empty()) << "no Assistant waited";
}

}  // namespace
