// Stills of videos made by ffmpeg: black for the first half second, red after it, so a still of the first
// frame shows as black.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "OutsideTools.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VideoConvert.h"
#include "VideoFile.h"
#include "VideoStill.h"

namespace {

using testsupport::RunTool;

// A video of the given size and length, black until blackSeconds and red after, with codec arguments.
bool MakeFadeVideo(const std::string& path, const std::string& size, const std::string& seconds,
                   const std::string& blackSeconds, const std::vector<std::string>& codec) {
  const std::string source = "size=" + size + ":rate=25:duration=";
  const std::string red = std::to_string(std::stod(seconds) - std::stod(blackSeconds));
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "color=c=black:" + source + blackSeconds + "[a];color=c=red:" + source + red +
                                       "[b];[a][b]concat=n=2:v=1:a=0[out0]"};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(path);
  return RunTool(argv).status == 0;
}

// The colour in the middle of a still.
void Middle(const video::Still& still, int& r, int& g, int& b) {
  const uint8_t* p = still.rgb.data() + size_t(still.height / 2) * size_t(still.stride) + size_t(still.width / 2) * 3;
  r = p[0], g = p[1], b = p[2];
}

class VideoStill : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_ = testsupport::MakeTempDir("stills");
};

TEST_F(VideoStill, AFrameAfterTheBlackStartInTheDisplayShape) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* file;
    std::string size, seconds, black;
    std::vector<std::string> codec;
    int width, height;
  } cases[] = {
      {"clip.mp4", "320x120", "3", "0.5", {"-c:v", "mpeg4"}, 96, 36},
      {"clip.mpg", "320x120", "3", "0.5", {"-c:v", "mpeg1video", "-f", "mpeg"}, 96, 36},
      {"clip.avi", "120x160", "3", "0.5", {"-c:v", "mpeg4"}, 72, 96},
      {"clip.mkv", "320x120", "3", "0.5", {"-c:v", "mpeg4"}, 96, 36},
      // H.264 with B-frames and a single key frame, VP9 in WebM.
      {"h264.mp4", "640x360", "4", "0.5", {"-c:v", "libx264", "-preset", "veryfast", "-g", "250"}, 96, 54},
      {"clip.webm", "320x120", "3", "0.5", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}, 96, 36},
      // A DVD picture with wide pixels shows 16:9.
      {"wide.mpg", "720x576", "2", "0.5", {"-aspect", "16:9", "-c:v", "mpeg2video", "-f", "vob"}, 96, 54},
      // Shorter than two seconds: the middle of the video, after its black tenth of a second.
      {"short.mp4", "160x120", "0.4", "0.1", {"-c:v", "mpeg4"}, 96, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(MakeFadeVideo(At(c.file), c.size, c.seconds, c.black, c.codec));
    video::Still still;
    ASSERT_TRUE(video::ReadVideoStill(At(c.file), 96, still));
    EXPECT_EQ(still.width, c.width);
    EXPECT_EQ(still.height, c.height);
    ASSERT_GE(still.rgb.size(), size_t(still.stride) * size_t(still.height));
    int r, g, b;
    Middle(still, r, g, b);
    EXPECT_GT(r, 180) << "the still is the black start of the video";
    EXPECT_LT(g, 80);
    EXPECT_LT(b, 80);
  }
}

TEST_F(VideoStill, NoStillOfWhatIsNoVideo) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=duration=1", At("tone.wav")})
                .status,
            0);
  std::ofstream(At("notes.mp4")) << "not a video at all";
  ASSERT_EQ(mkfifo(At("pipe.mp4").c_str(), 0600), 0);
  ASSERT_TRUE(MakeFadeVideo(At("clip.mp4"), "160x120", "1", "0.1", {"-c:v", "mpeg4"}));
  // Cut in the middle of its data.
  std::ifstream whole(At("clip.mp4"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), {});
  std::ofstream(At("cut.mp4"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  for (const char* name : {"tone.wav", "notes.mp4", "pipe.mp4", "missing.mp4", "cut.mp4"}) {
    video::Still still;
    EXPECT_FALSE(video::ReadVideoStill(At(name), 96, still)) << name;
    EXPECT_EQ(still.width, 0) << name;
  }
}

// A QuickTime Animation video of 1.8 KB (made 16 x 16) whose sample description claims a larger picture.
std::string DeclaredSizeVideo(const std::string& dir, const std::string& name, int width, int height) {
  const std::string small = dir + "/small.mov";
  if (RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "color=c=red:size=16x16:rate=25:duration=2", "-c:v", "qtrle", small})
          .status != 0)
    return "";
  std::ifstream in(small, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The video sample entry: its width and height lie 28 bytes after its format code.
  const size_t entry = bytes.find("rle ");
  if (entry == std::string::npos || entry + 32 > bytes.size()) return "";
  for (auto [field, value] : {std::pair<size_t, int>{entry + 28, width}, {entry + 30, height}}) {
    bytes[field] = char(value >> 8);
    bytes[field + 1] = char(value & 0xFF);
  }
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  return dir + "/" + name;
}

// Every reader of outside video has one bound, a 4K picture: the size is checked before a picture is
// decoded, so neither a still nor an analysis of a larger one, and none of the memory and time its frames
// would take. 16000 x 16000 is far above, 4200 x 2400 just above; 16 x 16 and 4096 x 2304 are read.
TEST_F(VideoStill, NoReaderTakesAPictureLargerThanTheBound) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  struct Case {
    int width, height;
    bool read;
  } cases[] = {{16000, 16000, false}, {4200, 2400, false}, {4096, 2304, true}, {16, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string path = DeclaredSizeVideo(dir_, "declared.mov", c.width, c.height);
    ASSERT_FALSE(path.empty());
    video::VideoInfo info;
    EXPECT_EQ(video::GetVideoInfo(path, info), c.read);
    video::Still still;
    if (!c.read) {
      EXPECT_FALSE(video::ReadVideoStill(path, 96, still));
      EXPECT_EQ(still.width, 0);
    }
    std::string error;
    if (!c.read) {
      EXPECT_EQ(video::ConvertVideo(path, At("out.mpg"), video::ConvertParams(), nullptr, error),
                video::ConvertResult::kFailed);
    }
  }
}

// A still that is not made before the deadline is none: the reading stops there.
TEST_F(VideoStill, NoStillAfterTheDeadline) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeFadeVideo(At("clip.mp4"), "160x120", "2", "0.5", {"-c:v", "mpeg4"}));
  video::Still still;
  EXPECT_FALSE(video::ReadVideoStill(At("clip.mp4"), 96, still, std::chrono::steady_clock::now()));
  EXPECT_EQ(still.width, 0);
  EXPECT_TRUE(video::ReadVideoStill(At("clip.mp4"), 96, still, std::chrono::steady_clock::now() + std::chrono::hours(1)));
}

}  // namespace
