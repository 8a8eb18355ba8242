#include <gtest/gtest.h>

#include "ProjectPreview.h"
#include "ResStrings.h"
#include "TestEnv.h"

namespace {

TEST(ProjectPreview, ProjectFileKeysInOrder) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("preview");
  testsupport::WriteFile(dir + "/a.CPJ",
                         "[Tessaro Project]\r\nDescription=Summer\r\nDiscType=Data CD\r\nDiscTime=12:00\r\n"
                         "Track1=Photos\r\nTrack2=Music\r\nTrack4=never shown\r\n");
  EXPECT_EQ(FilePreview((dir + "/a.CPJ").c_str()),
            "Description: Summer\nData CD\n12:00\nTrack  1: Photos\nTrack  2: Music\n");
  // Without a description the disc type comes first; the extension counts in any case.
  testsupport::WriteFile(dir + "/b.cpj", "[Tessaro Project]\r\nDiscType=Audio CD\r\nTrack1=One\r\n");
  EXPECT_EQ(FilePreview((dir + "/b.cpj").c_str()), "Audio CD\nTrack  1: One\n");
  testsupport::WriteFile(dir + "/c.txt", "[Tessaro Project]\r\nDescription=x\r\n");
  EXPECT_EQ(FilePreview((dir + "/c.txt").c_str()), "");
}

TEST(ProjectPreview, TrackLengthCountsTheInclusiveEnd) {
  SetResourceLanguage("en");
  EXPECT_EQ(ImageTrackPreviewLine(3, 0, 149, "Audio"), "\tTrack  3: Length: 00:02:00 (Audio)\n");
  EXPECT_EQ(ImageTrackPreviewLine(1, 150, 150, "Mode 1"), "\tTrack  1: Length: 00:00:01 (Mode 1)\n");
}

}  // namespace
