// The settings sheet and the prompts, on the GUI thread, with workers reaching them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <functional>

#include "CddbTestSupport.h"
#include "ScopedEnv.h"
#include "ServerPage.h"
#include "TestEnv.h"
#include "net.h"
#include "registry.h"

using namespace cddbtest;

namespace {

// Selects the form of the server page: "1" gives the site list, "0" the plain form. The assertion
// inside leaves just this helper, so a failed write does not stop the calling test.
void SetCdProtocol(const std::string& value) {
  registry::Value v{REG_SZ, std::vector<BYTE>(value.begin(), value.end())};
  v.data.push_back(0);
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, "Software\\VARNU\\TESSARO\\CDDB2", "CDProtocol", v));
}

// Protocol 1 is CDDBP and 2 is HTTP; the HTTP site has a path, the other none.
void StoreTwoSites() {
  ASSERT_TRUE(q9cddb::StoreSites({{"a.example.org", 1, 888, "", "Site A"},
                                  {"b.example.org", 2, 80, "/~cddb/cddb.cgi", "Site B"}}));
}

// Controls are named "c" plus their number, so 1018 is found as "c1018". The result is null when
// no child has that name and type, and the callers use it unchecked.
template <typename W>
W* Control(QWidget* root, int id) {
  return root->findChild<W*>(QStringLiteral("c%1").arg(id));
}

// Runs fn on the first top-level dialog of that name as soon as it shows.
void WhenShown(const char* name, std::function<void(QDialog*)> fn) {
  // Polling works inside the event loop a modal dialog runs, so this has to be called before the
  // call that opens the dialog and blocks.
  auto* timer = new QTimer;
  // The name is kept as a pointer and has to outlive the timer; the callers pass string literals.
  QObject::connect(timer, &QTimer::timeout, [timer, name, fn] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (dialog && dialog->objectName() == name && dialog->isVisible()) {
        // Stopped before fn runs, because fn may start a nested event loop in which the timer
        // would fire again and call fn twice.
        timer->stop();
        // The timer owns this lambda and with it fn, so it may not be deleted until fn has
        // returned; deleteLater waits for that.
        timer->deleteLater();
        fn(dialog);
        // fn may have closed the dialog, so the remaining widget pointers are not looked at any
        // more.
        return;
      }
    }
  });
  timer->start(20);
}

class CddbWindows : public ::testing::Test {
 protected:
  // A settings folder of the test's own: nothing the tests before it stored.
  testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", testsupport::MakeTempDir("home")};
  void SetUp() override {
    // Drops hooks an earlier test left behind, whose captured variables no longer exist.
    q9cddb::ResetHooks();
    net::SetConnectedOverride(1);
    ClearStatuses();
  }
  void TearDown() override { net::SetConnectedOverride(-1); }
};

TEST_F(CddbWindows, SiteListFormSelectionAndStoredHost) {
  StoreTwoSites();
  SetCdProtocol("1");
  CddbSettings settings = q9cddb::DefaultSettings();
  q9cddb::CopyField(settings.server, "b.example.org");
  settings.protocol = CDDB_PROTOCOL_HTTP;
  q9cddb::CServerPage page(&settings);
  auto* combo = Control<QComboBox>(&page, 1018);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), "b.example.org (HTTP) - /~cddb/cddb.cgi Site B");
  // The stored host is found in the list and selected, and its path is shown.
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(Control<QLineEdit>(&page, 1022)->text(), "/~cddb/cddb.cgi");
  // The page itself is not shown, so isVisible would be false for both controls; isHidden tells
  // which ones the page has hidden.
  EXPECT_FALSE(combo->isHidden());
  EXPECT_TRUE(Control<QPushButton>(&page, 1008)->isHidden());

  combo->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the test
  // emits it to play that choice.
  emit combo->activated(0);
  EXPECT_TRUE(Control<QRadioButton>(&page, 1016)->isChecked());
  EXPECT_EQ(Control<QLineEdit>(&page, 1019)->text(), "888");
  // Edits stay in the controls until Apply copies them to the settings. Choosing the first site
  // also switches the protocol from HTTP to CDDBP.
  page.Apply();
  EXPECT_STREQ(settings.server, "a.example.org");
  EXPECT_EQ(settings.protocol, CDDB_PROTOCOL_CDDBP);
  EXPECT_EQ(settings.port, 888u);
}

TEST_F(CddbWindows, TypedServerOutsideTheListIsKept) {
  StoreTwoSites();
  SetCdProtocol("1");
  CddbSettings settings = q9cddb::DefaultSettings();
  q9cddb::CopyField(settings.server, "mine.example.org");
  settings.port = 8880;
  q9cddb::CServerPage page(&settings);
  // Applying with no edit must not replace the host by an entry of the list or reset its port.
  page.Apply();
  EXPECT_STREQ(settings.server, "mine.example.org");
  EXPECT_EQ(settings.port, 8880u);
  EXPECT_TRUE(settings.path[0] == '\0');
}

TEST_F(CddbWindows, EnableStateAndPlainForm) {
  SetCdProtocol("0");
  CddbSettings settings = q9cddb::DefaultSettings();
  q9cddb::CServerPage page(&settings);
  EXPECT_TRUE(Control<QComboBox>(&page, 1018)->isHidden());
  EXPECT_TRUE(Control<QPushButton>(&page, 1000)->isHidden());
  EXPECT_FALSE(Control<QPushButton>(&page, 1008)->isHidden());
  auto* path = Control<QLineEdit>(&page, 1022);
  auto* useProxy = Control<QCheckBox>(&page, 1023);
  auto* proxy = Control<QLineEdit>(&page, 1024);
  // The controls depend on each other in steps: path and the proxy box need HTTP, and the proxy's
  // own fields also need the box ticked.
  EXPECT_FALSE(path->isEnabled());
  EXPECT_FALSE(useProxy->isEnabled());
  Control<QRadioButton>(&page, 1017)->setChecked(true);
  EXPECT_TRUE(path->isEnabled());
  EXPECT_TRUE(useProxy->isEnabled());
  EXPECT_FALSE(proxy->isEnabled());
  useProxy->setChecked(true);
  EXPECT_TRUE(proxy->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>(&page, 1021)->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>(&page, 1019)->isEnabled()) << "a direct HTTP connection uses the port";
  Control<QLineEdit>(&page, 1025)->setText("me@example.org");
  page.Apply();
  EXPECT_EQ(settings.protocol, CDDB_PROTOCOL_HTTP);
  EXPECT_TRUE(settings.flags & CDDB_FLAG_PROXY);
  EXPECT_STREQ(settings.user, "me@example.org");
}

TEST_F(CddbWindows, SheetOkSavesAndCancelKeepsOnlyTheNewSiteList) {
  SetCdProtocol("1");
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  server.sites = {"new.example.org cddbp 888 - N000.00 W000.00 New site"};
  const std::string key = "Software\\Varnu\\Tessaro\\Q9CDDB\\Connection";
  auto text = [](const std::string& t) {
    registry::Value v{REG_SZ, std::vector<BYTE>(t.begin(), t.end())};
    v.data.push_back(0);
    return v;
  };
  char port[16];
  // The store reads Port as hexadecimal text, so the server's port is written that way: 880 would
  // be "370".
  std::snprintf(port, sizeof port, "%x", server.Port());
  // The sheet loads its settings from the registry, so this is how the fetch started from it
  // reaches the fake server.
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, key, "Server", text("127.0.0.1")));
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, key, "Port", text(port)));

  // Cancel after fetching a site list: the list stays, the settings do not change.
  WhenShown("q9cddbSettings", [](QDialog* sheet) {
    Control<QPushButton>(sheet, 1000)->click();  // runs the status dialog until the list is in
    Control<QLineEdit>(sheet, 1025)->setText("changed@example.org");
    sheet->reject();
  });
  EXPECT_EQ(CDDB_Settings(nullptr, 0), 0);
  std::vector<q9cddb::CddbSite> sites = q9cddb::LoadSites();
  // The fetch stores the list by itself, without waiting for OK, so cancelling the sheet does not
  // take it back.
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].site, "new.example.org");
  registry::Value user;
  // The typed user would have created this value; the test's fresh folder had none.
  EXPECT_FALSE(registry::ReadValue(HKEY_CURRENT_USER, key, "User", user));

  // OK saves and clears "never confirmed".
  WhenShown("q9cddbSettings", [](QDialog* sheet) {
    Control<QLineEdit>(sheet, 1025)->setText("me@example.org");
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(CDDB_Settings(nullptr, 0), 1);
  CddbSettings saved = q9cddb::DefaultSettings();
  q9cddb::LoadSettingsInto(saved);
  EXPECT_STREQ(saved.user, "me@example.org");
  // Saving keeps the fields the user did not touch.
  EXPECT_STREQ(saved.server, "127.0.0.1");
  EXPECT_FALSE(saved.flags & CDDB_FLAG_NEVER_CONFIRMED);
}

TEST_F(CddbWindows, WaitingRequestOnTheGuiThreadServesThePasswordPrompt) {
  FakeCddbServer proxy(FakeCddbServer::Mode::Http);
  proxy.proxy = true;
  proxy.proxyAuthorization = "Basic dXNlcjpzM2NyZXQ=";
  // The id is that of TwoTrackDisc, so the query below can find this entry.
  proxy.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  CddbSettings settings = SettingsFor(proxy, CDDB_PROTOCOL_HTTP);
  q9cddb::CopyField(settings.proxy, "127.0.0.1");
  q9cddb::CopyField(settings.proxyUser, "user");
  settings.proxyPort = proxy.Port();
  // No password is put into the settings here; the last flag has the worker ask for it.
  settings.flags = CDDB_FLAG_PROXY | CDDB_FLAG_PROXY_AUTH | CDDB_FLAG_ASK_PASSWORD;
  // Set up before the request, which blocks this thread. The wait has to keep serving GUI events,
  // or the timer would not fire, the prompt would stay open and the worker would not finish.
  WhenShown("q9cddbPassword", [](QDialog* prompt) {
    prompt->findChild<QLineEdit*>()->setText("s3cret");
    prompt->accept();
  });
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request{};
  request.settings = &settings;
  request.discs = &disc;
  request.count = 1;
  // The worker asks on the GUI thread while this thread waits for it.
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  CDDB_CleanupDiscs(&disc, 1);
}

TEST_F(CddbWindows, StatusDialogCancelEndsTheSiteListFetch) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  server.silent = true;
  CddbSettings settings = SettingsFor(server);
  settings.timeout = 300;  // 30 s: only the cancel ends it
  int asked = 0;
  q9cddb::Hooks().askYesNo = [&](const std::string&) {
    ++asked;
    return false;
  };
  QString shown;
  // Capturing locals by reference works because CDDB_GetSites does not return until the dialog is
  // done.
  WhenShown("q9cddbStatus", [&](QDialog* dialog) {
    // The delay lets the fetch reach its wait for the silent server, so the cancel has to
    // interrupt it. With the dialog as context, the call is dropped if the dialog goes first.
    QTimer::singleShot(150, dialog, [&, dialog] {
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
      // Read straight after the click, while the dialog still exists.
      shown = Control<QLabel>(dialog, 1004)->text();
    });
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CDDB_GetSites(&settings), 0);
  // Well under the 30 s timeout, so a fetch that ignored the cancel would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(shown, "!Request cancelled...");
  EXPECT_EQ(asked, 0) << "a cancelled fetch asks for no fallback";
}

}  // namespace
