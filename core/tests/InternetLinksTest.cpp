#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "InternetLinks.h"
#include "RoleChild.h"
#include "SleepInhibitor.h"
#include "TempFiles.h"
#include "TestEnv.h"

using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(InternetLinks, ScanOnceAndDescriptionOrder) {
  std::string folder = MakeTempDir("links") + "/";
  ASSERT_TRUE(WriteFile(folder + "one.URL", "[Molvantix]\nDescription.0409=Old English\n[Varnu]\nDescription=Plain\n"));
  ASSERT_TRUE(WriteFile(folder + "two.url", "[Molvantix]\nDescription.009=By number\n"));
  ASSERT_TRUE(WriteFile(folder + "notes.txt", "x"));
  InternetLinks links;
  links.Scan(folder);
  ASSERT_EQ(links.Files().size(), 2u);
  ASSERT_TRUE(WriteFile(folder + "three.URL", ""));
  links.Scan(folder);  // read once per run
  EXPECT_EQ(links.Files().size(), 2u);
  EXPECT_EQ(links.PathOf(5), "");

  // The language id wins over the number and the plain key; "Varnu" before "Molvantix" for each key.
  EXPECT_EQ(InternetLinks::Description(folder + "one.URL", "0409", "009"), "Old English");
  EXPECT_EQ(InternetLinks::Description(folder + "one.URL", "0407", "007"), "Plain");
  EXPECT_EQ(InternetLinks::Description(folder + "two.url", "0409", "009"), "By number");
  EXPECT_EQ(InternetLinks::Description(folder + "two.url", "0407", "007"), "");
}

TEST(InternetLinks, CopyReplacesPlaceholdersAndNeverWritesThroughALink) {
  std::string folder = MakeTempDir("src") + "/";
  std::string temp = MakeTempDir("tmp") + "/";
  ASSERT_TRUE(WriteFile(folder + "a.URL", "[InternetShortcut]\nURL=https://example.org/?v=%APPVER%&l=%LANG%&a=%APP%\n"));
  std::string victim = MakeTempDir("victim") + "/precious.txt";
  ASSERT_TRUE(WriteFile(victim, "keep"));
  std::filesystem::create_symlink(victim, temp + kLinkCopyName);

  std::string opened;
  ASSERT_TRUE(OpenInternetLink(folder + "a.URL", temp, DefaultLinkPlaceholders("009"), [&](const std::string& url) {
    opened = url;
    return true;
  }));
  EXPECT_EQ(opened, "https://example.org/?v=5.0.5.862&l=009&a=zebkav");
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(temp + kLinkCopyName)) << "nothing is made by name in the chosen folder";

  // A missing link opens nothing; a link without URL opens nothing.
  EXPECT_FALSE(OpenInternetLink(folder + "missing.URL", temp, {}, [](const std::string&) { return true; }));
  ASSERT_TRUE(WriteFile(folder + "b.URL", "[Varnu]\nDescription=x\n"));
  EXPECT_FALSE(OpenInternetLink(folder + "b.URL", temp, {}, [](const std::string&) { return true; }));
  // A quoted URL reads without its quotes; a missing temporary folder: no copy, nothing opened.
  EXPECT_EQ(LinkUrlOf("[internetshortcut]\r\n url = \"https://example.org/q\" \r\n"), "https://example.org/q");
  EXPECT_EQ(LinkCopyUrl(folder + "a.URL", folder + "absent/", {}), "");
  DestroyTempFileList();
}

// The other user: renames a fresh copy of their link (text args[2]) over the name args[1] in the shared folder
// args[0], again and again; reports once the first one is in place.
TESSARO_CHILD_ROLE(OtherUserPlantingLinks) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 1;
  const std::string mine = args.at(0) + "/theirs." + std::to_string(::getpid());
  for (bool told = false;; told = true) {
    if (!WriteFile(mine, args.at(2)) || ::rename(mine.c_str(), args.at(1).c_str()) != 0) return 2;
    if (!told) ReportReady('r');
  }
}

// Two users share the chosen Temporary Files folder (group-writable, no sticky bit). The other one keeps
// putting a link file of theirs at the copy's name: every link opens our own address, their file stays as
// they left it, and once the run ends nothing of ours is left in the shared folder.
TEST(InternetLinks, AnotherUsersCopyInASharedFolderIsNeverOpened) {
  const std::string folder = MakeTempDir("src") + "/";
  const std::string shared = MakeTempDir("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(testsupport::ScratchDir().c_str(), 0711), 0);  // the other user may pass to it
  ASSERT_TRUE(WriteFile(folder + "a.URL", "[InternetShortcut]\nURL=https://example.org/ours\n"));
  const std::string theirs = "[InternetShortcut]\nURL=https://example.org/theirs\n";
  const std::string planted = shared + "/" + kLinkCopyName;
  ASSERT_TRUE(WriteFile(planted, theirs));
  RoleChild other("OtherUserPlantingLinks", {shared, planted, theirs});
  ASSERT_EQ(other.Ready(), 'r') << "the other user could not write the shared folder";
  int ours = 0, others = 0;
  for (int i = 0; i < 200; ++i)
    OpenInternetLink(folder + "a.URL", shared + "/", {}, [&](const std::string& url) {
      (url == "https://example.org/ours" ? ours : others)++;
      return true;
    });
  other.Kill();
  other.Wait();
  ::chmod(testsupport::ScratchDir().c_str(), 0700);
  EXPECT_EQ(ours, 200);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(ReadFile(planted), theirs);
  DestroyTempFileList();  // the run ends: its private folder goes
  for (const std::string& name : testsupport::FolderEntries(shared))
    EXPECT_TRUE(name == kLinkCopyName || name.rfind("theirs.", 0) == 0) << name << " left in the shared folder";
}

TEST(SleepInhibitor, HoldRunsWithArgvAndEndsWithRelease) {
  std::vector<std::string> argv = SleepInhibitor::InhibitArgv("Writing a disc");
  ASSERT_GE(argv.size(), 4u);
  EXPECT_EQ(argv[0], "systemd-inhibit");
  EXPECT_EQ(argv[3], "--why=Writing a disc");
  EXPECT_EQ(argv[argv.size() - 3], "--pid=" + std::to_string(::getpid()));
  SleepInhibitor inhibitor;
  if (inhibitor.Hold("test")) {
    EXPECT_TRUE(inhibitor.IsHeld());
    inhibitor.Release();  // returns even when the hold process has already ended
  }
  EXPECT_FALSE(inhibitor.IsHeld());
}
