// The program's temporary folder as a start finds it: the per-user default is never stored as if chosen, a
// folder that is not the user's own is refused and the notice says where temporary files go, and the run
// folder is made where the notice says. Runs of the whole program, in this process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "ChildRoles.h"
#include "CommandRouter.h"
#include "ForeignFolder.h"
#include "InternetLinks.h"
#include "ProgramChild.h"
#include "PrivateFolder.h"
#include "ProgramRun.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "SharedFolderNotice.h"
#include "TempFiles.h"
#include "TestEnv.h"
#include "TextFormat.h"

namespace {

constexpr UINT kIdsSharedFolderRefused = 6410000;
constexpr UINT kIdsTempFolderNotYours = 8020002;
constexpr UINT kIdsLinkCopyFailed = 8020001;
constexpr uid_t kOtherUser = 65534;

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// A folder of another user's that everyone may write, as a folder someone made first after a reboot is.
bool MakeOtherUsersFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 && chmod(path.c_str(), 0777) == 0 && chown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

bool CanGiveFoldersAway() {
  const std::string probe = testsupport::MakeTempDir("owner") + "/probe";
  const bool can = MakeOtherUsersFolder(probe);
  rmdir(probe.c_str());
  return can;
}

struct Case {
  const char* name;
  bool needsOtherUser;
  bool cacheMissing;        // XDG_CACHE_HOME names a folder not made yet
  bool defaultTaken;        // another user made <TMPDIR>/tessaro-<uid> first
  const char* stored;       // "Temporary Files" stored before the start: "default" (its name, as earlier runs
                            // stored it), "other" (a folder of another user's), "own" (one of the user's), or none
  const char* runFolderIn;  // "default", "cache", "own"
  UINT notice;              // the notice the start shows (0: none)
};

// One start of the program (it says each refusal once per run).
void StartAndCheck(const Case& c) {
  if (c.needsOtherUser && !CanGiveFoldersAway()) GTEST_SKIP() << "folders cannot be given to another user here (not root)";
  const std::string uid = std::to_string(getuid());
  testsupport::FreshConfig();
  StartOnADataDisc();
  const std::string tmp = testsupport::MakeTempDir("tmpdir");
  const std::string cache = testsupport::MakeTempDir("cachebase") + (c.cacheMissing ? "/not/made/yet" : "");
  testsupport::ScopedEnv env("TMPDIR", tmp);
  env.Set("XDG_CACHE_HOME", cache);
  const std::string defaultFolder = tmp + "/tessaro-" + uid;
  if (c.defaultTaken) {
    ASSERT_TRUE(MakeOtherUsersFolder(defaultFolder));
  }
  const std::string other = tmp + "/shared";
  const std::string stored = c.stored ? c.stored : "";
  if (stored == "other") {
    ASSERT_TRUE(MakeOtherUsersFolder(other));
  }
  const std::string own = testsupport::MakeTempDir("own");
  WriteSetting("Directories", "Image Base", testsupport::MakeTempDir("images").c_str());  // one that is kept
  if (!stored.empty())
    WriteSetting("Directories", "Temporary Files",
                 (stored == "default" ? defaultFolder : stored == "own" ? own : other).c_str());

  std::vector<std::string> boxes;
  std::string runFolder;
  const ProgramRun run = RunProgramNotingBoxesThen(boxes, [&] {
    runFolder = ShownTempNames(PrivateTempFolder(GetAppSettings().m_tempFolder));
  });
  EXPECT_TRUE(run.acted);
  const std::string in = c.runFolderIn;
  const std::string expectedParent =
      in == "cache" ? cache + "/" + kOwnTempFallbackName + "/" : in == "own" ? own + "/" : defaultFolder + "/";
  EXPECT_TRUE(StartsWith(runFolder, expectedParent + "tessaro-")) << runFolder;
  CString kept = "unread";
  ReadSetting("Directories", "Temporary Files", "", kept);
  EXPECT_EQ(kept, stored == "own" ? own : "") << "the default is never stored by its name";
  std::string expectedNotice;
  if (c.notice == kIdsSharedFolderRefused) expectedNotice = FormatPercentS(LoadResString(c.notice), {defaultFolder});
  if (c.notice == kIdsTempFolderNotYours)
    expectedNotice = FormatPercentS(LoadResString(c.notice), {other, defaultFolder + "/" + runFolder.substr(expectedParent.size())});
  int shown = 0;
  for (const std::string& box : boxes) shown += box == expectedNotice;
  if (c.notice) {
    EXPECT_EQ(shown, 1) << (boxes.empty() ? "no box" : boxes.front()) << "\nexpected: " << expectedNotice;
  } else {
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
}

TEST(TempFolderStart, FirstStartKeepsTheDefaultUnstored) {
  StartAndCheck({"first start", false, false, false, nullptr, "default", 0});
}

TEST(TempFolderStart, DefaultTakenByAnotherUserWithItsNameStored) {
  StartAndCheck({"default taken, its name stored", true, false, true, "default", "cache", kIdsSharedFolderRefused});
}

TEST(TempFolderStart, DefaultTakenAndTheCacheFolderNotMadeYet) {
  StartAndCheck({"default taken, cache folder not made yet", true, true, true, nullptr, "cache", kIdsSharedFolderRefused});
}

// The default someone else took is no matter while the user's chosen folder takes the temporary files: no
// notice says they go elsewhere.
TEST(TempFolderStart, DefaultTakenWhileAFolderOfTheUsersIsChosen) {
  StartAndCheck({"default taken, own folder chosen", true, false, true, "own", "own", 0});
}

TEST(TempFolderStart, AChosenFolderOfAnotherUsersIsRefused) {
  StartAndCheck({"a chosen folder of another user's", true, false, false, "other", "default", kIdsTempFolderNotYours});
}

// A Help link whose copy cannot be made says so: no folder for temporary files can be made (the shared
// temporary folder and the cache folder are both missing, under a file).
TEST(TempFolderStart, AHelpLinkWhoseCopyCannotBeMadeSaysSo) {
  testsupport::FreshConfig();
  StartOnADataDisc();
  const std::string scratch = testsupport::MakeTempDir("link");
  ASSERT_TRUE(testsupport::WriteFile(scratch + "/a-file", "x"));
  const std::string links = scratch + "/links";
  ASSERT_EQ(mkdir(links.c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(links + "/Home.URL", "[InternetShortcut]\nURL=https://example.org/\n"));
  WriteSetting("Directories", "Internet Links", links.c_str());
  std::vector<std::string> boxes;
  std::string asked;
  const ProgramRun run = RunProgramNotingBoxesThen(boxes, [&] {
    testsupport::ScopedEnv env("TMPDIR", scratch + "/a-file");
    env.Set("XDG_CACHE_HOME", scratch + "/a-file/cache");
    GetAppSettings().m_tempFolder.clear();
    boxes.clear();  // what the start said
    ASSERT_TRUE(GetCommandRouter().Update(ID_URL_FIRST, true).enabled);
    GetCommandRouter().Execute(ID_URL_FIRST);
    asked = FormatMessageText(LoadResString(kIdsLinkCopyFailed),
                              {links + "/Home.URL", scratch + "/a-file/tessaro-" + std::to_string(getuid()) + "/"});
  });
  EXPECT_TRUE(run.acted);
  int shown = 0;
  for (const std::string& box : boxes) shown += box == asked;
  EXPECT_EQ(shown, 1) << (boxes.empty() ? "no box" : boxes.front());
}

// A settings folder that is not the user's own (another user's at its name) is named once at the start, and
// the program runs on without putting anything there.
TEST(TempFolderStart, ASettingsFolderNotTheUsersOwnIsNamedOnce) {
  testsupport::FreshConfig();
  StartOnADataDisc();
  const std::string varnu = std::string(std::getenv("XDG_CONFIG_HOME")) + "/varnu";
  ASSERT_EQ(rename(varnu.c_str(), (varnu + ".made").c_str()), 0);
  const testsupport::ForeignFolder planted(varnu, testsupport::ForeignFolderKind::kHers);
  ASSERT_TRUE(planted.Made());
  std::vector<std::string> boxes;
  const ProgramRun run = RunProgramNotingBoxesThen(boxes, [] {});
  EXPECT_TRUE(run.acted);
  const std::string expected = OwnFolderRefusalText(varnu);
  int shown = 0;
  for (const std::string& box : boxes) shown += box == expected;
  EXPECT_EQ(shown, 1) << (boxes.empty() ? "no box" : boxes.front()) << "\nexpected: " << expected;
  EXPECT_EQ(planted.Fault(), "");
  privdir::ForgetRefusedOwnFolder();
}

// A run that makes its private temporary folder in args[0], writes into it and is killed before its sweep.
TESSARO_CHILD_ROLE(RunKilledAfterItsTempFile) {
  const CString folder = PrivateTempFolder(args.at(0));
  if (folder.empty() || !testsupport::WriteFile(folder + "work.bin", "left by the killed run")) return 1;
  kill(getpid(), SIGKILL);
  return 1;
}

// A run killed before its sweep leaves its run folder with what was in it; the next start removes it.
TEST(TempFolderStart, RunFolderOfAKilledRunGoesAtTheNextStart) {
  testsupport::ScopedEnv env("XDG_CACHE_HOME", "");
  programchild::FreshHome();
  const std::string chosen = testsupport::MakeTempDir("chosen");
  WriteSetting("Directories", "Temporary Files", chosen.c_str());
  testsupport::ChildProcess killed;
  ASSERT_TRUE(killed.Start(testsupport::ChildRoleArgv("RunKilledAfterItsTempFile", {chosen})));
  killed.Wait(std::chrono::minutes(1));
  ASSERT_EQ(killed.EndingSignal(), SIGKILL) << "the run did not get as far as its run folder";
  ASSERT_EQ(testsupport::FolderEntries(chosen).size(), 1u);
  std::vector<std::string> whileUp;
  EXPECT_TRUE(programchild::ComesUpAndCloses(TESSARO_BIN, nullptr, [&](pid_t) { whileUp = testsupport::FolderEntries(chosen); }));
  EXPECT_TRUE(whileUp.empty()) << whileUp.front();
}

}  // namespace
