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

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

TEST(OwnFolder, MadeDownFromTheBaseAndTakenOnlyWhenTheUsersAlone) {
  const std::string base = testsupport::MakeTempDir("config") + "/not/yet";
  const std::string own = base + "/varnu/tessaro";
  ASSERT_TRUE(privdir::MakeOwnFolder(base, own));
  for (const std::string& made : {base + "/varnu", own}) EXPECT_EQ(ModeOf(made) & 07777, 0700u) << made;
  EXPECT_TRUE(privdir::MakeOwnFolder(base, own)) << "its own folders are taken again";
  chmod((base + "/varnu").c_str(), 0755);
  EXPECT_TRUE(privdir::MakeOwnFolder(base, own)) << "one the user opened for reading stays the user's";

  // Each case puts something at base/varnu before the program makes base/varnu/tessaro.
  struct Case {
    const char* what;
    void (*plant)(const std::string& at, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"a link to a folder of the user's",
       [](const std::string& at, const std::string& elsewhere) { fs::create_directory_symlink(elsewhere, at); }},
      {"a link to nothing yet", [](const std::string& at, const std::string& elsewhere) {
         fs::create_directory_symlink(elsewhere + "/later", at);
       }},
      {"her folder",
       [](const std::string& at, const std::string&) {
         mkdir(at.c_str(), 0755);
         ASSERT_EQ(chown(at.c_str(), 4242, 4242), 0) << "the tests run as root";
       }},
      {"the user's folder that the group may write",
       [](const std::string& at, const std::string&) {
         mkdir(at.c_str(), 0700);
         chmod(at.c_str(), 0770);
       }},
      {"open to everyone, sticky",
       [](const std::string& at, const std::string&) {
         mkdir(at.c_str(), 0700);
         chmod(at.c_str(), 01777);
       }},
      {"a plain file", [](const std::string& at, const std::string&) { testsupport::WriteFile(at, "x"); }},
  };
  for (const Case& c : cases) {
    privdir::ForgetRefusedOwnFolder();
    const std::string home = testsupport::MakeTempDir("home");
    const std::string elsewhere = testsupport::MakeTempDir("elsewhere");
    c.plant(home + "/varnu", elsewhere);
    const mode_t before = ModeOf(home + "/varnu");
    errno = 0;
    EXPECT_FALSE(privdir::MakeOwnFolder(home, home + "/varnu/tessaro")) << c.what;
    EXPECT_EQ(errno, EACCES) << c.what;
    EXPECT_EQ(ModeOf(home + "/varnu"), before) << c.what << ": its mode stays";
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what << ": nothing made behind the link";
    EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/varnu/tessaro"))) << c.what << ": nothing made inside";
    EXPECT_EQ(privdir::TakeRefusedOwnFolder(), home + "/varnu") << c.what;
    EXPECT_EQ(privdir::TakeRefusedOwnFolder(), "") << c.what << ": said once";
  }
  privdir::ForgetRefusedOwnFolder();
}

TEST(OwnFolder, TheFolderBesideItsParentAndPathsOutsideTheBase) {
  const std::string home = testsupport::MakeTempDir("state");
  EXPECT_TRUE(privdir::MakeOwnFolder(home + "/devices/"));
  EXPECT_EQ(ModeOf(home + "/devices") & 07777, 0700u);
  fs::create_directory_symlink(testsupport::MakeTempDir("elsewhere"), home + "/linked");
  EXPECT_FALSE(privdir::MakeOwnFolder(home + "/linked"));
  for (const std::string& outside : {home, home + "x/varnu", home + "/../varnu", std::string("varnu/tessaro")})
    EXPECT_FALSE(privdir::MakeOwnFolder(home, outside)) << outside;
  privdir::ForgetRefusedOwnFolder();
}
