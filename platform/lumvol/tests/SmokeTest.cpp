#include <gtest/gtest.h>

#include "FolderHarness.h"
#include "TestEnv.h"
#include "TestTools.h"

using namespace lumvol_test;

TEST(LumvolSmoke, WritesTree) {
  std::string dir = testsupport::MakeTempDir("src");
  WritePatternFile(dir + "/a.txt", 5000, 1);
  lumvol_harness::FolderHarness h;
  h.Reset(true, true);
  ASSERT_TRUE(h.AddFolder(dir));
  EXPECT_EQ(IsoFmtLayout(), 0);
  std::string img = testsupport::MakeTempDir("out") + "/x.iso";
  EXPECT_EQ(h.Write(img), 0);
  EXPECT_FALSE(h.stats.outOfOrder);
}
