#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TipFile.h"

namespace {

// The tip position is kept in the settings: each test reads and writes settings of its own.
struct OwnSettings {
  testsupport::ScopedEnv env{"XDG_CONFIG_HOME", testsupport::MakeTempDir("config")};
};

std::string TipsFile(const std::string& text) {
  const std::string path = testsupport::MakeTempDir("tips") + "/tips.txt";
  testsupport::WriteFile(path, text);
  return path;
}

// The tips of count readers in a row, each made and gone as the dialog would be.
std::vector<std::string> Showings(const std::string& path, int count) {
  std::vector<std::string> tips;
  for (int i = 0; i < count; ++i) {
    CTipFile reader(path);
    tips.push_back(reader.TipRead() ? reader.Tip() : "<none>");
  }
  return tips;
}

TEST(TipFile, OneTipAShowingSkippingCommentsAndWrapping) {
  OwnSettings settings;
  const std::string path = TipsFile("; comment\r\nFirst tip\r\n  indented\r\n\tTabbed\r\n\r\nSecond tip\r\nThird tip");
  EXPECT_EQ(Showings(path, 4), (std::vector<std::string>{"First tip", "Second tip", "Third tip", "First tip"}));
  // A new file (another creation time) starts again at its first tip.
  WriteSetting(kTipSection, "TimeStamp", "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(Showings(path, 1), (std::vector<std::string>{"First tip"}));
}

TEST(TipFile, AFileWithoutTipsIsReadOnceRound) {
  OwnSettings settings;
  for (const char* text : {"", "; only\n  comments\n\n", "\n\n\n"}) {
    CTipFile reader(TipsFile(text));
    EXPECT_TRUE(reader.FileOpen());
    EXPECT_FALSE(reader.TipRead()) << text;
    EXPECT_EQ(reader.GetStatus(), CTipFile::kNoTip);
    EXPECT_FALSE(reader.NextTip());
  }
  CTipFile missing(testsupport::MakeTempDir("none") + "/tips.txt");
  EXPECT_EQ(missing.GetStatus(), CTipFile::kNoFile);
  // A position beyond the end (a shorter file under the same time) wraps to the first tip.
  const std::string path = TipsFile("Only tip\n");
  EXPECT_EQ(Showings(path, 1), (std::vector<std::string>{"Only tip"}));
  WriteSettingInt(kTipSection, "FilePos", 5000);
  EXPECT_EQ(Showings(path, 1), (std::vector<std::string>{"Only tip"}));
  // A position inside a line (another file of the same time) goes on at the next line.
  const std::string lines = TipsFile("First tip\nSecond tip\n");
  WriteSettingInt(kTipSection, "FilePos", 0);
  EXPECT_EQ(Showings(lines, 1), (std::vector<std::string>{"First tip"}));
  WriteSettingInt(kTipSection, "FilePos", 3);
  EXPECT_EQ(Showings(lines, 1), (std::vector<std::string>{"Second tip"}));
}

TEST(TipFile, ALongLineIsCutAndItsRestPassedOver) {
  OwnSettings settings;
  const std::string path = TipsFile(std::string(2500, 'x') + "\nNext\n");
  const std::vector<std::string> tips = Showings(path, 3);
  EXPECT_EQ(tips[0], std::string(kTipLineLimit - 1, 'x'));
  EXPECT_EQ(tips[1], "Next");
  EXPECT_EQ(tips[2], tips[0]);
}

}  // namespace
