#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "TestEnv.h"
#include "IniReadSnapshot.h"
#include "inifile.h"

namespace {

class IniRead : public testing::Test {
 protected:
  void SetUp() override { path_ = testsupport::MakeTempDir("ini") + "/test.ini"; }
  std::string Get(const char* section, const char* key, const char* deflt, DWORD size = 1024) {
    std::string buffer(size, '\x7f');
    DWORD n = GetPrivateProfileString(section, key, deflt, buffer.data(), size, path_.c_str());
    EXPECT_EQ(buffer[n], '\0');
    return buffer.substr(0, n);
  }
  std::string List(const char* section, DWORD size = 1024) {
    std::string buffer(size, '\x7f');
    DWORD n = GetPrivateProfileString(section, nullptr, "", buffer.data(), size, path_.c_str());
    EXPECT_EQ(buffer[n], '\0');
    if (n + 1 < size) {
      EXPECT_EQ(buffer[n + 1], n ? '\x7f' : '\0');
    }
    return buffer.substr(0, n);
  }
  std::string path_;
};

const char kSample[] =
    "; settings of the test\r\n"
    "[Settings]\r\n"
    "  Name =  Value  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"x'\r\n"
    "Empty=\r\n"
    "no equals sign here\r\n"
    ";Commented=1\r\n"
    "Number = -42\r\n"
    "[ Other ]\r\n"
    "Key=other\r\n"
    "[settings]\r\n"
    "Name=second\r\n"
    "Late=only in the duplicate\r\n";

TEST_F(IniRead, LookupRules) {
  ASSERT_TRUE(testsupport::WriteFile(path_, kSample));
  struct Case {
    const char* section;
    const char* key;
    const char* deflt;
    std::string expected;
  } cases[] = {
      {"settings", "NAME", "d", "Value"},                 // case, trimming
      {"  Settings ", " name ", "d", "Value"},            // names given with blanks
      {"Settings", "Quoted", "d", "  spaced  "},          // quotes removed, inside kept
      {"Settings", "Single", "d", "x"},
      {"Settings", "Mismatch", "d", "\"x'"},              // quotes that do not match stay
      {"Settings", "Empty", "default", ""},               // "key=" is empty, not the default
      {"Settings", "Missing", "def  \t", "def"},          // default trimmed of trailing blanks
      {"Settings", "Missing", nullptr, ""},
      {"Settings", "Late", "d", "d"},                     // the first of duplicate sections wins
      {"Settings", "no equals sign here", "d", "d"},      // not a key
      {"Settings", ";Commented", "d", "d"},               // nor is a comment
      {"Other", "key", "d", "other"},                     // section name in brackets trimmed
      {"Nowhere", "Name", "none", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key, c.deflt), c.expected) << c.section << "/" << c.key;

  EXPECT_EQ(GetPrivateProfileInt("Settings", "Number", 7, path_.c_str()), UINT(-42));
  EXPECT_EQ(GetPrivateProfileInt("Settings", "Empty", 7, path_.c_str()), 7u);
  EXPECT_EQ(GetPrivateProfileInt("Settings", "Name", 7, path_.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileInt("Settings", "Missing", 7, path_.c_str()), 7u);
  // A missing file reads as empty.
  EXPECT_EQ(GetPrivateProfileInt("Settings", "Number", 5, (path_ + ".none").c_str()), 5u);
}

// A file written on Windows holds its names in code page 1252: they read as those names, in UTF-8, and a
// write of the file writes UTF-8 throughout.
TEST_F(IniRead, AFileInTheWindowsCodePageReadsAsItsCharacters) {
  ASSERT_TRUE(testsupport::WriteFile(path_, "[Caf\xE9]\nName=\x80 d\xE9j\xE0 vu\n"));
  EXPECT_EQ(Get("Caf\xC3\xA9", "Name", ""), "\xE2\x82\xAC d\xC3\xA9j\xC3\xA0 vu");
  ASSERT_TRUE(WritePrivateProfileString("Caf\xC3\xA9", "Other", "\xC3\xBC", path_.c_str()));
  const std::string text = testsupport::ReadFile(path_);
  EXPECT_NE(text.find("[Caf\xC3\xA9]"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=\xE2\x82\xAC d\xC3\xA9j\xC3\xA0 vu"), std::string::npos) << text;
  EXPECT_NE(text.find("Other=\xC3\xBC"), std::string::npos) << text;
}

// A file the program marked as its own (a project, whose Linux names may hold any byte) reads byte for
// byte, and a write keeps the bytes as they are.
TEST_F(IniRead, AMarkedFileKeepsBytesThatAreNotUtf8) {
  ASSERT_TRUE(testsupport::WriteFile(path_, "[Tessaro Project]\r\nEncoding=UTF-8\r\nFolder=/t/caf\xE9\r\n"
                                            "[Job]\r\nFile=/t/caf\xC3\xA9.txt\r\n"));
  EXPECT_EQ(Get("Tessaro Project", "Folder", ""), "/t/caf\xE9");
  EXPECT_EQ(Get("Job", "File", ""), "/t/caf\xC3\xA9.txt");
  ASSERT_TRUE(WritePrivateProfileString("Job", "Other", "\xFF", path_.c_str()));
  const std::string text = testsupport::ReadFile(path_);
  EXPECT_NE(text.find("Folder=/t/caf\xE9\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File=/t/caf\xC3\xA9.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("Other=\xFF"), std::string::npos) << text;
}

// A text editor's byte order mark before the first section: the section is read, the mark means UTF-8
// (also for bytes that are not), and a write keeps it where it was.
TEST_F(IniRead, AByteOrderMarkStartsNoLine) {
  ASSERT_TRUE(testsupport::WriteFile(path_, "\xEF\xBB\xBF[Tessaro Project]\r\nFolder=/t/caf\xE9\r\n"));
  EXPECT_EQ(Get("Tessaro Project", "Folder", ""), "/t/caf\xE9");
  ASSERT_TRUE(WritePrivateProfileString("Tessaro Project", "Other", "x", path_.c_str()));
  EXPECT_EQ(testsupport::ReadFile(path_), "\xEF\xBB\xBF[Tessaro Project]\r\nFolder=/t/caf\xE9\r\nOther=x\r\n");
}

TEST_F(IniRead, ValuesAreCutToTheBuffer) {
  std::string longValue(2000, 'a');
  ASSERT_TRUE(testsupport::WriteFile(path_, "[S]\nLong=" + longValue + "\nUtf=a\xC3\xA9\xC3\xA9\n"));
  EXPECT_EQ(Get("S", "Long", ""), std::string(1023, 'a'));
  EXPECT_EQ(Get("S", "Long", "", 10), std::string(9, 'a'));
  EXPECT_EQ(Get("S", "Utf", "", 5), "a\xC3\xA9");  // never half a character
  EXPECT_EQ(Get("S", "Missing", "abcdef", 4), "abc");
  char one[1] = {'x'};
  EXPECT_EQ(GetPrivateProfileString("S", "Long", "", one, 1, path_.c_str()), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST_F(IniRead, EnumeratesSectionsAndKeys) {
  ASSERT_TRUE(testsupport::WriteFile(path_, kSample));
  EXPECT_EQ(List(nullptr), std::string("Settings\0Other\0", 15));
  EXPECT_EQ(List("SETTINGS"), std::string("Name\0Quoted\0Single\0Mismatch\0Empty\0Number\0", 41));
  EXPECT_EQ(List("Nowhere"), "");
  // A list that does not fit is cut and ends with two zeros.
  std::string buffer(10, '\x7f');
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), 10, path_.c_str()), 8u);
  EXPECT_EQ(buffer, std::string("Settings\0\0", 10));

  buffer.assign(64, '\x7f');
  DWORD n = GetPrivateProfileSection("other", buffer.data(), 64, path_.c_str());
  EXPECT_EQ(buffer.substr(0, n + 1), std::string("Key=other\0\0", 11));
}

TEST_F(IniRead, LargeFilesAndLongLinesAreReadSafely) {
  std::string big = "[S]\r\nKey=" + std::string(3 << 20, 'v') + "\r\n[T]\r\nx=1\r\n";
  while (big.size() <= (17u << 20)) big += "[Filler]\r\n" + std::string(1 << 20, 'f') + "\r\n";
  big += "[Tail]\r\nbeyond=bound\r\n";
  ASSERT_TRUE(testsupport::WriteFile(path_, big));
  EXPECT_EQ(Get("S", "Key", ""), std::string(1023, 'v'));
  EXPECT_EQ(Get("T", "x", ""), "1");
  EXPECT_EQ(Get("Tail", "beyond", "past the bound"), "past the bound");
  // Never rewritten: that would drop what lies past the bound.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WritePrivateProfileString("T", "x", "2", path_.c_str()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(path_), big);
}

}  // namespace

namespace {

// A held snapshot serves every read of its file from one reading, finds sections without regard to case
// as before, and never serves a copy older than the file: a write in between is read.
TEST_F(IniRead, SnapshotReadsTheFileOnceAndSeesWrites) {
  ASSERT_TRUE(testsupport::WriteFile(path_, "[Project]\r\nJob1=A 1\r\n[a]\r\nX=1\r\n[A]\r\nX=2\r\n[b]\r\nY=\"q\"\r\n"));
  {
    IniReadSnapshot snapshot(path_.c_str());
    EXPECT_EQ(Get("A", "x", "-"), "1") << "the first of duplicate sections";
    EXPECT_EQ(Get(" B ", "Y", "-"), "q");
    EXPECT_EQ(Get("c", "Y", "dflt"), "dflt");
    EXPECT_EQ(List(nullptr), std::string("Project\0a\0b\0", 12));
    // The bytes change in place with size and time kept: only a reread would see it.
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    std::string text = testsupport::ReadFile(path_);
    text[text.find("X=1") + 2] = '7';
    FILE* f = std::fopen(path_.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_EQ(Get("a", "X", "-"), "1") << "read again although nothing told the file apart";
    // A write replaces the file: the next read sees it.
    ASSERT_TRUE(WritePrivateProfileString("b", "Y", "new", path_.c_str()));
    EXPECT_EQ(Get("b", "Y", "-"), "new");
    EXPECT_EQ(Get("a", "X", "-"), "7");
  }
  EXPECT_EQ(Get("a", "X", "-"), "7");
}

}  // namespace
