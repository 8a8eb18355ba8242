#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "InternetLinks.h"
#include "SleepInhibitor.h"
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
  EXPECT_FALSE(std::filesystem::is_symlink(temp + kLinkCopyName));

  // A missing link opens nothing; a link without URL opens nothing.
  EXPECT_FALSE(OpenInternetLink(folder + "missing.URL", temp, {}, [](const std::string&) { return true; }));
  ASSERT_TRUE(WriteFile(folder + "b.URL", "[Varnu]\nDescription=x\n"));
  EXPECT_FALSE(OpenInternetLink(folder + "b.URL", temp, {}, [](const std::string&) { return true; }));
  // An unwritable temporary folder: no copy, nothing opened.
  EXPECT_EQ(MakeLinkCopy(folder + "a.URL", folder + "absent/", {}), "");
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
