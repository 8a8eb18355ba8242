#include <gtest/gtest.h>

#include <QFile>

#include "AppLook.h"
#include "IconRegistry.h"
#include "TestEnv.h"

namespace {

TEST(IconRegistry, ProgramIconsAndFileTypesKeepTheirIndexes) {
  SetUpLook();  // the fallback theme, as at start-up
  IconRegistry& icons = IconRegistry::Get();
  EXPECT_GE(icons.Count(), kProgramIconCount);
  for (int i = 0; i < kProgramIconCount; ++i) EXPECT_FALSE(icons.Icon(i).isNull()) << i;
  EXPECT_TRUE(icons.Icon(-1).isNull());
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_TRUE(testsupport::WriteFile(dir + "/notes.txt", "plain text\n"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/other.txt", "more text\n"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/page.html", "<html><body>x</body></html>\n"));
  const int text = icons.FileTypeIndex(QString::fromStdString(dir + "/notes.txt"));
  EXPECT_GE(text, kProgramIconCount);
  EXPECT_EQ(icons.FileTypeIndex(QString::fromStdString(dir + "/other.txt")), text);
  const int html = icons.FileTypeIndex(QString::fromStdString(dir + "/page.html"));
  EXPECT_NE(html, text);
  EXPECT_FALSE(icons.Icon(html).isNull());
  EXPECT_EQ(icons.NamedIndex("folder"), icons.NamedIndex("folder"));
}

}  // namespace
