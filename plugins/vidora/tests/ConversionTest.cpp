// What a source needs before it goes onto a disc, and the conversion made when a video is added: the
// encode dialog driven with keys and clicks, its cache, and streams of real videos read back with ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ConversionWarnings.h"
#include "FfmpegSupport.h"
#include "DecoderBufferWalk.h"
#include "OutsideTools.h"
#include "PackLayout.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VcdAnalysis.h"
#include "VcdDialogs.h"
#include "VcdSource.h"
#include "WorkFolder.h"
#include "inifile.h"
#include "q9prof.h"

namespace {

using namespace vidora;
using testsupport::RunTool;

bool Ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv).status == 0;
}

// ffmpeg's digest of one stream's packets as they are: equal digests mean the stream was copied. The outside
// tools open a conversion in the private folder by its real name (the descriptor is the plug-in's).
std::string StreamDigest(const std::string& path, const char* stream) {
  return RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", ShownWorkNames(path), "-map", std::string("0:") + stream, "-c",
                  "copy", "-f", "md5", "-"},
                 false)
      .out;
}

std::string Probe(const std::string& path, const char* entries) {
  return RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "compact", ShownWorkNames(path)}, false)
      .out;
}

struct Timestamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
};
Timestamp StampOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_dev, st.st_ino, st.st_mtim};
}
bool SameStamp(const Timestamp& a, const Timestamp& b) {
  return a.device == b.device && a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test owns its settings and conversion cache, whichever ran before it in this process.
    testsupport::FreshConfig();
    TheModule().superVcd = false;
    TheModule().settings = VcdSettings();
    SetMessageHandler(nullptr);
    // Conversions go into this test's folder.
    Q9_WriteRegistryString("Directories", "Temporary Files", dir_.c_str(), 1);
  }
  void TearDown() override { SetMessageHandler(nullptr); }
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  // Runs `answer` on the first modal window that comes up while `call` runs.
  template <typename Call>
  void WithModal(const std::function<void(QWidget*)>& answer, Call call) {
    bool answered = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || answered) return;
      answered = true;
      answer(modal);
    });
    timer.start();
    call();
    EXPECT_TRUE(answered) << "no window came up";
  }
  std::string dir_ = testsupport::MakeTempDir("conv");
};

QPushButton* ButtonWith(QWidget* window, const QString& text) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// What each kind of source needs, from the fields the analysis fills.
TEST_F(Conversion, EachSourceGetsOnlyWhatItLacks) {
  struct Case {
    const char* what;
    bool superVcd;
    int type, width, height;
    double fps;
    int audioKind;
    uint32_t rate, bitRate;
    vidora::Conversion expected;
    bool reencode;
    video::Target target;
  } cases[] = {
      {"Video CD stream", false, video::kVideoCd, 352, 288, 25, video::kMpegAudio, 44100, 1400000,
       vidora::Conversion::kNone, false, video::Target::kVideoCd},
      {"Video CD stream with 48 kHz audio", false, video::kXvcd, 352, 288, 25, video::kMpegAudio, 48000, 1400000,
       vidora::Conversion::kAudio, false, video::Target::kVideoCd},
      {"MP3 audio", false, video::kXvcd, 352, 240, 29.97, video::kOtherAudio, 44100, 1400000,
       vidora::Conversion::kAudio, false, video::Target::kVideoCd},
      {"2048-byte packs", false, video::kMpeg1, 352, 288, 25, video::kMpegAudio, 44100, 1400000,
       vidora::Conversion::kMultiplex, false, video::Target::kVideoCd},
      {"MPEG-1 of another size", false, video::kMpeg1, 320, 240, 25, video::kMpegAudio, 44100, 1400000,
       vidora::Conversion::kFull, true, video::Target::kVideoCd},
      {"AVI", false, video::kAvi, 352, 288, 25, video::kNoAudio, 0, 0, vidora::Conversion::kFull, true,
       video::Target::kVideoCd},
      {"Super Video CD stream", true, video::kSvcd, 480, 576, 25, video::kMpegAudio, 44100, 2500000,
       vidora::Conversion::kNone, false, video::Target::kSvcd},
      {"MPEG-1 for a Super Video CD", true, video::kVideoCd, 352, 288, 25, video::kMpegAudio, 44100, 1400000,
       vidora::Conversion::kMultiplex, false, video::Target::kXvcd},
      {"Super Video CD picture in other packs", true, video::kMpeg2, 480, 480, 29.97, video::kOtherAudio, 48000,
       2500000, vidora::Conversion::kAudio, false, video::Target::kSvcd},
      {"MPEG-2 above the Super Video CD's rate", true, video::kMpeg2, 480, 576, 25, video::kMpegAudio, 44100,
       6000000, vidora::Conversion::kFull, true, video::Target::kSvcd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVcdInstance t;
    t.videoType = c.type;
    t.width = c.width;
    t.height = c.height;
    t.sourceFrameRate = c.fps;
    t.audioKind = c.audioKind;
    t.sampleRate = c.rate;
    t.audioChannels = 2;
    t.bitRate = c.bitRate;
    EXPECT_EQ(NeededConversion(t, c.superVcd), c.expected);
    const video::ConvertParams p = ParamsFor(t, c.superVcd);
    EXPECT_EQ(p.reencodeVideo, c.reencode);
    EXPECT_EQ(p.target, c.target);
  }
}

// Real streams that fit but for their packs or audio keep their video bytes; the result is a disc stream.
TEST_F(Conversion, StreamsThatFitKeepTheirVideo) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-target", "pal-vcd", At("vcd.mpg")}));
  ASSERT_TRUE(Ffmpeg({"-i", At("vcd.mpg"), "-c", "copy", "-f", "mpeg", "-packetsize", "2048", At("packs2048.mpg")}));
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=48000:duration=1", "-target", "pal-vcd", "-ar", "48000", At("audio48.mpg")}));
  ASSERT_TRUE(Ffmpeg({"-i", At("vcd.mpg"), "-c:v", "copy", "-c:a", "libmp3lame", "-f", "vcd", At("mp3.mpg")}));
  struct Case {
    const char* file;
    bool superVcd;
    vidora::Conversion kind;
  } cases[] = {
      {"packs2048.mpg", false, vidora::Conversion::kMultiplex},
      {"audio48.mpg", false, vidora::Conversion::kAudio},
      {"mp3.mpg", false, vidora::Conversion::kAudio},
      {"vcd.mpg", true, vidora::Conversion::kMultiplex},
  };
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CVcdInstance t;
    ASSERT_TRUE(SetSourceFile(t, At(c.file), c.superVcd));
    EXPECT_EQ(NeededConversion(t, c.superVcd), c.kind);
    std::string error;
    bool cancelled = false;
    const std::string out = MpegForTrack(t, c.superVcd, dir_, nullptr, error, &cancelled);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(StreamDigest(out, "v"), StreamDigest(At(c.file), "v"));
    EXPECT_TRUE(video::EveryPackIs(out, 2324));
    EXPECT_NE(Probe(out, "stream=codec_name,sample_rate").find("codec_name=mp2|sample_rate=44100"), std::string::npos);
  }
  // The disc takes a Video CD stream as it is.
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("vcd.mpg"), false));
  std::string error;
  bool cancelled = false;
  EXPECT_EQ(MpegForTrack(t, false, dir_, nullptr, error, &cancelled), At("vcd.mpg"));
}

// The multiplex rate of the first pack (MPEG-1 pack header), bit/s.
uint32_t MuxRateOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char p[12] = {};
  in.read(reinterpret_cast<char*>(p), sizeof p);
  return ((uint32_t(p[9] & 0x7F) << 15) | (uint32_t(p[10]) << 7) | (p[11] >> 1)) * 400;
}

// Video packets of an MPEG-1 program stream that arrive after their decoding time: the pack's clock (its
// SCR) against the packet's DTS, else its PTS, both at 90 kHz.
int LateVideoPackets(const std::string& path) {
  const std::string b = testsupport::ReadFile(path);
  auto at = [&](size_t i) { return uint8_t(b[i]); };
  auto stamp = [&](size_t i) {
    return (uint64_t(at(i) & 0x0E) << 29) | (uint64_t(at(i + 1)) << 22) | (uint64_t(at(i + 2) & 0xFE) << 14) |
           (uint64_t(at(i + 3)) << 7) | (at(i + 4) >> 1);
  };
  int late = 0;
  uint64_t clock = 0;
  for (size_t p = 0; p + 6 <= b.size();) {
    if (at(p) || at(p + 1) || at(p + 2) != 1) {
      ++p;  // zero bytes between packs
      continue;
    }
    const uint8_t id = at(p + 3);
    if (id == 0xB9) break;
    if (id == 0xBA) {
      if (p + 12 > b.size()) break;
      clock = stamp(p + 4);
      p += 12;
      continue;
    }
    const size_t end = p + 6 + ((size_t(at(p + 4)) << 8) | at(p + 5));
    if ((id & 0xF0) == 0xE0) {
      size_t h = p + 6;
      while (h < end && at(h) == 0xFF) ++h;
      if (h < end && (at(h) & 0xC0) == 0x40) h += 2;
      if (h + 10 <= end && (at(h) & 0xF0) == 0x30 && stamp(h + 5) < clock) ++late;
      if (h + 5 <= end && (at(h) & 0xF0) == 0x20 && stamp(h) < clock) ++late;
    }
    p = end;
  }
  return late;
}

// ffmpeg's MPEG-1 at a Video CD's picture: its own rate control (the sequence header's rate is the
// "variable" marker), or a constant 1.8 Mbit/s (above the single rate); stereo MP2 at 224 kbit/s.
bool MakeMpeg1(const std::string& path, bool fast, const std::vector<std::string>& format) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi",
                                   "-i", "sine=sample_rate=44100:duration=1"};
  if (fast)
    args.insert(args.end(), {"-vf", "noise=alls=30:allf=t", "-b:v", "1800k", "-minrate", "1800k", "-maxrate", "1800k",
                             "-bufsize", "327680"});
  args.insert(args.end(), {"-c:v", "mpeg1video", "-c:a", "mp2", "-ac", "2", "-b:a", "224k"});
  args.insert(args.end(), format.begin(), format.end());
  args.push_back(path);
  return Ffmpeg(args);
}

// The video's real rate decides the multiplex: a single-speed Video CD gets the single rate; video above
// it is re-encoded, or kept at the double rate when that was chosen.
TEST_F(Conversion, VideoCdRateIsTheVideosRealRate) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  const std::vector<std::string> packs2048 = {"-f", "mpeg"}, discPacks = {"-f", "vcd", "-packetsize", "2324"};
  ASSERT_TRUE(MakeMpeg1(At("vbr.mpg"), false, packs2048));
  ASSERT_TRUE(MakeMpeg1(At("fast.mpg"), true, packs2048));
  ASSERT_TRUE(MakeMpeg1(At("fastvcd.mpg"), true, discPacks));
  ASSERT_TRUE(Ffmpeg({"-i", At("vbr.mpg"), "-c", "copy", "-f", "vcd", "-packetsize", "2324", At("vbrvcd.mpg")}));
  struct Case {
    const char* file;
    bool doubleSpeed;
    vidora::Conversion kind;
    uint32_t muxRate;  // of the disc's stream; 0: the source goes as it is
    bool videoCopied;
    const char* section;
  } cases[] = {
      {"vbr.mpg", true, vidora::Conversion::kMultiplex, 1411200, true, "VideoCD_PAL"},
      // In Video CD packs, but multiplexed for its header's rate: far above 75 sectors a second.
      {"vbrvcd.mpg", false, vidora::Conversion::kMultiplex, 1411200, true, "VideoCD_PAL"},
      {"fast.mpg", false, vidora::Conversion::kFull, 1411200, false, "VideoCD_PAL"},
      {"fast.mpg", true, vidora::Conversion::kMultiplex, 2822400, true, "xVideoCD_PAL"},
      {"fastvcd.mpg", false, vidora::Conversion::kFull, 1411200, false, "VideoCD_PAL"},
      {"fastvcd.mpg", true, vidora::Conversion::kNone, 0, true, ""},
  };
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.doubleSpeed ? " at the double rate" : ""));
    CVcdInstance t;
    t.doubleSpeed = c.doubleSpeed;
    ASSERT_TRUE(SetSourceFile(t, At(c.file), false));
    EXPECT_EQ(NeededConversion(t, false), c.kind);
    std::string error;
    bool cancelled = false;
    const std::string out = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
    ASSERT_FALSE(out.empty()) << error;
    if (c.muxRate == 0) {
      EXPECT_EQ(out, At(c.file));
      continue;
    }
    EXPECT_EQ(MuxRateOf(out), c.muxRate);
    EXPECT_EQ(StreamDigest(out, "v") == StreamDigest(At(c.file), "v"), c.videoCopied);
    EXPECT_EQ(CacheSection(TargetFlags(t, false), false), c.section);
    video::VideoInfo info;
    ASSERT_TRUE(video::GetVideoInfo(out, info));
    EXPECT_EQ(info.type, c.muxRate == 1411200 ? video::kVideoCd : video::kXvcd);
    if (c.kind == vidora::Conversion::kFull) {
      EXPECT_LE(info.videoBitRate, 1152000u + 327680u);
    }
    std::filesystem::remove(out);
  }
}

// ffmpeg's MPEG-1 at a fixed quality: four seconds of a still picture, then two of motion at about twice the
// single rate. Its average fits a single-speed Video CD; a player's buffer would run dry in the motion. At
// the single rate it is re-encoded, and every packet arrives in time; at the double rate it is kept.
TEST_F(Conversion, ABurstAboveTheSingleRateIsReencodedForIt) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                      "color=c=gray:size=352x288:rate=25:duration=4[a];testsrc=size=352x288:rate=25:duration=2,"
                      "noise=alls=10:allf=t[b];[a][b]concat=n=2:v=1:a=0",
                      "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=6", "-c:v", "mpeg1video", "-q:v", "2",
                      "-c:a", "mp2", "-ac", "2", "-b:a", "224k", "-f", "vcd", "-packetsize", "2324", At("burst.mpg")}));
  // Its video in the single rate's multiplex, as it was copied before: packets arrive late.
  ASSERT_TRUE(Ffmpeg({"-i", At("burst.mpg"), "-c", "copy", "-f", "vcd", "-muxrate", "1411200", At("copied.mpg")}));
  EXPECT_GT(LateVideoPackets(At("copied.mpg")), 10);
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("burst.mpg"), false));
  EXPECT_TRUE(AboveSingleRate(t));
  EXPECT_EQ(NeededConversion(t, false), vidora::Conversion::kFull);
  std::string error;
  bool cancelled = false;
  const std::string out = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
  ASSERT_FALSE(out.empty()) << error;
  EXPECT_EQ(MuxRateOf(out), 1411200u);
  EXPECT_EQ(LateVideoPackets(out), 0);
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(out, info));
  EXPECT_EQ(info.type, video::kVideoCd);
  // At the double rate the video is kept, and arrives in time there.
  t.doubleSpeed = true;
  EXPECT_NE(NeededConversion(t, false), vidora::Conversion::kFull);
  const std::string kept = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(StreamDigest(kept, "v"), StreamDigest(At("burst.mpg"), "v"));
  EXPECT_LE(MuxRateOf(kept), 2822400u);
  EXPECT_EQ(LateVideoPackets(kept), 0);
}

// A transport stream whose video fits the disc keeps its video: only the multiplex is made anew.
TEST_F(Conversion, TransportStreamThatFitsIsMultiplexedOnly) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-target", "pal-vcd", "-f", "mpegts", At("vcd.ts")}));
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("vcd.ts"), false));
  EXPECT_EQ(NeededConversion(t, false), vidora::Conversion::kMultiplex);
  std::string error;
  bool cancelled = false;
  const std::string out = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
  ASSERT_FALSE(out.empty()) << error;
  EXPECT_EQ(StreamDigest(out, "v"), StreamDigest(At("vcd.ts"), "v"));
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(out, info));
  EXPECT_EQ(info.type, video::kVideoCd);
}

// The encode dialog shows what will be built, and only the choices that change it are open.
TEST_F(Conversion, EncodeDialogShowsWhatIsBuilt) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeMpeg1(At("vbr.mpg"), false, {"-f", "mpeg"}));
  ASSERT_TRUE(MakeMpeg1(At("fast.mpg"), true, {"-f", "mpeg"}));
  // A transport stream is measured as a program stream is.
  ASSERT_TRUE(MakeMpeg1(At("vbr.ts"), false, {"-f", "mpegts"}));
  ASSERT_TRUE(MakeMpeg1(At("fast.ts"), true, {"-f", "mpegts"}));
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x240:rate=30000/1001:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-target", "ntsc-vcd", At("ntsc.mpg")}));
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  auto radio = [](QDialog& d, const char* name) { return d.findChild<QRadioButton*>(name); };
  auto analysed = [&](const char* file, bool superVcd) {
    CVcdInstance t;
    t.pal = false;
    t.doubleSpeed = true;
    t.highResolution = true;
    EXPECT_TRUE(SetSourceFile(t, At(file), superVcd));
    return t;
  };
  for (const char* file : {"vbr.mpg", "vbr.ts"}) {
    SCOPED_TRACE(file);
    // Video within the single rate is copied into the single-rate multiplex: nothing to choose.
    CVcdInstance t = analysed(file, false);
    CEncodeDialog d(nullptr, t, false, At("out.mpg"));
    EXPECT_TRUE(radio(d, "pal")->isChecked());
    EXPECT_TRUE(radio(d, "single")->isChecked());
    for (const char* r : {"pal", "ntsc", "single", "double"}) EXPECT_FALSE(radio(d, r)->isEnabled()) << r;
    EXPECT_FALSE(d.findChild<QLabel*>("aboveSingleRate"));
  }
  for (const char* file : {"fast.mpg", "fast.ts"}) {
    SCOPED_TRACE(file);
    // Video above it: the rate decides between a re-encoding and a copy; the standard stays the source's.
    CVcdInstance t = analysed(file, false);
    t.doubleSpeed = false;
    CEncodeDialog d(nullptr, t, false, At("out.mpg"));
    EXPECT_TRUE(radio(d, "pal")->isChecked());
    EXPECT_FALSE(radio(d, "ntsc")->isEnabled());
    EXPECT_TRUE(radio(d, "single")->isChecked());
    EXPECT_TRUE(radio(d, "double")->isEnabled());
    // The user is told why.
    QLabel* note = d.findChild<QLabel*>("aboveSingleRate");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith("In places this video runs faster")) << note->text().toStdString();
  }
  {
    // MPEG-1 at 352x240 goes onto a Super Video CD at its own low resolution.
    CVcdInstance t = analysed("ntsc.mpg", true);
    CEncodeDialog d(nullptr, t, true, At("out.svd"));
    EXPECT_TRUE(radio(d, "ntscLow")->isChecked());
    EXPECT_FALSE(radio(d, "ntscLow")->isEnabled());
  }
  {
    // A Super Video CD's picture with 48 kHz audio: only the audio is converted, nothing to choose.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=480x576:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=sample_rate=48000:duration=1", "-target", "pal-svcd", "-ar", "48000", At("svcd48.mpg")}));
    CVcdInstance t = analysed("svcd48.mpg", true);
    EXPECT_EQ(NeededConversion(t, true), vidora::Conversion::kAudio);
    CEncodeDialog d(nullptr, t, true, At("out.svd"));
    EXPECT_TRUE(radio(d, "palHigh")->isChecked());
    for (const char* r : {"palHigh", "palLow", "ntscHigh", "ntscLow"}) EXPECT_FALSE(radio(d, r)->isEnabled()) << r;
    EXPECT_FALSE(d.findChild<QLabel*>("aboveSuperVideoCdRate"));
  }
  {
    // Its picture above the disc's rate is encoded again, and the user is told why.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=480x576:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=sample_rate=44100:duration=1", "-vf", "noise=alls=40:allf=t", "-c:v", "mpeg2video",
                        "-b:v", "6000k", "-minrate", "6000k", "-maxrate", "6000k", "-bufsize", "1835008", "-c:a",
                        "mp2", "-ac", "2", "-b:a", "224k", "-f", "svcd", At("svcdfast.mpg")}));
    CVcdInstance t = analysed("svcdfast.mpg", true);
    EXPECT_EQ(NeededConversion(t, true), vidora::Conversion::kFull);
    CEncodeDialog d(nullptr, t, true, At("out.svd"));
    QLabel* note = d.findChild<QLabel*>("aboveSuperVideoCdRate");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith("In places this video runs faster than a Super Video CD")) << note->text().toStdString();
  }
  // The choice in the dialog is what is built: double rate chosen for the fast source keeps its video.
  SetMessageHandler(nullptr);
  CVcdInstance t = analysed("fast.mpg", false);
  t.doubleSpeed = false;
  std::string name = At("chosen.mpg");
  int result = -1;
  WithModal(
      [&](QWidget* d) {
        QTest::mouseClick(d->findChild<QRadioButton*>("double"), Qt::LeftButton);
        QTest::mouseClick(ButtonWith(d, "&Encode now"), Qt::LeftButton);
      },
      [&] { result = RunEncodeDialog(nullptr, t, TheModule(), name); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(t.doubleSpeed);
  EXPECT_FALSE(t.pal);  // the standard could not be chosen: the user's preset stays
  EXPECT_EQ(NeededConversion(t, false), vidora::Conversion::kMultiplex);
  EXPECT_EQ(ParamsFor(t, false).target, video::Target::kXvcd);
  EXPECT_DOUBLE_EQ(t.outputFrameRate, 25.0);
}

// NTSC film at 23.976 frames a second is a Video CD's: kept. MP2 that is mono or above 224 kbit/s (ffmpeg's
// default) is re-encoded to two channels at 224 kbit/s, the video copied.
TEST_F(Conversion, FilmRateIsKeptAndOddMp2Reencoded) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  const std::vector<std::string> film = {"-f", "lavfi", "-i", "testsrc=size=352x240:rate=24000/1001:duration=1", "-f",
                                         "lavfi", "-i", "sine=sample_rate=44100:duration=1", "-target", "ntsc-vcd",
                                         "-r", "24000/1001"};
  std::vector<std::string> args = film;
  args.push_back(At("film.mpg"));
  ASSERT_TRUE(Ffmpeg(args));
  args = film;
  args.insert(args.end(), {"-f", "mpeg", At("film2048.mpg")});
  ASSERT_TRUE(Ffmpeg(args));
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg",
                      At("mono.mpg")}));
  // A run without a person: the dialog's defaults (PAL) stand.
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("film.mpg"), false, true, false));
  EXPECT_EQ(NeededConversion(t, false), vidora::Conversion::kNone);
  EXPECT_NEAR(t.outputFrameRate, 23.976, 0.001);
  EXPECT_FALSE(std::filesystem::exists(At("film.mpg.mpg")));
  struct Case {
    const char* file;
    vidora::Conversion kind;
    const char* video;
    const char* section;
  } cases[] = {
      {"film2048.mpg", vidora::Conversion::kMultiplex, "height=240|r_frame_rate=24000/1001", "VideoCD_NTSC"},
      {"mono.mpg", vidora::Conversion::kAudio, "height=288|r_frame_rate=25/1", "VideoCD_PAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CVcdInstance s;
    ASSERT_TRUE(SetSourceFile(s, At(c.file), false, true, false));
    EXPECT_EQ(NeededConversion(s, false), c.kind);
    const std::string out = CachedConversion(s, false);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(CacheSection(TargetFlags(s, false), false), c.section);
    EXPECT_EQ(StreamDigest(out, "v"), StreamDigest(At(c.file), "v"));
    const std::string video = Probe(out, "stream=height,r_frame_rate");
    EXPECT_NE(video.find(c.video), std::string::npos) << video;
    const std::string audio = Probe(out, "stream=codec_name,channels,bit_rate");
    EXPECT_NE(audio.find("codec_name=mp2|channels=2|bit_rate=224000"), std::string::npos) << audio;
  }
}

// A damaged MPEG stream is named, once per file and change, and the user chooses: re-encode it (Yes),
// keep it (No) or leave it out (Cancel).
TEST_F(Conversion, DamagedStreamsAreReportedWithAChoice) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=2", "-target", "pal-vcd", At("whole.mpg")}));
  const uint64_t size = std::filesystem::file_size(At("whole.mpg"));
  for (const char* name : {"keep.mpg", "redo.mpg", "drop.mpg"}) {
    std::filesystem::copy_file(At("whole.mpg"), At(name));
    std::filesystem::resize_file(At(name), size / 2 + 1000);
  }
  std::vector<std::string> asked;
  int answer = IDNO;
  SetMessageHandler([&](const std::string& text, UINT flags) {
    asked.push_back(text);
    EXPECT_EQ(flags & 0xF, UINT(MB_YESNOCANCEL));
    return answer;
  });
  CVcdInstance whole;
  ASSERT_TRUE(SetSourceFile(whole, At("whole.mpg"), false));
  EXPECT_TRUE(asked.empty());

  CVcdInstance kept;
  ASSERT_TRUE(SetSourceFile(kept, At("keep.mpg"), false));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(At("keep.mpg")), std::string::npos) << asked[0];
  EXPECT_TRUE(kept.damaged);
  EXPECT_NE(NeededConversion(kept, false), vidora::Conversion::kFull);
  ASSERT_TRUE(SetSourceFile(kept, At("keep.mpg"), false));  // the same file, unchanged: not asked again
  EXPECT_EQ(asked.size(), 1u);

  answer = IDCANCEL;
  CVcdInstance left = whole;
  EXPECT_FALSE(SetSourceFile(left, At("drop.mpg"), false));
  EXPECT_EQ(left.source, At("whole.mpg"));  // unchanged
  EXPECT_EQ(asked.size(), 2u);

  answer = IDYES;
  CVcdInstance redo;
  ASSERT_TRUE(SetSourceFile(redo, At("redo.mpg"), false));
  EXPECT_EQ(NeededConversion(redo, false), vidora::Conversion::kFull);
  std::string error;
  bool cancelled = false;
  const std::string out = MpegForTrack(redo, false, dir_, nullptr, error, &cancelled);
  ASSERT_FALSE(out.empty()) << error;
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(out, info));
  EXPECT_EQ(info.type, video::kVideoCd);
  EXPECT_FALSE(info.damaged);
}

// MP2 frames whose headers were overwritten inside whole packets: the packs and packets are intact, the audio
// is not, and the user is asked as for any damage.
TEST_F(Conversion, DamagedAudioInWholePacketsIsAskedAbout) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-target", "pal-vcd", At("whole.mpg")}));
  std::string bytes = testsupport::ReadFile(At("whole.mpg"));
  int broken = 0;
  for (size_t p = 0; broken < 2 && (p = bytes.find(std::string("\0\0\1\xC0", 4), p + 1)) != std::string::npos;) {
    const size_t end = p + 6 + ((size_t(uint8_t(bytes[p + 4])) << 8) | uint8_t(bytes[p + 5]));
    const size_t header = bytes.find("\xFF\xFD", p + 6);
    if (header == std::string::npos || header + 2 > end) continue;
    bytes[header] = bytes[header + 1] = '\0';
    ++broken;
  }
  ASSERT_EQ(broken, 2);
  ASSERT_TRUE(testsupport::WriteFile(At("damaged.mpg"), bytes));
  ASSERT_TRUE(video::EveryPackIs(At("damaged.mpg"), video::kVideoCdPackBytes));
  std::vector<std::string> asked;
  SetMessageHandler([&](const std::string& text, UINT) {
    asked.push_back(text);
    return IDYES;
  });
  CVcdInstance whole;
  ASSERT_TRUE(SetSourceFile(whole, At("whole.mpg"), false));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(NeededConversion(whole, false), vidora::Conversion::kNone);
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("damaged.mpg"), false));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(At("damaged.mpg")), std::string::npos) << asked[0];
  EXPECT_EQ(NeededConversion(t, false), vidora::Conversion::kFull);
}

// A picture above the bound (a camera's 5K) is refused as too large, not as an invalid stream.
TEST_F(Conversion, APictureAboveTheBoundIsNamedTooLarge) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "color=size=5120x2880:rate=25", "-frames:v", "1", "-c:v", "mjpeg", "-q:v",
                      "31", At("large.avi")}));
  std::vector<std::string> shown;
  SetMessageHandler([&](const std::string& text, UINT) {
    shown.push_back(text);
    return IDOK;
  });
  CVcdInstance t;
  EXPECT_FALSE(SetSourceFile(t, At("large.avi"), false));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "The picture of the video \"" + At("large.avi") +
                          "\" is larger than the program takes (at most 4096 x 2304 pixels).");
  EXPECT_TRUE(t.source.empty());
}

// "Yes: re-encode it" leaves nothing damaged: three MP2 frames whose headers were overwritten (ffmpeg's
// decoder says "Header missing") in a stream cut short are decoded and encoded again, not copied.
TEST_F(Conversion, ReencodingADamagedStreamCleansItsAudio) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=2", "-target", "pal-vcd", At("whole.mpg")}));
  std::string bytes = testsupport::ReadFile(At("whole.mpg"));
  int broken = 0;
  for (size_t p = 0; broken < 3 && (p = bytes.find(std::string("\0\0\1\xC0", 4), p + 1)) != std::string::npos;) {
    const size_t end = p + 6 + ((size_t(uint8_t(bytes[p + 4])) << 8) | uint8_t(bytes[p + 5]));
    const size_t header = bytes.find("\xFF\xFD", p + 6);
    if (header == std::string::npos || header + 2 > end) continue;
    bytes[header] = bytes[header + 1] = '\0';
    ++broken;
  }
  ASSERT_EQ(broken, 3);
  ASSERT_TRUE(testsupport::WriteFile(At("damaged.mpg"), bytes.substr(0, bytes.size() - 1000)));
  auto audioErrors = [](const std::string& path) {
    return RunTool({"ffmpeg", "-hide_banner", "-v", "error", "-i", ShownWorkNames(path), "-map", "0:a", "-f", "null",
                    "-"})
        .out;
  };
  ASSERT_NE(audioErrors(At("damaged.mpg")).find("Header missing"), std::string::npos);
  SetMessageHandler([](const std::string&, UINT) { return IDYES; });
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("damaged.mpg"), false));
  EXPECT_EQ(NeededConversion(t, false), vidora::Conversion::kFull);
  std::string error;
  bool cancelled = false;
  const std::string out = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
  ASSERT_FALSE(out.empty()) << error;
  EXPECT_EQ(audioErrors(out), "");
  // What FFmpeg said of the damage is in the conversion's log.
  EXPECT_NE(testsupport::ReadFile(out + ".log").find("Header missing"), std::string::npos);
  const std::vector<std::string> warnings = ConversionWarningsOf(out);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings[0].find("places of the source could not be read"), std::string::npos) << warnings[0];
  // The audio keeps its length: what could not be decoded is silence.
  const std::string duration = Probe(out, "stream=codec_name,duration");
  const size_t at = duration.find("codec_name=mp2|duration=");
  ASSERT_NE(at, std::string::npos) << duration;
  EXPECT_NEAR(std::stod(duration.substr(at + 24)), 2.0, 0.1) << duration;
}

// Sources with bytes cut out, re-encoded as the user chose ("the damaged parts are left out"): a DVD-style
// program stream whose AC-3 decoder refuses packets by a code of its own, and a transport stream whose demuxer
// finds packets missing ("Packet corrupt", a warning). Each converts; what was refused or found corrupt counts
// as places of the source left out, and no text names an FFmpeg number.
TEST_F(Conversion, EveryRefusedOrCorruptPacketIsALostPlace) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* name;
    std::vector<std::string> format;
    const char* said;  // what FFmpeg's log says of the damage
  } cases[] = {
      {"dvd.mpg", {"-c:v", "mpeg2video", "-c:a", "ac3", "-ar", "48000", "-f", "dvd"}, "[ac3"},
      {"clip.ts", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"}, "Packet corrupt"},
  };
  SetMessageHandler([](const std::string&, UINT) { return IDYES; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=3", "-f", "lavfi",
                                     "-i", "sine=sample_rate=48000:duration=3"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.push_back(At(std::string("whole-") + c.name));
    ASSERT_TRUE(Ffmpeg(args));
    // Twelve cuts of 333 bytes spread over the file.
    const std::string whole = testsupport::ReadFile(At(std::string("whole-") + c.name));
    std::string cut;
    for (size_t at = 0, step = whole.size() / 12; at < whole.size(); at += step) cut += whole.substr(at, step - 333);
    ASSERT_TRUE(testsupport::WriteFile(At(c.name), cut));
    CVcdInstance t;
    ASSERT_TRUE(SetSourceFile(t, At(c.name), false));
    t.reencode = true;  // the user's "re-encode it", whether the analysis found the damage or not
    std::string error;
    bool cancelled = false;
    const std::string out = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(error.find("Error number"), std::string::npos) << error;
    const std::string log = testsupport::ReadFile(out + ".log");
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    for (std::istringstream lines(log); std::getline(lines, error);)
      if (error.find("Packet corrupt") != std::string::npos) {
        EXPECT_EQ(error.rfind("error: ", 0), 0u) << error;
      }
    const std::vector<std::string> notes = ConversionWarnings(log, "/x.log");
    ASSERT_FALSE(notes.empty()) << log;
    EXPECT_NE(notes[0].find("places of the source could not be read"), std::string::npos) << notes[0];
  }
  // A decoder's own code is named in words, in the user's language.
  EXPECT_EQ(video::ErrorText(-0x1030c0a), "the data is damaged or cut and cannot be decoded");
  EXPECT_EQ(video::ErrorText(AVERROR_INVALIDDATA), "the data is damaged or cut and cannot be decoded");
  EXPECT_EQ(video::ErrorText(AVERROR(ENOMEM)), "not enough memory");
}

// A clean source the encoder finds hard (full-frame noise): its rate control's complaints, logged by FFmpeg at
// error level, are remarks, not places of the source that were lost.
TEST_F(Conversion, TheEncodersRateControlIsNoDamage) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "nullsrc=size=352x288:rate=25:duration=1,geq=random(1)*255:128:128",
                      "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=1", "-c:v", "mpeg4", "-q:v", "2", "-c:a",
                      "mp2", At("noise.avi")}));
  std::string error, messages;
  ASSERT_EQ(video::ConvertVideo(At("noise.avi"), At("noise.mpg"), video::ConvertParams{}, {}, error, &messages),
            video::ConvertResult::kDone)
      << error;
  ASSERT_NE(messages.find("warning: [mpeg1video"), std::string::npos) << messages;
  ASSERT_NE(messages.find("rc buffer underflow"), std::string::npos) << messages;
  const std::vector<std::string> notes = ConversionWarnings(messages, "/x.log");
  ASSERT_FALSE(notes.empty());
  for (const std::string& note : notes) EXPECT_EQ(note.find("could not be read"), std::string::npos) << note;
}

// Whether each sequence header of an MPEG video elementary stream loads its own intra matrix, in order.
std::vector<bool> LoadsIntraMatrix(const std::string& elementary) {
  std::vector<bool> loads;
  for (size_t p = 0; (p = elementary.find(std::string("\0\0\1\xB3", 4), p)) != std::string::npos && p + 12 <= elementary.size(); ++p)
    loads.push_back((uint8_t(elementary[p + 11]) >> 1) & 1);
  return loads;
}

// A short burst of noise in clean video: only the stretch around it is encoded with coarser steps (its own
// sequence headers carry them); the clean video before and after keeps the standard's matrices, and every
// picture comes in time.
TEST_F(Conversion, OnlyTheLateStretchIsEncodedCoarser) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                      "testsrc2=size=352x288:rate=25:duration=6[a];nullsrc=size=352x288:rate=25:duration=1,"
                      "geq=random(1)*255:128:128[b];testsrc2=size=352x288:rate=25:duration=5[c];[a][b][c]concat=n=3",
                      "-c:v", "mpeg4", "-q:v", "2", At("burst.avi")}));
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("burst.avi"), false));
  std::string error;
  bool cancelled = false;
  const std::string out = MpegForTrack(t, false, dir_, nullptr, error, &cancelled);
  ASSERT_FALSE(out.empty()) << error;
  ASSERT_TRUE(Ffmpeg({"-i", ShownWorkNames(out), "-map", "0:v", "-c", "copy", "-f", "mpeg1video", At("video.m1v")}));
  const std::vector<bool> loads = LoadsIntraMatrix(testsupport::ReadFile(At("video.m1v")));
  ASSERT_GT(loads.size(), 10u);
  EXPECT_FALSE(loads.front()) << "the clean start keeps the standard's matrices";
  EXPECT_FALSE(loads.back()) << "and so does the clean end";
  EXPECT_NE(std::find(loads.begin(), loads.end(), true), loads.end()) << "the burst has coarser ones";
  const testwalk::BufferWalk w = testwalk::WalkVideoBuffer(ShownWorkNames(out));
  ASSERT_TRUE(w.read);
  EXPECT_EQ(w.pictures, 300);
  EXPECT_LE(w.mostHeld, testwalk::kVideoCdStdBytes);
  EXPECT_EQ(w.latePictures, 0) << "the latest by " << w.latest << " s";
  EXPECT_NE(testsupport::ReadFile(out + ".log").find("coarser steps"), std::string::npos);
}

// A file is read once per change: a drop's check and its source share one reading; a changed file is
// read again.
// What a conversion's log gives the CD log: its own notes each once (without control characters, cut inside no
// character), then the places of the source that were lost and the harmless remarks, counted, with the log's
// path; the multiplexer's buffer model is a remark (the walk decides whether the stream plays).
TEST(ConversionWarningLines, AreTheProgramsOwnNotes) {
  const std::string accented = std::string(199, 'a') + "\xC3\xA9 tail";  // the cut falls inside "é"
  const std::string lost = "2 places of the source could not be read and were left out (silence or the picture "
                           "before in their place); details are in /x.log";
  const std::string remarks = "The converter made 3 remarks that change nothing on the disc; they are in /x.log";
  struct Case {
    std::string log;
    std::vector<std::string> notes;
  } cases[] = {
      {"", {}},
      {"error: [mp2 @ 0x55d0c8a1e2c0] Header missing\nerror: [mp2 @ 0x55d0c8a1f000] Header missing\n"
       "warning: Past duration 0.99 too large\nerror: [vcd @ 0x1] buffer underflow st=0\nwarning: [mpeg1video] x\n",
       {lost, remarks}},
      {"note:  coarser\t\nnote: coarser\n...\n", {"coarser"}},
      // One of each: the singular.
      {"error: [mp2 @ 0x1] Header missing\nwarning: [mpeg1video @ 0x2] rc buffer underflow\n",
       {"1 place of the source could not be read and was left out (silence or the picture before in its place); "
        "details are in /x.log",
        "The converter made 1 remark that changes nothing on the disc; it is in /x.log"}},
      {"note: " + accented + "\n", {std::string(199, 'a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConversionWarnings(c.log, "/x.log"), c.notes) << c.log;
  std::string many;
  for (int n = 0; n < 20; ++n) many += "note: note " + std::to_string(n) + "\nerror: lost\n";
  const std::vector<std::string> kept = ConversionWarnings(many, "/x.log");
  ASSERT_EQ(kept.size(), kMostConversionWarnings - 1);
  EXPECT_EQ(kept[kept.size() - 2], "note 7");
  EXPECT_NE(kept.back().find("20 places"), std::string::npos) << kept.back();
}

TEST_F(Conversion, AFileIsReadOncePerChange) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-target", "pal-vcd", At("clip.mpg")}));
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  const size_t before = AnalysisReads();
  CVcdInstance t;
  ASSERT_TRUE(CheckVideoFile(At("clip.mpg")));
  ASSERT_TRUE(SetSourceFile(t, At("clip.mpg"), false, true, false));
  CMpegDialog dialog(nullptr, t, TheModule());
  ASSERT_TRUE(SetSourceFile(t, At("clip.mpg"), false));
  EXPECT_EQ(AnalysisReads(), before + 1);
  std::ofstream(At("clip.mpg"), std::ios::app) << std::string(2324, '\0');
  ASSERT_TRUE(SetSourceFile(t, At("clip.mpg"), false));
  EXPECT_EQ(AnalysisReads(), before + 2);
}

// On the windows' thread the file is read on a worker: the windows keep being served, the progress
// window comes up, and its Cancel ends the reading with the track as it was.
TEST_F(Conversion, ReadingRunsOnAWorkerAndCancelStopsIt) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=1", "-target", "pal-vcd", At("clip.mpg")}));
  SetAnalysisProgressDelay(0);
  std::mutex lock;
  std::condition_variable changed;
  bool clicked = false;
  std::thread::id reader;
  // The worker waits for the click, so the reading is surely under way when Cancel comes.
  SetAnalysisWorkerHook([&] {
    std::unique_lock<std::mutex> hold(lock);
    reader = std::this_thread::get_id();
    changed.wait(hold, [&] { return clicked; });
  });
  QTimer timer;
  timer.setInterval(10);
  bool sawProgress = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (!progress || progress->objectName() != "analysisProgress" || sawProgress) return;
    sawProgress = true;
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    std::lock_guard<std::mutex> hold(lock);
    clicked = true;
    changed.notify_all();
  });
  timer.start();
  CVcdInstance t;
  t.source = "/earlier.mpg";
  EXPECT_FALSE(SetSourceFile(t, At("clip.mpg"), false, true, false));
  SetAnalysisWorkerHook(nullptr);
  EXPECT_TRUE(sawProgress);
  EXPECT_NE(reader, std::this_thread::get_id());
  EXPECT_EQ(t.source, "/earlier.mpg");
  // Asked again, the file is read to its end.
  ASSERT_TRUE(SetSourceFile(t, At("clip.mpg"), false));
  EXPECT_EQ(t.videoType, video::kVideoCd);
}

// A drop of a video that must be converted asks how; "Encode now" converts into the name typed there.
TEST_F(Conversion, EncodeNowConvertsIntoTheChosenFileAndFormat) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1", "-c:v", "mpeg4", At("clip.avi")}));
  const std::string chosen = At("mine.mpg");
  CVcdInstance t;
  WithModal(
      [&](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QRadioButton*>("ntsc"), Qt::LeftButton);
        QLineEdit* name = dialog->findChild<QLineEdit*>("newName");
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(chosen));
        QTest::mouseClick(ButtonWith(dialog, "&Encode now"), Qt::LeftButton);
      },
      [&] { ASSERT_TRUE(SetSourceFile(t, At("clip.avi"), false, true, false)); });
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(chosen, info));
  EXPECT_EQ(info.type, video::kVideoCd);
  EXPECT_EQ(info.height, 240);
  EXPECT_FALSE(t.pal);
  EXPECT_DOUBLE_EQ(t.outputFrameRate, 29.97);
  EXPECT_FALSE(TheModule().settings.defaultPal);  // new tracks start from this choice
  EXPECT_EQ(t.source, At("clip.avi"));
  EXPECT_EQ(CachedConversion(t, false), chosen);
  // The build takes the conversion from the cache.
  std::string error;
  bool cancelled = false;
  EXPECT_EQ(MpegForTrack(t, false, dir_, nullptr, error, &cancelled), chosen);
  // The track's dialog shows the conversion in its file line.
  CMpegDialog mpeg(nullptr, t, TheModule());
  EXPECT_EQ(mpeg.FileLine(), chosen);
}

// "Encode later" converts nothing; the cache answers the dialog's choice when it holds it.
TEST_F(Conversion, EncodeLaterAndCachedChoicesConvertNothing) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "mpeg4", At("clip.avi")}));
  CVcdInstance t;
  SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  ASSERT_TRUE(SetSourceFile(t, At("clip.avi"), false));
  SetMessageHandler(nullptr);
  char path[256] = {};
  int result = -1;
  WithModal([&](QWidget* d) { QTest::mouseClick(ButtonWith(d, "&Encode later"), Qt::LeftButton); },
            [&] { result = GetAviMpeg(TheModule(), t, path, false, true); });
  EXPECT_EQ(result, 0);
  // Proposed in the private folder inside the chosen one, named by its real name there.
  const std::string shown = ShownWorkNames(path);
  EXPECT_EQ(shown.compare(0, At("vidora-").size(), At("vidora-")), 0) << shown;
  EXPECT_EQ(shown.substr(shown.rfind('/')), "/clip.mpg");
  EXPECT_FALSE(std::filesystem::exists(path));

  // Without a dialog the conversion runs at once; asked again, the cache answers without converting.
  char first[256] = {};
  ASSERT_EQ(GetAviMpeg(TheModule(), t, first, true, false), 1);
  const Timestamp made = StampOf(first);
  char again[256] = {};
  EXPECT_EQ(GetAviMpeg(TheModule(), t, again, true, false), 1);
  EXPECT_STREQ(again, first);
  EXPECT_TRUE(SameStamp(StampOf(first), made));
  EXPECT_EQ(GetAviMpeg(TheModule(), t, nullptr, true, false), 1);  // no buffer to fill
  // The dialog's choice found in the cache: 0, and the name is the cached file's.
  std::string name = "/elsewhere.mpg";
  WithModal([&](QWidget* d) { QTest::mouseClick(ButtonWith(d, "&Encode now"), Qt::LeftButton); },
            [&] { result = RunEncodeDialog(nullptr, t, TheModule(), name); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(name, first);
  // Ignoring the cache converts again, into a new name.
  char other[256] = {};
  EXPECT_EQ(GetAviMpeg(TheModule(), t, other, true, true), 1);
  EXPECT_STRNE(other, first);
}

// The track dialog's "Encode" asks again and converts; its file line then shows the conversion.
TEST_F(Conversion, TrackDialogEncodesOnRequest) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "mpeg4", At("clip.avi")}));
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("clip.avi"), false));
  CMpegDialog dialog(nullptr, t, TheModule());
  dialog.show();
  EXPECT_EQ(dialog.FileLine(), At("clip.avi"));
  WithModal([&](QWidget* d) { QTest::mouseClick(ButtonWith(d, "&Encode now"), Qt::LeftButton); },
            [&] { QTest::mouseClick(ButtonWith(&dialog, "&Encode"), Qt::LeftButton); });
  // The conversion is in the private folder inside the chosen one, shown by its real name.
  const std::string converted = ShownWorkNames(ConversionFolder("")) + "clip.mpg";
  EXPECT_EQ(converted.compare(0, At("vidora-").size(), At("vidora-")), 0) << converted;
  EXPECT_EQ(dialog.FileLine(), converted);
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(converted, info));
  EXPECT_EQ(info.type, video::kVideoCd);
}

// Cancel in the progress window ends the conversion and leaves no file.
// A destination in a folder that is not there is named as such, not as a disc without room.
TEST_F(Conversion, AMissingFolderIsNamedAsMissing) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "mpeg4", At("clip.avi")}));
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("clip.avi"), false));
  std::string error;
  EXPECT_EQ(ConvertTrack(t, false, At("gone/clip.mpg"), nullptr, error), video::ConvertResult::kFailed);
  EXPECT_NE(error.find("The folder for converted videos cannot be used: " + At("gone")), std::string::npos) << error;
  EXPECT_EQ(error.find("free space"), std::string::npos) << error;
}

TEST_F(Conversion, CancelInTheProgressWindowLeavesNothing) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "mpeg4", At("clip.avi")}));
  CVcdInstance t;
  ASSERT_TRUE(SetSourceFile(t, At("clip.avi"), false));
  int result = -1;
  bool sawProgress = false;
  char path[256] = {};
  QTimer timer;
  timer.setInterval(0);  // every pass of the event loop, the progress window's among them
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
      sawProgress = true;
      QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    } else if (QPushButton* now = modal ? ButtonWith(modal, "&Encode now") : nullptr) {
      QTest::mouseClick(now, Qt::LeftButton);
    }
  });
  timer.start();
  result = GetAviMpeg(TheModule(), t, path, false, true);
  const std::string name = path;
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::filesystem::exists(name));
}

// The cache compares stamps without regard to case and sweeps stale keys before it stores one.
TEST_F(Conversion, CacheStampsAndStaleKeys) {
  const std::string cache = UserConfigFolder() + "/ZEB_Video.ini";
  std::filesystem::create_directories(UserConfigFolder());
  std::ofstream(At("a.avi")) << "a";
  std::ofstream(At("a.mpg")) << "converted";
  std::ofstream(At("b.avi")) << "b";
  CVcdInstance t;
  t.videoType = video::kAvi;
  t.source = At("a.avi");
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string value = upper(FileStamp(At("a.avi"))) + "," + upper(FileStamp(At("a.mpg"))) + "," + At("a.mpg");
  ASSERT_TRUE(WritePrivateProfileString("VideoCD_PAL", At("a.avi").c_str(), value.c_str(), cache.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("VideoCD_PAL", At("gone.avi").c_str(), "1_2_3,4_5_6,/x.mpg", cache.c_str()));
  EXPECT_EQ(CachedConversion(t, false), At("a.mpg"));
  CVcdInstance b = t;
  b.source = At("b.avi");
  StoreConversion(b, false, At("a.mpg"));
  char keys[4096] = {};
  GetPrivateProfileString("VideoCD_PAL", nullptr, "", keys, sizeof keys, cache.c_str());
  std::vector<std::string> names;
  for (const char* k = keys; *k; k += std::strlen(k) + 1) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{At("a.avi"), At("b.avi")}));
  // A source that changed loses its entry at the next lookup.
  std::ofstream(At("a.avi")) << "changed";
  EXPECT_EQ(CachedConversion(t, false), "");
  char value2[256] = {};
  GetPrivateProfileString("VideoCD_PAL", At("a.avi").c_str(), "", value2, sizeof value2, cache.c_str());
  EXPECT_STREQ(value2, "");
}

}  // namespace
