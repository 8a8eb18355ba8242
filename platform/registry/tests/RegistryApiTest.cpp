/*
 * Exercises the Win32-style calls and the registry:: helpers against real hive files: typed
 * values, names and their order, deletion, batched writes, the three roots and where their files
 * live. Cases usually store data through SetValue, then look at it through handles as well as
 * through GetValue and the name lists, so both ways in must agree. Machine hives are seeded by
 * SeedMachine, since the API refuses writes to them. The fixture gives each case empty hives; the
 * last test does without it, because it needs the environment variables unset.
 */
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "RegistryTestUtil.h"
#include "TestEnv.h"

using namespace regtest;

namespace {

// Each case starts with empty hives.
class RegistryApi : public testing::Test {
 protected:
  void SetUp() override { testsupport::FreshConfig(); }
};

TEST_F(RegistryApi, TypedValuesRoundTripByteForByte) {
  struct Case {
    const char* name;
    DWORD type;
    // Built with explicit lengths, since several entries hold zero bytes. "hello w\xC3\xB6rld" is
    // 12 bytes, 13 with its terminator; "no terminator" is stored without one and must come back
    // without one.
    std::string data;
  } cases[] = {
      {"Text", REG_SZ, std::string("hello w\xC3\xB6rld\0", 13)},
      {"", REG_SZ, std::string("default\0", 8)},
      {"Path", REG_EXPAND_SZ, std::string("$HOME/x\0", 8)},
      {"Count", REG_DWORD, std::string("\x2a\x00\x00\x80", 4)},
      {"Blob", REG_BINARY, std::string("\x00\x01\"\\\n\r\xff\xc3 end", 12)},
      {"Empty", REG_BINARY, std::string()},
      {"Odd \"name\"\\with\nbreak", REG_SZ, std::string("no terminator")},
  };
  // Writes all the values before reading any, so each write must also keep the ones before it.
  for (const auto& c : cases) ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\A", c.name, c.type, c.data), ERROR_SUCCESS);
  for (const auto& c : cases) {
    // Starts at a number no case uses, so a call that leaves the type unset is noticed.
    DWORD type = 99;
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software\\A", c.name, &type), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  // Null and empty names are the same default value.
  HKEY key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &key), ERROR_SUCCESS);
  char buf[16];
  // The size goes both ways: the buffer's capacity on entry, the value's length on return. It is
  // therefore set again before each call below that depends on it.
  DWORD size = sizeof buf, type = 0;
  EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), std::string("default\0", 8));
  // Too small a buffer: the size is reported, nothing copied.
  size = 3;
  // Fills the buffer with a letter "Text" does not start with, so even one copied byte would show.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(buf[0], 'x');
  // Size only.
  size = 0;
  // With no data pointer the call is a size query and succeeds although size is 0; the name also
  // differs in case from the stored "Count".
  EXPECT_EQ(RegQueryValueEx(key, "count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueEx(key, "Nope", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryApi, NamesIgnoreCaseKeepCaseAndEnumerateInCreationOrder) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Varnu\\Zeta", "Zed", REG_SZ, "1"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "SOFTWARE\\varnu\\Alpha", "b", REG_SZ, "2"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "software\\VARNU\\Mid", "a", REG_SZ, "3"), ERROR_SUCCESS);
  // Hits the existing key and value under other spellings: the data becomes "4", while the names
  // stay "Zeta" and "Zed" and keep their places.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Varnu\\ZETA", "zED", REG_SZ, "4"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Varnu\\Zeta", "Alpha", REG_SZ, "5"), ERROR_SUCCESS);
  EXPECT_EQ(registry::SubkeyNames(HKEY_CURRENT_USER, "software\\varnu"),
            (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
  EXPECT_EQ(registry::SubkeyNames(HKEY_CURRENT_USER, ""), std::vector<std::string>{"Software"});
  EXPECT_EQ(registry::ValueNames(HKEY_CURRENT_USER, "Software\\Varnu\\Zeta"),
            (std::vector<std::string>{"Zed", "Alpha"}));
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "software\\varnu\\zeta", "ZED"), "4");

  HKEY key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Varnu", 0, KEY_READ, &key), ERROR_SUCCESS);
  std::vector<std::string> seen;
  for (DWORD i = 0;; ++i) {
    char name[8];
    // Reset for every index, because the call overwrites it with the name's length. After "Zeta"
    // it would be 4, too small for "Alpha", which needs 6 with its terminator.
    DWORD cch = sizeof name;
    LONG rc = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(cch, std::strlen(name));
    seen.push_back(name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
  // "Zeta" needs five characters with its terminator, so four are too few; the reported length, 4,
  // leaves the terminator out.
  char small[4];
  DWORD cch = sizeof small;
  EXPECT_EQ(RegEnumKeyEx(key, 0, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(cch, 4u);
  // Start values that differ from the expected 3 and 0, so counts that were never filled in cannot
  // pass.
  DWORD subs = 0, values = 9;
  EXPECT_EQ(RegQueryInfoKey(key, &subs, &values), ERROR_SUCCESS);
  EXPECT_EQ(subs, 3u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Varnu\\Zeta", 0, KEY_READ, &key), ERROR_SUCCESS);
  char name[16];
  BYTE data[16];
  DWORD cbData = sizeof data, type = 0;
  cch = sizeof name;
  ASSERT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, &type, data, &cbData), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "Alpha");
  // Built from the reported size, because "5" was stored as a single byte with no terminator
  // behind it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), cbData), "5");
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 2, name, &cch, nullptr, &type, data, &cbData), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(RegistryApi, DeleteSemantics) {
  // Creates S and Parent on the way, so Parent has a subkey from the start and gets its own value
  // in the next line.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Parent\\Child", "v", REG_SZ, "x"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Parent", "pv", REG_SZ, "y"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Empty", nullptr, REG_SZ, "z"), ERROR_SUCCESS);
  HKEY s;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "S", 0, KEY_ALL_ACCESS, &s), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKey(s, "Parent"), ERROR_ACCESS_DENIED);         // has a subkey
  // The same obstacle gives a different code here than from RegDeleteKey; callers that compare
  // codes depend on that.
  EXPECT_EQ(SHDeleteEmptyKey(s, "Parent"), ERROR_KEY_HAS_CHILDREN);
  EXPECT_EQ(SHDeleteEmptyKey(s, "Empty"), ERROR_KEY_HAS_CHILDREN);   // has a value
  EXPECT_EQ(RegDeleteKey(s, "Missing"), ERROR_FILE_NOT_FOUND);

  HKEY empty;
  ASSERT_EQ(RegOpenKeyEx(s, "EMPTY", 0, KEY_ALL_ACCESS, &empty), ERROR_SUCCESS);
  // Deletes the default value, which was written under a null name, by the empty one. The second
  // call reports it missing, and the key, now without values, can be removed as empty.
  EXPECT_EQ(RegDeleteValue(empty, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(empty, ""), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SHDeleteEmptyKey(s, "Empty"), ERROR_SUCCESS);
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, "S\\Empty"));
  // The handle of a deleted key finds nothing and cannot write.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(empty, "", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A write through the stale handle must fail rather than bring the deleted key back; a read
  // reports plain absence instead. The handle itself still has to be closed.
  EXPECT_EQ(RegSetValueEx(empty, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_KEY_DELETED);
  RegCloseKey(empty);

  // The path may have several parts; the last key goes and Parent stays, now without subkeys.
  EXPECT_EQ(RegDeleteKey(s, "Parent\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(registry::SubkeyNames(HKEY_CURRENT_USER, "S\\Parent"), std::vector<std::string>{});

  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Parent\\A\\B\\C", "v", REG_DWORD, "1234"), ERROR_SUCCESS);
  // Removes A together with B and C below it, while Parent keeps its value "pv".
  EXPECT_EQ(RegDeleteTree(s, "parent\\a"), ERROR_SUCCESS);
  EXPECT_TRUE(registry::KeyExists(HKEY_CURRENT_USER, "S\\Parent"));
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, "S\\Parent\\A"));
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "S\\Parent", "pv"), "y");
  // Without a subkey, the tree below the key goes and the key stays.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Parent\\A", "v", REG_SZ, "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(s, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(registry::KeyExists(HKEY_CURRENT_USER, "S"));
  EXPECT_EQ(registry::SubkeyNames(HKEY_CURRENT_USER, "S"), std::vector<std::string>{});
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);  // a root stays
  std::string deep;
  // Runs from 0 up to and including the limit, so with 512 allowed the path has 513 keys, one too
  // many.
  for (size_t i = 0; i <= registry::kMaxKeyDepth; ++i) deep += "k\\";
  HKEY tooDeep = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tooDeep, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(s);
  // The first close ended the handle, so a second one is reported as an error; s must not be used
  // after this.
  EXPECT_EQ(RegCloseKey(s), ERROR_INVALID_HANDLE);
}

// Many values in one update: all of them or, when the hive would pass its bound, none.
TEST_F(RegistryApi, ValuesWrittenTogetherLandTogetherOrNotAtAll) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Old", "gone", REG_SZ, "x"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "S\\Old", "kept", REG_SZ, "k"), ERROR_SUCCESS);
  HKEY s = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "S", 0, KEY_ALL_ACCESS, &s), ERROR_SUCCESS);
  std::vector<RegValueWrite> writes;
  for (int i = 0; i < 200; ++i) {
    RegValueWrite w;
    // Spreads 200 values over seven keys that do not exist yet. Number 8, for example, goes to
    // Section1 as Key8 with the data "24".
    w.subkey = "New\\Section" + std::to_string(i % 7);
    w.name = "Key" + std::to_string(i);
    w.data = Bytes(std::to_string(i * 3));
    writes.push_back(w);
  }
  RegValueWrite gone;
  // Both names differ in case from the stored "Old" and "gone", so removals in a batch must match
  // names as single calls do.
  gone.subkey = "old";
  gone.name = "GONE";
  gone.remove = true;
  writes.push_back(gone);
  // A copy that keeps the remove flag; its name does not exist, and the batch must still succeed.
  RegValueWrite missing = gone;
  missing.name = "never there";
  writes.push_back(missing);
  ASSERT_EQ(RegWriteValues(s, writes), ERROR_SUCCESS);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "S\\New\\Section" + std::to_string(i % 7), "Key" + std::to_string(i)),
              std::to_string(i * 3));
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "S\\Old", "gone"), "<missing>");
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "S\\Old", "kept"), "k");

  // Writing the same values again leaves the file as it is.
  const std::string hive = HivePath(HKEY_CURRENT_USER, "HKEY_CURRENT_USER.hive");
  struct stat before {};
  ASSERT_EQ(stat(hive.c_str(), &before), 0);
  ASSERT_EQ(RegWriteValues(s, writes), ERROR_SUCCESS);
  struct stat after {};
  ASSERT_EQ(stat(hive.c_str(), &after), 0);
  // A write puts a new file in the hive's place and so changes the inode number; the same number
  // shows that the second batch, removals included, wrote nothing.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // A batch the hive cannot hold changes nothing, not even its first values.
  std::vector<RegValueWrite> tooMuch(2);
  // Acceptable on its own: it would turn Key0 from "0" into "changed". Finding "0" afterwards
  // proves that the failure of the second write held this one back too.
  tooMuch[0].subkey = "New\\Section0";
  tooMuch[0].name = "Key0";
  tooMuch[0].data = Bytes("changed");
  tooMuch[1].name = "huge";
  tooMuch[1].type = REG_BINARY;
  // The data alone is as large as a whole hive may be, so the header and names around it take the
  // text past the bound.
  tooMuch[1].data.assign(registry::kMaxHiveBytes, 0x41);
  EXPECT_NE(RegWriteValues(s, tooMuch), ERROR_SUCCESS);
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "S\\New\\Section0", "Key0"), "0");
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "S", "huge"), "<missing>");
  RegCloseKey(s);
}

TEST_F(RegistryApi, MachineHiveIsReadableButNotWritable) {
  SeedMachine("HKEY_LOCAL_MACHINE.hive", "Software\\Varnu\\Tessaro", "Installed", REG_SZ, std::string("yes\0", 4));
  EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, "software\\varnu\\tessaro", "installed"), std::string("yes\0", 4));
  // The same path under the user's root finds nothing: this root has no fallback to the machine's
  // hive, unlike HKEY_CLASSES_ROOT.
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software\\Varnu\\Tessaro", "Installed"), "<missing>");

  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_ACCESS_DENIED);
  // Opening succeeds even when full access is asked for; the refusal comes with each write through
  // the handle.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Varnu\\Tessaro", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("no"), 3),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(key, "Installed"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software"), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(registry::WriteValue(HKEY_LOCAL_MACHINE, "Software", "x", registry::Value{REG_DWORD, {1, 0, 0, 0}}));
  EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, "Software\\Varnu\\Tessaro", "Installed"), std::string("yes\0", 4));
}

TEST_F(RegistryApi, ClassesRootReadsUserThenMachineAndWritesUser) {
  SeedMachine("HKEY_CLASSES_ROOT.hive", ".q9d", "", REG_SZ, "Machine.Image");
  SeedMachine("HKEY_CLASSES_ROOT.hive", ".q9d", "Content Type", REG_SZ, "application/x-q9d");
  SeedMachine("HKEY_CLASSES_ROOT.hive", ".iso", "", REG_SZ, "Machine.Iso");
  EXPECT_EQ(GetValue(HKEY_CLASSES_ROOT, ".Q9D", ""), "Machine.Image");

  ASSERT_EQ(SetValue(HKEY_CLASSES_ROOT, ".q9d", "", REG_SZ, "User.Image"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CLASSES_ROOT, ".prj", "", REG_SZ, "User.Project"), ERROR_SUCCESS);
  EXPECT_EQ(GetValue(HKEY_CLASSES_ROOT, ".q9d", ""), "User.Image");
  // The fallback works per value: the user's .q9d key now exists but has no "Content Type", so the
  // machine's is still found.
  EXPECT_EQ(GetValue(HKEY_CLASSES_ROOT, ".q9d", "Content Type"), "application/x-q9d");
  // The user's names come first in creation order, then the machine's .iso; .q9d is in both hives
  // and is listed once.
  EXPECT_EQ(registry::SubkeyNames(HKEY_CLASSES_ROOT, ""), (std::vector<std::string>{".q9d", ".prj", ".iso"}));
  EXPECT_EQ(registry::HiveFolder(HKEY_CLASSES_ROOT), registry::HiveFolder(HKEY_CURRENT_USER));

  // The user's hive holds only what the user wrote; deleting it shows the machine's again.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ".q9d"), ERROR_SUCCESS);
  EXPECT_EQ(GetValue(HKEY_CLASSES_ROOT, ".q9d", ""), "Machine.Image");
  // .iso exists in the machine's hive alone, and deletion looks only at the user's, so there is
  // nothing to delete even though reads find the key.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ".iso"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApi, LocationsFollowTheEnvironmentOnEveryCall) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "K", "v", REG_SZ, "first"), ERROR_SUCCESS);
  std::string firstFolder = registry::HiveFolder(HKEY_CURRENT_USER);
  EXPECT_EQ(firstFolder, std::string(std::getenv("XDG_CONFIG_HOME")) + "/varnu/tessaro");
  EXPECT_EQ(registry::HiveFolder(HKEY_LOCAL_MACHINE), std::string(std::getenv("XDG_CONFIG_DIRS")) + "/varnu/tessaro");
  testsupport::FreshConfig();
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "K", "v"), "<missing>");
  EXPECT_NE(registry::HiveFolder(HKEY_CURRENT_USER), firstFolder);
  // Adds a second entry to the list; the folder must come from the part before the colon, not from
  // the whole string.
  setenv("XDG_CONFIG_DIRS", (std::string(std::getenv("XDG_CONFIG_DIRS")) + ":/elsewhere").c_str(), 1);
  EXPECT_EQ(registry::HiveFolder(HKEY_LOCAL_MACHINE), std::string(std::getenv("XDG_CONFIG_DIRS")).substr(
      0, std::string(std::getenv("XDG_CONFIG_DIRS")).find(':')) + "/varnu/tessaro");
}

// Puts an environment variable back as it was when the scope ends, whatever the test did.
class EnvRestore {
 public:
  // Keeps the pointer and not a copy of the name, so the name must outlive the object, as a string
  // literal does. The value is copied, because later changes to the environment may invalidate
  // what getenv returned.
  explicit EnvRestore(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvRestore() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was not set, which the destructor must tell apart from a variable set
  // to an empty string.
  std::optional<std::string> saved_;
};

TEST(RegistryHome, WithoutHomeTheUsersHivesLiveInThePasswordEntrysHome) {
  // Declared before the variables are unset, so that they come back even when an ASSERT leaves the
  // test early. This test works on the real user's folder, so it asks for paths and must not write
  // any value.
  EnvRestore home("HOME"), config("XDG_CONFIG_HOME");
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  const passwd* entry = getpwuid(getuid());
  ASSERT_TRUE(entry && entry->pw_dir && entry->pw_dir[0] == '/');
  // Built before HiveFolder is called, because getpwuid returns storage that a later call may
  // overwrite. A home of "/" gets no second slash, giving "/.config/varnu/tessaro".
  std::string expected = std::string(entry->pw_dir) + (std::string(entry->pw_dir) == "/" ? "" : "/") +
                         ".config/varnu/tessaro";
  EXPECT_EQ(registry::HiveFolder(HKEY_CURRENT_USER), expected);
  EXPECT_EQ(registry::HiveFolder(HKEY_CURRENT_USER).rfind("/tmp/", 0), std::string::npos);

  // A relative HOME is no home either.
  setenv("HOME", "relative/home", 1);
  EXPECT_EQ(registry::HiveFolder(HKEY_CURRENT_USER), expected);
}

}  // namespace
