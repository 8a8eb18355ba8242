// Every track made for a disc plays in a player of its format: walked pack by pack, its video never holds more
// of the player's buffer than it has (46 KiB on a Video CD, 230 KiB on a Super Video CD), its system header
// names that bound, and no picture arrives after its decoding time. Encoded and copied video alike, bursts
// above the format's rate, and disc streams whose own multiplex is late.
#include <gtest/gtest.h>

#include <filesystem>

#include "DecoderBufferWalk.h"
#include "OutsideTools.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VcdModule.h"
#include "VcdSource.h"
#include "WorkFolder.h"
#include "q9prof.h"

namespace {

using namespace vidora;
using testsupport::RunTool;
using testwalk::BufferWalk;

bool FfmpegTool(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "fatal", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv).status == 0;
}

std::string VideoDigest(const std::string& path) {
  return RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "md5",
                  "-"},
                 false)
      .out;
}

// A still picture, then a second of noise at a fixed quality: the burst is several times the average.
bool MakeBurst(const std::string& path, bool mpeg2) {
  const std::string size = mpeg2 ? "480x576" : "352x288";
  const std::string video = "color=c=gray:size=" + size + ":rate=25:duration=2[a];testsrc=size=" + size +
                            ":rate=25:duration=1,noise=alls=" + (mpeg2 ? "20" : "10") +
                            ":allf=t[b];[a][b]concat=n=2:v=1:a=0";
  std::vector<std::string> args = {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=3",
                                   "-c:v", mpeg2 ? "mpeg2video" : "mpeg1video", "-q:v", mpeg2 ? "3" : "2", "-c:a",
                                   "mp2", "-ac", "2", "-b:a", "224k"};
  if (mpeg2)
    args.insert(args.end(), {"-f", "mpeg"});
  else
    args.insert(args.end(), {"-f", "vcd", "-packetsize", "2324"});
  args.push_back(path);
  return FfmpegTool(args);
}

// A Video CD stream made for the format, multiplexed again without the decoder's start-up delay: every
// picture arrives late.
bool MakeLateStream(const std::string& ready, const std::string& late) {
  return FfmpegTool({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
                 "sine=sample_rate=44100:duration=2", "-target", "pal-vcd", ready}) &&
         FfmpegTool({"-i", ready, "-c", "copy", "-f", "vcd", "-packetsize", "2324", "-muxrate", "1411200", "-muxpreload",
                 "0", "-muxdelay", "0", late});
}

void ExpectPlays(const std::string& path, bool superVcd) {
  SCOPED_TRACE(path);
  const BufferWalk w = testwalk::WalkVideoBuffer(path);
  const uint32_t bound = superVcd ? testwalk::kSuperVideoCdStdBytes : testwalk::kVideoCdStdBytes;
  const uint32_t declared = superVcd ? testwalk::kSuperVideoCdDeclaredBytes : testwalk::kVideoCdDeclaredBytes;
  ASSERT_TRUE(w.read);
  EXPECT_GT(w.pictures, 0);
  EXPECT_GT(w.declaredBound, 0u);
  EXPECT_LE(w.declaredBound, declared);
  EXPECT_FALSE(w.boundsDiffer);
  EXPECT_LE(w.mostHeld, bound);
  EXPECT_EQ(w.latePictures, 0) << "the latest by " << w.latest << " s";
}

class DecoderBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    TheModule().superVcd = false;
    TheModule().settings = VcdSettings();
    SetMessageHandler([](const std::string&, UINT) { return IDOK; });
    Q9_WriteRegistryString("Directories", "Temporary Files", dir_.c_str(), 1);
  }
  void TearDown() override { SetMessageHandler(nullptr); }
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  // The source as the disc will take it.
  std::string Track(CVcdInstance& t, const std::string& source, bool superVcd) {
    EXPECT_TRUE(SetSourceFile(t, source, superVcd));
    std::string error;
    bool cancelled = false;
    const std::string out = MpegForTrack(t, superVcd, dir_, nullptr, error, &cancelled);
    EXPECT_FALSE(out.empty()) << error;
    return out;
  }
  std::string dir_ = testsupport::MakeTempDir("std");
};

// The walk tells a stream that plays from one that does not.
TEST_F(DecoderBuffer, TheWalkFindsLatePictures) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeLateStream(At("ready.mpg"), At("late.mpg")));
  ExpectPlays(At("ready.mpg"), false);
  const BufferWalk late = testwalk::WalkVideoBuffer(At("late.mpg"));
  EXPECT_EQ(late.latePictures, late.pictures);
  EXPECT_GT(late.pictures, 40);
}

// Video CD: a burst above the single rate, re-encoded for it or copied at the double rate; video that fits,
// copied into the disc's multiplex; a disc stream whose own multiplex is late, multiplexed again.
TEST_F(DecoderBuffer, VideoCdTracksPlayInAVideoCdPlayer) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeBurst(At("burst.mpg"), false));
  ASSERT_TRUE(MakeLateStream(At("ready.mpg"), At("late.mpg")));
  ASSERT_TRUE(FfmpegTool({"-i", At("ready.mpg"), "-c", "copy", "-f", "mpeg", At("packs.mpg")}));
  struct Case {
    const char* file;
    bool doubleSpeed;
    vidora::Conversion kind;
  } cases[] = {
      {"burst.mpg", false, vidora::Conversion::kFull},
      // ffmpeg's own multiplex of it overflows a player's buffer: the video is multiplexed again.
      {"burst.mpg", true, vidora::Conversion::kMultiplex},
      {"packs.mpg", false, vidora::Conversion::kMultiplex},
      {"late.mpg", false, vidora::Conversion::kMultiplex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.doubleSpeed ? " at the double rate" : ""));
    CVcdInstance t;
    t.doubleSpeed = c.doubleSpeed;
    const std::string out = Track(t, At(c.file), false);
    EXPECT_EQ(NeededConversion(t, false), c.kind);
    if (c.kind == vidora::Conversion::kNone) {
      EXPECT_EQ(out, At(c.file));
    } else if (c.kind == vidora::Conversion::kMultiplex) {
      EXPECT_EQ(VideoDigest(ShownWorkNames(out)), VideoDigest(At(c.file)));  // the video copied
      // Every copied picture has its times (FFmpeg's log has no word of a guess at them).
      EXPECT_EQ(testsupport::ReadFile(out + ".log").find("Timestamps are unset"), std::string::npos);
    }
    ExpectPlays(out, false);
    if (out != At(c.file)) std::filesystem::remove(out);
  }
}

// Super Video CD: MPEG-2 whose average fits but whose burst does not is re-encoded; MPEG-2 within the rate
// keeps its video. Both play in a Super Video CD player.
TEST_F(DecoderBuffer, SuperVideoCdTracksPlayInASuperVideoCdPlayer) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TheModule().superVcd = true;
  ASSERT_TRUE(MakeBurst(At("burst.mpg"), true));
  ASSERT_TRUE(FfmpegTool({"-f", "lavfi", "-i", "testsrc=size=480x576:rate=25:duration=2", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=2", "-c:v", "mpeg2video", "-b:v", "1500k", "-maxrate", "2000k",
                      "-bufsize", "1835008", "-c:a", "mp2", "-ac", "2", "-b:a", "224k", "-f", "mpeg", At("even.mpg")}));
  CVcdInstance burst;
  const std::string reencoded = Track(burst, At("burst.mpg"), true);
  EXPECT_EQ(NeededConversion(burst, true), vidora::Conversion::kFull);
  ExpectPlays(reencoded, true);

  CVcdInstance even;
  const std::string copied = Track(even, At("even.mpg"), true);
  EXPECT_EQ(NeededConversion(even, true), vidora::Conversion::kMultiplex);
  EXPECT_EQ(VideoDigest(ShownWorkNames(copied)), VideoDigest(At("even.mpg")));
  ExpectPlays(copied, true);
}

}  // namespace
