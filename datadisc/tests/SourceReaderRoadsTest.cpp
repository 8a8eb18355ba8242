// The source reader reaches a file by one road only: what its opening did not find or refused is not looked
// for again by a resolved path, which would go through the links the opening never follows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "SourceReader.h"
#include "TestEnv.h"

namespace {

constexpr uid_t kRoadsHer = 4242;

std::string ReadSome(CSourceReader& reader) {
  std::string data(64, '\0');
  data.resize(reader.Read(data.data(), DWORD(data.size())));
  return data;
}

}  // namespace

// Two users of a group folder: after the user's first file of her folder was read, she swaps the folder for
// a link to the user's private one. The reader's folder is the one it opened; the next file, missing there, is
// not opened through her link by its resolved path (blocks of the marker, nothing of the user's key).
TEST(SourceReaderRoads, AFileNotFoundIsNotOpenedAgainByItsResolvedPath) {
  if (geteuid() != 0) GTEST_SKIP() << "links and folders of another user need root";
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_EQ(mkdir((dir + "/home").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/home/key", "SECRET-OF-THE-USER"));
  const std::string shared = dir + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
  ASSERT_EQ(mkdir((shared + "/team").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(shared + "/team/a.txt", "a file of the group"));
  ASSERT_EQ(chown(shared.c_str(), kRoadsHer, kRoadsHer), 0);

  CSourceReader reader;
  reader.SetInteractive(FALSE);
  ASSERT_TRUE(reader.OpenFile((shared + "/team/a.txt").c_str()));
  EXPECT_EQ(ReadSome(reader).substr(0, 19), "a file of the group");
  reader.Close();

  ASSERT_EQ(std::rename((shared + "/team").c_str(), (shared + "/team.old").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/home").c_str(), (shared + "/team").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/team").c_str(), kRoadsHer, kRoadsHer), 0);
  ASSERT_TRUE(reader.OpenFile((shared + "/team/key").c_str()));  // Ignore: no file, marker blocks
  const std::string read = ReadSome(reader);
  EXPECT_EQ(read.find("SECRET"), std::string::npos);
  EXPECT_EQ(read.substr(0, 37), kSourceReadErrorText);
  reader.Close();
}
