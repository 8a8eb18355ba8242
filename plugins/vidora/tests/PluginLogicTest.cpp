// The plug-in's own rules: track lengths and ready states, conversion names, texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "OutsideTools.h"
#include "ResStrings.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VcdAuthor.h"
#include "VcdBuild.h"
#include "VcdHostTree.h"
#include "VcdSource.h"

namespace {

using namespace vidora;

// With 250 frames at 25 a second each computed case lasts 10 seconds. At 75 sectors a second that
// is 750, at double speed 1500, and the Super Video CD case gives 1125, one and a half times the
// single rate. A length already built is returned as it is, and without frames or a frame rate the
// length is unknown.
TEST(VidoraLogic, TrackLengthFollowsModeTypeAndRate) {
  struct Case {
    const char* what;
    bool superVcd;
    int type;
    bool doubleSpeed;
    uint32_t frames, bitRate, built;
    double fps;
    DWORD expected;
  } cases[] = {
      {"built length wins", false, 6, false, 250, 0, 77, 25, 77},
      {"no frames", false, 6, false, 0, 0, 0, 25, kUnknownLength},
      {"no rate", false, 6, false, 250, 0, 0, 0, kUnknownLength},
      {"VideoCD stream", false, video::kVideoCd, true, 250, 0, 0, 25, 750},
      {"MPEG-1 at double speed", false, video::kMpeg1, true, 250, 0, 0, 25, 1500},
      {"xVCD re-encoded for a single-speed disc", false, video::kXvcd, false, 250, 2304000, 0, 25, 750},
      {"SVCD stream", true, video::kSvcd, false, 250, 1728000, 0, 25, 1125},
  };
  for (const Case& c : cases) {
    CVcdInstance t;
    t.videoType = c.type;
    t.doubleSpeed = c.doubleSpeed;
    t.frameCount = c.frames;
    t.bitRate = c.bitRate;
    t.builtLength = c.built;
    t.sourceFrameRate = c.fps;
    EXPECT_EQ(TrackLength(t, c.superVcd), c.expected) << c.what;
  }
  // An xVCD stream kept at the double rate fills what its own rate fills; MPEG-1 within the single rate
  // is multiplexed at it, whatever the double-rate preset.
  CVcdInstance t;
  t.videoType = video::kXvcd;
  t.width = 352;
  t.height = 288;
  t.sourceFrameRate = 25;
  t.frameCount = 250;
  t.audioKind = video::kMpegAudio;
  t.sampleRate = 44100;
  t.audioChannels = 2;
  t.bitRate = 2304000;
  t.videoBitRate = 1800000;
  t.doubleSpeed = true;
  EXPECT_EQ(TrackLength(t, false), 1500u);
  // The same track otherwise, still with doubleSpeed set: only the type and the video rate change,
  // and the 10 seconds fall from 1500 sectors to 750.
  t.videoType = video::kMpeg1;
  t.videoBitRate = 1000000;
  EXPECT_EQ(TrackLength(t, false), 750u);
}

TEST(VidoraLogic, ATrackNeedsTwoSeconds) {
  CVcdInstance t;
  t.sourceFrameRate = t.outputFrameRate = 25;
  // 47 frames at 25 a second last 1.88 seconds and are too few; 50 last exactly 2, and the limit
  // itself counts as ready.
  t.frameCount = 47;
  EXPECT_FALSE(TrackReady(t));
  t.frameCount = 50;
  EXPECT_TRUE(TrackReady(t));
  // The source rate is still 25, so this shows that the output rate decides; at 0 there is no
  // duration to compare and the track is not ready.
  t.outputFrameRate = 0;
  EXPECT_FALSE(TrackReady(t));
}

// Intermediate and output names are cut at the file name's extension only, never inside a folder name.
TEST(VidoraLogic, NamesAreCutAtTheFileNamesExtension) {
  EXPECT_EQ(WithoutExtension("/home/john.doe/.cache/out.mpg"), "/home/john.doe/.cache/out");
  EXPECT_EQ(WithoutExtension("/home/john.doe/.cache/out"), "/home/john.doe/.cache/out");
  EXPECT_EQ(WithoutExtension("/home/a/.hidden"), "/home/a/.hidden");
  const std::string dir = testsupport::MakeTempDir("conv.dir");
  // The proposed name ends at the first dot of the file name, so "holiday.part1.avi" becomes
  // "holiday", while the dot in "videos.old" has no effect. The last argument selects .svd over
  // .mpg.
  EXPECT_EQ(ProposeOutputName("/videos.old/holiday.part1.avi", dir, false), dir + "/holiday.mpg");
  // Both the plain name and the one with _1 are taken, so the proposal moves on to _2 and
  // overwrites neither.
  std::ofstream(dir + "/holiday.svd") << "";
  std::ofstream(dir + "/holiday_1.svd") << "";
  EXPECT_EQ(ProposeOutputName("/videos.old/holiday.avi", dir, true), dir + "/holiday_2.svd");
}

TEST(VidoraLogic, AlbumNameLosesWhatLabelsCannotHold) {
  // Removing ':' and '*' comes before the cut: what is left, "MyVideoDisc 2002 Edition", is then
  // cut to its first 16 characters.
  EXPECT_EQ(CleanAlbumName("My:Video*Disc 2002 Edition"), "MyVideoDisc 2002");
  EXPECT_EQ(CleanAlbumName("a\"b\r\nc\\d/e?f<g>h|i"), "abcdefghi");
  EXPECT_EQ(vcdauthor::IsoLabel(CleanAlbumName("My:Video*Disc 2002 Edition")), "MYVIDEODISC_2002");
  // Sixteen characters, not bytes: a cut never splits one, and each becomes one '_' in the ISO label.
  EXPECT_EQ(CleanAlbumName("\u00c9t\u00e9 \u00e0 la mer 2002 - DVD"), "\u00c9t\u00e9 \u00e0 la mer 200");
  EXPECT_EQ(vcdauthor::IsoLabel("\u00c9t\u00e9 \u00e0 la mer"), "_T____LA_MER");
}

// The disc's own files keep their ISO names where the data track takes them, else get the nearest valid one.
TEST(VidoraLogic, DataTrackNames) {
  struct Case {
    const char* name;
    bool directory;
    unsigned version;
    const char* expected;
  } cases[] = {
      {"README.TXT", false, 1, "README.TXT;1"},
      {"readme.txt", false, 0, "README.TXT;1"},
      {"odd name (1)#.Txt", false, 1, "ODD_NAME__1__.TXT;1"},
      {"a.b.c", false, 3, "A_B.C;3"},
      {"NOEXT", false, 1, "NOEXT.;1"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.DATA", false, 1, "ABCDEFGHIJKLMNOPQRSTUVW.DATA;1"},
      {"my.folder", true, 0, "MY_FOLDER"},
      {"\x82T\x82", true, 0, "_T_"},
      {"", true, 0, "_"},
  };
  // A file always gets a dot and a version, with version 0 written as 1; a directory gets neither.
  // Only the last dot of a file name separates the extension, and earlier ones become '_'. The
  // long name keeps 23 letters, which with ".DATA" and ";1" make exactly 30.
  for (const Case& c : cases) {
    const std::string name = DataTrackName(c.name, c.directory, c.version);
    EXPECT_EQ(name, c.expected) << c.name;
    EXPECT_LE(name.size(), 30u) << c.name;
  }
}

TEST(VidoraLogic, BuiltLengthLosesThePregap) {
  const std::string dir = testsupport::MakeTempDir("len");
  // File a is exactly the 150 sectors of the pregap, so nothing remains. File b is one byte more
  // than 149 sectors: it rounds up to 150, and as it is too short to hold a whole pregap, none is
  // taken off.
  std::ofstream(dir + "/a", std::ios::binary) << std::string(150 * 2352, '\0');
  std::ofstream(dir + "/b", std::ios::binary) << std::string(149 * 2352 + 1, '\0');
  bool exists = false;
  EXPECT_EQ(MeasureBuiltLength(dir + "/a", &exists), 0u);
  EXPECT_TRUE(exists);
  EXPECT_EQ(MeasureBuiltLength(dir + "/b", &exists), 150u);
  // The length is 0 as for file a, so only the flag tells a missing file from one that holds
  // nothing but the pregap.
  EXPECT_EQ(MeasureBuiltLength(dir + "/missing", &exists), 0u);
  EXPECT_FALSE(exists);
}

// A converted track counts at its target's rate: it neither reports length 0 nor loses its size.
TEST(VidoraLogic, ConvertedTrackKeepsALength) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  const std::string dir = testsupport::MakeTempDir("src");
  // A small MPEG-4 clip in an AVI file fits neither disc type, so both rounds of the loop below
  // need a conversion.
  ASSERT_EQ(testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=160x120:rate=25:duration=0.4", "-c:v", "mpeg4", dir + "/a.avi"})
                .status,
            0);
  // Answers any question asked while the source is set, so the test does not wait for a user. The
  // handler is shared by the whole program and is taken out again at the end.
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  for (bool superVcd : {false, true}) {
    CVcdInstance t;
    ASSERT_TRUE(SetSourceFile(t, dir + "/a.avi", superVcd));
    EXPECT_TRUE(NeedsConversion(t, superVcd));
    EXPECT_EQ(t.outputFrameRate, 25.0);
    const DWORD length = TrackLength(t, superVcd);
    EXPECT_NE(length, 0u) << superVcd;
    EXPECT_NE(length, kUnknownLength) << superVcd;
  }
  SetMessageHandler(nullptr);
}

TEST(VidoraLogic, EveryLanguageHasEveryText) {
  // The English list is the reference. Comparing whole lists catches a text that is missing as
  // well as one too many, and the check that it is not empty keeps five empty lists from passing
  // as equal.
  const std::vector<UINT> english = ResStringIds("en");
  EXPECT_FALSE(english.empty());
  for (const char* language : {"de", "fr", "it", "es"}) EXPECT_EQ(ResStringIds(language), english) << language;
}

}  // namespace
