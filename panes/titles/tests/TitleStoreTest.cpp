// The title store: what a save writes comes back, a save replaces the file whole, and bad ids or an
// unwritable folder leave every file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "ForeignFolder.h"
#include "TestEnv.h"
#include "TitleStore.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The store's folder is the user's own: a link, another user's folder or one the group may write at its name
// is refused, and nothing is saved there.
TEST(TitleStore, TheStoresFolderIsTheUsersOwnOrNothingIsSaved) {
  for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
    SCOPED_TRACE(testsupport::ForeignFolderName(kind));
    testsupport::FreshConfig();
    const std::string folder = TitleStoreFolder();
    ASSERT_EQ(folder.substr(folder.rfind('/')), "/titles");
    const std::string parent = folder.substr(0, folder.rfind('/'));
    for (size_t slash = parent.find('/', 1);; slash = parent.find('/', slash + 1)) {
      ::mkdir(parent.substr(0, slash).c_str(), 0700);  // the user's own folders above it
      if (slash == std::string::npos) break;
    }
    const testsupport::ForeignFolder planted(folder, kind);
    ASSERT_TRUE(planted.Made());
    EXPECT_FALSE(SaveStoredTitles("0a0b0c0d", {"Ana Ruiz", "Spring", {"Intro"}}));
    EXPECT_EQ(planted.Fault(), "");
  }
}

TEST(TitleStore, RoundTripReplacesTheWholeFile) {
  DiscTitles titles{"Ana Ruiz", "Songs = Of \"Spring\"", {"Intro", "", "Ünïcode ✓", "Line\nbreak"}};
  ASSERT_TRUE(SaveStoredTitles("0a0b0c0d", titles));
  DiscTitles back;
  ASSERT_TRUE(LoadStoredTitles("0a0b0c0d", back));
  EXPECT_EQ(back.artist, "Ana Ruiz");
  EXPECT_EQ(back.title, "Songs = Of \"Spring\"");
  ASSERT_EQ(back.tracks.size(), 4u);
  EXPECT_EQ(back.tracks[2], "Ünïcode ✓");
  EXPECT_EQ(back.tracks[3], "Line break");  // one line a value: nothing spills into a key of its own
  EXPECT_EQ(back.DiscText(), "Ana Ruiz / Songs = Of \"Spring\"");

  // Fewer tracks and no artist: nothing of the older save is left behind.
  ASSERT_TRUE(SaveStoredTitles("0a0b0c0d", {"", "Only", {"One"}}));
  ASSERT_TRUE(LoadStoredTitles("0a0b0c0d", back));
  EXPECT_EQ(back, (DiscTitles{"", "Only", {"One"}}));
  const std::string text = ReadAll(TitleStoreFolder() + "/0a0b0c0d.ini");
  EXPECT_EQ(text.find("Intro"), std::string::npos);
  EXPECT_EQ(text.find("Ana"), std::string::npos);

  DiscTitles none;
  EXPECT_FALSE(LoadStoredTitles("11111111", none));
}

TEST(TitleStore, BadIdsAndAnUnwritableFolderChangeNothing) {
  for (const char* id : {"", "1234567", "123456789", "../../x1", "zzzzzzzz"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(SaveStoredTitles(id, {"a", "b", {}}));
    DiscTitles back;
    EXPECT_FALSE(LoadStoredTitles(id, back));
  }
  ASSERT_TRUE(SaveStoredTitles("deadbeef", {"Kept", "Whole", {"1"}}));
  // The new file cannot be written whole (a file size limit of 8 bytes): the old one stays whole.
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_FALSE(SaveStoredTitles("deadbeef", {"New", "Titles", {"2"}}));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  DiscTitles back;
  ASSERT_TRUE(LoadStoredTitles("deadbeef", back));
  EXPECT_EQ(back, (DiscTitles{"Kept", "Whole", {"1"}}));
}

}  // namespace
