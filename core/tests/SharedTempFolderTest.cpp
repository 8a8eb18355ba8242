// Temporary files in a "Temporary Files" folder that another user may write (no sticky bit): whatever she
// renames away and puts in place of our names, nothing of ours is written into what she put there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <string>
#include <vector>

#include "AppSettings.h"
#include "MessageService.h"
#include "TempFiles.h"
#include "TempFolders.h"
#include "TestEnv.h"
#include "WriteJob.h"
#include "WriteTrackFiles.h"
#include "registry.h"

namespace {

std::vector<std::string> Entries(const std::string& folder) { return testsupport::FolderEntries(folder); }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The other user: every name in the shared folder is renamed away and replaced by one of hers (a folder
// for a folder, holding a link to the victim at each of the names ours held, and a writable file for a file).
// Returns what she put there.
std::vector<std::string> SwapEverything(const std::string& shared, const std::string& victim) {
  std::vector<std::string> hers;
  for (const std::string& name : Entries(shared)) {
    const std::string path = shared + "/" + name;
    const std::string aside = shared + "/aside-" + name;
    if (IsFolder(path)) {
      const std::vector<std::string> inside = Entries(path);
      EXPECT_EQ(rename(path.c_str(), aside.c_str()), 0);
      EXPECT_EQ(mkdir(path.c_str(), 0777), 0);
      for (const std::string& leaf : inside) EXPECT_EQ(symlink(victim.c_str(), (path + "/" + leaf).c_str()), 0);
    } else {
      EXPECT_EQ(rename(path.c_str(), aside.c_str()), 0);
      EXPECT_TRUE(testsupport::WriteFile(path, ""));
    }
    hers.push_back(path);
  }
  return hers;
}

class SharedTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    shared = testsupport::MakeTempDir("shared");
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    victim = testsupport::MakeTempDir("home") + "/secret.txt";
    ASSERT_TRUE(testsupport::WriteFile(victim, "secret"));
  }
  void TearDown() override { DestroyTempFileList(); }
  std::string shared, victim;
};

// Every track file name of a write lies in the run's private folder and is reached through its
// descriptor: written after the swap, the data land in our folder, never in hers or the victim's file.
TEST_F(SharedTempFolderTest, TrackFilesStayOursAfterTheNamesAreSwapped) {
  CreateTempFileList();
  GetAppSettings().m_tempFolder = shared;
  ZEB_TRACKINFO table[2] = {};
  WRITE_JOB_PARAM p;
  p.trackCount = 2;
  p.discOptions = DISCOPT_NOOTF;
  AssignTrackFileNames(p, table);
  ASSERT_EQ(p.tempNames.size(), 2u);
  const std::vector<std::string> hers = SwapEverything(shared, victim);
  ASSERT_FALSE(hers.empty());
  for (const CString& name : p.tempNames) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(write(fd, "track", 5), 5);
    close(fd);
    EXPECT_EQ(testsupport::ReadFile(name), "track");
  }
  EXPECT_EQ(testsupport::ReadFile(victim), "secret");
  for (const std::string& path : hers) {
    if (!IsFolder(path)) {
      EXPECT_EQ(testsupport::ReadFile(path), "") << path;
    }
    for (const std::string& leaf : Entries(IsFolder(path) ? path : std::string()))
      EXPECT_EQ(testsupport::ReadFile(path + "/" + leaf), "secret") << "a link of hers was written through";
  }

  // The records name the folder as it was made; at exit what is ours goes through the descriptor and
  // what she put there stays as she left it.
  for (const std::string& value : registry::ValueNames(HKEY_CURRENT_USER, kTempFilesKey))
    EXPECT_EQ(value.compare(0, shared.size() + 9, shared + "/tessaro-"), 0) << value;
  DestroyTempFileList();
  for (const std::string& name : Entries(shared))
    if (name.compare(0, 6, "aside-") == 0 && IsFolder(shared + "/" + name)) {
      EXPECT_TRUE(Entries(shared + "/" + name).empty()) << name;
    }
  for (const std::string& path : hers) EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
  EXPECT_EQ(testsupport::ReadFile(victim), "secret");
}

TEST_F(SharedTempFolderTest, PrivateFolderIsMadeOnceAndRemovedAtExit) {
  CreateTempFileList();
  const CString first = PrivateTempFolder(shared);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), '/');
  EXPECT_EQ(PrivateTempFolder(shared + "/"), first) << "one folder a run";
  const std::vector<std::string> made = Entries(shared);
  ASSERT_EQ(made.size(), 1u);
  struct stat st {};
  ASSERT_EQ(lstat((shared + "/" + made[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CString file;
  ASSERT_TRUE(RegisterTempFile(first.c_str(), "Q9", 0, file, 0));
  ASSERT_TRUE(testsupport::WriteFile(first + "left-by-a-plugin", "x"));
  DestroyTempFileList();
  EXPECT_TRUE(Entries(shared).empty()) << "the folder and what was left in it go at exit";
}

// The files of a run that crashed go at a later exit; a folder at that name that is not the user's own
// alone, or a link there, is not entered.
TEST_F(SharedTempFolderTest, SweepOfAnEndedRunEntersOnlyItsOwnFolder) {
  const std::string ended = shared + "/tessaro-abc123";
  ASSERT_EQ(mkdir(ended.c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(ended + "/Q9AAAA.TMP", "x"));
  const std::string linked = shared + "/tessaro-def456";
  ASSERT_EQ(symlink(victim.substr(0, victim.rfind('/')).c_str(), linked.c_str()), 0);
  registry::Value old;
  old.type = REG_BINARY;
  old.data.assign(16, 0);
  registry::WriteValue(HKEY_CURRENT_USER, kTempFilesKey, ended + "/Q9AAAA.TMP", old);
  registry::WriteValue(HKEY_CURRENT_USER, kTempFilesKey, linked + "/secret.txt", old);
  EXPECT_TRUE(SweepTempFiles());
  EXPECT_FALSE(IsFolder(ended)) << "the emptied folder of the ended run goes";
  EXPECT_EQ(testsupport::ReadFile(victim), "secret") << "a link at a run folder's name was followed";
}

// A file in the private folder is opened through its descriptor but named by its real place: a message
// shows the chosen folder, also after someone renamed the folder away, and a name of no run folder stays.
TEST_F(SharedTempFolderTest, MessagesNameTheChosenFolder) {
  CreateTempFileList();
  const CString folder = PrivateTempFolder(shared);
  CString file;
  ASSERT_TRUE(RegisterTempFile(folder.c_str(), "Q9", 0, file, 0));
  const std::vector<std::string> made = Entries(shared);
  ASSERT_EQ(made.size(), 1u);
  const std::string real = shared + "/" + made[0] + "/" + file.substr(file.rfind('/') + 1);
  ScopedScriptedMessages messages;
  MessageRequest request;
  request.text = "Cannot write " + file + " (" + file + ")\n/proc/self/fd/1/x";
  GetMessageService().Show(request);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Cannot write " + real + " (" + real + ")\n/proc/self/fd/1/x");
  SwapEverything(shared, victim);
  EXPECT_EQ(ShownTempNames(file), real);
  EXPECT_EQ(PrivateTempFolder(folder), folder) << "a run folder is its own private folder";
  EXPECT_EQ(PrivateTempFolder(shared + "/" + made[0]), folder);
  DestroyTempFileList();
}

TEST_F(SharedTempFolderTest, NoticeForAFolderOthersMayChange) {
  ScopedScriptedMessages messages;
  struct Case {
    mode_t mode;
    bool warned;
  };
  for (const Case c : {Case{0777, true}, Case{01777, false}, Case{0755, false}, Case{0700, false}}) {
    ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
    EXPECT_EQ(WarnOfSharedTempFolder(shared), c.warned) << std::oct << c.mode;
  }
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find(shared), std::string::npos);
}

}  // namespace
