#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AddSources.h"
#include "FilterRule.h"
#include "MessageService.h"
#include "TestEnv.h"
#include "OutsideTools.h"
#include "SourcePlace.h"
#include "ToolRunner.h"
#include "TreeFixture.h"

namespace {

struct Asked {
  CString name;
  WORD status;
  BOOL joliet;
};

// Notes the texts the additions report while it lives; the handler before it is back at its end.
struct NoticesNoted {
  NoticesNoted() = default;
  NoticesNoted(const NoticesNoted&) = delete;
  NoticesNoted& operator=(const NoticesNoted&) = delete;
  ~NoticesNoted() { SetAddNoticeHandler(std::move(previous)); }

  std::vector<CString> texts;
  std::function<void(const CString&)> previous =
      SetAddNoticeHandler([this](const CString& text) { texts.push_back(text); });
};

class AddTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    GetAppSettings().m_appendVersion = TRUE;
    GetAppSettings().m_multisessionFileHandling = 1;
    volume->checkLevel = 1;
    // Answers like the Conflict prompt: a remembered answer is given again without asking.
    SetConflictPromptHandler([this](CString& name, WORD status, BOOL joliet, CFsEntry*, BOOL, int* applyAll,
                                    int remembered) {
      if (remembered != -1) {
        if (applyAll) *applyAll = 1;
        return remembered;
      }
      asked.push_back({name, status, joliet});
      int answer = answers.empty() ? CONFLICT_DISCARD : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      if (answer == CONFLICT_CHANGE) name = newNames.front(), newNames.erase(newNames.begin());
      if (applyAll) *applyAll = applyAllBox;
      return answer;
    });
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  }
  void TearDown() override {
    SetConflictPromptHandler(nullptr);
    SetOldVersionsPromptHandler(nullptr);
    SetAddProgressHandler(nullptr);
    TreeTest::TearDown();
  }
  // Adds the folder `name` of the disk folder `from` to the root as a drop does; nullptr when it is left out.
  CFsDirEntry* AddDiskFolder(const std::string& from, const std::string& name) {
    FsFindData find;
    if (!FsFindDataFromPath(from + "/" + name, find)) return nullptr;
    return static_cast<CFsDirEntry*>(root->AddFromSource(&find, from.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr,
                                                         nullptr, nullptr, TRUE, nullptr));
  }
  CFsEntry* AddDisk(CFsDirEntry* to, const char* name, BOOL folder, WORD* status = nullptr, ULONGLONG size = 1,
                    long long time = 1025444709) {
    FsFindData f = Find(name, size, folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE, time);
    return to->AddFromSource(&f, "/nowhere", FSA_DISK | FSA_ISO | FSA_JOLIET, status, nullptr, nullptr, folder,
                             nullptr);
  }

  std::vector<Asked> asked;
  std::vector<int> answers;
  std::vector<CString> newNames;
  int applyAllBox = 0;
};

TEST_F(AddTest, FolderFromDiskWithLinksLeftAlone) {
  const std::string base = testsupport::MakeTempDir("src");
  const std::string top = base + "/Top Folder";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/sub").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(top + "/readme.txt", "hello"));
  ASSERT_TRUE(testsupport::WriteFile(top + "/sub/.hidden", "x"));
  ASSERT_EQ(symlink("..", (top + "/sub/loop").c_str()), 0);               // a folder link: not followed
  ASSERT_EQ(symlink("../readme.txt", (top + "/sub/link.txt").c_str()), 0);  // a file link: the file
  ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0644), 0);                    // no file data: left out
  std::vector<CString> progress;
  SetAddProgressHandler([&](const CString& t) { progress.push_back(t); });
  GetAppSettings().m_isoNames = 2;  // blanks allowed

  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(top, find));
  WORD status = 0xFFFF;
  CFsEntry* added = root->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                        nullptr, TRUE, nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(status, 0);
  auto* dir = static_cast<CFsDirEntry*>(added);
  EXPECT_EQ(dir->GetJolietName(), "Top Folder");
  EXPECT_EQ(dir->GetIsoName(), "TOP FOLDER");
  // At the MS-DOS level the blank breaks the rules and the user is asked.
  GetAppSettings().m_isoNames = 1;
  answers = {CONFLICT_DISCARD};
  EXPECT_EQ(root->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                TRUE, nullptr),
            dir);  // the Joliet pass merges first
  GetAppSettings().m_isoNames = 2;
  CFsFileEntry* readme = dir->FindFileByPath("readme.txt", TRUE);
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->GetIsoName(), "README.TXT");
  EXPECT_EQ(readme->GetIsoVersion(), 1);
  EXPECT_EQ(readme->GetJolietVersion(), 1);
  EXPECT_EQ(readme->GetSize64(), 5u);
  EXPECT_TRUE(readme->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED));
  EXPECT_EQ(readme->GetSourcePath(), top + "/readme.txt");
  EXPECT_EQ(dir->FindFileByPath("pipe", TRUE), nullptr);
  CFsDirEntry* sub = dir->FindSubdir("sub", TRUE);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetFirstSubdir(), nullptr);
  CFsFileEntry* link = sub->FindFileByPath("link.txt", TRUE);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetSize64(), 5u);
  CFsFileEntry* hidden = sub->FindFileByPath(".hidden", TRUE);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->IsHidden(TRUE));
  EXPECT_TRUE(!progress.empty() && progress.back().empty());  // the status line is cleared at the end
}

// A folder on a disc: links that stay on the disc give their targets, links that lead off it (to one of
// the user's own files or folders) are left out and named, also when the link itself is the dropped item.
TEST_F(AddTest, LinksOnARemovableMediumStayOnIt) {
  const std::string home = testsupport::MakeTempDir("home");
  ASSERT_TRUE(testsupport::WriteFile(home + "/id_key", "secret"));
  ASSERT_EQ(mkdir((home + "/private").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/private/notes", "secret"));
  const std::string disc = testsupport::MakeTempDir("disc");
  ASSERT_EQ(mkdir((disc + "/Docs").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(disc + "/Docs/readme.txt", "hello"));
  ASSERT_EQ(symlink("readme.txt", (disc + "/Docs/alias.txt").c_str()), 0);
  ASSERT_EQ(symlink((home + "/id_key").c_str(), (disc + "/Docs/key.txt").c_str()), 0);
  ASSERT_EQ(symlink((home + "/private").c_str(), (disc + "/Docs/more").c_str()), 0);
  ASSERT_EQ(symlink((home + "/id_key").c_str(), (disc + "/top-key").c_str()), 0);
  SetRemovableMediumLookup([&](const CString& folder) {
    return folder.rfind(disc, 0) == 0 ? CString(disc) : CString();
  });
  NoticesNoted notices;
  auto* docs = AddDiskFolder(disc, "Docs");
  ASSERT_NE(docs, nullptr);
  EXPECT_NE(docs->FindFileByPath("readme.txt", TRUE), nullptr);
  EXPECT_NE(docs->FindFileByPath("alias.txt", TRUE), nullptr);
  EXPECT_EQ(docs->FindFileByPath("key.txt", TRUE), nullptr);
  EXPECT_EQ(docs->FindSubdir("more", TRUE), nullptr);
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(disc + "/top-key", find));
  EXPECT_EQ(root->AddFromSource(&find, disc.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr,
                                FALSE, nullptr),
            nullptr);
  ASSERT_EQ(notices.texts.size(), 3u);
  EXPECT_EQ(notices.texts[0], "Left out: " + disc +
                                  "/Docs/key.txt is a symbolic link that leads off the disc or medium it is on.");
  EXPECT_NE(notices.texts[1].find(disc + "/Docs/more"), std::string::npos);
  EXPECT_NE(notices.texts[2].find(disc + "/top-key"), std::string::npos);

  // The same links on a fixed disk are the user's own: followed as before.
  SetRemovableMediumLookup([](const CString&) { return CString(); });
  ASSERT_TRUE(FsFindDataFromPath(disc + "/top-key", find));
  EXPECT_NE(root->AddFromSource(&find, disc.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr,
                                FALSE, nullptr),
            nullptr);
  SetRemovableMediumLookup(nullptr);
}

// A disk image mounted through a loop device is a medium of its own, as a disc is: a link on it that leads
// off it is left out and named, found through the system's mount table. Needs root to mount.
TEST_F(AddTest, LinksOnAMountedDiskImageStayOnIt) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a disk image needs root";
  if (!testsupport::HaveTool("mkfs.ext2") || !testsupport::HaveTool("mount")) GTEST_SKIP() << "mkfs.ext2 or mount missing";
  const std::string base = testsupport::MakeTempDir("loop");
  const std::string image = base + "/disk.img", point = base + "/mnt";
  ASSERT_TRUE(testsupport::WriteFile(image, std::string(2 << 20, '\0')));
  ASSERT_EQ(testsupport::RunTool({"mkfs.ext2", "-q", "-F", image}).status, 0);
  ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
  const testsupport::ToolOutput mounted = testsupport::RunTool({"mount", "-o", "loop", image, point});
  if (mounted.status != 0) GTEST_SKIP() << "mount -o loop: " << mounted.out;
  struct Unmount {
    std::string point;
    ~Unmount() { testsupport::RunTool({"umount", point}); }
  } unmount{point};
  const std::string home = testsupport::MakeTempDir("home");
  ASSERT_TRUE(testsupport::WriteFile(home + "/id_rsa", "secret"));
  ASSERT_EQ(mkdir((point + "/Docs").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(point + "/Docs/readme.txt", "hello"));
  ASSERT_EQ(symlink((home + "/id_rsa").c_str(), (point + "/Docs/key").c_str()), 0);
  ASSERT_EQ(symlink(home.c_str(), (point + "/Docs/home").c_str()), 0);
  SetRemovableMediumLookup(nullptr);
  NoticesNoted notices;
  auto* docs = AddDiskFolder(point, "Docs");
  ASSERT_NE(docs, nullptr);
  EXPECT_NE(docs->FindFileByPath("readme.txt", TRUE), nullptr);
  EXPECT_EQ(docs->FindFileByPath("key", TRUE), nullptr);
  EXPECT_EQ(docs->FindSubdir("home", TRUE), nullptr);
  EXPECT_EQ(notices.texts.size(), 2u);
}

// Root may list every folder: for a while this thread goes without that power (and takes it back after).
class ScopedNoFileOverride {
 public:
  ScopedNoFileOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~ScopedNoFileOverride() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  bool Active() const { return active_ || geteuid() != 0; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};

// A folder that cannot be listed, or whose entries cannot be looked at, is named as left out and is not on
// the disc (rather than there empty), as are entries that cannot be looked at.
TEST_F(AddTest, FoldersThatCannotBeReadAreNamedAsLeftOut) {
  const std::string base = testsupport::MakeTempDir("locked");
  for (const char* folder : {"/src", "/src/open", "/src/shut", "/src/blind"}) ASSERT_EQ(mkdir((base + folder).c_str(), 0755), 0);
  for (const char* file : {"/src/open/a.txt", "/src/shut/b.txt", "/src/blind/c.txt"})
    ASSERT_TRUE(testsupport::WriteFile(base + file, "data"));
  ASSERT_EQ(chmod((base + "/src/shut").c_str(), 0), 0);
  ASSERT_EQ(chmod((base + "/src/blind").c_str(), 0444), 0);  // names listed, entries not reachable
  NoticesNoted notices;
  CFsDirEntry* src = nullptr;
  {
    ScopedNoFileOverride asUser;
    if (asUser.Active()) src = AddDiskFolder(base, "src");
  }
  chmod((base + "/src/shut").c_str(), 0755);
  chmod((base + "/src/blind").c_str(), 0755);
  if (!src && notices.texts.empty()) GTEST_SKIP() << "this thread reads every folder and cannot give that up";
  ASSERT_NE(src, nullptr);
  EXPECT_NE(src->FindFileByPath("open\\a.txt", TRUE), nullptr);
  EXPECT_EQ(src->FindSubdir("shut", TRUE), nullptr);
  EXPECT_EQ(src->FindSubdir("blind", TRUE), nullptr);
  EXPECT_EQ(notices.texts, (std::vector<CString>{
                         "Left out: " + base + "/src/blind is a folder that cannot be read, with everything in it.",
                         "Left out: " + base + "/src/shut is a folder that cannot be read, with everything in it."}));
}

// A folder mounted again inside itself (a bind mount) would be read without end: named and left out.
TEST_F(AddTest, AMountOfAFolderAboveIsNamedAsLeftOut) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  const std::string base = testsupport::MakeTempDir("bind");
  ASSERT_EQ(mkdir((base + "/src").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/src/deeper").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/src/deeper/again").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/src/deeper/file.txt", "data"));
  const std::string again = base + "/src/deeper/again";
  const testsupport::ToolOutput mounted = testsupport::RunTool({"mount", "--bind", base + "/src", again});
  if (mounted.status != 0) GTEST_SKIP() << "mount --bind: " << mounted.out;
  struct Unmount {
    std::string point;
    ~Unmount() { testsupport::RunTool({"umount", point}); }
  } unmount{again};
  NoticesNoted notices;
  auto* src = AddDiskFolder(base, "src");
  ASSERT_NE(src, nullptr);
  EXPECT_NE(src->FindFileByPath("deeper\\file.txt", TRUE), nullptr);
  EXPECT_EQ(src->FindFolderByPath("deeper\\again", TRUE), nullptr);
  EXPECT_EQ(notices.texts, (std::vector<CString>{"Left out: " + again +
                                                 " is a folder that holds itself (a mount of a folder above it), "
                                                 "with everything in it."}));
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) ++count;
    closedir(fds);
  }
  return count;
}

// A tree deeper than the folders the read holds open at once: every level is read whole, a link at the bottom
// back to the top is still named, and no descriptor is left open, also where a folder is discarded.
TEST_F(AddTest, DeepTreeReadWholeWithoutDescriptorsLeftOpen) {
  constexpr int kLevels = 80;
  const std::string base = testsupport::MakeTempDir("deep");
  std::string path = base + "/top";
  std::string discPath;
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_TRUE(testsupport::WriteFile(path + "/f.txt", "x"));
    path += "/d";
    discPath += "d\\";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  ASSERT_EQ(symlink((base + "/top").c_str(), (path + "/back").c_str()), 0);
  const int before = OpenDescriptors();

  answers = {CONFLICT_DISCARD};  // the folder too deeply nested for ISO 9660
  auto* top = AddDiskFolder(base, "top");
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top->FindFileByPath("d\\d\\d\\d\\d\\d\\f.txt", TRUE), nullptr);
  EXPECT_EQ(top->FindFolderByPath("d\\d\\d\\d\\d\\d\\d", TRUE), nullptr);
  EXPECT_EQ(OpenDescriptors(), before);

  delete top;
  volume->checkLevel = 0;
  NoticesNoted notices;
  top = AddDiskFolder(base, "top");
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top->FindFileByPath((discPath.substr(0, discPath.size() - 2) + "f.txt").c_str(), TRUE), nullptr);
  EXPECT_NE(top->FindFolderByPath(discPath.substr(0, discPath.size() - 1).c_str(), TRUE), nullptr);
  EXPECT_EQ(notices.texts.size(), 1u);
  EXPECT_EQ(OpenDescriptors(), before);
}

// Where each added file's path resolved to when it was added, as realpath says, for folders reached through a
// link above them, a link among them and plain subfolders.
TEST_F(AddTest, PlacesNotedAsAddedAreTheResolvedPaths) {
  const std::string base = testsupport::MakeTempDir("place");
  for (const char* folder : {"/real", "/real/a", "/real/a/b", "/elsewhere", "/elsewhere/c"})
    ASSERT_EQ(mkdir((base + folder).c_str(), 0755), 0);
  for (const char* file : {"/real/f.txt", "/real/a/f.txt", "/real/a/b/f.txt", "/elsewhere/c/f.txt"})
    ASSERT_TRUE(testsupport::WriteFile(base + file, "x"));
  ASSERT_EQ(symlink("real", (base + "/alias").c_str()), 0);
  ASSERT_EQ(symlink((base + "/elsewhere").c_str(), (base + "/real/a/out").c_str()), 0);
  ASSERT_NE(AddDiskFolder(base, "alias"), nullptr);
  for (const char* path : {"/alias/f.txt", "/alias/a/f.txt", "/alias/a/b/f.txt", "/alias/a/out/c/f.txt"}) {
    char resolved[PATH_MAX];
    ASSERT_NE(realpath((base + path).c_str(), resolved), nullptr) << path;
    EXPECT_EQ(SourcePlaceWhenAdded(base + path), CString(resolved)) << path;
  }
}

TEST_F(AddTest, FileClashesAndApplyToAll) {
  AddDisk(root, "FILE.TXT", FALSE);
  AddDisk(root, "OTHER.TXT", FALSE);
  applyAllBox = 1;
  answers = {CONFLICT_DISCARD};
  WORD status = 0;
  EXPECT_EQ(AddDisk(root, "FILE.TXT", FALSE, &status), nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].status, FSAS_FILE_JOLIET);
  EXPECT_TRUE(asked[0].joliet);
  // The remembered Discard skips the next clash without asking.
  EXPECT_EQ(AddDisk(root, "OTHER.TXT", FALSE, &status), nullptr);
  EXPECT_EQ(asked.size(), 1u);
  // A reset call makes the next clash ask again.
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  applyAllBox = 0;
  answers = {CONFLICT_CHANGE};
  newNames = {"file2.txt"};
  CFsEntry* renamed = AddDisk(root, "FILE.TXT", FALSE, &status);
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(renamed->GetJolietName(), "file2.txt");
  EXPECT_EQ(renamed->GetIsoName(), "FILE2.TXT");  // derived again from the new Joliet name
  // Abort stops the batch.
  answers = {CONFLICT_ABORT};
  EXPECT_EQ(AddDisk(root, "FILE.TXT", FALSE, &status), nullptr);
  EXPECT_TRUE(status & FSAS_CANCELLED);
}

TEST_F(AddTest, FoldersMergeUnlessAPlugInOwnsTheName) {
  CFsEntry* mine = AddDisk(root, "data", TRUE);
  WORD status = 0;
  EXPECT_EQ(AddDisk(root, "data", TRUE, &status), mine);
  EXPECT_EQ(status, FSAS_DIR_JOLIET);
  EXPECT_TRUE(asked.empty());
  auto* plugin = static_cast<CFsDirEntry*>(AddDisk(root, "plug", TRUE));
  plugin->SetFlags(FSE_EXTERNAL);
  EXPECT_EQ(AddDisk(root, "plug", TRUE, &status), nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].status, FSAS_DIR_JOLIET);
}

TEST_F(AddTest, NestingAndNameChecks) {
  CFsDirEntry* d = root;
  for (int i = 0; i < 7; ++i) d = static_cast<CFsDirEntry*>(AddDisk(d, ("D" + std::to_string(i)).c_str(), TRUE));
  ASSERT_EQ(d->GetDepth(), 7);
  answers = {CONFLICT_IGNORE};
  WORD status = 0;
  EXPECT_NE(AddDisk(d, "DEEP", TRUE, &status), nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].status, FSAS_NESTING);
  EXPECT_FALSE(asked[0].joliet);
  EXPECT_EQ(status, FSAS_NESTING);

  asked.clear();
  answers = {CONFLICT_CHANGE};
  newNames = {"A_B.TXT"};
  CFsEntry* f = AddDisk(root, "a;b.txt", FALSE, &status);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].status, FSAS_NAME);  // ';' is forbidden in both trees; Joliet asks first
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetJolietName(), "A_B.TXT");
}

TEST_F(AddTest, OldVersionsFromAPreviousSession) {
  auto* old = static_cast<CFsFileEntry*>(AddDisk(root, "README.TXT", FALSE, nullptr, 1, 1000000000));
  old->SetFlags(FSE_PREVSESSION);
  old->SetIsoVersion(1);
  old->SetJolietVersion(1);
  GetAppSettings().m_multisessionFileHandling = 2;
  CFsEntry* v2 = AddDisk(root, "README.TXT", FALSE);
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->GetIsoVersion(), 2);
  EXPECT_EQ(v2->GetJolietVersion(), 2);
  delete v2;

  GetAppSettings().m_multisessionFileHandling = 3;
  EXPECT_EQ(AddDisk(root, "README.TXT", FALSE), nullptr);
  GetAppSettings().m_multisessionFileHandling = 1;
  EXPECT_EQ(AddDisk(root, "README.TXT", FALSE, nullptr, 1, 900000000), nullptr);  // older than the old one
  CFsEntry* newer = AddDisk(root, "README.TXT", FALSE, nullptr, 1, 1100000000);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(root->GetFiles().size(), 1u);  // the old version is gone
  GetAppSettings().m_multisessionFileHandling = 4;
  newer->SetFlags(FSE_PREVSESSION);
  SetOldVersionsPromptHandler([](const CString&, BOOL&) { return -1; });
  WORD status = 0;
  EXPECT_EQ(AddDisk(root, "README.TXT", FALSE, &status), nullptr);
  EXPECT_EQ(status, FSAS_CANCELLED);
}

TEST_F(AddTest, EscapeAsksAndCancels) {
  ScopedScriptedMessages messages;
  messages.Answer(IDYES);
  RequestAddCancel();
  WORD status = 0;
  EXPECT_EQ(AddDisk(root, "a.txt", FALSE, &status), nullptr);
  EXPECT_EQ(status, FSAS_CANCELLED);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Do you really want to cancel?");
  EXPECT_NE(AddDisk(root, "a.txt", FALSE, &status), nullptr);  // asked once only
}

TEST_F(AddTest, RenameAndPaths) {
  CFsEntry* f = AddDisk(root, "OLD.TXT", FALSE);
  AddDisk(root, "TAKEN.TXT", FALSE);
  answers = {CONFLICT_CHANGE};
  newNames = {"NEW.TXT"};
  EXPECT_TRUE(root->RenameEntry("new.txt", "new.txt", FALSE, f));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].joliet);
  EXPECT_EQ(asked[0].status, FSAS_NAME);  // lower case at an upper-case level
  EXPECT_EQ(f->GetIsoName(), "NEW.TXT");
  EXPECT_EQ(f->GetJolietName(), "new.txt");
  answers = {CONFLICT_DISCARD};
  EXPECT_FALSE(root->RenameEntry("TAKEN.TXT", "TAKEN.TXT", FALSE, f));
  EXPECT_EQ(f->GetIsoName(), "NEW.TXT");

  CFsDirEntry* deep = root->AddPath("\\Music\\Rock\\Live\\", "MUSIC\\LIVE");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->GetDepth(), 3);
  CString path;
  deep->GetIsoPath(path);
  EXPECT_EQ(path, "MUSIC\\ROCK\\MUSIC");  // unequal counts: the last folder takes the first ISO name
  EXPECT_EQ(root->AddPath("\\Music\\Rock\\Live", "MUSIC\\ROCK\\MUSIC"), deep);
  EXPECT_EQ(root->AddPath("\\\\", ""), nullptr);
}

TEST_F(AddTest, ClonesAreUnlinkedDeepCopies) {
  GetAppSettings().m_isoNames = 2;
  auto* src = static_cast<CFsDirEntry*>(AddDisk(root, "src", TRUE));
  CFsEntry* file = AddDisk(src, "a_rather_long_file_name.txt", FALSE);
  AddDisk(src, "inner", TRUE);
  src->SetFilterRules(new CFilterRule(FILTER_NAME, TRUE, FALSE, 0, "*.TMP"));
  auto* dest = static_cast<CFsDirEntry*>(AddDisk(root, "dest", TRUE));
  auto* copy = static_cast<CFsDirEntry*>(src->Clone(dest));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsUnlinked());
  ASSERT_EQ(copy->GetFiles().size(), 1u);
  CFsFileEntry* fileCopy = copy->GetFiles().front();
  EXPECT_TRUE(fileCopy->IsUnlinked());
  EXPECT_NE(fileCopy->GetJolietNameW(), file->GetJolietNameW());
  EXPECT_EQ(fileCopy->GetJolietName(), file->GetJolietName());
  EXPECT_EQ(fileCopy->GetIsoNode()->owner, fileCopy);
  EXPECT_NE(copy->FindSubdir("inner", TRUE), nullptr);
  ASSERT_NE(copy->GetFilterRules(), nullptr);
  EXPECT_EQ(copy->GetDepth(), 2);
  // The caller links the copies.
  copy->Link(FSL_ISO | FSL_JOLIET);
  copy->ApplyFilters(TRUE);
  EXPECT_TRUE(fileCopy->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED));

  // Pasting through AddFromSource copies and links; a folder is never copied into itself.
  WORD status = 0;
  CFsEntry* pasted = root->AddFromSource(src, nullptr, FSA_COPY, &status, nullptr, "pasted", TRUE, nullptr);
  ASSERT_NE(pasted, nullptr);
  EXPECT_TRUE(pasted->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED));
  EXPECT_EQ(static_cast<CFsDirEntry*>(pasted)->GetFiles().size(), 1u);
  CFsEntry* intoItself = src->FindSubdir("inner", TRUE)->AddFromSource(src, nullptr, FSA_COPY, &status, nullptr,
                                                                       nullptr, TRUE, nullptr);
  ASSERT_NE(intoItself, nullptr);
  EXPECT_TRUE(static_cast<CFsDirEntry*>(intoItself)->GetFiles().empty());
}

}  // namespace

// While the Conflict prompt asks about an entry, the status line names that entry, not a folder added
// before it.
TEST_F(AddTest, TheStatusLineNamesTheEntryAskedAbout) {
  std::vector<CString> progress;
  SetAddProgressHandler([&](const CString& t) { progress.push_back(t); });
  progress.push_back("Adding d3");  // what an earlier folder left there
  CString shownWhenAsked, askedName;
  SetConflictPromptHandler([&](CString& name, WORD, BOOL, CFsEntry*, BOOL, int*, int) {
    shownWhenAsked = progress.back();
    askedName = name;
    return CONFLICT_DISCARD;
  });
  GetAppSettings().m_isoNames = 1;  // the blank breaks the rules
  AddDisk(root, "a b.txt", FALSE);
  ASSERT_FALSE(askedName.empty());
  EXPECT_EQ(shownWhenAsked, "Adding " + askedName);
}
