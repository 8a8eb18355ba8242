// The program's message box and the message service built on it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "CMsgBoxDlg.h"
#include "CMsgBoxService.h"
#include "DialogDriver.h"
#include "DialogTextIds.h"
#include "GuiBridge.h"
#include "SplashThread.h"
#include "SystemSound.h"

namespace {

// Records the alias of each sound a box asks for instead of playing it. The player holds a pointer
// to the fixture, so TearDown must replace it before the fixture is destroyed.
class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemSoundPlayer([this](const std::string& alias) { sounds_.push_back(alias); });
  }
  void TearDown() override { SetSystemSoundPlayer({}); }
  std::vector<std::string> sounds_;
};

// Finds a button by object name, not by its text, so the lookup works in every language. The
// result is null when the dialog has no such button, which some tests check for.
QPushButton* Button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

TEST_F(MsgBoxTest, TemplatesGiveTheirButtonsAndCodes) {
  // One way of closing a template's box: the button to press, the code DoModal must return and the
  // full set of buttons. Escape gives IDCANCEL even in the template that has only an OK button.
  struct Case {
    UINT templateId;
    const char* press;  // nullptr: Escape
    int expected;
    std::vector<const char*> buttons;
  };
  const Case cases[] = {
      {CMsgBoxDlg::IDD, "ok", IDOK, {"ok"}},
      {CMsgBoxDlg::IDD, nullptr, IDCANCEL, {"ok"}},
      {CMsgBoxDlg::IDD_OKCANCEL, "ok", IDOK, {"ok", "cancel"}},
      {CMsgBoxDlg::IDD_OKCANCEL, "cancel", IDCANCEL, {"ok", "cancel"}},
      {CMsgBoxDlg::IDD_OKCANCEL, nullptr, IDCANCEL, {"ok", "cancel"}},
  };
  for (const Case& c : cases) {
    CMsgBoxDlg box(c.templateId, nullptr);
    box.m_strMessage = "Disc is full.";
    box.m_wIconId = IDI_EXCLAMATION;
    QStringList seen;
    // The handler is set up first because DoModal blocks until the box is closed; the button names
    // are gathered while the box is open.
    WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
      for (QPushButton* b : d->findChildren<QPushButton*>()) seen << b->objectName();
      if (c.press) {
        Button(d, c.press)->click();
      } else {
        PressKey(d, Qt::Key_Escape);
      }
    });
    EXPECT_EQ(box.DoModal(), c.expected) << c.templateId << " " << (c.press ? c.press : "Escape");
    // The count together with the name checks below rules out extra buttons as well as absent
    // ones.
    EXPECT_EQ(seen.size(), int(c.buttons.size()));
    for (const char* name : c.buttons) EXPECT_TRUE(seen.contains(name)) << name;
  }
}

TEST_F(MsgBoxTest, ShowsNameTextIconOkStringAndPlaysTheIconsSound) {
  const struct {
    WORD icon;
    const char* sound;
  } cases[] = {{IDI_HAND, "SystemHand"},
               {IDI_EXCLAMATION, "SystemExclamation"},
               {IDI_QUESTION, "SystemAsterisk"},
               {IDI_ASTERISK, "SystemAsterisk"}};
  // Five languages with four icons make twenty boxes. The button texts are compared with the
  // resource strings of the language in force, so each pass needs its own ScopedLanguage.
  for (const std::string lang : {"en", "de", "fr", "it", "es"}) {
    ScopedLanguage language(lang);
    for (const auto& c : cases) {
      // The list must start empty in each pass, since it is later compared with exactly one alias;
      // a sound played twice fails too.
      sounds_.clear();
      CMsgBoxDlg box(CMsgBoxDlg::IDD_OKCANCEL, nullptr);
      box.m_strMessage = "Line one\nLine two";
      box.m_wIconId = c.icon;
      WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
        EXPECT_EQ(d->findChild<QLabel*>("message")->text(), "Line one\nLine two");
        EXPECT_FALSE(d->findChild<QLabel*>("icon")->pixmap().isNull());
        EXPECT_EQ(Button(d, "ok")->text(), Res(kIdsOkText));
        EXPECT_EQ(Button(d, "cancel")->text(), Res(kIdsMsgBoxCancel));
        EXPECT_EQ(Button(d, "cancel")->property("controlId").toInt(), 1352);
        Button(d, "ok")->click();
      });
      EXPECT_EQ(box.DoModal(), IDOK);
      EXPECT_EQ(sounds_, std::vector<std::string>{c.sound}) << c.icon;
    }
  }
  // The loop compares the buttons with Res itself, so it would not notice a wrong string in the
  // resources. This check ties one of them to a literal text.
  ScopedLanguage en("en");
  EXPECT_EQ(Res(kIdsOkText), "&OK");
}

// A message is as wide as its longest line up to a readable measure, never a narrow column, and never
// narrower than its longest word.
TEST_F(MsgBoxTest, LongLinesMakeAWideBoxNotANarrowColumn) {
  const QString longLine =
      "The disc in the recorder cannot be written because the session on it was closed by another program.";
  const QString path = "/home/someone/projects/an/unusually/deep/folder/holding/the/disc/image/file/Backup.q9d";
  // lines is the greatest height allowed, in text lines. The last message would take four lines if
  // its three breaks were read as markup, so a limit of one shows that they are not.
  const struct {
    QString message;
    int lines;  // at most
  } cases[] = {
      {longLine, 2},
      {longLine + " " + longLine + " " + longLine, 5},
      {"Cannot open\n" + path, 2},
      {"Disc is full.", 1},
      {"Line one\r\nLine two", 2},
      {"Cannot open <br><br><br>Track.wav", 1},  // shown as it stands, never as markup
  };
  for (const auto& c : cases) {
    CMsgBoxDlg box;
    box.m_strMessage = c.message.toStdString();
    box.m_wIconId = IDI_EXCLAMATION;
    WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
      QLabel* label = d->findChild<QLabel*>("message");
      const QFontMetrics metrics(label->font());
      const int lineHeight = metrics.lineSpacing();
      // Asks how tall the text is when wrapped to the label's real width. The margins and 4 spare
      // pixels are allowed on top: with a line spacing of 15 and no margin, two lines may take 34
      // pixels.
      EXPECT_LE(label->heightForWidth(label->width()), lineHeight * c.lines + 2 * label->margin() + 4)
          << c.message.toStdString();
      // The label must hold the first line in full, or be at least 400 pixels wide when that line
      // is longer. A short message may therefore stay narrow.
      EXPECT_GE(label->width(), std::min(metrics.horizontalAdvance(c.message.section('\n', 0, 0)), 400))
          << c.message.toStdString();
      // Words end only at a space or newline, so the whole path counts as one word and must fit
      // without being cut.
      for (const QString& word : c.message.split(QRegularExpression("[ \n]")))
        EXPECT_GE(label->width(), metrics.horizontalAdvance(word)) << word.toStdString();
      EXPECT_LE(d->width(), d->screen()->availableGeometry().width());
      EXPECT_FALSE(label->text().contains('\r'));
      d->done(IDOK);
    });
    box.DoModal();
  }
}

TEST_F(MsgBoxTest, ServiceMapsTypesToButtonsDefaultsAndEscape) {
  // defaultButton is the one Return would press. Where escapeAnswer is 0 the type has no Cancel or
  // lone OK to stand for Escape, so the box has to be answered by a button.
  struct Case {
    UINT type;
    std::vector<const char*> buttons;
    const char* defaultButton;
    int escapeAnswer;  // 0: Escape leaves the box open
  };
  const Case cases[] = {
      {MB_OK, {"ok"}, "ok", IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"ok", "cancel"}, "cancel", IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {"yes", "no"}, "yes", 0},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {"yes", "no", "cancel"}, "cancel", IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {"abort", "retry", "ignore"}, "retry", 0},
      {MB_RETRYCANCEL, {"retry", "cancel"}, "retry", IDCANCEL},
  };
  CMsgBoxService service;
  for (const Case& c : cases) {
    WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
      EXPECT_EQ(d->windowTitle(), "Caption");
      EXPECT_EQ(int(d->findChildren<QPushButton*>().size()), int(c.buttons.size()));
      for (const char* name : c.buttons) EXPECT_NE(Button(d, name), nullptr) << name;
      EXPECT_TRUE(Button(d, c.defaultButton)->isDefault()) << c.defaultButton;
      PressKey(d, Qt::Key_Escape);
      // Escape must not have closed the box here. The last button in the row is then pressed,
      // because Show would otherwise go on waiting.
      if (c.escapeAnswer == 0) {
        EXPECT_TRUE(d->isVisible());
        Button(d, c.buttons.back())->click();
      }
    });
    const int answer = service.Show({"Question?", "Caption", c.type});
    // Without an Escape answer the result is that of the last button: No for MB_YESNO, Ignore for
    // the other such type. The mask drops icon and default-button bits, so MB_YESNO |
    // MB_ICONQUESTION (0x24) compares as MB_YESNO (0x04).
    EXPECT_EQ(answer, c.escapeAnswer ? c.escapeAnswer : (c.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDIGNORE)
        << c.type;
  }
}

TEST_F(MsgBoxTest, TemplateMessagesGoThroughTheMessageService) {
  ScopedScriptedMessages messages;
  // Answers the first message only; the second has no scripted Cancel and is expected to give
  // IDOK.
  messages.Answer(IDCANCEL);
  std::thread worker([] {
    EXPECT_EQ(CMsgBoxDlg::ShowMessage(CMsgBoxDlg::IDD_OKCANCEL, "Verify failed.", IDI_EXCLAMATION), IDCANCEL);
    EXPECT_EQ(CMsgBoxDlg::ShowMessage(CMsgBoxDlg::IDD, "Done.", IDI_ASTERISK), IDOK);
  });
  // Both calls have to be finished before the recorded messages are read on this thread.
  worker.join();
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[0].text, "Verify failed.");
  // The template has become the button type and the icon id the matching icon flag, joined in one
  // value.
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
  EXPECT_EQ(messages.Shown()[1].type, UINT(MB_OK | MB_ICONASTERISK));
}

// A box opens centred over the window the user works in, with its text already in it; without a window,
// centred on the screen.
TEST_F(MsgBoxTest, BoxOpensCentredOverItsWindow) {
  CMsgBoxService service;
  QWidget window;
  window.setGeometry(40, 60, 700, 500);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QString text = "The disc in the recorder cannot be written because the session on it was closed.\nSecond line.";
  for (bool withWindow : {true, false}) {
    // The window is hidden only for the second pass, which leaves the box no window to centre on.
    if (!withWindow) window.hide();
    QPoint centre, expected;
    WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
      centre = d->frameGeometry().center();
      // Worked out while the box is open, because the screen it appeared on is asked from the box
      // itself.
      expected = withWindow ? window.frameGeometry().center() : d->screen()->availableGeometry().center();
      d->done(IDOK);
    });
    service.Show({text.toStdString(), "", MB_OK | MB_ICONEXCLAMATION});
    // The distance is the horizontal and vertical offsets added together, with 8 pixels allowed: 5
    // and 3 pass, 5 and 4 do not.
    EXPECT_LE((centre - expected).manhattanLength(), 8)
        << (withWindow ? "over its window" : "on the screen") << ": " << centre.x() << "," << centre.y() << " vs "
        << expected.x() << "," << expected.y();
  }
}

// A box raised on a worker appears on the GUI thread while the worker waits for it, and its answer reaches the
// worker.
TEST_F(MsgBoxTest, WorkerBoxRunsOnTheGuiThreadAndAnswersTheWorker) {
  InstallMsgBoxService();
  // These three are shared between the threads and so are atomic. The two plain flags below are
  // written and read on the GUI thread alone.
  std::atomic<int> answer{0};
  std::atomic<bool> asking{false}, done{false};
  bool shownOnGuiThread = false, workerWaited = false;
  WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
    shownOnGuiThread = QThread::currentThread() == qApp->thread();
    // The worker sets asking before Show and done after it, so this holds only while the worker is
    // still inside the call.
    workerWaited = asking && !done;
    EXPECT_EQ(d->findChild<QLabel*>("message")->text(), "Write error. Retry?");
    Button(d, "retry")->click();
  });
  std::thread worker([&] {
    asking = true;
    answer = GetMessageService().Show({"Write error. Retry?", "", MB_RETRYCANCEL | MB_ICONHAND});
    done = true;
  });
  // The GUI thread is in a loop of its own meanwhile, as it is in the progress window during a write.
  QEventLoop loop;
  // The worker only sets a flag and leaves the loop alone; the timer looks at the flag every 5 ms
  // on the GUI thread and ends the loop there.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done) loop.quit();
  });
  poll.start(5);
  loop.exec();
  // Joined only after the loop has ended. Joining earlier would block the GUI thread, which has to
  // show the box the worker is waiting for.
  worker.join();
  RemoveMsgBoxService();
  EXPECT_TRUE(shownOnGuiThread);
  EXPECT_TRUE(workerWaited) << "the worker went on before the box was answered";
  EXPECT_EQ(answer, IDRETRY);
  EXPECT_EQ(sounds_, std::vector<std::string>{"SystemHand"});
}

}  // namespace

// A box shown while the start-up splash is up (a project on the command line that does not open): the
// splash goes first and the box takes the keyboard, so Return answers it.
TEST_F(MsgBoxTest, BoxAtStartUpClosesTheSplashAndTakesTheKeyboard) {
  // The splash must really be running before the box opens, or the check in the handler would
  // prove nothing.
  EnableSplash(TRUE);
  ASSERT_TRUE(SplashThread::Start());
  ASSERT_TRUE(SplashThread::IsRunning());
  CMsgBoxService service;
  bool seen = false;
  WhenShown<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
    seen = true;
    EXPECT_FALSE(SplashThread::IsRunning());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), d);
    // The key goes to the widget that has the focus, not straight to the dialog, so it closes the
    // box only if the box really took the keyboard.
    QTest::keyClick(focus, Qt::Key_Return);
    if (d->isVisible()) d->reject();  // the key did not reach the box
  });
  EXPECT_EQ(service.Show({"/home/u/a.CPJ\n\nThis is not a valid project file", "", MB_OK | MB_ICONEXCLAMATION}), IDOK);
  // Shows that the handler ran, and with it the checks inside it.
  EXPECT_TRUE(seen);
  CloseSplashNow();
}
