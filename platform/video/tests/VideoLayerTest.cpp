// The video layer against files made by ffmpeg's test sources and read back with ffprobe.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OutsideTools.h"
#include "DecoderBuffer.h"
#include "StreamScan.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VideoConvert.h"
#include "VideoFile.h"

namespace {

using testsupport::RunTool;

class VideoLayer : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_ = testsupport::MakeTempDir("video");
};

// A tiny test video: ffmpeg arguments after the lavfi inputs.
bool MakeVideo(const std::string& path, const std::string& size, const std::string& rate, const std::string& seconds,
               bool audio, const std::vector<std::string>& codec) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=" + size + ":rate=" + rate + ":duration=" + seconds};
  if (audio) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=" + seconds});
  }
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(path);
  return RunTool(argv).status == 0;
}

std::string Probe(const std::string& path) {
  return RunTool({"ffprobe", "-v", "error", "-show_entries",
                  "stream=codec_name,width,height,r_frame_rate,sample_rate,channels", "-of", "compact", path},
                 false)
      .out;
}

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(VideoLayer, ClassifiesByStreamsAndLimits) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(At("vcd.mpg"), "352x288", "25", "0.5", true, {"-target", "pal-vcd"}));
  ASSERT_TRUE(MakeVideo(At("svcd.mpg"), "480x480", "30000/1001", "0.5", true, {"-target", "ntsc-svcd"}));
  ASSERT_TRUE(MakeVideo(At("big.mpg"), "160x120", "25", "0.5", true, {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}));
  ASSERT_TRUE(MakeVideo(At("clip.avi"), "160x120", "24", "0.5", false, {"-c:v", "mpeg4"}));
  ASSERT_TRUE(MakeVideo(At("clip.mkv"), "160x120", "24", "0.5", true, {"-c:v", "mpeg4", "-c:a", "aac"}));
  struct Case {
    const char* file;
    int type, width, height, audioKind;
    uint32_t audioRate;
  } cases[] = {
      {"vcd.mpg", video::kVideoCd, 352, 288, video::kMpegAudio, 44100},
      {"svcd.mpg", video::kSvcd, 480, 480, video::kMpegAudio, 44100},
      {"big.mpg", video::kMpeg1, 160, 120, video::kMpegAudio, 48000},
      {"clip.avi", video::kAvi, 160, 120, video::kNoAudio, 0},
      {"clip.mkv", video::kOtherVideo, 160, 120, video::kOtherAudio, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    video::VideoInfo info;
    ASSERT_TRUE(video::GetVideoInfo(At(c.file), info));
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.audioKind, c.audioKind);
    EXPECT_EQ(info.audioRate, c.audioRate);
    EXPECT_GE(info.frames, 10u);
  }
}

// A file its caller opened is read through that descriptor alone, from its start, whatever its name leads to
// now and wherever the descriptor's offset stands.
TEST_F(VideoLayer, AnOpenedFileIsReadThroughItsDescriptor) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(At("vcd.mpg"), "352x288", "25", "1", true, {"-target", "pal-vcd"}));
  ASSERT_TRUE(MakeVideo(At("other.mpg"), "160x120", "24", "0.5", true,
                        {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}));
  video::VideoInfo asNamed;
  ASSERT_TRUE(video::GetVideoInfo(At("vcd.mpg"), asNamed));
  const int fd = ::open(At("vcd.mpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::rename(At("other.mpg").c_str(), At("vcd.mpg").c_str()), 0);
  ASSERT_EQ(::lseek(fd, 5000, SEEK_SET), 5000);
  video::VideoInfo opened;
  ASSERT_TRUE(video::GetVideoInfo(At("vcd.mpg"), opened, {}, nullptr, fd));
  EXPECT_EQ(opened.type, video::kVideoCd);
  EXPECT_EQ(opened.width, 352);
  EXPECT_EQ(opened.frames, asNamed.frames);
  EXPECT_GT(opened.videoBitRate, 0u);
  EXPECT_EQ(opened.videoBitRate, asNamed.videoBitRate);
  EXPECT_EQ(opened.videoPeakRate, asNamed.videoPeakRate);
  EXPECT_FALSE(opened.damaged);
  ::close(fd);
}

// A Super Video CD player's decoder holds 224 KiB of video (229,376 bytes), though a system header may
// declare 230 KiB: the same stream multiplexed to run further ahead fits the player while the buffer holds at
// most 224 KiB, and is no Super Video CD stream once it holds more.
TEST_F(VideoLayer, SuperVideoCdStreamsPlayWithinTheDecodersBuffer) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=480x576:rate=25:duration=4,noise=alls=20:allf=t", "-f", "lavfi", "-i",
                     "sine=sample_rate=44100:duration=4", "-target", "pal-svcd", At("svcd.mpg")})
                .status,
            0);
  struct Case {
    const char* preload;
    bool fits;
  } cases[] = {{"0.64", true}, {"0.68", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preload);
    const std::string path = At(std::string("ahead-") + c.preload + ".mpg");
    ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "fatal", "-y", "-i", At("svcd.mpg"), "-c", "copy", "-f",
                       "svcd", "-packetsize", "2324", "-muxrate", "2822400", "-muxpreload", c.preload, path})
                  .status,
              0);
    video::StreamScan scan;
    ASSERT_EQ(video::ScanProgramStream(path, -1, scan), video::ScanResult::kDone);
    ASSERT_EQ(scan.latePictures, 0u);
    ASSERT_LE(scan.declaredVideoBuffer, video::kSuperVideoCdDeclaredBytes);
    // The multiplex holds what the case needs: within the decoder's buffer, or between it and the declared bound.
    if (c.fits) {
      ASSERT_LE(scan.mostVideoHeld, 224u * 1024);
    } else {
      ASSERT_GT(scan.mostVideoHeld, 224u * 1024);
      ASSERT_LE(scan.mostVideoHeld, 230u * 1024);
    }
    video::VideoInfo info;
    ASSERT_TRUE(video::GetVideoInfo(path, info));
    EXPECT_EQ(info.type == video::kSvcd, c.fits) << info.type;
  }
}

TEST_F(VideoLayer, RefusesWhatIsNotAVideo) {
  std::ofstream(At("notes.txt")) << "not a video\n";
  ASSERT_EQ(::mkfifo(At("pipe.mpg").c_str(), 0600), 0);
  for (const std::string& path : {At("notes.txt"), At("pipe.mpg"), At("missing.mpg"), dir_}) {
    video::VideoInfo info;
    EXPECT_FALSE(video::GetVideoInfo(path, info)) << path;
    EXPECT_EQ(info.type, video::kNotVideo) << path;
    EXPECT_FALSE(info.pictureTooLarge) << path;
  }
  // A picture above the bound is refused as such, before it is decoded.
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "color=size=5120x2880:rate=25", "-frames:v", "1", "-c:v", "mjpeg", "-q:v", "31", At("large.avi")})
                .status,
            0);
  video::VideoInfo large;
  EXPECT_FALSE(video::GetVideoInfo(At("large.avi"), large));
  EXPECT_TRUE(large.pictureTooLarge);
}

TEST_F(VideoLayer, MakesStandardStreamsFromAnySource) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(MakeVideo(At("with_audio.mkv"), "320x240", "30", "0.6", true, {"-c:v", "mpeg4", "-c:a", "aac"}));
  ASSERT_TRUE(MakeVideo(At("silent.avi"), "160x120", "24", "0.6", false, {"-c:v", "mpeg4"}));
  struct Case {
    const char* source;
    video::Target target;
    bool pal;
    const char* expected;
    int type;
  } cases[] = {
      {"with_audio.mkv", video::Target::kVideoCd, true, "mpeg1video|width=352|height=288|r_frame_rate=25/1", video::kVideoCd},
      {"silent.avi", video::Target::kVideoCd, false, "mpeg1video|width=352|height=240|r_frame_rate=30000/1001", video::kVideoCd},
      {"with_audio.mkv", video::Target::kSvcd, true, "mpeg2video|width=480|height=576|r_frame_rate=25/1", video::kSvcd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    video::ConvertParams p;
    p.target = c.target;
    p.pal = c.pal;
    std::string error;
    ASSERT_EQ(video::ConvertVideo(At(c.source), At("out.mpg"), p, nullptr, error), video::ConvertResult::kDone) << error;
    const std::string probe = Probe(At("out.mpg"));
    EXPECT_NE(probe.find(c.expected), std::string::npos) << probe;
    // Audio is always there: converted, or silence for the source without.
    EXPECT_NE(probe.find("codec_name=mp2|sample_rate=44100|channels=2"), std::string::npos) << probe;
    EXPECT_EQ(SizeOf(At("out.mpg")) % 2324, 0);
    video::VideoInfo info;
    ASSERT_TRUE(video::GetVideoInfo(At("out.mpg"), info));
    EXPECT_EQ(info.type, c.type);
  }
}

// The output gets the mode the umask leaves, as any file saved.
TEST_F(VideoLayer, TheOutputTakesTheUmask) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(At("silent.avi"), "160x120", "24", "0.4", false, {"-c:v", "mpeg4"}));
  video::ConvertParams p;
  p.target = video::Target::kVideoCd;
  for (const mode_t mask : {mode_t(077), mode_t(022)}) {
    const std::string output = At("out" + std::to_string(mask) + ".mpg");
    const mode_t previous = umask(mask);
    std::string error;
    const video::ConvertResult result = video::ConvertVideo(At("silent.avi"), output, p, nullptr, error);
    umask(previous);
    ASSERT_EQ(result, video::ConvertResult::kDone) << error;
    struct stat st {};
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask) << std::oct << mask;
  }
}

// The conversion's temporary file beside the output is opened once, when it is made: written through that
// descriptor, never opened again by a name someone else could have replaced meanwhile.
TEST_F(VideoLayer, TheTemporaryOutputIsOpenedOnce) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(At("silent.avi"), "160x120", "24", "0.4", false, {"-c:v", "mpeg4"}));
  const std::string folder = At("outputs");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
  video::ConvertParams p;
  p.target = video::Target::kVideoCd;
  std::string error;
  ASSERT_EQ(video::ConvertVideo(At("silent.avi"), folder + "/out.mpg", p, nullptr, error), video::ConvertResult::kDone)
      << error;
  int opens = 0;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_OPEN) && event->len && std::string(event->name).rfind("out.mpg.", 0) == 0) ++opens;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  close(watch);
  EXPECT_EQ(opens, 1) << "the temporary file was opened again by its name";
  EXPECT_GT(SizeOf(folder + "/out.mpg"), 0u);
}

TEST_F(VideoLayer, CancelAndFailureLeaveNoOutput) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(At("clip.mkv"), "160x120", "25", "2", true, {"-c:v", "mpeg4", "-c:a", "aac"}));
  video::ConvertParams p;
  std::string error;
  EXPECT_EQ(video::ConvertVideo(At("clip.mkv"), At("out.mpg"), p, [](double f) { return f < 0.3; }, error),
            video::ConvertResult::kCancelled);
  std::ofstream(At("notes.txt")) << "text";
  EXPECT_EQ(video::ConvertVideo(At("notes.txt"), At("out.mpg"), p, nullptr, error), video::ConvertResult::kFailed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(SizeOf(At("out.mpg")), -1);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("out.mpg"), std::string::npos) << entry.path();
}

// A source whose reads fail half way fails the conversion and leaves no output: the track would otherwise end
// where the reading stopped and be reported whole. Half way, the converter's own descriptors of the source are
// made to refer to the file opened for writing only, so every read after that fails.
TEST_F(VideoLayer, ASourceThatCannotBeReadToItsEndFails) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(At("long.mpg"), "320x240", "25", "8", true, {"-c:v", "mpeg2video", "-b:v", "2M", "-c:a", "mp2"}));
  const int fd = ::open(At("long.mpg").c_str(), O_RDONLY | O_CLOEXEC);
  const int writeOnly = ::open(At("long.mpg").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(writeOnly, 0);
  const std::filesystem::path source = std::filesystem::canonical(At("long.mpg"));
  video::ConvertParams p;
  p.sourceFd = fd;
  std::string error;
  int spoiled = -1;  // the converter's descriptors of the source turned write-only
  const video::ConvertResult result = video::ConvertVideo(
      At("long.mpg"), At("out.mpg"), p,
      [&](double f) {
        if (f >= 0.3 && spoiled < 0) {
          spoiled = 0;
          for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int other = std::atoi(link.path().filename().c_str());
            std::error_code failed;
            if (other == fd || other == writeOnly || std::filesystem::read_symlink(link, failed) != source) continue;
            spoiled += ::dup3(writeOnly, other, O_CLOEXEC) == other;
          }
        }
        return true;
      },
      error);
  ::close(fd);
  ::close(writeOnly);
  ASSERT_GT(spoiled, 0) << "no descriptor of the converter's own was found";
  EXPECT_EQ(result, video::ConvertResult::kFailed);
  EXPECT_NE(error.find("cannot be read to its end"), std::string::npos) << error;
  EXPECT_EQ(SizeOf(At("out.mpg")), -1);
}

// The target's picture keeps the source's shape (pixel aspect declared for it) and its fields; a Super
// Video CD's low resolution is 352x288.
TEST_F(VideoLayer, PicturesKeepTheirShapeAndFields) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(MakeVideo(At("wide.mp4"), "320x180", "30", "0.5", false, {"-c:v", "libx264"}));
  ASSERT_TRUE(MakeVideo(At("fields.mpg"), "720x576", "25", "0.5", false,
                        {"-c:v", "mpeg2video", "-flags", "+ildct+ilme", "-top", "1"}));
  struct Case {
    const char* source;
    video::Target target;
    bool highResolution;
    int width, height;
    double aspect;          // display aspect of the output
    const char* fieldOrder; // expected in ffprobe's stream line, or empty
  } cases[] = {
      {"wide.mp4", video::Target::kVideoCd, true, 352, 288, 16.0 / 9, ""},
      {"wide.mp4", video::Target::kSvcd, true, 480, 576, 16.0 / 9, ""},
      {"wide.mp4", video::Target::kSvcd, false, 352, 288, 16.0 / 9, ""},
      {"fields.mpg", video::Target::kSvcd, true, 480, 576, 4.0 / 3, "field_order=tt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    video::ConvertParams p;
    p.target = c.target;
    p.highResolution = c.highResolution;
    std::string error;
    ASSERT_EQ(video::ConvertVideo(At(c.source), At("out.mpg"), p, nullptr, error), video::ConvertResult::kDone) << error;
    const std::string line = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                      "stream=width,height,sample_aspect_ratio,field_order", "-of", "compact",
                                      At("out.mpg")},
                                     false)
                                 .out;
    EXPECT_NE(line.find("width=" + std::to_string(c.width) + "|height=" + std::to_string(c.height)), std::string::npos)
        << line;
    const size_t at = line.find("sample_aspect_ratio=");
    ASSERT_NE(at, std::string::npos) << line;
    int num = 0, den = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "sample_aspect_ratio=%d:%d", &num, &den), 2) << line;
    EXPECT_NEAR(double(num) / den * c.width / c.height, c.aspect, 0.04 * c.aspect) << line;
    if (*c.fieldOrder) {
      EXPECT_NE(line.find(c.fieldOrder), std::string::npos) << line;
    }
  }
}

}  // namespace

namespace {

// The file's bytes from `at` on replaced by a pattern (count bytes), or the file cut at `at`.
void Overwrite(const std::string& path, off_t at, size_t count) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  const std::string pattern(count, '\x5A');
  f.write(pattern.data(), std::streamsize(count));
}

}  // namespace

// A program stream is read whole: its packs, the bytes its video carries and where it is broken. The
// video's rate is measured from its packets, whatever its sequence header names.
TEST_F(VideoLayer, ScanMeasuresTheVideoAndFindsTheDamage) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(MakeVideo(At("vcd.mpg"), "352x288", "25", "2", true, {"-target", "pal-vcd"}));
  ASSERT_TRUE(MakeVideo(At("svcd.mpg"), "480x576", "25", "1", true, {"-target", "pal-svcd"}));
  ASSERT_TRUE(MakeVideo(At("vbr.mpg"), "352x288", "25", "1", true, {"-c:v", "mpeg1video", "-f", "mpeg"}));
  // The video's own bytes, as ffmpeg takes them out.
  auto elementary = [&](const std::string& from) {
    const std::string out = from + ".m1v";
    EXPECT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", from, "-map", "0:v", "-c", "copy",
                       "-f", "rawvideo", out})
                  .status,
              0);
    return uint64_t(SizeOf(out));
  };
  for (const char* file : {"vcd.mpg", "svcd.mpg", "vbr.mpg"}) {
    SCOPED_TRACE(file);
    video::StreamScan scan;
    ASSERT_EQ(video::ScanProgramStream(At(file), -1, scan), video::ScanResult::kDone);
    EXPECT_EQ(scan.videoBytes, elementary(At(file)));
    // Its pictures, one by one, as ffprobe counts them, and all of its bytes among them.
    uint64_t pictureBytes = 0;
    for (uint32_t bytes : scan.pictureBytes) pictureBytes += bytes;
    EXPECT_EQ(pictureBytes, scan.videoBytes);
    const std::string frames = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                                        "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", At(file)},
                                       false)
                                   .out;
    EXPECT_EQ(scan.pictureBytes.size(), std::strtoul(frames.c_str(), nullptr, 10)) << frames;
    EXPECT_FALSE(scan.Damaged());
    EXPECT_EQ(scan.discPacks, std::string(file) != "vbr.mpg");
    if (std::string(file) == "vcd.mpg") {
      EXPECT_EQ(scan.muxRate, 1411200u);  // 75 sectors a second
    }
    // Streams made for the discs play in their players: every picture in time, within the buffer named.
    if (std::string(file) != "vbr.mpg") {
      const bool vcd = std::string(file) == "vcd.mpg";
      EXPECT_EQ(scan.declaredVideoBuffer, vcd ? video::kVideoCdDeclaredBytes : video::kSuperVideoCdDeclaredBytes);
      EXPECT_EQ(scan.latePictures, 0u);
      EXPECT_GT(scan.mostVideoHeld, 0u);
      EXPECT_TRUE(vcd ? scan.PlaysIn(video::kVideoCdStdBytes, video::kVideoCdDeclaredBytes)
                      : scan.PlaysIn(video::kSuperVideoCdStdBytes, video::kSuperVideoCdDeclaredBytes));
    }
  }
  // The Video CD stream multiplexed again without the decoder's start-up delay: every picture late, so it is
  // no Video CD stream any more.
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "fatal", "-y", "-i", At("vcd.mpg"), "-c", "copy", "-f",
                     "vcd", "-packetsize", "2324", "-muxrate", "1411200", "-muxpreload", "0", "-muxdelay", "0", At("late.mpg")})
                .status,
            0);
  video::StreamScan late;
  ASSERT_EQ(video::ScanProgramStream(At("late.mpg"), -1, late), video::ScanResult::kDone);
  EXPECT_TRUE(late.discPacks);
  EXPECT_EQ(late.latePictures, late.pictureBytes.size());
  EXPECT_FALSE(late.PlaysIn(video::kVideoCdStdBytes, video::kVideoCdDeclaredBytes));
  {
    video::VideoInfo lateInfo;
    ASSERT_TRUE(video::GetVideoInfo(At("late.mpg"), lateInfo));
    EXPECT_EQ(lateInfo.type, video::kMpeg1);
  }
  // MP2 frames whose headers were overwritten inside whole packets: the audio's damage is found too.
  {
    std::string bytes = testsupport::ReadFile(At("vcd.mpg"));
    const size_t packet = bytes.find(std::string("\0\0\1\xC0", 4), bytes.size() / 2);
    ASSERT_NE(packet, std::string::npos);
    const size_t header = bytes.find("\xFF\xFD", packet + 6);
    ASSERT_NE(header, std::string::npos);
    bytes[header] = bytes[header + 1] = '\0';
    ASSERT_TRUE(testsupport::WriteFile(At("mute.mpg"), bytes));
    video::StreamScan mute;
    ASSERT_EQ(video::ScanProgramStream(At("mute.mpg"), -1, mute), video::ScanResult::kDone);
    EXPECT_TRUE(mute.discPacks);
    EXPECT_EQ(mute.damagedBytes, 0u);
    EXPECT_EQ(mute.damagedAudioFrames, 1u);
    EXPECT_TRUE(mute.Damaged());
  }
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(At("vbr.mpg"), info));
  EXPECT_GT(info.videoBitRate, 0u);
  EXPECT_LT(info.videoBitRate, 1152000u);  // ffmpeg's own rate control, far below its header's "variable"

  // Cut inside a pack, and overwritten in the middle: both found, the rest still counted.
  std::filesystem::copy_file(At("vcd.mpg"), At("cut.mpg"));
  std::filesystem::resize_file(At("cut.mpg"), uint64_t(SizeOf(At("vcd.mpg")) / 2 + 1000));
  std::filesystem::copy_file(At("vcd.mpg"), At("hole.mpg"));
  Overwrite(At("hole.mpg"), SizeOf(At("vcd.mpg")) / 3, 6000);
  video::StreamScan cut, hole;
  ASSERT_EQ(video::ScanProgramStream(At("cut.mpg"), -1, cut), video::ScanResult::kDone);
  EXPECT_TRUE(cut.truncated);
  EXPECT_FALSE(cut.discPacks);
  ASSERT_EQ(video::ScanProgramStream(At("hole.mpg"), -1, hole), video::ScanResult::kDone);
  EXPECT_GT(hole.damagedBytes, 2324u);  // what lay in packets whose heads were intact is not seen
  EXPECT_FALSE(hole.truncated);
  EXPECT_FALSE(hole.discPacks);
  EXPECT_GT(hole.videoBytes, elementary(At("vcd.mpg")) / 2);
  for (const char* file : {"cut.mpg", "hole.mpg"}) {
    ASSERT_TRUE(video::GetVideoInfo(At(file), info)) << file;
    EXPECT_TRUE(info.damaged) << file;
  }
  // A stop asked for ends the reading.
  bool cancelled = false;
  EXPECT_FALSE(video::GetVideoInfo(At("vcd.mpg"), info, [](double) { return false; }, &cancelled));
  EXPECT_TRUE(cancelled);
}

// The peak rate: the lowest rate at which a 40 KiB buffer receives every picture before its decoding time,
// over every stretch of the video (not its whole length's average).
TEST(PeakRate, EveryStretchOfPicturesCounts) {
  constexpr double kBuffer = video::kVideoCdBufferBits;
  EXPECT_EQ(video::PeakRate({}, 25, kBuffer), 0u);
  EXPECT_EQ(video::PeakRate({1000, 1000}, 0, kBuffer), 0u);
  EXPECT_EQ(video::PeakRate({1000, 41000, 1000}, 25, kBuffer), UINT32_MAX);  // a picture larger than the buffer
  // Four seconds of small pictures, then two at 2 Mbit/s: 0.67 Mbit/s on average, yet the burst needs its
  // 4 Mbit less the buffer's share within 49 picture times.
  std::vector<uint32_t> burst(100, 500);
  burst.insert(burst.end(), 50, 10000);
  const double needed = (50 * 80000.0 - kBuffer) / (49 / 25.0);
  EXPECT_NEAR(double(video::PeakRate(burst, 25, kBuffer)), needed, 2);
  // Even pictures at 1.152 Mbit/s for a long time need nearly that rate.
  const std::vector<uint32_t> even(2500, 5760);
  EXPECT_GT(video::PeakRate(even, 25, kBuffer), 1140000u);
  EXPECT_LE(video::PeakRate(even, 25, kBuffer), 1152000u);
}

// ffmpeg's MPEG-1 at a fixed quality: a still picture, then two seconds of motion well above the single
// rate. Its average fits a single-speed Video CD, its peak does not; it fits the double rate. ffmpeg's own
// Video CD streams fit the single rate.
TEST_F(VideoLayer, ABurstAboveTheSingleRateDoesNotFitIt) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=gray:size=352x288:rate=25:duration=4[a];testsrc=size=352x288:rate=25:duration=2,"
                     "noise=alls=10:allf=t[b];[a][b]concat=n=2:v=1:a=0",
                     "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=6", "-c:v", "mpeg1video", "-q:v", "2",
                     "-c:a", "mp2", "-ac", "2", "-b:a", "224k", "-f", "vcd", "-packetsize", "2324", At("burst.mpg")})
                .status,
            0);
  ASSERT_TRUE(MakeVideo(At("vcd.mpg"), "352x288", "25", "3", true, {"-vf", "noise=alls=40:allf=t", "-target", "pal-vcd"}));
  video::VideoInfo burst, vcd;
  ASSERT_TRUE(video::GetVideoInfo(At("burst.mpg"), burst));
  EXPECT_LT(burst.videoBitRate, 1152000u);
  EXPECT_GT(burst.videoPeakRate, 1152000u);
  EXPECT_EQ(video::GetVideoCdRate(burst), video::VideoCdRate::kDouble);
  EXPECT_NE(burst.type, video::kVideoCd);
  ASSERT_TRUE(video::GetVideoInfo(At("vcd.mpg"), vcd));
  EXPECT_GT(vcd.videoPeakRate, 0u);
  EXPECT_LE(vcd.videoPeakRate, 1152000u);
  EXPECT_EQ(vcd.type, video::kVideoCd);
}
