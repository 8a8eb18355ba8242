// The record pane against a simulated CD-R recorder whose capability words vary: which controls are
// enabled, what reaches the write, the short layout, the settings it keeps, and the recorder without
// which only Select is left.
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "AppSettings.h"
#include "CRecordDlg.h"
#include "MainMenu.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "RecordPaneTextIds.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "TestEnv.h"
#include "WriteJob.h"
#include "recassign.h"
#include "sessmgr.h"

namespace {

// Runs the record pane against a simulated CD-R recorder and checks what it shows, saves and hands
// to the write. The fixture puts a blank simulated disc on the bus, replaces the recorder's
// capability words with those of the test, and catches the write in a hook, so no disc is written.
// A fixture test sets the stored settings and the project's tracks first, then activates the pane,
// which loads its controls from them, and presses Record or works single controls. Settings,
// hooks, buses and job specs are process-wide, so SetUp and TearDown put most of them back between
// tests.
constexpr DWORD kAllModes =
    0x02 | 0x04 | 0x10 | RWM_TAO_SIMULATION | RWM_DAO_SIMULATION | RWM_TAO | RWM_DAO | RWM_MULTISESSION;  // CD-ROM, XA, CD-DA
// The full words are the starting point. A test takes single bits away, so a changed control or
// option can be traced to the bit that is gone.
constexpr DWORD kAllFeatures = RFE_SAO | RFE_RAW | RFE_RAW_SIMULATION | RFE_BUP | RFE_OWSC;

// One call of the write hook, with the arguments as the pane passed them.
struct Write {
  DWORD options;
  DWORD speed;
  int copies;
};

class RecordPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    dir = testsupport::MakeTempDir("pane");
    AttachRecorder();
    // The engine's real record is copied into the fixture's info and only three words are
    // replaced, so the name and the other fields stay those of the simulated recorder. The pointer
    // returned stays valid as long as the fixture. The words are read on each call, so a test can
    // change writeModes or features while a pane is already open.
    CRecordDlg::SetRecorderInfoSource([this](DWORD id) -> const _RECORDER_EX* {
      _RECORDER_EX* engine = nullptr;
      if (Q9RE_GetRecorderInfo(id, &engine) != 0 || !engine) return nullptr;
      info = *engine;  // the simulated recorder's record with the words of the case
      info.writeModes = writeModes;
      info.features = features;
      // Two speed bits give the pane two entries: index 0 is code 0x8 and index 1 is code 0x200.
      info.speedMask = 0x0008 | 0x0200;  // 4x 16x
      return &info;
    });
    // The hook stands in for the write itself. Its 1 comes back as the result of OnRecord, so a
    // test reads 1 as "the write was reached" and 0 as "stopped before it".
    CRecordDlg::SetWriteDiscHook([this](DWORD options, DWORD speed, int copies) {
      writes.push_back({options, speed, copies});
      return 1;
    });
    // The specs live outside the fixture, and some tests leave theirs changed, so each test starts
    // from a default one.
    doctest::Specs()[""] = doctest::JobSpec{};
    doc.Jobs().push_back(new doctest::CTestJob);
    CAppSettings& s = GetAppSettings();
    // 10 gives the full layout; the tests of the short layout lower it to 5.
    s.m_experience = 10;
    // Two copies, not one, so that the 0 passed for a simulation can be told from the stored
    // setting.
    s.m_copies = 2;
    s.m_upcEan.clear();
  }
  void TearDown() override {
    // The source and the write hook capture this fixture, and a feature check may capture a test's
    // locals. They are static in CRecordDlg, so they have to go before those objects do.
    CRecordDlg::SetRecorderInfoSource(nullptr);
    CRecordDlg::SetWriteDiscHook(nullptr);
    CRecordDlg::SetFeatureCheck(nullptr);
    Q9RE_SetAssignmentDialog(nullptr);
    Q9RE_ForgetAssignedRecorders();
    ForgetRecorderList();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  // The order matters: the disc file must exist before the bus is made from it, and the bus must
  // be in place before the drives are scanned and the recorder list is read. The old list is
  // forgotten first, so that no recorder of an earlier test stays in it.
  void AttachRecorder() {
    std::string error;
    const std::string disc = dir + "/cdr.disc";
    ASSERT_TRUE(simrec::DiscFile::Create(disc, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus(disc, nullptr)});
    sessmgr::RescanDrives();
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
  }
  // Stores the choices a case varies and fixes the rest. Buffer protection and speed control are
  // asked for throughout, so where DISCOPT_BUPROT is missing from the options, the setting is not
  // the cause. Call it before SetActive(TRUE), which loads the controls from these settings.
  void Settings(BOOL testWrite, BOOL testOnly, int finalize, BOOL dao) {
    CAppSettings& s = GetAppSettings();
    s.m_testWrite = testWrite;
    s.m_testOnly = testOnly;
    s.m_finalizeMode = finalize;
    s.m_dao = dao;
    s.m_fullImage = FALSE;
    s.m_buPrevention = TRUE;
    s.m_owsc = TRUE;
    s.m_speed = 0x0200;
  }

  ScopedScriptedMessages messages;
  std::string dir;
  CTessaroDoc doc;
  // Holds the record whose address the info source returns, so it must outlive the panes that ask
  // for it.
  _RECORDER_EX info{};
  DWORD writeModes = kAllModes, features = kAllFeatures;
  std::vector<Write> writes;
};

// The panes here are mostly not shown on screen, where isVisible would be false for every control.
// isVisibleTo tells whether the control would show if the pane did.
bool Shown(QWidget* w, QWidget* pane) { return w->isVisibleTo(pane); }

// Each case takes bits off the full words, loads a pane and compares the controls, the option word
// and the settings left behind. The finalize choice can be followed through the options: 0 gives
// DISCOPT_CLSDSC, 2 gives DISCOPT_NOCLS, and 1 gives neither, as in the simulation case. Without
// multisession a stored 1 turns into 0, so DISCOPT_CLSDSC appears and the setting itself is
// changed.
TEST_F(RecordPaneTest, CapabilityWordsDecideControlsAndWhatReachesTheWrite) {
  struct Case {
    const char* name;
    DWORD modesOff, featuresOff;
    BOOL testWrite, testOnly;
    int finalize;
    BOOL dao;
    std::vector<RecordControl> disabled;
    std::vector<RecordControl> hidden;
    DWORD options;
    int copies;
    int finalizeAfter;
  } cases[] = {
      {"everything the recorder can", 0, 0, FALSE, FALSE, 0, TRUE, {}, {},
       DISCOPT_WARNEMPTY | DISCOPT_CLSDSC | DISCOPT_DAO | DISCOPT_BUPROT, 2, 0},
      {"no multisession: a stored close-session becomes finalize", RWM_MULTISESSION, 0, FALSE, FALSE, 1, TRUE,
       {RC_FINALIZE_1}, {}, DISCOPT_WARNEMPTY | DISCOPT_CLSDSC | DISCOPT_DAO | DISCOPT_BUPROT, 2, 0},
      {"simulation only without DAO simulation: TAO, copies 0", RWM_DAO_SIMULATION, 0, FALSE, TRUE, 1, TRUE,
       {RC_TAO, RC_DAO}, {}, DISCOPT_WARNEMPTY | DISCOPT_TSTWR | DISCOPT_BUPROT, 0, 1},
      {"test then write without TAO simulation: DAO", RWM_TAO_SIMULATION, 0, TRUE, FALSE, 0, FALSE,
       {RC_TAO, RC_DAO}, {}, DISCOPT_WARNEMPTY | DISCOPT_TSTWR | DISCOPT_CLSDSC | DISCOPT_DAO | DISCOPT_BUPROT, 2, 0},
      {"no protection, no speed control", 0, RFE_BUP | RFE_OWSC, FALSE, FALSE, 2, FALSE, {RC_TAO, RC_DAO},
       {RC_BUP, RC_OWSC}, DISCOPT_WARNEMPTY | DISCOPT_NOCLS, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For example, with RWM_DAO_SIMULATION off and simulation only, the stored DAO choice gives
    // way to TAO: the expected options lack DISCOPT_DAO although dao is TRUE.
    writeModes = kAllModes & ~c.modesOff;
    features = kAllFeatures & ~c.featuresOff;
    Settings(c.testWrite, c.testOnly, c.finalize, c.dao);
    writes.clear();
    CRecordDlg pane;
    pane.SetActive(TRUE);
    // Runs over the whole range of controls, so one that a case does not list must be both enabled
    // and shown.
    for (int control = 0; control < RC_COUNT; ++control) {
      QWidget* w = pane.Control(RecordControl(control));
      const bool off = std::find(c.disabled.begin(), c.disabled.end(), control) != c.disabled.end();
      const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), control) != c.hidden.end();
      // Whether a hidden control is enabled makes no difference to the user, so it is left open.
      if (!hidden) {
        EXPECT_EQ(w->isEnabled(), !off) << "control " << control;
      }
      // For the group only the enabled state is checked, not whether it shows.
      if (control != RC_WRITE_MODE_GROUP) {
        EXPECT_EQ(Shown(w, &pane), !hidden) << "control " << control;
      }
    }
    // rfind from position 0 can match only at the start, so a result of 0 means the text begins
    // with the name, whatever follows it.
    EXPECT_EQ(pane.RecorderText()->text().toStdString().rfind("VARNU SIMULATED MMC", 0), 0u) << pane.RecorderText()->text().toStdString();
    ASSERT_EQ(pane.SpeedCodes(), (std::vector<DWORD>{0x8, 0x200}));
    EXPECT_EQ(pane.SpeedCombo()->currentText(), "16x");
    EXPECT_EQ(pane.OnRecord(), 1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].options, c.options);
    EXPECT_EQ(writes[0].speed, 0x200u);
    EXPECT_EQ(writes[0].copies, c.copies);
    // A simulation passes 0 copies to the write, yet the stored 2 must survive it for the next
    // real write.
    EXPECT_EQ(GetAppSettings().m_copies, 2) << "the copies setting is kept";
    EXPECT_EQ(GetAppSettings().m_finalizeMode, c.finalizeAfter);
  }
}

// What the project's track table asks for steers the pane: pauses other than 2 s select DAO where the
// project type forces it, more sessions than DAO allows lock TAO, and a track whose length is known only
// once it is made gets cached data with DAO.
TEST_F(RecordPaneTest, TheProjectsTracksSteerTheWriteMode) {
  // The preset is on in all four cases, yet the last one stays with TAO: it takes effect only when
  // a track asks for a different pause.
  RecordPanePresets forcing;
  forcing.forceDao = true;
  using doctest::TrackSpec;
  // The flag is what steers the pane: TF_PREGAP marks the pause, TF_SESSION starts a new session,
  // TF_UNKNOWNLEN leaves the length open. One plain track followed by two session tracks therefore
  // makes three sessions.
  const TrackSpec plain{}, shortPause{TM_CDDA, 1000, TF_PREGAP}, session{TM_CDROM, 1000, TF_SESSION},
      growing{TM_CDROM, 1000, TF_UNKNOWNLEN};
  // cached stands for two expectations, the cache box being ticked and being locked; locked means
  // that TAO is disabled. In the case with cached data the option word has DISCOPT_NOOTF and no
  // DISCOPT_BUPROT, although Settings asks for protection.
  struct Case {
    const char* name;
    std::vector<TrackSpec> tracks;
    bool cached;
    BOOL dao;
    bool daoAfter, locked;
    DWORD options;
  } cases[] = {
      {"an audio pause other than 2 s", {plain, shortPause}, false, FALSE, true, false,
       DISCOPT_WARNEMPTY | DISCOPT_CLSDSC | DISCOPT_DAO | DISCOPT_BUPROT},
      {"three sessions", {plain, session, session}, false, TRUE, false, true,
       DISCOPT_WARNEMPTY | DISCOPT_CLSDSC | DISCOPT_BUPROT},
      {"a length known once made, with DAO", {plain, growing}, true, TRUE, true, false,
       DISCOPT_WARNEMPTY | DISCOPT_CLSDSC | DISCOPT_NOOTF | DISCOPT_DAO},
      {"nothing asked", {plain, plain}, false, FALSE, false, false,
       DISCOPT_WARNEMPTY | DISCOPT_CLSDSC | DISCOPT_BUPROT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tracks and the presets have to be in place before SetActive, since the pane settles the
    // write mode while loading.
    doctest::Specs()[""].tracks = c.tracks;
    Settings(FALSE, FALSE, 0, c.dao);
    writes.clear();
    CRecordDlg pane;
    pane.SetPresets(forcing);
    pane.SetActive(TRUE);
    EXPECT_EQ(static_cast<QRadioButton*>(pane.Control(RC_DAO))->isChecked(), c.daoAfter);
    EXPECT_EQ(pane.Control(RC_TAO)->isEnabled(), !c.locked);
    EXPECT_EQ(static_cast<QCheckBox*>(pane.Control(RC_CACHE))->isChecked(), c.cached);
    EXPECT_EQ(pane.Control(RC_CACHE)->isEnabled(), !c.cached);
    EXPECT_EQ(pane.OnRecord(), 1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].options, c.options);
  }
  doctest::Specs()[""] = doctest::JobSpec{};
}

TEST_F(RecordPaneTest, ChoicesAreSavedAtOnceAndComeBackFromTheStore) {
  // The starting values differ from what is chosen below: speed 0x200 becomes 0x8, finalize 1
  // becomes 0, DAO goes on and speed control goes off. Values that come back as chosen therefore
  // show that the pane saved them.
  Settings(FALSE, FALSE, 1, FALSE);
  {
    CRecordDlg pane;
    pane.SetActive(TRUE);
    pane.SpeedCombo()->setCurrentIndex(0);
    pane.TestRadio(kTestThenWrite)->click();  // every click saves
    pane.FinalizeRadio(0)->click();
    static_cast<QRadioButton*>(pane.Control(RC_DAO))->click();
    // A click toggles the box: the cache setting starts FALSE and ends TRUE, while speed control
    // on the next line goes from TRUE to FALSE. Buffer protection is not touched and must come
    // back TRUE.
    static_cast<QCheckBox*>(pane.Control(RC_CACHE))->click();
    static_cast<QCheckBox*>(pane.Control(RC_OWSC))->click();
    pane.SetActive(FALSE);
  }
  CAppSettings& s = GetAppSettings();
  s.SetDefaults();  // as after a restart: defaults, then the store
  s.LoadFromRegistry();
  EXPECT_EQ(s.m_speed, 0x8);
  EXPECT_TRUE(s.m_testWrite);
  EXPECT_FALSE(s.m_testOnly);
  EXPECT_EQ(s.m_finalizeMode, 0);
  EXPECT_TRUE(s.m_dao);
  EXPECT_TRUE(s.m_fullImage);
  EXPECT_FALSE(s.m_owsc);
  EXPECT_TRUE(s.m_buPrevention);
}

// Copies and the way the disc is closed are stored in the project: changed in the pane after a save, the
// project is changed (Exit asks); choices only the user's settings keep leave it as it was.
TEST_F(RecordPaneTest, ChoicesTheProjectStoresMarkItChanged) {
  Settings(FALSE, FALSE, 1, FALSE);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  // Cleared after the pane has loaded, so that only the choices made from here on count.
  doc.SetModifiedFlag(FALSE);
  pane.TestRadio(kTestThenWrite)->click();
  // Leaving and entering the pane saves and loads the choices once more; with copies and finalize
  // unchanged this must not mark the project either.
  pane.SetActive(FALSE);
  pane.SetActive(TRUE);
  EXPECT_FALSE(doc.IsModified()) << "nothing the project stores changed";

  pane.FinalizeRadio(0)->click();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(GetAppSettings().m_finalizeMode, 0);

  doc.SetModifiedFlag(FALSE);
  pane.CopiesSpin()->setValue(5);
  // setValue does not emit editingFinished, which Qt sends when the user presses Enter or leaves
  // the field. It is emitted by hand so that the pane takes the value as typed.
  Q_EMIT pane.CopiesSpin()->editingFinished();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(GetAppSettings().m_copies, 5);
}

TEST_F(RecordPaneTest, ShortLayoutCutsTheAdvancedChoices) {
  Settings(FALSE, FALSE, 0, TRUE);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  // Measured while the advanced controls are still shown. A layout leaves hidden widgets out of
  // its size hint, so the short layout must ask for less height.
  const int fullHeight = pane.sizeHint().height();
  GetAppSettings().m_experience = 5;
  pane.Refresh(1);
  EXPECT_TRUE(pane.State().shortLayout);
  for (RecordControl c : {RC_COPIES, RC_UPCEAN, RC_TAO, RC_DAO, RC_CACHE, RC_BUP, RC_OWSC})
    EXPECT_FALSE(Shown(pane.Control(c), &pane)) << c;
  for (RecordControl c : {RC_SPEED, RC_FINALIZE_0, RC_WRITE_NOW, RC_RECORD}) EXPECT_TRUE(Shown(pane.Control(c), &pane)) << c;
  EXPECT_LT(pane.sizeHint().height(), fullHeight);
}

// The project window's Refresh (also sent after a device change) reaches the pane as a command: the
// controls are read again; other commands are left to the window.
TEST_F(RecordPaneTest, RefreshCommandLoadsTheControlsAgain) {
  Settings(FALSE, FALSE, 0, TRUE);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  ASSERT_FALSE(pane.State().shortLayout);
  // The changed setting makes the reload visible: shortLayout can turn true only if the command
  // made the pane read its settings again.
  GetAppSettings().m_experience = 5;
  EXPECT_TRUE(pane.OnCommand(32896));
  EXPECT_TRUE(pane.State().shortLayout);
  EXPECT_FALSE(pane.OnCommand(32807));
}

// No access key both opens a menu of the main window and starts a write: in every language the Record
// button's key is none of the menu bar's.
TEST(RecordPaneMnemonic, RecordKeyIsNoneOfTheMenuBarsInEveryLanguage) {
  for (const std::string& lang : ResourceLanguages()) {
    // mnemonic turns the letter marked with an ampersand into Alt plus that letter, and gives an
    // empty sequence when no letter is marked.
    const QKeySequence record = QKeySequence::mnemonic(QString::fromStdString(LoadResStringIn(lang, IDS_RP_RECORD)));
    // An empty sequence would equal that of any other text without a key, so the comparisons below
    // need a real one.
    ASSERT_FALSE(record.isEmpty()) << lang;
    int depth = 0;
    // depth counts the open popups so that only the menu bar's own are compared. The increment
    // runs only for a Popup entry, because the test before it ends the condition for the others. A
    // top popup is seen at depth 0 and compared; one nested in it is seen at depth 1 and skipped;
    // each EndPopup takes one level back.
    for (const MenuDef& d : MainMenuDefinition()) {
      if (d.kind == MenuDef::EndPopup) --depth;
      if (d.kind != MenuDef::Popup || depth++ != 0) continue;
      const std::string menu = LoadResStringIn(lang, kPopupTextBase + d.id);
      EXPECT_NE(QKeySequence::mnemonic(QString::fromStdString(menu)), record)
          << lang << ": \"" << menu << "\" and \"" << LoadResStringIn(lang, IDS_RP_RECORD) << "\"";
    }
    // Within the pane the key is the button's alone, so it presses it rather than moving the focus.
    SetResourceLanguage(lang);
    CRecordDlg pane;
    pane.SetActive(TRUE);  // every control gets its text
    auto* button = qobject_cast<QPushButton*>(pane.Control(RC_RECORD));
    ASSERT_NE(button, nullptr);
    for (QAbstractButton* other : pane.findChildren<QAbstractButton*>()) {
      if (other == button) continue;
      EXPECT_NE(QKeySequence::mnemonic(other->text()), record) << lang << ": " << other->text().toStdString();
    }
    for (QLabel* label : pane.findChildren<QLabel*>())
      EXPECT_NE(QKeySequence::mnemonic(label->text()), record) << lang << ": " << label->text().toStdString();
  }
  // The language is process-wide, and tests that run later may compare English texts.
  SetResourceLanguage("en");
}

// "Write immediately" has an access key in every language, its own in the pane and apart from the main
// menu bar's; pressed while another control has the focus, it picks the choice.
TEST_F(RecordPaneTest, WriteImmediatelyHasItsOwnAccessKey) {
  for (const std::string& lang : ResourceLanguages()) {
    SCOPED_TRACE(lang);
    SetResourceLanguage(lang);
    Settings(FALSE, TRUE, 0, FALSE);  // "Simulate writing only"
    // A real window is needed because Qt delivers access keys only in an active one. The layout
    // makes the pane a child of the window, which deletes it at the end of the round.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new CRecordDlg;
    layout->addWidget(pane);
    pane->SetActive(TRUE);
    QRadioButton* now = pane->TestRadio(kWriteNow);
    const QKeySequence key = QKeySequence::mnemonic(now->text());
    ASSERT_FALSE(key.isEmpty()) << now->text().toStdString();
    int sharing = 0;
    for (QAbstractButton* b : pane->findChildren<QAbstractButton*>())
      if (b != now && QKeySequence::mnemonic(b->text()) == key) ++sharing;
    // A label's access key works only through its buddy, so labels without one cannot compete for
    // the key.
    for (QLabel* l : pane->findChildren<QLabel*>())
      if (l->buddy() && QKeySequence::mnemonic(l->text()) == key) ++sharing;
    EXPECT_EQ(sharing, 0) << key.toString().toStdString();
    // Same walk as in the test of the Record key: only popups at depth 0 are menus of the bar.
    int depth = 0;
    for (const MenuDef& d : MainMenuDefinition()) {
      if (d.kind == MenuDef::EndPopup) --depth;
      if (d.kind != MenuDef::Popup || depth++ != 0) continue;
      const std::string menu = LoadResStringIn(lang, kPopupTextBase + d.id);
      EXPECT_NE(QKeySequence::mnemonic(QString::fromStdString(menu)), key) << menu;
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is put on the copies field, so that the choice can change only through the access
    // key and not because the radio button had the focus.
    pane->CopiesSpin()->setFocus();
    // key[0].key() is the letter without its modifier; Alt is passed separately.
    QTest::keyClick(pane->CopiesSpin(), Qt::Key(key[0].key()), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([now] { return now->isChecked(); }, 1000));
    EXPECT_FALSE(GetAppSettings().m_testOnly) << "the choice is saved";
  }
  SetResourceLanguage("en");
}

// Alt with the Record menu's key opens the menu and records nothing, with the focus in the pane or
// elsewhere; the button's own key presses it.
TEST_F(RecordPaneTest, RecordMenuKeyOpensTheMenuAndRecordsNothing) {
  Settings(FALSE, FALSE, 0, TRUE);
  QMainWindow window;
  // Only this one menu is built, with the text of the main window's Record menu, so its access key
  // competes with the pane's controls as it does in the program.
  QMenu* menu = window.menuBar()->addMenu(QString::fromStdString(LoadResString(kPopupTextBase + 9)));
  menu->addAction("Disc Info");
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  auto* elsewhere = new QLineEdit;
  auto* pane = new CRecordDlg;
  layout->addWidget(elsewhere);
  layout->addWidget(pane);
  window.setCentralWidget(central);
  pane->SetActive(TRUE);
  auto* record = qobject_cast<QPushButton*>(pane->Control(RC_RECORD));
  int clicks = 0;
  // Counts real presses of the button, apart from what the pane then does with them.
  QObject::connect(record, &QPushButton::clicked, [&clicks] { ++clicks; });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The radio buttons of the test choice are numbered from RC_SIMULATE_ONLY, so the difference of
  // the two control numbers is the index TestRadio takes.
  QWidget* inPane = pane->TestRadio(RC_WRITE_NOW - RC_SIMULATE_ONLY);
  for (QWidget* focus : {inPane, static_cast<QWidget*>(elsewhere)}) {
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    QTest::keyClick(focus, Qt::Key_R, Qt::AltModifier);
    EXPECT_FALSE(record->isDown()) << "Alt+R pressed Record";  // a key's click holds the button down first
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000)) << "Alt+R did not open the Record menu";
    // An open popup takes the keyboard, so it must be closed before the key is tried from the next
    // control.
    menu->close();
    EXPECT_EQ(clicks, 0);
  }
  const QKeySequence key = QKeySequence::mnemonic(record->text());
  ASSERT_FALSE(key.isEmpty());
  inPane->setFocus();
  QTest::keySequence(&window, key);
  // A button pressed by its access key is first held down and clicks a moment later, hence the
  // wait for the count.
  EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 2000)) << "the Record key did not press Record";
  EXPECT_FALSE(menu->isVisible());
}

// Goes through what can end Record before the write hook is called: a cancelled feature check, a
// job that is not ready and a wrong UPC/EAN number. In those cases OnRecord returns 0 and no write
// is recorded.
TEST_F(RecordPaneTest, RecordStopsBeforeTheWrite) {
  Settings(FALSE, FALSE, 0, TRUE);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  std::vector<bool> checks;
  int answer = IDCANCEL;
  CRecordDlg::SetFeatureCheck([&](const _RECORDER_EX* checked, bool second) {
    EXPECT_NE(checked, nullptr);
    checks.push_back(second);
    // The size is taken after the push, so the first check of a press gets answer and a later one
    // gets 1. With IDCANCEL there is one check and no write; with IDIGNORE a second check follows,
    // called with second set to true.
    return checks.size() == 1 ? answer : 1;
  });
  EXPECT_EQ(pane.OnRecord(), 0);
  EXPECT_TRUE(writes.empty()) << "the first feature check cancelled";
  answer = IDIGNORE;
  // Without this the next press would count as a later check and get 1 instead of IDIGNORE.
  checks.clear();
  EXPECT_EQ(pane.OnRecord(), 1);
  EXPECT_EQ(checks, (std::vector<bool>{false, true})) << "an ignored first check marks the second";
  CRecordDlg::SetFeatureCheck(nullptr);

  writes.clear();
  doctest::Specs()[""].prepareAnswer = 1;  // a job that is not ready
  EXPECT_EQ(pane.OnRecord(), 0);
  EXPECT_TRUE(writes.empty());

  doctest::Specs()[""].prepareAnswer = 0;
  // setText cuts the text to the field's limit, so the limit is raised to let all 14 digits in. A
  // UPC has 12 digits and an EAN 13, so the number must be refused.
  pane.UpcEdit()->setMaxLength(20);
  pane.UpcEdit()->setText("12345678901234");
  EXPECT_EQ(pane.OnRecord(), 0);
  EXPECT_TRUE(writes.empty());
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, LoadResString(IDS_RP_BAD_UPCEAN));
}

TEST_F(RecordPaneTest, UnsupportedFeaturesWarnBeforeTheWrite) {
  Settings(FALSE, FALSE, 0, FALSE);
  GetAppSettings().m_featureWarning = TRUE;
  writeModes = kAllModes & ~DWORD(0x10);  // no CD-DA writing: the audio track cannot be written
  CRecordDlg pane;
  pane.SetActive(TRUE);
  EXPECT_EQ(pane.OnRecord(), 0);
  EXPECT_TRUE(writes.empty());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].caption, LoadResString(IDS_FW_CAPTION));
  EXPECT_NE(messages.Shown()[0].text.find("Write CD-Audio"), std::string::npos);
  EXPECT_TRUE(messages.Shown()[0].actionText.empty()) << "a hard feature offers no Ignore";

  // A soft feature: Ignore with "Don't show this again" writes, and later writes ask no more.
  writeModes = kAllModes;
  // The track now asks for raw DAO and the recorder's raw features are taken away, while the write
  // modes are complete again. What is missing now can be ignored, unlike the audio mode above.
  doctest::Specs()[""].tracks[0].flags = TF_DAORAW;
  features = kAllFeatures & ~DWORD(RFE_RAW | RFE_RAW_SIMULATION);
  // The message of the first part is dropped so that the count below covers this press alone; the
  // next two lines script the button and the tick for the message to come.
  messages.Clear();
  messages.Answer(IDOK);
  messages.AnswerChecked(true);
  EXPECT_EQ(pane.OnRecord(), 1);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].actionText, LoadResString(IDS_FW_IGNORE));
  EXPECT_FALSE(GetAppSettings().m_featureWarning);
  messages.Clear();
  // The tick has turned the warning setting off, so this press writes without asking and brings
  // the writes to two.
  EXPECT_EQ(pane.OnRecord(), 1);
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_EQ(writes.size(), 2u);
  // Neither SetUp nor Settings sets this one, so it is put back here for the tests that follow.
  GetAppSettings().m_featureWarning = TRUE;
}

// A drive the user may not open is named under "no recorder", with the reason and the group to join.
TEST_F(RecordPaneTest, WithoutRecorderTheUnopenedDrivesAreNamed) {
  // No bus, but two drives that could not be opened: one for lack of rights, with the group that
  // may open it, and one for another reason, without a group. For the second the system's own
  // error text must appear.
  aspi::SetBuses({}, {{"/dev/sr0", EACCES, "cdrom"}, {"/dev/sr1", ENXIO, ""}});
  ForgetRecorderList();
  RefreshRecorderList(TRUE);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  const std::string text = pane.RecorderText()->text().toStdString();
  EXPECT_EQ(text.rfind(LoadResString(IDS_RP_NO_RECORDER), 0), 0u) << text;
  for (const char* part : {"/dev/sr0", "\"cdrom\"", "/dev/sr1", static_cast<const char*>(std::strerror(ENXIO))})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  // With no unopened drives either, the text must shrink to the plain "no recorder" line, without
  // names left over from before.
  aspi::SetBuses({});
  ForgetRecorderList();
  RefreshRecorderList(TRUE);
  // Leaving and entering makes the pane load the recorder text again after the list has changed.
  pane.SetActive(FALSE);
  pane.SetActive(TRUE);
  EXPECT_EQ(pane.RecorderText()->text().toStdString(), LoadResString(IDS_RP_NO_RECORDER));
}

TEST_F(RecordPaneTest, WithoutRecorderOnlySelectIsLeftAndItAssignsOne) {
  // Takes away the recorder that SetUp attached, so the pane starts with an empty list.
  aspi::SetBuses({});
  ForgetRecorderList();
  RefreshRecorderList(TRUE);
  Settings(FALSE, FALSE, 0, TRUE);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  EXPECT_EQ(pane.RecorderText()->text().toStdString(), LoadResString(IDS_RP_NO_RECORDER));
  for (RecordControl c : {RC_RECORD, RC_WRITE_NOW, RC_SPEED, RC_COPIES, RC_FINALIZE_0, RC_TAO, RC_CACHE})
    EXPECT_FALSE(pane.Control(c)->isEnabled()) << c;
  EXPECT_TRUE(pane.Control(RC_SELECT)->isEnabled());

  const std::string disc = dir + "/assigned.disc";
  // Takes the place of the dialog behind Select: it fills in the choice, applies it, and reports
  // success only when applying returned 0. TearDown removes the dialog and forgets the recorder it
  // assigned.
  Q9RE_SetAssignmentDialog([&](const _q9recengdevice& blank, RecorderAssignment& choice) {
    EXPECT_EQ(blank.host, 0xFF) << "a blank record";
    choice = {true, disc};
    return Q9RE_ApplyAssignment(choice, nullptr) == 0;
  });
  static_cast<QPushButton*>(pane.Control(RC_SELECT))->click();
  // The drives are asked aside; the pane shows the new recorder once they answered.
  ASSERT_TRUE(QTest::qWaitFor([] { return !RecorderListPending(); }, 30000));
  EXPECT_EQ(pane.RecorderText()->text().toStdString().rfind("VARNU SIMULATED MMC", 0), 0u)
      << "the new recorder is listed: " << pane.RecorderText()->text().toStdString();
  EXPECT_TRUE(pane.Control(RC_RECORD)->isEnabled());
}

}  // namespace
