#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "FileOps.h"
#include "MessageService.h"
#include "RoleChild.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TempFiles.h"
#include "TempFolders.h"
#include "TestEnv.h"
#include "registry.h"

namespace {

bool TempExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    folder = testsupport::MakeTempDir("tmp");
  }
  std::string Register(const char* prefix, UINT unique = 0) {
    CString name;
    if (!CTempFileList::RegisterTempFile(folder.c_str(), prefix, unique, name, 1)) return {};
    return name;
  }
  std::string folder;
};

TEST_F(TempFilesTest, NamesAreMadeAndRecordedThenSwept) {
  const std::string made = Register("SPLIT");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.substr(0, folder.size() + 4), folder + "/SPL");
  EXPECT_EQ(made.size(), folder.size() + 1 + 3 + 4 + 4);
  EXPECT_EQ(made.substr(made.size() - 4), ".TMP");
  struct stat st {};
  ASSERT_EQ(lstat(made.c_str(), &st), 0) << "unique 0 creates the file";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string named = Register("OTF", 0x1a2b);
  EXPECT_EQ(named, folder + "/OTF1A2B.TMP");
  EXPECT_FALSE(TempExists(named)) << "a given number only makes the name";
  const std::string gone = Register("Q9");
  ASSERT_EQ(unlink(gone.c_str()), 0);  // its user deleted it already
  EXPECT_EQ(registry::ValueNames(HKEY_CURRENT_USER, kTempFilesKey).size(), 3u);

  EXPECT_TRUE(SweepTempFiles());
  EXPECT_FALSE(TempExists(made));
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, kTempFilesKey)) << "the empty key goes too";
  EXPECT_FALSE(SweepTempFiles()) << "no key: nothing to sweep";
}

TEST_F(TempFilesTest, NoFileIsFollowedThroughALink) {
  // Every free name is taken by a link into a victim folder but one: the file lands on the free name.
  const std::string victim = testsupport::MakeTempDir("victim");
  CString name;
  ASSERT_TRUE(CTempFileList::RegisterTempFile(folder.c_str(), "Q9", 0, name, 0));
  EXPECT_EQ(unlink(name.c_str()), 0);
  ASSERT_EQ(symlink((victim + "/owned").c_str(), name.c_str()), 0);
  for (int i = 0; i < 50; ++i) {
    CString other;
    ASSERT_TRUE(CTempFileList::RegisterTempFile(folder.c_str(), "Q9", 0, other, 0));
    EXPECT_NE(other, name);
  }
  EXPECT_FALSE(TempExists(victim + "/owned"));
  SweepTempFiles();
  EXPECT_FALSE(TempExists(victim + "/owned"));
}

// A run that registers a temporary file in args[0], writes its name into the marker args[1] and then dies by
// SIGKILL ("killed") or holds until released ("holds").
TESSARO_CHILD_ROLE(RunRegisteringATempFile) {
  CString name;
  if (!CTempFileList::RegisterTempFile(args.at(0).c_str(), "Q9", 0, name, 1)) return 2;
  testsupport::WriteFile(args.at(1), name);
  if (args.at(2) == "killed") raise(SIGKILL);
  return ReportReadyAndHold('r');
}

TEST_F(TempFilesTest, SweepKeepsFilesOfRunningInstancesOnly) {
  const std::string ownFile = Register("Q9");
  {
    testsupport::ChildProcess crashed;
    ASSERT_TRUE(crashed.Start(testsupport::ChildRoleArgv("RunRegisteringATempFile", {folder, folder + "/crashed.txt", "killed"})));
    crashed.Wait(std::chrono::minutes(1));
    ASSERT_EQ(crashed.EndingSignal(), SIGKILL);
  }
  RoleChild running("RunRegisteringATempFile", {folder, folder + "/running.txt", "holds"});
  ASSERT_EQ(running.Ready(), 'r');
  // The marker is complete once it holds the name (it exists a moment earlier, still empty).
  std::string runningFile;
  for (int i = 0; i < 1000 && runningFile.empty(); ++i) {
    runningFile = testsupport::ReadFile(folder + "/running.txt");
    if (runningFile.empty()) usleep(10000);
  }
  const std::string crashedFile = testsupport::ReadFile(folder + "/crashed.txt");
  ASSERT_FALSE(crashedFile.empty());
  ASSERT_FALSE(runningFile.empty());
  ASSERT_TRUE(TempExists(crashedFile));

  EXPECT_TRUE(SweepTempFiles());
  EXPECT_FALSE(TempExists(ownFile));
  EXPECT_FALSE(TempExists(crashedFile)) << "the killed run's file goes at a later exit";
  EXPECT_TRUE(TempExists(runningFile)) << "another running instance keeps its file";
  EXPECT_EQ(registry::ValueNames(HKEY_CURRENT_USER, kTempFilesKey),
            (std::vector<std::string>{runningFile}));

  running.Release();
  ASSERT_EQ(running.Wait(), 0);
  EXPECT_TRUE(SweepTempFiles());
  EXPECT_FALSE(TempExists(runningFile)) << "once it has ended, its file is swept too";
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, kTempFilesKey));
}

TEST_F(TempFilesTest, ListSweepsWhenItGoesDown) {
  CreateTempFileList();
  ASSERT_NE(GetTempFileList(), nullptr);
  const std::string made = Register("Q9");
  DestroyTempFileList();
  EXPECT_FALSE(TempExists(made));
}

TEST_F(TempFilesTest, TempPathIsTheUsersOwn) {
  const std::string base = testsupport::MakeTempDir("tmpdir");
  testsupport::ScopedEnv env("TMPDIR", base);
  const CString path = GetTempPath();
  EXPECT_EQ(path, base + "/tessaro-" + std::to_string(getuid()) + "/");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  const std::string cache = testsupport::MakeTempDir("cache");
  env.Set("XDG_CACHE_HOME", cache);
  EXPECT_EQ(GetTempPath(), cache + "/tessaro-tmp/") << "a folder others can write gives way to the user's own";
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u) << "and is left as it is";
}

TEST_F(TempFilesTest, UnwritableFoldersAreReplaced) {
  const std::string base = testsupport::MakeTempDir("tmpdir");
  testsupport::ScopedEnv env("TMPDIR", base);
  env.Set("XDG_CACHE_HOME", testsupport::MakeTempDir("cache"));
  CAppSettings settings;
  const std::string good = testsupport::MakeTempDir("images");
  settings.m_imageBase = good;
  settings.m_imageFolder = good + "/sub";
  settings.m_tempFolder = "/proc";
  SetupTempFolders(settings);
  EXPECT_EQ(settings.m_imageBase, good) << "a writable folder stays";
  EXPECT_EQ(settings.m_imageFolder, good + "/sub");
  CString root;
  FindBestTempDrive(root);
  // Both candidates lie on the scratch file system here: the temporary folder is taken, as the default it is
  // (kept empty, never stored by its name).
  EXPECT_EQ(settings.m_tempFolder, "");
  CString stored = "unread";
  ReadSetting("Directories", "Temporary Files", "", stored);
  EXPECT_EQ(stored, "");

}

// A chosen temporary folder is kept when it is the user's own or the system's, also through a link of the
// user's; one of another user's, or reached through another user's link, gives way to the default.
TEST_F(TempFilesTest, ChosenFolderOfAnotherUserGivesWayToTheDefault) {
  const std::string base = testsupport::MakeTempDir("chosen");
  testsupport::ScopedEnv env("TMPDIR", testsupport::MakeTempDir("tmpdir"));
  env.Set("XDG_CACHE_HOME", testsupport::MakeTempDir("cache"));
  const std::string own = base + "/own", others = base + "/others";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(others.c_str(), 0777), 0);
  if (chown(others.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "folders cannot be given to another user here";
  chmod(others.c_str(), 0777);
  const std::string ownLink = base + "/own-link", othersLink = base + "/others-link", linkToOthers = base + "/to-others";
  ASSERT_EQ(symlink(own.c_str(), ownLink.c_str()), 0);
  ASSERT_EQ(symlink(own.c_str(), othersLink.c_str()), 0);
  ASSERT_EQ(lchown(othersLink.c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(others.c_str(), linkToOthers.c_str()), 0);
  struct Case {
    std::string chosen;
    bool kept;
  } cases[] = {{own, true}, {"/tmp", true}, {ownLink, true}, {others, false}, {othersLink, false}, {linkToOthers, false}};
  for (const Case& c : cases) {
    CAppSettings settings;
    settings.m_imageBase = base;
    settings.m_tempFolder = c.chosen;
    SetupTempFolders(settings);
    EXPECT_EQ(settings.m_tempFolder, c.kept ? c.chosen : "") << c.chosen;
  }
}

// Projects and images are proposed in the user's documents folder (else home), never where the system
// empties its temporary files; the temporary folder itself stays temporary.
TEST_F(TempFilesTest, ProjectsAndImagesGoToTheDocumentsFolder) {
  const std::string home = testsupport::MakeTempDir("home");
  testsupport::ScopedEnv env("HOME", home);
  env.Set("TMPDIR", testsupport::MakeTempDir("tmpdir"));
  env.Set("XDG_CACHE_HOME", testsupport::MakeTempDir("cache"));
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  ASSERT_TRUE(testsupport::WriteFile(std::string(config) + "/user-dirs.dirs",
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
  const std::string documents = home + "/Dokumente";
  CAppSettings settings;
  settings.m_tempFolder = GetTempPath();
  struct Case {
    const char* what;
    std::string imageBase;
    bool documentsExist;
    std::string expected;
  };
  const Case cases[] = {
      {"none set, no documents folder: home", "", false, home},
      {"none set", "", true, documents},
      {"missing", home + "/missing", true, documents},
      {"in the temporary folder", GetTempPath() + "images", true, documents},
      {"in the cache", std::string(std::getenv("XDG_CACHE_HOME")) + "/VarnuTmp", true, documents},
      {"a folder of the user's stays", home, true, home},
  };
  for (const Case& c : cases) {
    if (c.documentsExist) mkdir(documents.c_str(), 0700);
    else rmdir(documents.c_str());
    if (!c.imageBase.empty() && c.imageBase.find("missing") == std::string::npos) mkdir(c.imageBase.c_str(), 0700);
    settings.m_imageBase = c.imageBase;
    SetupTempFolders(settings);
    EXPECT_EQ(settings.m_imageBase, c.expected) << c.what;
    if (c.imageBase != c.expected) {
      EXPECT_EQ(settings.m_imageFolder, settings.m_imageBase) << c.what << ": image files follow the base";
    }
    settings.m_imageFolder = "";
  }
  EXPECT_EQ(settings.m_tempFolder, "") << "the default's name stored by an earlier run is the default again";
}

TEST_F(TempFilesTest, WritableFolderCheckOfDialogs) {
  ScopedScriptedMessages messages;
  const std::string missing = folder + "/new/deeper";
  messages.Answer(IDNO);
  EXPECT_FALSE(DDV_WritableFolder(TRUE, missing));
  ASSERT_EQ(messages.Shown().size(), 1u) << "No fails without a further message";
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(FolderExists(missing.c_str()));

  messages.Clear();
  messages.Answer(IDYES);
  EXPECT_TRUE(DDV_WritableFolder(TRUE, missing));
  EXPECT_TRUE(FolderExists(missing.c_str()));

  messages.Clear();
  messages.Answer(IDYES);
  EXPECT_FALSE(DDV_WritableFolder(TRUE, "/proc/nope/deeper"));
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));

  messages.Clear();
  EXPECT_FALSE(DDV_WritableFolder(TRUE, "/")) << "a local root never passes";
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_TRUE(DDV_WritableFolder(FALSE, "/"));
}

}  // namespace

namespace {

// A run started in one folder and swept from another: the record holds the file's absolute name, and a
// relative record of an older run never removes a file of the same name in the sweeping run's folder.
TEST_F(TempFilesTest, RecordsHoldAbsoluteNames) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  const std::string first = folder + "/first", second = folder + "/second";
  for (const std::string& dir : {first, first + "/work", second, second + "/work"})
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
  ASSERT_EQ(chdir(first.c_str()), 0);
  CString name;
  ASSERT_TRUE(CTempFileList::RegisterTempFile("work", "Q9", 0, name, 1));
  const std::string made = first + "/work/" + std::string(name).substr(std::string(name).rfind('/') + 1);
  EXPECT_EQ(std::string(name), made);
  RecordTempFile("work/own.tmp", 1);
  ASSERT_TRUE(testsupport::WriteFile(first + "/work/own.tmp", "x"));
  EXPECT_EQ(registry::ValueNames(HKEY_CURRENT_USER, kTempFilesKey),
            (std::vector<std::string>{made, first + "/work/own.tmp"}));

  // An older run's relative record, and a file of that name where the sweep runs.
  registry::Value old;
  old.type = REG_BINARY;
  old.data.assign(16, 0);
  registry::WriteValue(HKEY_CURRENT_USER, kTempFilesKey, "work/Q9OLD.TMP", old);
  ASSERT_EQ(chdir(second.c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile("work/Q9OLD.TMP", "someone else's"));
  EXPECT_TRUE(SweepTempFiles());
  EXPECT_FALSE(TempExists(made));
  EXPECT_FALSE(TempExists(first + "/work/own.tmp"));
  EXPECT_TRUE(TempExists(second + "/work/Q9OLD.TMP")) << "a relative record deleted a file of this folder";
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, kTempFilesKey));
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
