/*
 * Checks the osinfo queries in three groups: os-release parsing against fixed text, the live
 * system's answers, and the reader of version records in files. The live checks assert loose facts
 * that hold on differing Linux machines. The record checks use the running test program itself as
 * input, whole and cut.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "sysinfo.h"
#include "TestEnv.h"

namespace {

TEST(OsRelease, ParsesTheFieldsLikeTheShell) {
  osinfo::OsRelease r;
  ASSERT_TRUE(osinfo::ParseOsRelease(
      "# comment\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME='Debian GNU/Linux'\n"
      "VERSION_ID=\"12\"\r\n"
      "VERSION=\"12 \\\"bookworm\\\" \\\\ \\$x\"\n"
      "ID=debian\n"
      "not a field\n"
      "=value\n"
      "HOME_URL=\"https://www.debian.org/\"\n",
      r));
  EXPECT_EQ(r.prettyName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(r.name, "Debian GNU/Linux");
  // This line ends in CR LF, so both the carriage return and the quotes must be gone.
  EXPECT_EQ(r.versionId, "12");
  // Inside double quotes a backslash escapes a quote, a backslash or a dollar: \$x in the file
  // gives $x.
  EXPECT_EQ(r.version, "12 \"bookworm\" \\ $x");
  EXPECT_EQ(r.id, "debian");
}

TEST(OsRelease, MalformedLinesAreSkipped) {
  osinfo::OsRelease r;
  EXPECT_FALSE(osinfo::ParseOsRelease("", r));
  EXPECT_FALSE(osinfo::ParseOsRelease("garbage\n\x01\x02\n", r));
  // One good field is enough for true: ID is read although the lines around it are dropped.
  EXPECT_TRUE(osinfo::ParseOsRelease("NAME=\"unterminated\nID=arch\nVERSION=\"a\" trailing\n", r));
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.version, "");
  EXPECT_EQ(r.id, "arch");
}

TEST(SystemQueries, TheRunningSystemAnswers) {
  osinfo::KernelInfo k;
  ASSERT_TRUE(osinfo::GetKernelInfo(k));
  EXPECT_EQ(k.sysname, "Linux");
  EXPECT_GT(osinfo::PhysicalMemory(), 1024ull * 1024ull);
  EXPECT_FALSE(osinfo::AllowedProcessors().empty());
  osinfo::OsRelease r;
  // A system without a readable os-release passes; one that has it must name itself somehow.
  if (osinfo::ReadOsRelease(r)) {
    EXPECT_FALSE(r.id.empty() && r.name.empty() && r.prettyName.empty());
  }
}

// The record compiled into a file is read with bounds: files without one, cut short, foreign or not
// regular give none.
TEST(FileVersionRecord, FilesWithoutAWholeRecordGiveNone) {
  char self[4096] = {};
  // readlink writes no terminator; the zeroed array and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::ifstream in(self, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes sure that the 4096-byte cut below really loses part of the program.
  ASSERT_GT(program.size(), 8192u);
  const std::string dir = testsupport::MakeTempDir("records");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""},
               {"cut", program.substr(0, 4096)},
               {"foreign", std::string("\x7f" "ELF") + std::string(60, '\xff')},
               {"text", "TESSARO-VERSION\0x\0" "1.0.0.0\0\0d"}};
  osinfo::VersionRecord record;
  EXPECT_FALSE(osinfo::ReadFileVersionRecord(self, record)) << "the test program carries no record";
  for (const Case& c : cases) {
    const std::string path = dir + "/record-" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_FALSE(osinfo::ReadFileVersionRecord(path, record)) << c.name;
  }
  EXPECT_FALSE(osinfo::ReadFileVersionRecord(dir, record)) << "a folder";
}

}  // namespace
