// The add walk decides on links as the read does: a link of another user in a folder she may change (one
// she owns, whatever its mode, or one others may write) is never followed, and is named as it is left out;
// the user's own links and links in folders only the user and root may write are followed as before.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "AddSources.h"
#include "FsFindData.h"
#include "TestEnv.h"
#include "TreeFixture.h"

namespace {

constexpr uid_t kHer = 4242;  // a user the system does not know: named by her number

class AddOthersLinksTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "links and folders of another user need root";
    previous_ = SetAddNoticeHandler([this](const CString& text) { notices.push_back(text); });
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    dir = testsupport::MakeTempDir();
    // The user's private folder.
    ASSERT_EQ(mkdir((dir + "/home").c_str(), 0700), 0);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/home/key", "SECRET-OF-THE-USER"));
    ASSERT_TRUE(testsupport::WriteFile(dir + "/own.txt", "the user's own file"));
  }
  void TearDown() override {
    if (previous_ || geteuid() == 0) SetAddNoticeHandler(std::move(previous_));
    TreeTest::TearDown();
  }

  // A folder of hers with the mode given; her links in it to the user's private folder and key.
  std::string HerFolder(const char* name, mode_t mode) {
    const std::string folder = dir + "/" + name;
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(mkdir((folder + "/team").c_str(), 0755), 0);
    EXPECT_TRUE(testsupport::WriteFile(folder + "/team/key", "DUMMY-OF-HERS"));
    HerLink(dir + "/home", folder + "/keys");
    HerLink(dir + "/home/key", folder + "/keyfile");
    EXPECT_EQ(symlink("../own.txt", (folder + "/mine").c_str()), 0);  // the user's own link
    EXPECT_EQ(chown(folder.c_str(), kHer, kHer), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder;
  }
  static void HerLink(const std::string& target, const std::string& at) {
    EXPECT_EQ(symlink(target.c_str(), at.c_str()), 0);
    EXPECT_EQ(lchown(at.c_str(), kHer, kHer), 0);
  }

  CFsEntry* Add(const std::string& from, const std::string& name) {
    FsFindData find;
    if (!FsFindDataFromPath(from + "/" + name, find)) return nullptr;
    return root->AddFromSource(&find, from.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr,
                               (find.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, nullptr);
  }
  std::string Refusal(const std::string& path, const std::string& link) const {
    return "Left out: " + path + " is reached through the symbolic link " + link + " of the user 4242 in a folder "
           "others may write.";
  }

  std::string dir;
  std::vector<CString> notices;

 private:
  std::function<void(const CString&)> previous_;
};

// Her folder, group-writable or with every write bit off: her links are named and left out, whatever her
// folder's mode; her folder and the user's own link in it are added.
TEST_F(AddOthersLinksTest, HerLinksInHerFolderAreLeftOutByNameWhateverItsMode) {
  for (const auto& [name, mode] : {std::pair{"group", mode_t(0775)}, std::pair{"readonly", mode_t(0555)}}) {
    SCOPED_TRACE(name);
    notices.clear();
    const std::string folder = HerFolder(name, mode);
    auto* added = dynamic_cast<CFsDirEntry*>(Add(dir, name));
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added->FindSubdir("team", TRUE), nullptr);
    EXPECT_NE(added->FindFileByPath("team\\key", TRUE), nullptr);
    EXPECT_NE(added->FindFileByPath("mine", TRUE), nullptr);
    EXPECT_EQ(added->FindSubdir("keys", TRUE), nullptr);
    EXPECT_EQ(added->FindFileByPath("keyfile", TRUE), nullptr);
    EXPECT_EQ(notices, (std::vector<CString>{Refusal(folder + "/keyfile", folder + "/keyfile"),
                                             Refusal(folder + "/keys", folder + "/keys")}));
  }
}

// The same where the caller names the link, or a file or folder behind it, itself (a drop, the command line):
// nothing is added, the link is named.
TEST_F(AddOthersLinksTest, SourcesNamedThroughHerLinkAreLeftOutByName) {
  const std::string folder = HerFolder("readonly", 0555);
  struct Case {
    std::string from, name, link;
  } cases[] = {
      {folder, "keys", folder + "/keys"},
      {folder, "keyfile", folder + "/keyfile"},
      {folder + "/keys", "key", folder + "/keys"},
  };
  for (const Case& c : cases) {
    notices.clear();
    EXPECT_EQ(Add(c.from, c.name), nullptr) << c.name;
    EXPECT_EQ(notices, std::vector<CString>{Refusal(c.from + "/" + c.name, c.link)}) << c.name;
  }
  // The folder read as the outermost one (the command line's source folder).
  notices.clear();
  const std::string through = folder + "/keys";
  EXPECT_TRUE(root->AddFolderContents(through.c_str(), FSA_ISO | FSA_JOLIET, nullptr));
  EXPECT_EQ(root->FindFileByPath("key", TRUE), nullptr);
  EXPECT_EQ(notices, std::vector<CString>{Refusal(through, through)});
}

// Links that may be followed still give their targets: the user's own, and hers in a folder only root writes.
TEST_F(AddOthersLinksTest, LinksOfTheUserAndInFoldersOnlyRootWritesAreFollowed) {
  const std::string folder = dir + "/roots";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/docs").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/docs/inner.txt", "inner"));
  HerLink("../docs", folder + "/her-docs");
  HerLink("../own.txt", folder + "/her-file");
  ASSERT_EQ(symlink("../docs", (folder + "/my-docs").c_str()), 0);
  auto* added = dynamic_cast<CFsDirEntry*>(Add(dir, "roots"));
  ASSERT_NE(added, nullptr);
  for (const char* path : {"her-docs\\inner.txt", "my-docs\\inner.txt", "her-file"})
    EXPECT_NE(added->FindFileByPath(path, TRUE), nullptr) << path;
  EXPECT_TRUE(notices.empty()) << notices.front();
}

}  // namespace
