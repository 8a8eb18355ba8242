/*
 * Checks that settings come back in the form they were written, with the registry and an INI file
 * held to the same expectations. The parameterised tests run once for each store and choose it
 * through the last argument, where null means the registry. The remaining tests cover what only
 * the registry has: machine values behind the user's, explicit keys, typed values, file type names
 * and the notice about failed saves. Each test starts from a fresh configuration, because settings
 * would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <string>

#include "MessageService.h"
#include "SettingsStore.h"
#include "SettingsWriteNotice.h"
#include "TestEnv.h"
#include "q9prof.h"
#include "registry.h"

namespace {

class SettingsStoreTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    // The INI path lies in a new folder and the file does not exist yet, so the first write has to
    // create it.
    if (GetParam()) ini_ = testsupport::MakeTempDir("ini") + "/TEST.INI";
  }
  // The pointer belongs to ini_ and stays valid as long as the fixture leaves that string alone.
  const char* Ini() const { return GetParam() ? ini_.c_str() : nullptr; }
  std::string ini_;
};

// The defaults 7, -5 and 0xDEAD are not the result of any text in the table, so a fallback cannot
// be mistaken for a parsed value.
TEST_P(SettingsStoreTest, TypedFormsReadAsTheTableSays) {
  struct Case {
    const char* text;
    BOOL asBool;  // default 7 when not a boolean
    int asInt;    // default -5 when not a number
    DWORD asHex;  // default 0xDEAD when not a number
  };
  // Booleans need the whole word, in any case, or exactly 1 or 0. Numbers take the longest valid
  // start: "12abc" is 12 as an integer but 0x12abc as hex, "0x1F" stops at the x and gives integer
  // 0, and "FALSE" gives 0xFA because F and A are hex digits and L is not.
  const Case cases[] = {
      {"1", 1, 1, 0x1},         {"ON", 1, -5, 0xDEAD},  {"true", 1, -5, 0xDEAD}, {"On", 1, -5, 0xDEAD},
      {"0", 0, 0, 0x0},         {"off", 0, -5, 0xDEAD}, {"FALSE", 0, -5, 0xFA}, {"yes", 7, -5, 0xDEAD},
      {"2", 7, 2, 0x2},         {"12abc", 7, 12, 0x12abc}, {"abc", 7, -5, 0xabc},  {"1F", 7, 1, 0x1F},
      {"0x1F", 7, 0, 0x1F},     {"-3", 7, -3, DWORD(-3)},
  };
  for (const Case& c : cases) {
    WriteSetting("Typed", "Key", c.text, Ini());
    EXPECT_EQ(ReadSettingBool("Typed", "Key", 7, Ini()), c.asBool) << c.text;
    EXPECT_EQ(ReadSettingInt("Typed", "Key", -5, Ini()), c.asInt) << c.text;
    EXPECT_EQ(ReadSettingHex("Typed", "Key", 0xDEAD, Ini()), c.asHex) << c.text;
  }
  // An empty text counts as no value, so the default is returned.
  WriteSetting("Typed", "Key", "", Ini());
  EXPECT_EQ(ReadSettingBool("Typed", "Key", 7, Ini()), 7);
  EXPECT_EQ(ReadSettingInt("Typed", "Key", -5, Ini()), -5);
  EXPECT_EQ(ReadSettingBool("Typed", "Missing", 1, Ini()), 1);
}

TEST_P(SettingsStoreTest, TypedWritersUseTheirTextForms) {
  // Any true value is stored as "1", so 42 does not survive the trip.
  WriteSettingBool("W", "B", 42, Ini());
  WriteSettingInt("W", "I", -17, Ini());
  WriteSettingHex("W", "H", 0xABCDEF, Ini());
  RECT r{1, 2, 3, 4};
  WriteSettingRect("W", "R", &r, Ini());
  CString text;
  ReadSetting("W", "B", "", text, Ini());
  EXPECT_EQ(text, "1");
  ReadSetting("W", "I", "", text, Ini());
  EXPECT_EQ(text, "-17");
  ReadSetting("W", "H", "", text, Ini());
  EXPECT_EQ(text, "abcdef");
  ReadSetting("W", "R", "", text, Ini());
  EXPECT_EQ(text, "1,2,3,4");
}

TEST_P(SettingsStoreTest, RectanglesAreNormalisedOrDefault) {
  const RECT deflt{9, 9, 99, 99};
  RECT out{};
  // Read as left, top, right, bottom this is 10, 20, 5, 8. Both pairs are the wrong way round and
  // get exchanged, giving 5, 8, 10, 20.
  WriteSetting("R", "Swapped", "10,20,5,8", Ini());
  EXPECT_EQ(ReadSettingRect("R", "Swapped", &deflt, &out, Ini()), 1);
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.top, 8);
  EXPECT_EQ(out.right, 10);
  EXPECT_EQ(out.bottom, 20);
  // With fewer than four numbers the whole default is taken; the 10 that was given is not mixed
  // in, so left is 9. The call still returns 1.
  WriteSetting("R", "Short", "10,20", Ini());
  EXPECT_EQ(ReadSettingRect("R", "Short", &deflt, &out, Ini()), 1);
  EXPECT_EQ(out.left, 9);
  EXPECT_EQ(out.bottom, 99);
}

TEST_P(SettingsStoreTest, TextDefaultsAndDeletion) {
  CString out;
  // With nothing stored the result follows the default: 1 for a text, 0 for an empty one.
  EXPECT_EQ(ReadSetting("S", "K", "dflt", out, Ini()), 1);
  EXPECT_EQ(out, "dflt");
  EXPECT_EQ(ReadSetting("S", "K", "", out, Ini()), 0);
  WriteSetting("S", "K", "value", Ini());
  WriteSetting("S", "Other", "kept", Ini());
  ReadSetting("S", "K", "dflt", out, Ini());
  EXPECT_EQ(out, "value");
  // A null value deletes this key alone and leaves its neighbour; a null key, further down,
  // deletes the whole section.
  WriteSetting("S", "K", nullptr, Ini());
  ReadSetting("S", "K", "dflt", out, Ini());
  EXPECT_EQ(out, "dflt");
  ReadSetting("S", "Other", "", out, Ini());
  EXPECT_EQ(out, "kept");
  WriteSetting("S", nullptr, nullptr, Ini());
  EXPECT_EQ(ReadSetting("S", "Other", "", out, Ini()), 0);
}

// A value of any length reads back as it was written (a History entry for a long path, say); the fixed-size
// reads still cut or refuse it as their callers expect.
TEST_P(SettingsStoreTest, LongValues) {
  // The lengths lie just below and at 1024 and far beyond it, where a fixed buffer would show.
  for (size_t length : {1023u, 1024u, 5000u}) {
    const std::string text(length, 'x');
    WriteSetting("L", "K", text.c_str(), Ini());
    CString out;
    ReadSetting("L", "K", "dflt", out, Ini());
    EXPECT_EQ(out, text) << length;
  }
  // The key still holds the 5000 characters of the last pass. The INI store cuts them to 1023 plus
  // the terminating zero, while the registry refuses the long value and gives the default.
  char buffer[kSettingBufferSize];
  ReadSettingBuf("L", "K", "dflt", buffer, sizeof buffer, Ini());
  EXPECT_EQ(std::string(buffer), GetParam() ? std::string(1023, 'x') : "dflt");
}

INSTANTIATE_TEST_SUITE_P(Backends, SettingsStoreTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });

// A settings folder that cannot be written: every failed save reaches the error stream, and the user is
// told once, in a box that waits for the program's window and names the folder.
TEST(SettingsRegistry, FailedSavesAreToldOnceTheWindowIsUp) {
  testsupport::FreshConfig();
  // Whether the user has been told is remembered for the whole process, so it is reset here and
  // again at the end for the tests that follow.
  ResetSettingsWriteNotice();
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  // A plain file takes the place of the hive folder's parent, so the folder cannot be created.
  // Unlike missing permissions, this also stops a test that runs as root.
  ASSERT_TRUE(testsupport::WriteFile(folder.substr(0, folder.rfind('/')), "not a folder"));
  ScopedScriptedMessages messages;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteSetting("General", "Speed", "4"));
  EXPECT_TRUE(messages.Shown().empty()) << "no window yet";
  // The earlier failure was kept back and is shown now that boxes are allowed. The two failures
  // after it, one through the single and one through the batch writer, must not open another box.
  EXPECT_TRUE(EnableSettingsWriteNotice());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("\"" + folder + "\""), std::string::npos) << messages.Shown()[0].text;
  EXPECT_TRUE(messages.Shown()[0].type & MB_ICONEXCLAMATION);
  EXPECT_FALSE(WriteSetting("General", "Speed", "8"));
  EXPECT_FALSE(WriteRegistrySettings({{"General", "Speed", "2"}}));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not write the setting [General] Speed"),
            std::string::npos);
  EXPECT_EQ(messages.Shown().size(), 1u) << "once a run";
  ResetSettingsWriteNotice();
}

TEST(SettingsRegistry, EmptyUserValueFallsBackToMachineValue) {
  testsupport::FreshConfig();
  // The machine hive is read-only for the program; seed it as an installer would: a user hive written in
  // the machine folder becomes that folder's machine hive.
  const std::string machineRoot = getenv("XDG_CONFIG_DIRS");
  const std::string userRoot = getenv("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", machineRoot.c_str(), 1);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, "Software\\Varnu\\Tessaro\\General", "Retries", "7"));
  // The folder is looked up while XDG_CONFIG_HOME still points to the machine's folder; after the
  // variable is restored it would name the user's.
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_EQ(rename((folder + "/HKEY_CURRENT_USER.hive").c_str(), (folder + "/HKEY_LOCAL_MACHINE.hive").c_str()), 0);
  setenv("XDG_CONFIG_HOME", userRoot.c_str(), 1);

  EXPECT_EQ(ReadSettingInt("General", "Retries", 10), 7);
  // An empty user value hides nothing: the machine's 7 is read, not the default 10. Only a real
  // user value such as 3 takes precedence.
  WriteSetting("General", "Retries", "");
  EXPECT_EQ(ReadSettingInt("General", "Retries", 10), 7);
  WriteSetting("General", "Retries", "3");
  EXPECT_EQ(ReadSettingInt("General", "Retries", 10), 3);
  EXPECT_EQ(ReadSettingInt("General", "Missing", 10), 10);
}

TEST(SettingsRegistry, ExplicitKeyFunctions) {
  testsupport::FreshConfig();
  CString out = "unchanged";
  // Both reads return 0 but differ in the output: a missing key leaves it untouched, while an
  // existing key without the value empties it.
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Nowhere", "V", out), 0);
  EXPECT_EQ(out, "unchanged");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, "Software\\Here", "Other", "x"));
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Here", "V", out), 0);
  EXPECT_EQ(out, "");

  DWORD number = 0;
  ASSERT_TRUE(WriteRegistryDWord(HKEY_CURRENT_USER, "Software\\Here", "D", 0x12345678));
  EXPECT_TRUE(ReadRegistryDWord(HKEY_CURRENT_USER, "Software\\Here", "D", &number));
  EXPECT_EQ(number, 0x12345678u);
  EXPECT_FALSE(ReadRegistryDWord(HKEY_CURRENT_USER, "Software\\Here", "Other", &number));  // not a DWORD

  // The hex form is stored as text, lower case and without a prefix, which is why the string read
  // sees "beef".
  ASSERT_TRUE(WriteRegistryHex(HKEY_CURRENT_USER, "Software\\Here", "H", 0xBEEF));
  EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Here", "H", out));
  EXPECT_EQ(out, "beef");
  EXPECT_TRUE(ReadRegistryHex(HKEY_CURRENT_USER, "Software\\Here", "H", &number));
  EXPECT_EQ(number, 0xBEEFu);
}

TEST(SettingsRegistry, ProfileRelativeHexKeys) {
  testsupport::FreshConfig();
  // A key that begins with @ is taken relative to this base, so the setting read at the end finds
  // the same value through its section name.
  Q9_SetRegistryBase("Software\\Varnu\\Tessaro");
  EXPECT_TRUE(WriteRegistryHex(HKEY_CURRENT_USER, "@Recording Engine", "CD Space Bonus", 0x1c2));
  DWORD value = 0;
  EXPECT_TRUE(ReadRegistryHex(HKEY_CURRENT_USER, "@Recording Engine", "CD Space Bonus", &value));
  EXPECT_EQ(value, 0x1c2u);
  // The same value below the program's root.
  EXPECT_EQ(ReadSettingHex("Recording Engine", "CD Space Bonus", 0), 0x1c2u);
}

TEST(SettingsRegistry, FileTypeNames) {
  testsupport::FreshConfig();
  CString name;
  // Without an extension the name is just "File"; an unregistered extension is put in front of
  // that word.
  EXPECT_TRUE(GetFileTypeName("/data/README", name));
  EXPECT_EQ(name, "File");
  EXPECT_TRUE(GetFileTypeName("/data/x.QQZZXQ", name));
  EXPECT_EQ(name, "QQZZXQ File");
  // A null name writes a key's default value. The lookup takes two steps, from the extension to a
  // class and from the class to its description, and ".Q9D" finds ".q9d" because case does not
  // count.
  ASSERT_TRUE(WriteRegistryString(HKEY_CLASSES_ROOT, ".q9d", nullptr, "Tessaro.Image"));
  ASSERT_TRUE(WriteRegistryString(HKEY_CLASSES_ROOT, "Tessaro.Image", nullptr, "Tessaro Disc Image"));
  EXPECT_TRUE(GetFileTypeName("/data/disc.Q9D", name));
  EXPECT_EQ(name, "Tessaro Disc Image");
}

}  // namespace
