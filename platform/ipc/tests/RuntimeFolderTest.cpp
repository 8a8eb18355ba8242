/*
 * Tests which folder RuntimeFolder() picks and which it refuses, by pointing XDG_RUNTIME_DIR at
 * fresh temporary folders and preparing "tessaro" below them. A refusal shows as an empty path,
 * and mutexes and endpoints must then fail too.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnv.h"
#include "ipc.h"

namespace fs = std::filesystem;

namespace {

// Each test points XDG_RUNTIME_DIR elsewhere; the next test gets the original back.
class RuntimeFolder : public testing::Test {
 protected:
  void TearDown() override { setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1); }

 private:
  // Read when the fixture is built; GoogleTest builds a new one for each test, before its body
  // changes the variable.
  std::string saved_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
};

}  // namespace

TEST_F(RuntimeFolder, PrivateFolderBelowXdgRuntimeDir) {
  std::string base = testsupport::MakeTempDir("xdg");
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  std::string folder = ipc::RuntimeFolder();
  EXPECT_EQ(folder, base + "/tessaro");
  struct stat st {};
  // lstat() does not follow links, so a symlink to a folder would fail the check below.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ipc::RuntimeFolder(), folder) << "an existing safe folder is used again";
}

// Each unsafe form of "<runtime>/tessaro" is refused, and nothing is locked or served there.
TEST_F(RuntimeFolder, UnsafeFoldersAreRefused) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"symlink to a private folder",
       [](const std::string& path) {
         // The target is private itself, which leaves the link as the only ground for refusal.
         std::string target = testsupport::MakeTempDir("target");
         chmod(target.c_str(), 0700);
         fs::create_directory_symlink(target, path);
       }},
      {"open to everyone",
       [](const std::string& path) {
         // The umask trims the mode given to mkdir(), so chmod() sets the exact bits.
         mkdir(path.c_str(), 0700);
         chmod(path.c_str(), 0777);
       }},
      {"readable by the group",
       [](const std::string& path) {
         mkdir(path.c_str(), 0700);
         chmod(path.c_str(), 0750);
       }},
      {"a plain file", [](const std::string& path) { testsupport::WriteFile(path, "x"); }},
  };
  for (const Case& c : cases) {
    std::string base = testsupport::MakeTempDir("xdg");
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    c.make(base + "/tessaro");
    // With XDG_RUNTIME_DIR set, an unsafe folder leads to no other place: the result is empty.
    EXPECT_EQ(ipc::RuntimeFolder(), "") << c.what;
    EXPECT_FALSE(ipc::NamedMutex::Create("m", nullptr)) << c.what;
    EXPECT_FALSE(ipc::Endpoint::Listen("e", [](const ipc::Message&) { return int64_t(0); })) << c.what;
  }
}

TEST_F(RuntimeFolder, FolderOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  std::string base = testsupport::MakeTempDir("xdg");
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  std::string path = base + "/tessaro";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  // The mode stays 0700, so only the owner can be the reason for refusal.
  ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
  EXPECT_EQ(ipc::RuntimeFolder(), "");
}
