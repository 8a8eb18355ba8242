// A shared temporary folder another user took first: locks, endpoints and temporary files move to the
// user's own fallback, and the user is told once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "MessageService.h"
#include "ScopedEnv.h"
#include "SharedFolderNotice.h"
#include "TempFiles.h"
#include "PrivateFolder.h"
#include "TestEnv.h"
#include "ipc.h"

TEST(SharedFolder, TakenFolderGivesWayToThePrivateFallbackAndIsReportedOnce) {
  const std::string shared = testsupport::MakeTempDir("tmp");
  const std::string cache = testsupport::MakeTempDir("cache");
  const std::string taken = shared + "/tessaro-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
  if (chown(taken.c_str(), 12345, 12345) != 0) {
    ASSERT_EQ(chmod(taken.c_str(), 0777), 0);  // not root: a folder open to everyone
  }
  struct stat before {};
  ASSERT_EQ(lstat(taken.c_str(), &before), 0);
  privdir::ForgetRefusedFolder();  // a folder refused in an earlier test is not this one's to report
  testsupport::ScopedEnv env;
  env.Unset("XDG_RUNTIME_DIR");
  env.Set("TMPDIR", shared);
  env.Set("XDG_CACHE_HOME", cache);

  EXPECT_EQ(ipc::RuntimeFolder(), cache + "/tessaro-run");
  bool existed = true;
  EXPECT_TRUE(ipc::NamedMutex::Create("single instance", &existed)) << "single instance still works";
  EXPECT_FALSE(existed);
  EXPECT_TRUE(ipc::Endpoint::Listen("endpoint", [](const ipc::Message&) { return int64_t(0); }));
  EXPECT_EQ(GetTempPath(), cache + "/tessaro-tmp/");

  ScopedScriptedMessages messages;
  EXPECT_TRUE(ReportRefusedSharedFolder());
  EXPECT_FALSE(ReportRefusedSharedFolder());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find(taken), std::string::npos) << messages.Shown()[0].text;
  struct stat after {};
  ASSERT_EQ(lstat(taken.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "the taken folder is left as it was";
  EXPECT_EQ(after.st_uid, before.st_uid);
}
