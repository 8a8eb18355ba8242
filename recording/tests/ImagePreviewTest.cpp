#include <gtest/gtest.h>

#include "ImagePreview.h"
#include "ImageTestUtil.h"
#include "ResStrings.h"

namespace {

using imgtest::Track;

TEST(ImagePreview, TitleLengthSessionsAndFullTrackLengths) {
  SetResourceLanguage("en");
  const std::string path = testsupport::MakeTempDir() + "/two.q9d";
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    image.SetTitle("Holiday");
    ZEB_TRACKINFO audio = Track(TM_CDDA, 7, 750), data = Track(TM_CDROM, 0, 300);
    ZEB_TRACKINFO second = Track(TM_CDXA, 0, 75, TF_SESSION);
    ASSERT_TRUE(image.AddTrack(&audio, 1));
    ASSERT_TRUE(image.AddTrack(&data, 2));
    ASSERT_TRUE(image.AddTrack(&second, 3));
    ASSERT_TRUE(image.Finish());
  }
  const CString text = DiscImagePreviewText(path.c_str());
  const CString expectedTracks = "Session 1\n"
                                 "\tTrack  1: Length: 00:10:00 (" + CString(GetTrackModeName(TM_CDDA)) + ")\n"
                                 "\tTrack  2: Length: 00:04:00 (" + GetTrackModeName(TM_CDROM) + ")\n"
                                 "Session 2\n"
                                 "\tTrack  3: Length: 00:01:00 (" + GetTrackModeName(TM_CDXA) + ")\n";
  EXPECT_EQ(text.substr(0, 24), "Disc Image File, Length:") << text;
  EXPECT_NE(text.find("\nDescription: Holiday\n"), CString::npos) << text;
  EXPECT_NE(text.find(expectedTracks), CString::npos) << text;
  EXPECT_EQ(DiscImagePreviewText((path + ".missing").c_str()), "");
}

}  // namespace
