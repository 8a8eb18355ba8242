// The settings record in the registry, and the proxy password that never lands there in the clear.
#include <gtest/gtest.h>

#include <map>

#include "CddbSettingsStore.h"
#include "HiveModel.h"
#include "HiveStore.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "q9prof.h"
#include "registry.h"
#include "secret.h"

namespace {

// Keeps secrets in a map the tests can inspect. They are filed under the key alone, so the second
// argument of Store has no effect and a second Store under the same key replaces the first value.
class MemorySecrets : public secret::Backend {
 public:
  std::map<std::string, std::string> kept;
  bool Store(const std::string& key, const std::string&, const std::string& value) override {
    kept[key] = value;
    return true;
  }
  // An absent key gives nullopt, which keeps it distinct from a stored empty value.
  std::optional<std::string> Lookup(const std::string& key) override {
    auto it = kept.find(key);
    if (it == kept.end()) return std::nullopt;
    return it->second;
  }
  bool Clear(const std::string& key) override { return kept.erase(key) > 0; }
};

// The environment members are constructed before SetUp runs, so the backend and the module key are
// set up with the test's own folders already in place.
class CddbSettingsStore : public ::testing::Test {
 protected:
  // Settings folders of the test's own: nothing the tests before it stored.
  testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", testsupport::MakeTempDir("home")};
  testsupport::ScopedEnv machine_{"XDG_CONFIG_DIRS", testsupport::MakeTempDir("etc")};
  void SetUp() override {
    secrets = std::make_shared<MemorySecrets>();
    secret::SetBackend(secrets);
    q9cddb::ResetModuleKey();
  }
  // Backend, registry base and module key are held outside the fixture object, so they are put
  // back here or the next test would start with this one's.
  void TearDown() override {
    secret::SetBackend(nullptr);
    Q9_SetRegistryBase(nullptr);
    q9cddb::ResetModuleKey();
  }
  std::shared_ptr<MemorySecrets> secrets;
};

// An ordinary base gets \Q9CDDB appended as it stands. The other two share a vendor part that
// matches in either letter case, and both end at one fixed key, so the deeper Suite part is
// dropped.
TEST_F(CddbSettingsStore, ModuleKeyFromTheRegistryBase) {
  EXPECT_EQ(q9cddb::ModuleKeyFor("Software\\Varnu\\Tessaro"), "Software\\Varnu\\Tessaro\\Q9CDDB");
  EXPECT_EQ(q9cddb::ModuleKeyFor("Software\\MOLVANTIX\\Suite"), "software\\Molvantix\\Q9CDDB");
  EXPECT_EQ(q9cddb::ModuleKeyFor("SOFTWARE\\Molvantix"), "software\\Molvantix\\Q9CDDB");
}

TEST_F(CddbSettingsStore, HexValuesMachineFallbackAndSaveToTheUser) {
  const std::string key = "Software\\Varnu\\Tessaro\\Q9CDDB\\Connection";
  auto text = [](const std::string& t) {
    registry::Value v{REG_SZ, std::vector<BYTE>(t.begin(), t.end())};
    // The terminating zero is part of the REG_SZ data, so "370" is stored as four bytes.
    v.data.push_back(0);
    return v;
  };
  // HKEY_LOCAL_MACHINE is read-only here: its hive file is written directly.
  registry::UpdateHive(registry::HiveFolder(HKEY_LOCAL_MACHINE) + "/HKEY_LOCAL_MACHINE.hive",
                       [&](registry::HiveKey& root, bool* changed) {
                         auto* machine = registry::CreateKey(root, key, nullptr);
                         machine->SetValue("Server", REG_SZ, {'s', 'r', 'v', 0});
                         machine->SetValue("Port", REG_SZ, {'5', '0', 0});
                         *changed = true;
                         return LONG(ERROR_SUCCESS);
                       });
  // Loading overwrites just the fields it finds values for, so the record has to start from the
  // defaults.
  CddbSettings s = q9cddb::DefaultSettings();
  q9cddb::LoadSettingsInto(s);
  EXPECT_STREQ(s.server, "srv");
  // The machine's "50" is hexadecimal text: 0x50 is 80.
  EXPECT_EQ(s.port, 0x50u);
  // 0x370 is 3*256 + 7*16 = 880. The machine's Port stays in its hive but is hidden by this one.
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, key, "Port", text("370")));
  q9cddb::LoadSettingsInto(s);
  EXPECT_EQ(s.port, 880u) << "the user's value comes first, read as hexadecimal";
  EXPECT_EQ(s.timeout, 100u) << "a missing value keeps the field";

  q9cddb::CopyField(s.server, "cddb.example.org");
  s.flags = 0x12;
  ASSERT_TRUE(q9cddb::SaveSettingsFrom(s));
  registry::Value flags;
  ASSERT_TRUE(registry::ReadValue(HKEY_CURRENT_USER, key, "Flags", flags));
  // Numbers go back as hexadecimal text without a prefix, so 0x12 becomes "12". Reading the bytes
  // as a C string relies on the saved terminator.
  EXPECT_STREQ(reinterpret_cast<const char*>(flags.data.data()), "12");
  // A fresh record shows that the values come from the store and not from s. The saved server now
  // hides the machine's "srv".
  CddbSettings back = q9cddb::DefaultSettings();
  q9cddb::LoadSettingsInto(back);
  EXPECT_STREQ(back.server, "cddb.example.org");
  EXPECT_EQ(back.flags, 0x12u);
}

TEST_F(CddbSettingsStore, ProxyPasswordGoesToTheSecretServiceOrNowhere) {
  const std::string key = "Software\\Varnu\\Tessaro\\Q9CDDB\\Connection";
  // A password an older version wrote in the clear is read, and moved at the next save.
  registry::Value plain{REG_SZ, {'o', 'l', 'd', 0}};
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, key, "Proxy Password", plain));
  CddbSettings s = q9cddb::DefaultSettings();
  q9cddb::LoadSettingsInto(s);
  // The backend is still empty, so the password can come from the registry value alone.
  EXPECT_STREQ(s.proxyPassword, "old");
  ASSERT_TRUE(q9cddb::SaveSettingsFrom(s));
  registry::Value gone;
  EXPECT_FALSE(registry::ReadValue(HKEY_CURRENT_USER, key, "Proxy Password", gone));
  // operator[] adds an empty string for a missing key, so a save that stored nothing fails the
  // comparison.
  EXPECT_EQ(secrets->kept["q9cddb-proxy-password"], "old");
  CddbSettings again = q9cddb::DefaultSettings();
  q9cddb::LoadSettingsInto(again);
  EXPECT_STREQ(again.proxyPassword, "old");

  // Without a Secret Service nothing is kept, and a password typed at a prompt is not carried into a
  // later save through a reload.
  secret::SetBackend(std::make_shared<MemorySecrets>());
  // Unlike the timeout above, which keeps its value when nothing is stored, the password field has
  // to be emptied by a load that finds none.
  q9cddb::CopyField(again.proxyPassword, "typed");
  q9cddb::LoadSettingsInto(again);
  EXPECT_STREQ(again.proxyPassword, "");
  for (const std::string& name : registry::ValueNames(HKEY_CURRENT_USER, key)) EXPECT_NE(name, "Proxy Password");
}

}  // namespace
