// Titles of an audio CD in the simulated recorder: the edit dialog driven by keys, the look-up through
// the built q9cddb against a CD database server on the loopback address, and the track rows of the
// source browser that show them afterwards; failures say why and store nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QProgressDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "CSourceBrowserWnd.h"
#include "DriveTracks.h"
#include "DiscToc.h"
#include "FakeCddbServer.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SourceRowsModel.h"
#include "SrcDiscItems.h"
#include "TestEnv.h"
#include "TitleDialogs.h"
#include "TitleStore.h"
#include "aspi.h"
#include "q9cddb.h"
#include "sessmgr.h"
#include "z8titles.h"

namespace {

constexpr const char* kDiscId = "12021502";  // offsets 150, 20150, lead-out 40150

// Runs action on the first modal window of type T once it shows (the caller then starts what opens it).
template <typename T>
void WhenShown(std::function<void(T*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* window = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      action(window);
    }
  });
  timer->start(20);
}

FakeCddbServer::Entry Entry(const std::string& category, const std::string& artist, const std::string& title) {
  std::string text = "# xmcd\n#\n# Track frame offsets:\n#       150\n#       20150\n#\n# Disc length: 535 seconds\n#\n";
  text += std::string("DISCID=") + kDiscId + "\nDTITLE=" + artist + " / " + title + "\n";
  text += "TTITLE0=" + title + " Intro\nTTITLE1=" + title + " Outro\nEXTD=Recorded live\nEXTT0=\nEXTT1=\nPLAYORDER=\n";
  return {category, kDiscId, artist + " / " + title, text};
}

class DiscTitlesTest : public ::testing::Test {
 protected:
  // A config folder of the test's own: no titles stored by the tests before it.
  testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", testsupport::MakeTempDir("home")};
  void SetUp() override {
    SetResourceLanguage("en");
    const std::string disc = testsupport::MakeTempDir("audio") + "/disc";
    simrec::SimDisc audio = simrec::MakeBlankDisc(simrec::Medium::kCdR);
    audio.finalized = true;
    for (int i = 0; i < 2; ++i) {
      simrec::SimTrack& t = audio.AddTrack();
      t.kind = simrec::TrackKind::kAudio;
      t.control = 0;
      t.start = i * 20000;
      t.length = 20000;
      t.closed = true;
    }
    audio.sessions.back().leadOut = 40000;
    audio.sessions.back().closed = true;
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(disc, audio, error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus(disc, nullptr)});
    HOST_ADAPTER* head = nullptr;
    ASSERT_EQ(HvlOpenSession(&head), 0u);
    sessmgr::RescanDrives();
    ASSERT_EQ(sessmgr::Drives().size(), 1u);
    drive_ = sessmgr::Drives()[0];
    SetMessageService(&messages_);
    Z30_SetCddbLibraryFolder(Q9CDDB_LIBRARY_DIR);
  }
  void TearDown() override {
    browser_.reset();
    Z30_SetCddbLibraryFolder(nullptr);
    Z30_SetCddbSettings(nullptr);
    SetMessageService(nullptr);
    ForgetRecorderList();
    HvlCloseSession();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  // The browser showing the drive's tracks, the first row focused.
  void ShowTracks() {
    browser_ = std::make_unique<CSourceBrowserWnd>();
    browser_->resize(700, 300);
    browser_->show();
    browser_->SetViewMode(SRCVIEW_DETAILS);
    auto* tracks = new DriveTracks(drive_);
    browser_->ShowContainer(tracks);
    tracks->AddRef(FALSE);  // the browser holds it now
    ASSERT_EQ(browser_->Rows()->rowCount(), 2);
    FocusFirst();
  }
  void FocusFirst() { browser_->DetailsView()->setCurrentIndex(browser_->Rows()->index(0, 0)); }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (int r = 0; r < browser_->Rows()->rowCount(); ++r)
      names.push_back(browser_->Rows()->index(r, 0).data().toString().toStdString());
    return names;
  }
  CddbSettings SettingsFor(const FakeCddbServer& server) {
    CddbSettings s{};
    s.size = sizeof s;
    s.protocol = CDDB_PROTOCOL_CDDBP;
    std::snprintf(s.server, sizeof s.server, "127.0.0.1");
    std::snprintf(s.user, sizeof s.user, "tester@example.org");
    std::snprintf(s.clientName, sizeof s.clientName, "tessaro");
    std::snprintf(s.clientVersion, sizeof s.clientVersion, "1.0");
    s.port = server.Port();
    s.timeout = 20;
    return s;
  }
  ScriptedMessageService messages_;
  sessmgr::Drive drive_;
  std::unique_ptr<CSourceBrowserWnd> browser_;
};

TEST_F(DiscTitlesTest, TocGivesTheDiscId) {
  DiscToc toc;
  ASSERT_TRUE(ReadDiscToc(drive_.host, drive_.target, drive_.lun, toc));
  EXPECT_EQ(toc.offsets, (std::vector<uint32_t>{150, 20150, 40150}));
  EXPECT_EQ(toc.DiscId(), kDiscId);
  CString title;
  EXPECT_EQ(LoadObjTitle(title, drive_.host, drive_.target, 1, drive_.lun), 0);
}

// The field that has the keyboard in a dialog just shown: on a busy machine the window may become active a
// little after it is shown, and until then no widget has the focus.
QWidget* FieldWithFocus(QWidget* dialog) {
  (void)QTest::qWaitForWindowActive(dialog, 5000);  // a window that never becomes active falls back below
  QWidget* field = QApplication::focusWidget();
  return field ? field : dialog;
}

TEST_F(DiscTitlesTest, EditDialogTakesKeysAndTheTrackRowsShowTheTitles) {
  ShowTracks();
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Track 01", "Track 02"}));
  CCmdUI ui;
  ui.id = IDC_SRC_EDIT_TITLES;
  browser_->OnUpdateCommand(ui);
  EXPECT_TRUE(ui.enabled);

  // Escape: nothing is stored.
  WhenShown<EditTitlesDialog>([](EditTitlesDialog* dialog) {
    QTest::keyClicks(FieldWithFocus(dialog), "Dropped");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_EDIT_TITLES));
  FocusFirst();
  DiscTitles stored;
  EXPECT_FALSE(LoadStoredTitles(kDiscId, stored));

  WhenShown<EditTitlesDialog>([](EditTitlesDialog* dialog) {
    for (const char* text : {"Ana Ruiz", "Spring", "Intro", "Finale"}) {
      QTest::keyClicks(FieldWithFocus(dialog), text);
      QTest::keyClick(FieldWithFocus(dialog), Qt::Key_Tab);
    }
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_EDIT_TITLES));
  ASSERT_TRUE(LoadStoredTitles(kDiscId, stored));
  EXPECT_EQ(stored, (DiscTitles{"Ana Ruiz", "Spring", {"Intro", "Finale"}}));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Intro", "02: Finale"}));
  CString title;
  EXPECT_EQ(LoadObjTitle(title, drive_.host, drive_.target, 0, drive_.lun), 1);
  EXPECT_EQ(title, "Ana Ruiz / Spring");

  // The dialog opens with the stored titles.
  FocusFirst();
  WhenShown<EditTitlesDialog>([](EditTitlesDialog* dialog) {
    EXPECT_EQ(dialog->Titles(), (DiscTitles{"Ana Ruiz", "Spring", {"Intro", "Finale"}}));
    dialog->reject();
  });
  browser_->OnCommand(IDC_SRC_EDIT_TITLES);
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(DiscTitlesTest, LookUpStoresTheEntryAndShowsIt) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  ASSERT_TRUE(server.Listening());
  server.AddEntry(Entry("rock", "Ana Ruiz", "Spring"));
  const CddbSettings settings = SettingsFor(server);
  Z30_SetCddbSettings(&settings);
  ShowTracks();

  // Disc info: the entry is stored and shown read-only.
  WhenShown<CddbEntryDialog>([](CddbEntryDialog* dialog) {
    std::vector<std::string> texts;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
      EXPECT_TRUE(edit->isReadOnly());
      texts.push_back(edit->text().toStdString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Ana Ruiz", "Spring", "rock", kDiscId, "Spring Intro", "Spring Outro"}));
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_CDDB_INFO));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Spring Intro", "02: Spring Outro"}));
  EXPECT_TRUE(messages_.Shown().empty());
  EXPECT_EQ(Z30_Cddb(drive_.host, drive_.target, Z30_CDDB_SEARCH, drive_.lun), 0);  // same titles: no change
  FocusFirst();

  // Two entries for the id: the user chooses the second.
  server.AddEntry(Entry("jazz", "Bo Lind", "Autumn"));
  WhenShown<QInputDialog>([](QInputDialog* dialog) {
    EXPECT_EQ(dialog->comboBoxItems().size(), 2);
    auto* list = dialog->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_CDDB_SEARCH));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Autumn Intro", "02: Autumn Outro"}));
  DiscTitles stored;
  ASSERT_TRUE(LoadStoredTitles(kDiscId, stored));
  EXPECT_EQ(stored.artist, "Bo Lind");
}

// Servers answer protocol level 3 in ISO-8859-1: the rows, the choice list and the stored titles
// carry the accented names, not replacement characters. UTF-8 sent anyway stays as it is.
TEST_F(DiscTitlesTest, LevelThreeRepliesAreReadAsLatin1) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  ASSERT_TRUE(server.Listening());
  server.AddEntry(Entry("rock", "Bj\xF6rn", "Caf\xE9"));
  server.AddEntry(Entry("jazz", "Jos\xC3\xA9", "Ni\xC3\xB1o"));
  const CddbSettings settings = SettingsFor(server);
  Z30_SetCddbSettings(&settings);
  ShowTracks();
  QStringList offered;
  WhenShown<QInputDialog>([&offered](QInputDialog* dialog) {
    offered = dialog->comboBoxItems();
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_CDDB_SEARCH));
  EXPECT_EQ(offered, (QStringList{QString::fromUtf8("rock: Bj\u00f6rn / Caf\u00e9"),
                                  QString::fromUtf8("jazz: Jos\u00e9 / Ni\u00f1o")}));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Caf\u00e9 Intro", "02: Caf\u00e9 Outro"}));
  DiscTitles stored;
  ASSERT_TRUE(LoadStoredTitles(kDiscId, stored));
  EXPECT_EQ(stored.artist, "Bj\u00f6rn");
  EXPECT_EQ(stored.title, "Caf\u00e9");

  FocusFirst();
  WhenShown<QInputDialog>([](QInputDialog* dialog) {
    QTest::keyClick(dialog->findChild<QListView*>(), Qt::Key_Down);
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  ASSERT_TRUE(browser_->OnCommand(IDC_SRC_CDDB_SEARCH));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Ni\u00f1o Intro", "02: Ni\u00f1o Outro"}));
}

TEST_F(DiscTitlesTest, FailuresSayWhyAndStoreNothing) {
  FakeCddbServer refusing(FakeCddbServer::Mode::Cddbp);
  refusing.banner = "432 No connections allowed: permission denied";
  FakeCddbServer empty(FakeCddbServer::Mode::Cddbp);
  const CddbSettings refused = SettingsFor(refusing), nothing = SettingsFor(empty);
  CddbSettings unset = nothing;
  unset.server[0] = '\0';
  const std::string noLibrary = testsupport::MakeTempDir("nolib");
  struct Case {
    const char* name;
    const CddbSettings* settings;
    std::string folder;
    const char* message;
  } cases[] = {
      {"no library", &nothing, noLibrary, "The internet CD database library"},
      {"refused", &refused, Q9CDDB_LIBRARY_DIR, "The CD database server refused the request."},
      {"not set up", &unset, Q9CDDB_LIBRARY_DIR, "The internet CD database is not set up."},
      {"no entry", &nothing, Q9CDDB_LIBRARY_DIR, "The CD database has no entry for this CD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.Clear();
    Z30_SetCddbSettings(c.settings);
    Z30_SetCddbLibraryFolder(c.folder.c_str());
    EXPECT_EQ(Z30_Cddb(drive_.host, drive_.target, Z30_CDDB_SEARCH, drive_.lun), 0);
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].text.rfind(c.message, 0), 0u) << messages_.Shown()[0].text;
    DiscTitles stored;
    EXPECT_FALSE(LoadStoredTitles(kDiscId, stored));
  }
}

TEST_F(DiscTitlesTest, CancelEndsAWaitForASilentServer) {
  FakeCddbServer silent(FakeCddbServer::Mode::Cddbp);
  silent.silent = true;
  CddbSettings settings = SettingsFor(silent);
  settings.timeout = 100;  // ten seconds: only Cancel ends it quickly
  Z30_SetCddbSettings(&settings);
  WhenShown<QProgressDialog>([](QProgressDialog* progress) { QTest::keyClick(progress, Qt::Key_Escape); });
  EXPECT_EQ(Z30_Cddb(drive_.host, drive_.target, Z30_CDDB_SEARCH, drive_.lun), 0);
  EXPECT_TRUE(messages_.Shown().empty());  // the user's own cancel needs no box
  DiscTitles stored;
  EXPECT_FALSE(LoadStoredTitles(kDiscId, stored));
}

// A SCSI device row of the device view lists its tracks once; showing it again (as after a title change)
// must list them again after the list cleared them.
TEST_F(DiscTitlesTest, DeviceRowsComeBackWhenShownAgain) {
  ASSERT_TRUE(SaveStoredTitles(kDiscId, {"Ana Ruiz", "Spring", {"Intro", "Finale"}}));
  browser_ = std::make_unique<CSourceBrowserWnd>();
  browser_->show();
  auto* device = new CSrcDevice(drive_.host, drive_.target, drive_.lun, nullptr);
  browser_->ShowContainer(device);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Intro", "02: Finale"}));
  browser_->ShowContainer(nullptr);
  browser_->ShowContainer(device);
  device->AddRef(FALSE);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"01: Intro", "02: Finale"}));
}

}  // namespace
