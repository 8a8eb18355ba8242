// A shared temporary folder another user took first: locks, endpoints and temporary files move to the
// user's own fallback, and the user is told once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ForeignFolder.h"
#include "MessageService.h"
#include "PathStrings.h"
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

// The program's state folder is the user's own: what stands at its name otherwise is refused, left as it is,
// and the user is told once which folder it was.
TEST(OwnFolderNotice, ARefusedStateFolderIsLeftAloneAndNamedOnce) {
  for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
    SCOPED_TRACE(testsupport::ForeignFolderName(kind));
    privdir::ForgetRefusedOwnFolder();
    const std::string state = testsupport::MakeTempDir("state");
    testsupport::ScopedEnv env("XDG_STATE_HOME", state);
    const testsupport::ForeignFolder planted(state + "/tessaro", kind);
    ASSERT_TRUE(planted.Made());
    EXPECT_FALSE(CreateUserStateFolder());
    EXPECT_EQ(planted.Fault(), "");
    ScopedScriptedMessages messages;
    EXPECT_TRUE(ReportRefusedOwnFolder());
    EXPECT_FALSE(ReportRefusedOwnFolder());
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_NE(messages.Shown()[0].text.find("\"" + state + "/tessaro\""), std::string::npos) << messages.Shown()[0].text;
  }
  privdir::ForgetRefusedOwnFolder();
  const std::string state = testsupport::MakeTempDir("state");
  testsupport::ScopedEnv env("XDG_STATE_HOME", state + "/new");
  EXPECT_TRUE(CreateUserStateFolder());
  EXPECT_EQ(UserStateFolder(), state + "/new/tessaro");
  EXPECT_FALSE(ReportRefusedOwnFolder());
}
