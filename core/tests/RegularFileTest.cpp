#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "RegularFile.h"
#include "TestEnv.h"

namespace {

// A name that is not a regular file must fail at once; the alarm turns a hang into a failure.
struct HangGuard {
  HangGuard() { ::alarm(20); }
  ~HangGuard() { ::alarm(0); }
};

}  // namespace

TEST(RegularFile, OpensRegularFilesAndRefusesEverythingElseWithoutBlocking) {
  HangGuard guard;
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_TRUE(testsupport::WriteFile(dir + "/plain", "data"));
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("plain", (dir + "/link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);

  OpenRefusal why = OpenRefusal::Failed;
  int fd = OpenRegularFile((dir + "/plain").c_str(), O_RDONLY, FileKind::Regular, &why);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(why, OpenRefusal::None);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "handed back in blocking mode";
  char buffer[8] = {};
  EXPECT_EQ(::read(fd, buffer, sizeof(buffer)), 4);
  ::close(fd);
  fd = OpenRegularFile((dir + "/link").c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << "a link to a regular file is followed unless O_NOFOLLOW";
  if (fd >= 0) ::close(fd);

  const struct {
    std::string name;
    int flags;
    FileKind kind;
    OpenRefusal expected;
  } refused[] = {
      {dir + "/fifo", O_RDONLY, FileKind::Regular, OpenRefusal::NotRegular},
      {dir + "/fifo", O_WRONLY | O_APPEND, FileKind::Regular, OpenRefusal::NotRegular},
      {dir + "/fifo", O_RDWR, FileKind::RegularOrBlockDevice, OpenRefusal::NotRegular},
      {dir + "/folder", O_RDONLY, FileKind::Regular, OpenRefusal::NotRegular},
      {"/dev/null", O_RDONLY, FileKind::RegularOrBlockDevice, OpenRefusal::NotRegular},
      {dir + "/link", O_RDONLY | O_NOFOLLOW, FileKind::Regular, OpenRefusal::NotRegular},
      {dir + "/missing", O_RDONLY, FileKind::Regular, OpenRefusal::Missing},
  };
  for (const auto& c : refused) {
    why = OpenRefusal::None;
    EXPECT_EQ(OpenRegularFile(c.name.c_str(), c.flags, c.kind, &why), -1) << c.name;
    EXPECT_EQ(why, c.expected) << c.name;
  }

  std::FILE* stream = OpenRegularStream((dir + "/fifo").c_str(), "rb", &why);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(why, OpenRefusal::NotRegular);
  stream = OpenRegularStream((dir + "/plain").c_str(), "ab");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fputs("+", stream), 1);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(testsupport::ReadFile(dir + "/plain"), "data+");
}
