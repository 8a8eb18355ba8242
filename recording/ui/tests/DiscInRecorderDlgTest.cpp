// The "CD in Recorder" dialog on a simulated recorder: a blank disc enables OK for a write, a closed one
// is refused with its reason, an ejected disc never counts, the count-down continues by itself, and
// the pages show the disc.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "../../tests/HeldRecorder.h"
#include "../../../core/ui/tests/DialogDriver.h"
#include "AppSettings.h"
#include "CMsgBoxService.h"
#include "CProgressDlg.h"
#include "GuiBridge.h"
#include "CWaitDlg.h"
#include "CapacityDlg.h"
#include "CommandRouter.h"
#include "DiscCommands.h"
#include "DiscInRecorderDlg.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "SettingsStore.h"
#include "ResStrings.h"

namespace {

class DiscInRecorderDlgTest : public ::testing::Test {
 protected:
  void Use(const simrec::SimDisc& disc) {
    SetResourceLanguage("en");
    path = testsupport::MakeTempDir("dir") + "/disc";
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(path, disc, error)) << error;
    recorder = std::make_shared<simrec::SimRecorder>();
    ASSERT_TRUE(recorder->Load(path, error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    CAppSettings& s = GetAppSettings();
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    ASSERT_TRUE(RefreshRecorderList(TRUE));
  }
  void TearDown() override {
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
  }
  static DiscInRecorderArgs ForAWrite(int timeout = -1) {
    DiscInRecorderArgs a;
    a.timeoutSeconds = timeout;
    a.requiredSize = 1000;
    a.requiredTracks = 1;
    a.requirements = DREQ_DATA;
    return a;
  }
  std::string path;
  std::shared_ptr<simrec::SimRecorder> recorder;
};

// A disc of the medium with one track of 500 blocks in a closed session.
simrec::SimDisc DiscWithATrack(simrec::Medium medium) {
  simrec::SimDisc disc = simrec::MakeBlankDisc(medium, 20000);
  simrec::SimSession& session = disc.StartSession();
  simrec::SimTrack& track = disc.AddTrack();
  track.length = 500;
  track.closed = true;
  session.closed = true;
  session.leadOut = 500;
  return disc;
}

// A disc of the medium with one closed track of 500 blocks in a session left open.
simrec::SimDisc DiscWithAnOpenSession(simrec::Medium medium) {
  simrec::SimDisc disc = DiscWithATrack(medium);
  disc.sessions.back().closed = false;
  disc.sessions.back().leadOut = 0;  // a lead-out comes with the closing
  return disc;
}

// Waits until the drive answered the dialog's questions (the answers come through the event loop).
void Settle(CDiscInRecorderDlg& dlg) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.Asking(); }, 30000)) << "the drive did not answer";
}

// One second of the dialog's clock, with the drive's answers taken.
void Tick(CDiscInRecorderDlg& dlg) {
  Settle(dlg);
  dlg.Tick();
  Settle(dlg);
}

// Clicks the button and takes what the drive answers to it.
void Click(CDiscInRecorderDlg& dlg, QPushButton* button) {
  button->click();
  Settle(dlg);
}

// The dialog's button of that text, null when it has none.
QPushButton* ButtonWithText(CDiscInRecorderDlg& dlg, const char* text) {
  for (QPushButton* b : dlg.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

simrec::SimDisc ClosedDisc() {
  simrec::SimDisc disc = DiscWithATrack(simrec::Medium::kCdR);
  disc.finalized = true;
  return disc;
}

}  // namespace

TEST_F(DiscInRecorderDlgTest, BlankDiscSuitsAWriteAndTheCountDownContinues) {
  Use(simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  CDiscInRecorderDlg dlg(ForAWrite(2));
  EXPECT_EQ(dlg.windowTitle(), "Please insert the CD to record on");
  Tick(dlg);
  EXPECT_EQ(dlg.TrayText()->text(), "disc loaded");
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  EXPECT_TRUE(dlg.StatusLine()->text().isEmpty());
  ASSERT_NE(dlg.Disc(), nullptr);
  EXPECT_EQ(dlg.Disc()->nextWritable, 0);
  EXPECT_EQ(dlg.CountDown()->text().toStdString(), "Automatically continuing in 0:02...");
  Tick(dlg);  // the time-out is reached: the dialog goes on by itself
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(DiscInRecorderDlgTest, ClosedDiscIsRefusedAndShownAsFull) {
  Use(ClosedDisc());
  CDiscInRecorderDlg dlg(ForAWrite());
  Tick(dlg);
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  EXPECT_EQ(dlg.StatusLine()->text().toStdString(), "This CD is read-only.");
  ASSERT_NE(dlg.Disc(), nullptr);
  EXPECT_EQ(dlg.Disc()->nextWritable, -1) << "the caller sees no writable address";
  auto* info = dlg.Pages()->widget(0);
  auto* form = qobject_cast<QFormLayout*>(info->layout());
  ASSERT_NE(form, nullptr);
  auto* freeSpace = qobject_cast<QLabel*>(form->itemAt(4, QFormLayout::FieldRole)->widget());
  EXPECT_EQ(freeSpace->text(), "None");
}

TEST_F(DiscInRecorderDlgTest, EjectedDiscIsNeverAccepted) {
  Use(simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  CDiscInRecorderDlg dlg(ForAWrite(2));
  Tick(dlg);
  ASSERT_EQ(dlg.LoadEjectButton()->text(), "E&ject");
  ASSERT_TRUE(dlg.OkButton()->isEnabled());
  Click(dlg, dlg.LoadEjectButton());
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  EXPECT_EQ(dlg.LoadEjectButton()->text(), "&Load");
  for (int k = 0; k < 3; ++k) Tick(dlg);  // the count-down stands while no disc suits
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Disc(), nullptr);
}

// Closing the dialog asks the source browser to read the media again, whatever the answer.
TEST_F(DiscInRecorderDlgTest, ClosingRereadsTheMedia) {
  Use(simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  int rescans = 0;
  GetCommandRouter().SetHandler(CommandLevel::App, 32987, [&](UINT) { ++rescans; });
  for (bool accept : {true, false}) {
    CDiscInRecorderDlg dlg(ForAWrite());
    QTimer::singleShot(0, &dlg, [&dlg, accept] {
      Tick(dlg);
      if (accept) Click(dlg, dlg.OkButton());
      else dlg.reject();
    });
    EXPECT_EQ(dlg.Run(), accept ? TRUE : FALSE);
    QCoreApplication::processEvents();
  }
  GetCommandRouter().RemoveHandler(CommandLevel::App, 32987, 32987);
  EXPECT_EQ(rescans, 2);
}

TEST_F(DiscInRecorderDlgTest, BeyondCapacityIsConfirmedByAPersonOnly) {
  Use(simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  DiscInRecorderArgs args = ForAWrite(1);
  args.requiredSize = 30000;
  args.oversizeAllowed = TRUE;
  CDiscInRecorderDlg dlg(args);
  Tick(dlg);
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  Tick(dlg);
  EXPECT_NE(dlg.result(), QDialog::Accepted) << "the count-down does not write beyond the capacity";
  // Retry goes back to the disc; Proceed without the test run writes on and remembers the choice.
  std::vector<std::string> texts;
  const auto answer = [&](bool proceed, bool testRun) {
    WhenShown<CCapacityDlg>([&texts, proceed, testRun](CCapacityDlg* c) {
      texts.push_back(c->findChild<QLabel*>()->text().toStdString());
      EXPECT_TRUE(c->TestRunBox()->isChecked()) << "without \"Oversize Mode\" the test run is proposed";
      c->TestRunBox()->setChecked(testRun);
      QTest::mouseClick(proceed ? c->ProceedButton() : c->RetryButton(), Qt::LeftButton);
    });
  };
  answer(false, true);
  Click(dlg, dlg.OkButton());
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  answer(true, false);
  Click(dlg, dlg.OkButton());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("The CD you are about to write exceeds the capacity of the medium.\n", 0), 0u) << texts[0];
  DWORD mode = 0;
  EXPECT_TRUE(ReadRegistryHex(HKEY_CURRENT_USER, "@Recording Engine", "Oversize Mode", &mode));
  EXPECT_EQ(mode, 1u);

  // Cancel ends the disc question as well.
  CDiscInRecorderDlg again(args);
  Tick(again);
  WhenShown<CCapacityDlg>([](CCapacityDlg* c) {
    EXPECT_FALSE(c->TestRunBox()->isChecked()) << "\"Oversize Mode\" 1: no test run proposed";
    QTest::mouseClick(c->CancelButton(), Qt::LeftButton);
  });
  Click(again, again.OkButton());
  EXPECT_EQ(again.result(), QDialog::Rejected);

  // A disc the running recording asks for: no test run can come first, so none is offered and the
  // choice stored stays.
  WriteRegistryHex(HKEY_CURRENT_USER, "@Recording Engine", "Oversize Mode", 0);
  args.testRunPossible = FALSE;
  CDiscInRecorderDlg later(args);
  Tick(later);
  WhenShown<CCapacityDlg>([](CCapacityDlg* c) {
    EXPECT_TRUE(c->TestRunBox()->isHidden());
    QTest::mouseClick(c->ProceedButton(), Qt::LeftButton);
  });
  Click(later, later.OkButton());
  EXPECT_EQ(later.result(), QDialog::Accepted);
  EXPECT_TRUE(ReadRegistryHex(HKEY_CURRENT_USER, "@Recording Engine", "Oversize Mode", &mode));
  EXPECT_EQ(mode, 0u);
}

// Finalize on the close page closes the open session on the simulated recorder; Erase on a CD-RW runs
// under the "Operation in Progress" window and leaves a blank disc.
TEST_F(DiscInRecorderDlgTest, FinalizeAndEraseActOnTheDisc) {
  Use(DiscWithAnOpenSession(simrec::Medium::kCdRw));
  DiscInRecorderArgs args;
  args.requiredTracks = -1;
  args.closeSessionPage = TRUE;
  args.initialPage = 3;
  ScopedScriptedMessages messages;
  {
    CDiscInRecorderDlg dlg(args);
    Tick(dlg);
    ASSERT_NE(dlg.Disc(), nullptr);
    ASSERT_EQ(dlg.Disc()->completeSessions, 0);
    QPushButton* finalize = ButtonWithText(dlg, "&Finalize");
    ASSERT_NE(finalize, nullptr);
    ASSERT_TRUE(finalize->isEnabled());
    finalize->click();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
    Tick(dlg);
    ASSERT_NE(dlg.Disc(), nullptr);
    EXPECT_EQ(dlg.Disc()->completeSessions, 1) << "the session is closed";
  }
  args.initialPage = 4;
  CDiscInRecorderDlg dlg(args);
  Tick(dlg);
  QPushButton* erase = ButtonWithText(dlg, "&Erase");
  ASSERT_NE(erase, nullptr);
  // The wait window is up while the disc is erased (it may close before a timer could see it).
  struct ShowWatch : QObject {
    QString title;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && qobject_cast<CWaitDlg*>(o)) title = static_cast<CWaitDlg*>(o)->windowTitle();
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  messages.Answer(IDYES);
  erase->click();
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(watch.title.toStdString(), "Operation in Progress");
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text, "Disc Blanked o.k.");
  Tick(dlg);
  ASSERT_NE(dlg.Disc(), nullptr);
  EXPECT_EQ(dlg.Disc()->nextWritable, 0) << "a blank disc";
}

// Finalizing under the progress window: one line and one bar, captioned "Progress", and the bar follows
// the steps the drive reports while it closes the session.
TEST_F(DiscInRecorderDlgTest, FinalizeShowsTheDrivesProgress) {
  Use(DiscWithAnOpenSession(simrec::Medium::kCdR));
  InstallQtGuiInvoker();
  InstallWriteWindows();
  simrec::Fault closing;
  closing.kind = simrec::FaultKind::kInProgress;
  closing.opcode = 0x03;  // the drive answers "in progress" to three polls
  closing.times = 3;
  recorder->InjectFault(closing);
  struct BarWatch : QObject {
    std::vector<int> values;
    QString title;
    int bars = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* window = dynamic_cast<CProgressDlg*>(o);
      if (e->type() == QEvent::Show && window && bars == 0) {
        title = window->windowTitle();
        bars = int(window->findChildren<QProgressBar*>().size());
        QObject::connect(window->OverallBar(), &QProgressBar::valueChanged, [this](int v) { values.push_back(v); });
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  DiscInRecorderArgs args;
  args.requiredTracks = -1;
  args.closeSessionPage = TRUE;
  args.initialPage = 3;
  ScopedScriptedMessages messages;
  {
    CDiscInRecorderDlg dlg(args);
    Tick(dlg);
    QPushButton* finalize = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
      if (b->text() == "&Finalize") finalize = b;
    ASSERT_NE(finalize, nullptr);
    finalize->click();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
    Tick(dlg);
    ASSERT_NE(dlg.Disc(), nullptr);
    EXPECT_EQ(dlg.Disc()->completeSessions, 1);
  }
  qApp->removeEventFilter(&watch);
  RemoveWriteWindows();
  ClearGuiInvoker();
  EXPECT_EQ(watch.title.toStdString(), "Progress");
  EXPECT_EQ(watch.bars, 1);
  EXPECT_EQ(watch.values, (std::vector<int>{0, 25, 33, 50, 100}));
}

// Finalize and Erase at a drive's pace: the window keeps answering, and the toolbar's question whether
// the recorder can erase (asked on every idle update) is answered at once while the drive works.
TEST_F(DiscInRecorderDlgTest, FinalizeAndEraseAtADrivesPaceLeaveTheWindowAnswering) {
  Use(DiscWithAnOpenSession(simrec::Medium::kCdRw));
  recorder->SetPace(0.5);  // closing the first session and a minimal blank: under two seconds each
  FirstRecorderCanErase();  // the drive is asked on a worker
  WaitForFirstRecorderAnswer();
  ASSERT_TRUE(FirstRecorderCanErase());
  // The toolbar's update, as the idle timer runs it.
  struct Toolbar {
    int asked = 0;
    bool answered = true;
    double longest = 0;
  } toolbar;
  QTimer idle;
  QObject::connect(&idle, &QTimer::timeout, [&] {
    const auto start = std::chrono::steady_clock::now();
    toolbar.answered = FirstRecorderCanErase() && toolbar.answered;
    toolbar.longest = std::max(toolbar.longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++toolbar.asked;
  });
  idle.start(10);
  InstallQtGuiInvoker();
  InstallWriteWindows();  // Finalize runs under the progress window, as in the program
  struct Remove {
    ~Remove() { RemoveWriteWindows(); }
  } remove;
  ScopedScriptedMessages messages;
  DiscInRecorderArgs args;
  args.requiredTracks = -1;
  args.closeSessionPage = TRUE;
  args.initialPage = 3;
  {
    CDiscInRecorderDlg dlg(args);
    Tick(dlg);
    QPushButton* finalize = ButtonWithText(dlg, "&Finalize");
    ASSERT_NE(finalize, nullptr);
    const auto start = std::chrono::steady_clock::now();
    finalize->click();
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5 * 11400 * 2352 / 8467000.0);
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
    Tick(dlg);
    ASSERT_NE(dlg.Disc(), nullptr);
    EXPECT_EQ(dlg.Disc()->completeSessions, 1);
  }
  EXPECT_GT(toolbar.asked, 2);
  const int beforeErase = toolbar.asked;
  args.initialPage = 4;
  CDiscInRecorderDlg dlg(args);
  Tick(dlg);
  QPushButton* erase = ButtonWithText(dlg, "&Erase");
  ASSERT_NE(erase, nullptr);
  messages.Answer(IDYES);
  erase->click();
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text, "Disc Blanked o.k.");
  idle.stop();
  EXPECT_GT(toolbar.asked, beforeErase + 2);
  EXPECT_TRUE(toolbar.answered);  // the capabilities kept from before, while the drive worked
  EXPECT_LT(toolbar.longest, 0.5);
  WaitForFirstRecorderAnswer();
  Tick(dlg);
  ASSERT_NE(dlg.Disc(), nullptr);
  EXPECT_EQ(dlg.Disc()->nextWritable, 0);
}

// After Finalize or Erase the disc is not the one shown: until it is read again the sheet says so, and
// neither OK nor the page's button takes the old disc's state.
TEST_F(DiscInRecorderDlgTest, AfterFinalizeOrEraseNothingOfTheOldDiscIsOffered) {
  struct Case {
    int page;
    const char* button;
    int answer;  // to the erase warning
  };
  for (const Case& c : {Case{3, "&Finalize", 0}, Case{4, "&Erase", IDYES}}) {
    SCOPED_TRACE(c.button);
    Use(DiscWithAnOpenSession(simrec::Medium::kCdRw));
    DiscInRecorderArgs args;
    args.requiredTracks = -1;
    args.closeSessionPage = TRUE;
    args.initialPage = c.page;
    ScopedScriptedMessages messages;
    if (c.answer) messages.Answer(c.answer);
    CDiscInRecorderDlg dlg(args);
    Tick(dlg);
    QPushButton* button = ButtonWithText(dlg, c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(dlg.OkButton()->isEnabled());
    button->click();  // the disc's new state comes only through the event loop
    EXPECT_EQ(dlg.TrayText()->text().toStdString(), "retrieving information");
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(dlg.Disc(), nullptr);
    Tick(dlg);
    EXPECT_EQ(dlg.TrayText()->text().toStdString(), "disc loaded");
    ASSERT_NE(dlg.Disc(), nullptr);
  }
}

// The erase page offers "Erase last track" only for a disc whose last track can be erased: a CD-RW that
// holds one, not a DVD-RW (its recorder cannot blank a single track) or a blank CD-RW.
TEST_F(DiscInRecorderDlgTest, EraseLastTrackOnlyWhereTheDiscAllowsIt) {
  struct Case {
    simrec::Medium medium;
    bool written, offered;
  } cases[] = {
      {simrec::Medium::kCdRw, true, true},
      {simrec::Medium::kCdRw, false, false},
      {simrec::Medium::kDvdMinusRw, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(simrec::MediumName(c.medium)) + (c.written ? " with a track" : " blank"));
    Use(c.written ? DiscWithATrack(c.medium) : simrec::MakeBlankDisc(c.medium, 20000));
    DiscInRecorderArgs args;
    args.requiredTracks = -1;
    args.initialPage = 4;
    CDiscInRecorderDlg dlg(args);
    Tick(dlg);
    QStringList offered;
    for (QComboBox* box : dlg.findChildren<QComboBox*>())
      for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
    EXPECT_TRUE(offered.contains("Quick blank (TOC only)")) << offered.join(", ").toStdString();
    EXPECT_EQ(offered.contains("Erase last track"), c.offered) << offered.join(", ").toStdString();
    DeselectRecorder();
    ForgetRecorderList();
  }
}

// A DVD-RW is blanked whole or minimally only: the erase page offers exactly those two, and each entry
// blanks with its own type (the whole blank also drops the disc's data blocks).
TEST_F(DiscInRecorderDlgTest, DvdRwOffersTwoEraseTypesEachWithItsOwnBlank) {
  const struct {
    int entry;
    bool dataDropped;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    Use(DiscWithATrack(simrec::Medium::kDvdMinusRw));
    const int64_t withData = simrec::kDiscHeaderBytes + 500 * 2048;
    ASSERT_EQ(::truncate(path.c_str(), withData), 0);
    DiscInRecorderArgs args;
    args.requiredTracks = -1;
    args.initialPage = 4;
    CDiscInRecorderDlg dlg(args);
    Tick(dlg);
    auto* types = dlg.findChild<QComboBox*>();
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0).toStdString(), "Quick blank (TOC only)");
    EXPECT_EQ(types->itemText(1).toStdString(), "Blank entire disc");
    types->setCurrentIndex(c.entry);
    QPushButton* erase = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
      if (b->text() == "&Erase") erase = b;
    ASSERT_NE(erase, nullptr);
    ScopedScriptedMessages messages;
    messages.Answer(IDYES);
    erase->click();
    ASSERT_EQ(messages.Shown().size(), 2u) << c.entry;
    EXPECT_EQ(messages.Shown()[1].text, "Disc Blanked o.k.") << c.entry;
    Tick(dlg);
    ASSERT_NE(dlg.Disc(), nullptr);
    EXPECT_EQ(dlg.Disc()->nextWritable, 0) << c.entry << ": a blank disc";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size == simrec::kDiscHeaderBytes, c.dataDropped) << c.entry << ": " << st.st_size;
    EXPECT_EQ(st.st_size == withData, !c.dataDropped) << c.entry;
    DeselectRecorder();
  }
}

// Every tab text shows whole, "Close Disc/Session" too, in each language.
TEST_F(DiscInRecorderDlgTest, TabTextsAreNotCut) {
  Use(simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  for (const char* language : {"en", "de", "fr", "it", "es"}) {
    SetResourceLanguage(language);
    DiscInRecorderArgs args;
    args.requiredTracks = -1;
    args.closeSessionPage = true;
    CDiscInRecorderDlg dlg(args);
    dlg.show();
    dlg.adjustSize();
    QTabBar* bar = dlg.findChild<QTabWidget*>()->tabBar();
    ASSERT_GE(bar->count(), 4);
    for (int i = 0; i < bar->count(); ++i) {
      const int needed = bar->fontMetrics().horizontalAdvance(bar->tabText(i).remove('&'));
      EXPECT_GE(bar->tabRect(i).width(), needed) << language << ": " << bar->tabText(i).toStdString();
      EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << language << ": " << bar->tabText(i).toStdString();
    }
    dlg.hide();
  }
  SetResourceLanguage("en");
}

namespace {

// Runs the action while every command of the recorder takes ten seconds to answer: true when the window's
// 50 ms clock kept ticking while the dialog waited for the drive's answer. The drive answers at the fifth
// tick, and the dialog then takes its answers.
bool WindowTurnsWhileTheDriveIsSlow(simrec::SimRecorder& recorder, CDiscInRecorderDlg& dlg,
                                    const std::function<void()>& action) {
  recorder.SetAnswerDelay(std::chrono::seconds(10));
  bool turned = false;
  int ticks = 0;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (++ticks != 5) return;
    turned = dlg.Asking();
    recorder.SetAnswerDelay(std::chrono::milliseconds(0));
  });
  clock.start();
  action();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 120000));
  Settle(dlg);
  return turned;
}

}  // namespace

// The Disc Info command with a drive that takes ten seconds a command: the sheet shows at once, saying
// that the drive is being asked, answers clicks meanwhile, and fills as the answers come.
TEST_F(DiscInRecorderDlgTest, SlowDriveShowsTheSheetAtOnceAndFillsItAsTheAnswersCome) {
  Use(DiscWithATrack(simrec::Medium::kCdRw));
  recorder->SetAnswerDelay(std::chrono::seconds(10));
  DiscInRecorderArgs args;
  args.requiredTracks = -1;
  args.closeSessionPage = TRUE;
  CDiscInRecorderDlg dlg(args);
  bool shownAtOnce = false;
  QString saidAtOnce, fieldAtOnce;
  int pageAfterClick = -1;
  bool askingAtTheClick = false;
  int ticks = 0;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    ++ticks;
    if (ticks == 1) {
      shownAtOnce = dlg.isVisible();
      saidAtOnce = dlg.TrayText()->text();
      auto* form = qobject_cast<QFormLayout*>(dlg.Pages()->widget(0)->layout());
      fieldAtOnce = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget())->text();
    }
    if (ticks == 3) {
      QTabBar* bar = dlg.Pages()->tabBar();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
      pageAfterClick = dlg.Pages()->currentIndex();
      askingAtTheClick = dlg.Asking();
    }
    if (ticks == 5) recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    if (ticks > 5 && !dlg.Asking() && dlg.TrayText()->text() == "disc loaded") dlg.reject();
  });
  clock.start();
  EXPECT_FALSE(dlg.Run());
  EXPECT_TRUE(shownAtOnce) << "the sheet waited for the drive before it showed";
  EXPECT_EQ(saidAtOnce.toStdString(), "retrieving information");
  EXPECT_EQ(fieldAtOnce.toStdString(), "retrieving information") << "the disc type";
  EXPECT_EQ(pageAfterClick, 2) << "a click while the drive was asked";
  EXPECT_TRUE(askingAtTheClick);
  ASSERT_NE(dlg.Disc(), nullptr);
  EXPECT_EQ(dlg.Disc()->tracks, 1) << "the answer filled the sheet";
  EXPECT_EQ(dlg.findChild<QTreeWidget*>()->topLevelItemCount(), 1);
  EXPECT_NE(ButtonWithText(dlg, "&Erase"), nullptr) << "the recorder's answer brought the erase page";
}

// The tray's poll, the disc's check and Load/Eject ask the drive on the dialog's worker: with a drive that
// takes its time the window goes on answering, and the dialog shows the answer once it came.
TEST_F(DiscInRecorderDlgTest, SlowDriveLeavesTheWindowAnswering) {
  Use(simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  CDiscInRecorderDlg dlg(ForAWrite());
  EXPECT_TRUE(WindowTurnsWhileTheDriveIsSlow(*recorder, dlg, [&] { dlg.Tick(); })) << "the poll";
  EXPECT_EQ(dlg.TrayText()->text(), "disc loaded");
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  EXPECT_TRUE(WindowTurnsWhileTheDriveIsSlow(*recorder, dlg, [&] { dlg.LoadEjectButton()->click(); })) << "the eject";
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  EXPECT_EQ(dlg.LoadEjectButton()->text(), "&Load");
  EXPECT_TRUE(WindowTurnsWhileTheDriveIsSlow(*recorder, dlg, [&] { dlg.LoadEjectButton()->click(); })) << "the load";
  EXPECT_TRUE(QTest::qWaitFor([&] {  // the disc becomes ready
    Tick(dlg);
    return dlg.TrayText()->text() == "disc loaded";
  }, 30000));
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
}
