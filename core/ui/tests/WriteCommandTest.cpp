// File "Make Disc Image File" in the running window: the command reaches the document's write, the
// progress window shows the worker's reports through the bridge, and Cancel (a real click, then Yes)
// stops the worker, which is joined before the command returns.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <thread>

#include "CMsgBoxService.h"
#include "AppSettings.h"
#include "CProgressDlg.h"
#include "CommandRouter.h"
#include "DocTestJobs.h"
#include "DocumentWriteCommands.h"
#include "GuiBridge.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgressWorker.h"
#include "ResStrings.h"
#include "TestEnv.h"

namespace {

// Runs action on the progress window once it is shown (from its own modal loop).
void WhenProgressShown(std::function<void(CProgressDlg*)> action) {
  // Must be called before the code that opens the window, since that code blocks and only its
  // event loop lets the timer tick. Waiting for 50 on the overall bar, and not just for a visible
  // window, means the work has already reported progress when the action runs.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CProgressDlg*>(w);
      if (dialog && dialog->isVisible() && dialog->OverallBar()->value() == 50) {
        // Stopped before the action runs: the action may handle events itself, and another tick
        // would then start it a second time.
        timer->stop();
        timer->deleteLater();
        action(dialog);
        return;
      }
    }
  });
  timer->start();
}

}  // namespace

TEST(WriteCommand, MakeDiscImageFileRunsUnderTheProgressWindowAndCancels) {
  SetResourceLanguage("en");
  GetCommandRouter().Clear();
  ScopedScriptedMessages messages;
  // Queued beforehand, because the question comes up while the test is still inside the mouse
  // click.
  messages.Answer(IDYES);  // "Do you really want to cancel?"
  InstallQtGuiInvoker();
  InstallWriteWindows();
  const std::string dir = testsupport::MakeTempDir("cmd");
  SetImageFileAsker([&](CString& path, CString&) {
    path = dir + "/x.q9d";
    return TRUE;
  });
  // Atomic because the worker's thread sets it and the test's thread reads it.
  std::atomic<bool> workerEnded{false};
  SetWriteWorker([&](WRITE_JOB_PARAM* p, WriteStartEvent* start) -> UINT {
    if (!start->Wait()) return 1;
    IProgressWindow* w = GetProgressWindow();
    w->SetTitle("Make Image");
    w->SetPos(10, 50);
    // Cancel is the only way out of this loop, so the write cannot end by finishing its work
    // before the click arrives.
    while (!p->cancel.load()) {
      p->gate.Wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    w->End(0);
    // Set after End, so finding it true once the menu click returns shows that the command waited
    // for the worker and not only for the window to close.
    workerEnded = true;
    return 1;
  });

  {
    auto frame = std::make_unique<CMainFrame>();
    frame->show();
    CTessaroDoc doc;
    RegisterDocumentWriteCommands(doc);
    EXPECT_FALSE(GetCommandRouter().Update(ID_MAKE_DISC_IMAGE_FILE).enabled) << "no jobs";
    doc.Jobs().push_back(new doctest::CTestJob);
    EXPECT_TRUE(GetCommandRouter().Update(ID_MAKE_DISC_IMAGE_FILE).enabled);

    bool clicked = false;
    WhenProgressShown([&](CProgressDlg* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Make Image");
      QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
      clicked = true;
    });
    QAction* item = frame->menuBar()->findChild<QAction*>(QString("cmd%1").arg(ID_MAKE_DISC_IMAGE_FILE));
    ASSERT_NE(item, nullptr);
    // Open the File menu (its items learn their states) and click the item.
    QMenu* fileMenu = nullptr;
    // An action can belong to other widgets besides a menu, so the cast picks out the menu that
    // holds it.
    for (QObject* o : item->associatedObjects())
      if (auto* m = qobject_cast<QMenu*>(o)) fileMenu = m;
    ASSERT_NE(fileMenu, nullptr);
    fileMenu->popup(frame->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    ASSERT_TRUE(item->isEnabled());
    // The whole write runs inside this click: the progress window opens, the timer presses Cancel,
    // the question is answered and the worker ends before the next line is reached.
    QTest::mouseClick(fileMenu, Qt::LeftButton, {}, fileMenu->actionGeometry(item).center());
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(workerEnded.load()) << "the worker was joined before the command returned";
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Do you really want to cancel?");
    EXPECT_EQ(GetCurrentWrite(), nullptr);
    EXPECT_FALSE(IsWriting());
    // The commands were registered with doc, so they are removed while it still exists.
    RemoveDocumentWriteCommands();
  }
  // The worker function refers to locals of this test and must not stay installed after they are
  // gone.
  SetWriteWorker({});
  RemoveWriteWindows();
  ClearGuiInvoker();
  GetCommandRouter().Clear();
}

TEST(WriteCommand, BlankScreenBlackensTheScreenAndTheWindowWanders) {
  SetResourceLanguage("en");
  GetCommandRouter().Clear();
  InstallQtGuiInvoker();
  InstallWriteWindows();
  const std::string dir = testsupport::MakeTempDir("blank");
  SetImageFileAsker([&](CString& path, CString&) {
    path = dir + "/x.q9d";
    return TRUE;
  });
  // Holds the worker in its loop until the window checks are finished, which keeps the progress
  // window and the black window open for them.
  std::atomic<bool> seen{false};
  SetWriteWorker([&](WRITE_JOB_PARAM*, WriteStartEvent* start) -> UINT {
    if (!start->Wait()) return 1;
    IProgressWindow* w = GetProgressWindow();
    w->SetPos(10, 50);
    while (!seen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    w->End(1);
    return 0;
  });
  // The settings are shared by the whole program, so the old value is kept here and put back at
  // the end.
  const BOOL saved = GetAppSettings().m_blankScreen;
  GetAppSettings().m_blankScreen = TRUE;
  {
    auto frame = std::make_unique<CMainFrame>();
    frame->show();
    CTessaroDoc doc;
    doc.Jobs().push_back(new doctest::CTestJob);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    WhenProgressShown([&](CProgressDlg* dialog) {
      QWidget* grayer = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "QrX Grayer") grayer = w;
      ASSERT_NE(grayer, nullptr);
      EXPECT_EQ(grayer->geometry(), screen);
      EXPECT_EQ(grayer->palette().color(QPalette::Window), QColor(Qt::black));
      EXPECT_TRUE(dialog->Wandering());
      // Several moves are made because one could land inside the screen by chance. After each move
      // the area the pointer is held in must match the window's new frame.
      for (int k = 0; k < 5; ++k) {
        dialog->Wander();  // the five-second tick
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << k;
        EXPECT_EQ(dialog->PointerConfinement(), dialog->frameGeometry());
      }
      dialog->hide();
      dialog->Wander();
      EXPECT_TRUE(dialog->PointerConfinement().isNull()) << "a hidden window lets the pointer go";
      dialog->show();
      // Set last: from here on the worker may call End, which closes the window under test.
      seen = true;
    });
    // Calls the document directly, so this test registers no write commands. The call returns only
    // after the timer's checks have released the worker.
    doc.WriteDisc(DISCOPT_IMGFILE, 0, 1);
    EXPECT_TRUE(seen.load());
    // Lets events still queued from the end of the write run before the windows are looked at.
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->isVisible() && w->windowTitle() == "QrX Grayer") << "the black window goes with the write";
    EXPECT_TRUE(GetProgressWander()) << "the window wanders for the rest of the run";
  }
  GetAppSettings().m_blankScreen = saved;
  SetWriteWorker({});
  RemoveWriteWindows();
  ClearGuiInvoker();
  GetCommandRouter().Clear();
}

// A write's closing ends Cancel for that write alone: the next work under the progress window (a track
// read, Verify, a session import) is still cancelled by Escape and Yes.
TEST(WriteCommand, EscapeCancelsTheWorkAfterAWrite) {
  SetResourceLanguage("en");
  GetCommandRouter().Clear();
  ScopedScriptedMessages messages;
  InstallQtGuiInvoker();
  InstallWriteWindows();
  const std::string dir = testsupport::MakeTempDir("cmd");
  SetImageFileAsker([&](CString& path, CString&) {
    path = dir + "/x.q9d";
    return TRUE;
  });
  int writes = 0;
  SetWriteWorker([&](WRITE_JOB_PARAM* p, WriteStartEvent* start) -> UINT {
    if (!start->Wait()) return 1;
    // Closes the gate of this write's own job before the window ends. The work started further
    // down must still be cancellable afterwards.
    p->gate.Close();  // the write's closing, as the worker's
    ++writes;
    GetProgressWindow()->End(0);
    return 0;
  });
  {
    CTessaroDoc doc;
    RegisterDocumentWriteCommands(doc);
    doc.Jobs().push_back(new doctest::CTestJob);
    ASSERT_TRUE(GetCommandRouter().Execute(ID_MAKE_DISC_IMAGE_FILE));
    ASSERT_EQ(writes, 1);
    RemoveDocumentWriteCommands();
  }
  // Drops what the write left in the script, so the count of one below covers only the question
  // raised by Escape.
  messages.Clear();
  messages.Answer(IDYES);  // "Do you really want to cancel?"
  WhenProgressShown([](CProgressDlg* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  // Starts as TRUE, so the FALSE expected below can only have come from the work itself.
  BOOL result = TRUE;
  ASSERT_TRUE(RunUnderProgressWindow("Reading", 2, [](const ProgressStep& step, std::atomic<int>&) {
    // Runs until cancelled; a fault leaves it after a generous bound instead of hanging the test.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The step reports 50, the value WhenProgressShown waits for before it presses Escape, and
    // returns false once the work is cancelled. If that never happens, the bound returns TRUE and
    // the expectation on result fails.
    while (step(50, "Reading"))
      if (std::chrono::steady_clock::now() > bound) return TRUE;
    return FALSE;
  }, result));
  EXPECT_FALSE(result) << "Escape cancelled the work";
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Do you really want to cancel?");
  SetWriteWorker({});
  SetImageFileAsker({});
  RemoveWriteWindows();
  ClearGuiInvoker();
  GetCommandRouter().Clear();
}
