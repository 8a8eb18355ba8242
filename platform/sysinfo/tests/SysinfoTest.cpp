#include <gtest/gtest.h>

#include "sysinfo.h"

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
  EXPECT_EQ(r.versionId, "12");
  EXPECT_EQ(r.version, "12 \"bookworm\" \\ $x");
  EXPECT_EQ(r.id, "debian");
}

TEST(OsRelease, MalformedLinesAreSkipped) {
  osinfo::OsRelease r;
  EXPECT_FALSE(osinfo::ParseOsRelease("", r));
  EXPECT_FALSE(osinfo::ParseOsRelease("garbage\n\x01\x02\n", r));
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
  if (osinfo::ReadOsRelease(r)) {
    EXPECT_FALSE(r.id.empty() && r.name.empty() && r.prettyName.empty());
  }
}

}  // namespace
