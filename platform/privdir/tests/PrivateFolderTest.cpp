#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "PrivateFolder.h"
#include "ScopedEnv.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

TEST(PrivateFolder, MadeClosedAndUnsafeFormsRefusedUntouched) {
  const std::string base = testsupport::MakeTempDir("shared");
  const std::string made = base + "/mine";
  ASSERT_TRUE(privdir::MakePrivateFolder(made));
  struct stat st {};
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(privdir::MakePrivateFolder(made)) << "our own folder is used again";

  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    mode_t modeAfter;  // the path's mode must stay as it was
  };
  const Case cases[] = {
      {"link to a private folder",
       [](const std::string& path) {
         const std::string target = testsupport::MakeTempDir("target");
         chmod(target.c_str(), 0700);
         fs::create_directory_symlink(target, path);
       },
       0},
      {"open to everyone",
       [](const std::string& path) {
         mkdir(path.c_str(), 0700);
         chmod(path.c_str(), 01777);
       },
       01777},
      {"a plain file", [](const std::string& path) { testsupport::WriteFile(path, "x"); }, 0},
      {"another user's",
       [](const std::string& path) {
         mkdir(path.c_str(), 0700);
         if (chown(path.c_str(), 12345, 12345) != 0) chmod(path.c_str(), 0770);  // not root: still refused
       },
       0},
  };
  for (const Case& c : cases) {
    const std::string path = testsupport::MakeTempDir("case") + "/tessaro";
    c.make(path);
    EXPECT_FALSE(privdir::MakePrivateFolder(path)) << c.what;
    if (c.modeAfter) {
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.modeAfter) << c.what;
    }
  }
}

TEST(PrivateFolder, FallbackInTheUsersCacheIsReportedOnce) {
  const std::string cache = testsupport::MakeTempDir("cache");
  testsupport::ScopedEnv env("XDG_CACHE_HOME", cache);
  privdir::ForgetRefusedFolder();  // as at a program's start, whatever ran before in this process
  EXPECT_EQ(privdir::PrivateFallback("/tmp/shared-1", "tessaro-run"), cache + "/tessaro-run");
  EXPECT_EQ(privdir::PrivateFallback("/tmp/shared-2", "tessaro-tmp"), cache + "/tessaro-tmp");
  EXPECT_EQ(privdir::TakeRefusedFolder(), "/tmp/shared-1");
  EXPECT_EQ(privdir::TakeRefusedFolder(), "") << "said once";
  privdir::ForgetRefusedFolder();
}

TEST(PrivateFolder, TempRootTakesOnlyAnAbsoluteTmpdir) {
  const struct {
    const char* tmpdir;  // null: unset
    const char* root;
  } cases[] = {{"/var/tmp", "/var/tmp"}, {"relative/tmp", "/tmp"}, {"", "/tmp"}, {nullptr, "/tmp"}};
  for (const auto& c : cases) {
    testsupport::ScopedEnv env;
    if (c.tmpdir)
      env.Set("TMPDIR", c.tmpdir);
    else
      env.Unset("TMPDIR");
    EXPECT_EQ(privdir::TempRoot(), c.root) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}
