/*
 * Checks the profile helpers against the registry store beneath them. Values are written through
 * one layer and read through the other, so path building, value types and stored bytes are tested
 * as well as the round trip. The fixture begins each test with a fresh configuration and the
 * default base, since the base is process-wide and would carry over.
 */
#include <gtest/gtest.h>
#include <string>

#include "HiveStore.h"
#include "TestEnv.h"
#include "q9prof.h"
#include "registry.h"

namespace {

class Q9Prof : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    Q9_SetRegistryBase(nullptr);
  }
};

// The two marker texts tell the outcomes apart: "<default>" means the value was missing,
// "untouched" that the call never set the output.
std::string ReadString(const char* subkey, const char* value, int currentUser = 1, int* found = nullptr) {
  std::string out = "untouched";
  int f = Q9_GetRegistryString(subkey, value, &out, "<default>", currentUser);
  if (found) *found = f;
  return out;
}

TEST_F(Q9Prof, ValuesReadBackUnderTheirSubkey) {
  EXPECT_STREQ(Q9_GetRegistryBase(), "Software\\Varnu\\Tessaro");
  struct Case {
    const char* subkey;
    const char* value;
    const char* text;
  } cases[] = {
      {"Recording Engine", "Oversize Mode", "1"},
      {"Recording Engine\\Deeper", "Oversize Mode", "deep"},
      {"", "At Base", "base"},
      {nullptr, "", "default value of the base"},
      {"Plugins", "Name", "\xC3\xA9t\xC3\xA9 \"quoted\" \\ back"},
      {"Plugins", "Empty", ""},
  };
  // All values are written before any is read, so entries that share the name "Oversize Mode"
  // under different keys would show if one overwrote another.
  for (const auto& c : cases) ASSERT_EQ(Q9_WriteRegistryString(c.subkey, c.value, c.text, 1), 1);
  for (const auto& c : cases) {
    int found = 0;
    EXPECT_EQ(ReadString(c.subkey, c.value, 1, &found), c.text) << c.value;
    EXPECT_EQ(found, 1);
  }
  // Under the base of the current user, as plain registry values.
  registry::Value v;
  // Key and value names are given in lower case here, since lookups must ignore case.
  ASSERT_TRUE(registry::ReadValue(HKEY_CURRENT_USER, "software\\varnu\\tessaro\\recording engine", "oversize mode", v));
  EXPECT_EQ(v.type, DWORD(REG_SZ));
  // The length 2 keeps the terminating NUL, which is stored as part of the data.
  EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("1\0", 2));
  // A different subkey does not see it; a missing value gives the default.
  int found = 1;
  // "Recording" is only the beginning of an existing key's name and must not match it.
  EXPECT_EQ(ReadString("Recording", "Oversize Mode", 1, &found), "<default>");
  EXPECT_EQ(found, 0);

  // The top bit is set, so a signed conversion would show up as a negative text below.
  ASSERT_EQ(Q9_WriteRegistryDWord("Numbers", "Big", 0xFEDCBA98u, 1), 1);
  ASSERT_EQ(Q9_WriteRegistryString("Numbers", "Text", "1234", 1), 1);
  ASSERT_EQ(Q9_WriteRegistryString("Numbers", "Junk", "12x", 1), 1);
  EXPECT_EQ(Q9_GetRegistryDWord("Numbers", "Big", 7, 1), 0xFEDCBA98u);
  EXPECT_EQ(ReadString("Numbers", "Big"), "4275878552");
  EXPECT_EQ(Q9_GetRegistryDWord("Numbers", "Text", 7, 1), 1234u);
  EXPECT_EQ(Q9_GetRegistryDWord("Numbers", "Junk", 7, 1), 7u);
  EXPECT_EQ(Q9_GetRegistryDWord("Numbers", "Missing", 7, 1), 7u);
}

TEST_F(Q9Prof, BaseMovesAllValues) {
  Q9_SetRegistryBase("\\Software\\Other\\");
  // The outer backslashes are gone from the base.
  EXPECT_STREQ(Q9_GetRegistryBase(), "Software\\Other");
  ASSERT_EQ(Q9_WriteRegistryDWord("Sub", "n", 5, 1), 1);
  EXPECT_TRUE(registry::KeyExists(HKEY_CURRENT_USER, "Software\\Other\\Sub"));
  Q9_SetRegistryBase("Software\\Varnu\\Tessaro");
  // Values stay under the base they were written to, so the default base has no "n" and the given
  // 0 comes back.
  EXPECT_EQ(Q9_GetRegistryDWord("Sub", "n", 0, 1), 0u);
}

TEST_F(Q9Prof, MachineSettingsAreReadOnly) {
  // Writes to the machine's hive directly, because the profile functions refuse to write there.
  registry::UpdateHive(registry::HiveFolder(HKEY_LOCAL_MACHINE) + "/HKEY_LOCAL_MACHINE.hive",
                       [](registry::HiveKey& root, bool* changed) {
                         auto* key = registry::CreateKey(root, "Software\\Varnu\\Tessaro\\Q9CDDB", nullptr);
                         key->SetValue("Server", REG_SZ, {'s', 'r', 'v', 0});
                         // Lowest byte first, so 0x50 in front reads back as 80.
                         key->SetValue("Port", REG_DWORD, {0x50, 0, 0, 0});
                         *changed = true;
                         return LONG(ERROR_SUCCESS);
                       });
  EXPECT_EQ(ReadString("Q9CDDB", "Server", 0), "srv");
  EXPECT_EQ(Q9_GetRegistryDWord("Q9CDDB", "Port", 0, 0), 80u);
  EXPECT_EQ(ReadString("Q9CDDB", "Server", 1), "<default>");  // no fallback of its own
  EXPECT_EQ(Q9_WriteRegistryString("Q9CDDB", "Server", "other", 0), 0);
  EXPECT_EQ(Q9_WriteRegistryDWord("Q9CDDB", "Port", 1, 0), 0);
  // The refused write must also leave the stored value as it was.
  EXPECT_EQ(ReadString("Q9CDDB", "Server", 0), "srv");
}

}  // namespace
