// Reservations without a runtime folder: the per-user lock folder in the temporary folder is private, and
// one planted by someone else can neither block the recorder nor speak in the "recorder in use" prompt.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TestEnv.h"
#include "sessmgr.h"

namespace {

constexpr DWORD kAddress = 0x070000;  // no drive: its lock is "address-<n>.lock"

struct Planted {
  const char* what;
  bool link;
};

}  // namespace

TEST(Reservation, LockFolderInTheTemporaryFolderIsPrivate) {
  const std::string shared = testsupport::MakeTempDir("tmp");
  testsupport::ScopedEnv env;
  env.Unset("XDG_RUNTIME_DIR");
  env.Set("TMPDIR", shared);
  env.Set("XDG_CACHE_HOME", testsupport::MakeTempDir("cache"));
  char owner[80] = "Tessaro";
  ASSERT_EQ(DXL4VSDReserveDevice(kAddress, owner), 0);
  struct stat st {};
  ASSERT_EQ(lstat((shared + "/tessaro-devices-" + std::to_string(getuid())).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  DXL4VSDReleaseDevice(kAddress);
}

TEST(Reservation, PlantedLockFolderNeitherBlocksNorSpeaks) {
  for (const Planted& p : {Planted{"another user's folder", false}, Planted{"a link to a folder", true}}) {
    const std::string shared = testsupport::MakeTempDir("tmp");
    const std::string folder = shared + "/tessaro-devices-" + std::to_string(getuid());
    const std::string attacker = testsupport::MakeTempDir("attacker");
    ASSERT_EQ(chmod(attacker.c_str(), 0777), 0);
    if (p.link) {
      std::filesystem::create_directory_symlink(attacker, folder);
    } else {
      ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
      [[maybe_unused]] const int given = chown(folder.c_str(), 12345, 12345);  // not root: open to everyone
    }
    const std::string lock = folder + "/address-" + std::to_string(kAddress) + ".lock";
    ASSERT_TRUE(testsupport::WriteFile(lock, "4242\nIntruder\n")) << p.what;
    const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    testsupport::ScopedEnv env;
    env.Unset("XDG_RUNTIME_DIR");
    env.Set("TMPDIR", shared);
    env.Set("XDG_CACHE_HOME", testsupport::MakeTempDir("cache"));
    char owner[80] = "Tessaro";
    EXPECT_EQ(DXL4VSDReserveDevice(kAddress, owner), 0) << p.what;
    EXPECT_STREQ(owner, "Tessaro") << p.what;
    EXPECT_EQ(testsupport::ReadFile(lock), "4242\nIntruder\n") << p.what;
    DXL4VSDReleaseDevice(kAddress);
    close(held);
  }
}
