// Video CDs and Super Video CDs authored from small MPEG streams, checked with vcd-info, vcdxrip and cd-info.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DiscSinks.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VcdAuthor.h"
#include "proc.h"

namespace {

using namespace vcdauthor;
using testsupport::RunTool;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AuthoringDisc : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  // A compliant stream made by ffmpeg itself, so the authoring is checked on its own.
  bool MakeStream(const std::string& name, const char* target, const char* size, const char* seconds) {
    return RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    std::string("testsrc=size=") + size + ":rate=25:duration=" + seconds, "-f", "lavfi", "-i",
                    std::string("sine=sample_rate=44100:duration=") + seconds, "-target", target, At(name)})
               .status == 0;
  }
  VcdScript Script(bool superVcd, const std::vector<std::string>& streams) {
    VcdScript s;
    s.superVcd = superVcd;
    s.album = "Test Album";
    s.fullOutput = true;
    const int n = int(streams.size());
    for (int k = 0; k < n; ++k) {
      const int number = k + 3;
      s.tracks.push_back({"mpg" + std::to_string(number), number, At(streams[size_t(k)])});
      s.playlists.push_back({k == 0 ? "START" : "pl" + std::to_string(number),
                             {"mpg" + std::to_string(number)},
                             k <= 1 ? "START" : "pl" + std::to_string(number - 1),
                             k + 1 < n ? "pl" + std::to_string(number + 1) : "START",
                             "NONE"});
    }
    return s;
  }
  std::string dir_ = testsupport::MakeTempDir("vcd");
};

TEST_F(AuthoringDisc, VideoCdPassesTheOutsideReaders) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  ASSERT_TRUE(MakeStream("one.mpg", "pal-vcd", "352x288", "0.6"));
  ASSERT_TRUE(MakeStream("two.mpg", "pal-vcd", "352x288", "0.4"));
  BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
  std::string error;
  ASSERT_EQ(AuthorDisc(Script(false, {"one.mpg", "two.mpg"}), sink, nullptr, error), AuthorResult::kBuilt) << error;

  const std::string info = RunTool({"vcd-info", "--no-banner", "--cue-file", At("vcd.cue")}).out;
  EXPECT_NE(info.find("VCD 2.0 detected"), std::string::npos) << info;
  EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
  EXPECT_NE(info.find("album id: `TEST_ALBUM'"), std::string::npos);
  EXPECT_NE(info.find("entries: 2"), std::string::npos);
  EXPECT_NE(info.find("ENTRY[01]: track#  2 (SEQUENCE[1])"), std::string::npos);
  EXPECT_NE(info.find("AVSEQ02.DAT;1"), std::string::npos);
  EXPECT_NE(info.find("maximum lid: 2"), std::string::npos);
  EXPECT_NE(info.find("prev: LID[1] @0x0000 | next: LID[2] @0x0002 | return: disabled"), std::string::npos);
  EXPECT_NE(info.find("XA marker present: yes"), std::string::npos);

  // The streams come back byte for byte.
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=vcd.cue"}, dir_), 0);
  EXPECT_EQ(ReadAll(At("avseq01.mpg")), ReadAll(At("one.mpg")));
  EXPECT_EQ(ReadAll(At("avseq02.mpg")), ReadAll(At("two.mpg")));
  if (testsupport::HaveTool("cd-info")) {
    const std::string cd = RunTool({"cd-info", "--no-header", "--no-device-info", "--cue-file", At("vcd.cue")}).out;
    EXPECT_NE(cd.find("Video CD"), std::string::npos) << cd;
  }
}

TEST_F(AuthoringDisc, SuperVideoCdHasItsControlFilesAndSearchPoints) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  ASSERT_TRUE(MakeStream("one.mpg", "pal-svcd", "480x576", "1.2"));
  BinCueSink sink(At("svcd.bin"), At("svcd.cue"));
  std::string error;
  ASSERT_EQ(AuthorDisc(Script(true, {"one.mpg"}), sink, nullptr, error), AuthorResult::kBuilt) << error;
  const std::string info = RunTool({"vcd-info", "--no-banner", "--cue-file", At("svcd.cue")}).out;
  EXPECT_NE(info.find("SVCD detected"), std::string::npos) << info;
  EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
  for (const char* file : {"INFO.SVD;1", "ENTRIES.SVD;1", "LOT.SVD;1", "PSD.SVD;1", "TRACKS.SVD;1", "SEARCH.DAT;1",
                           "AVSEQ01.MPG;1"})
    EXPECT_NE(info.find(file), std::string::npos) << file;
  EXPECT_NE(info.find("audio: 1 stream, video: PAL stream"), std::string::npos) << info;
  EXPECT_NE(info.find("scanpoint[0002]: (real time: 00:00:01.0)"), std::string::npos) << info;
}

// Directory records carry the real offset from UTC of the local time, not a fixed one.
TEST_F(AuthoringDisc, DirectoryDatesCarryTheLocalOffset) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeStream("one.mpg", "ntsc-vcd", "352x240", "0.3"));
  for (const auto& [zone, quarters] : {std::pair<const char*, int>{"Asia/Kolkata", 22}, {"UTC", 0}, {"America/Caracas", -16}}) {
    testsupport::ScopedEnv tz("TZ", zone);
    tzset();
    BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
    std::string error;
    ASSERT_EQ(AuthorDisc(Script(false, {"one.mpg"}), sink, nullptr, error), AuthorResult::kBuilt) << error;
    const std::string bin = ReadAll(At("vcd.bin"));
    // The primary volume descriptor (block 16, user data after 24 bytes) names the root directory's block;
    // its first record is ".".
    const size_t pvd = 16 * 2352 + 24;
    const uint32_t root = uint8_t(bin[pvd + 158]) | uint8_t(bin[pvd + 159]) << 8;
    const size_t record = root * 2352 + 24;
    EXPECT_EQ(int(int8_t(bin[record + 24])), quarters) << zone;
    EXPECT_EQ(int(int8_t(bin[pvd + 813 + 16])), quarters) << zone;
  }
  tzset();
}

TEST_F(AuthoringDisc, CancelAndBadInputLeaveNothingBehind) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeStream("one.mpg", "pal-vcd", "352x288", "0.6"));
  std::ofstream(At("notes.txt")) << "not an MPEG stream";
  std::string error;
  {
    BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
    EXPECT_EQ(AuthorDisc(Script(false, {"one.mpg"}), sink, [](int percent) { return percent < 10; }, error),
              AuthorResult::kCancelled);
  }
  {
    BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
    EXPECT_EQ(AuthorDisc(Script(false, {"one.mpg", "notes.txt"}), sink, nullptr, error), AuthorResult::kFailed);
    EXPECT_NE(error.find("notes.txt"), std::string::npos) << error;
  }
  {
    VcdScript s = Script(false, {"one.mpg"});
    s.rootFiles = {{"../ESCAPE", At("notes.txt")}};
    BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
    EXPECT_EQ(AuthorDisc(s, sink, nullptr, error), AuthorResult::kFailed);
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "one.mpg"}));
}

TEST_F(AuthoringDisc, TrackFilesHoldTheirPregaps) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeStream("one.mpg", "pal-vcd", "352x288", "0.3"));
  TrackFilesSink sink({At("album.raw"), At("VCD_track_2.raw")});
  VcdScript s = Script(false, {"one.mpg"});
  std::string error;
  ASSERT_EQ(AuthorDisc(s, sink, nullptr, error), AuthorResult::kBuilt) << error;
  struct stat album {}, track {}, stream {};
  ASSERT_EQ(::stat(At("album.raw").c_str(), &album), 0);
  ASSERT_EQ(::stat(At("VCD_track_2.raw").c_str(), &track), 0);
  ASSERT_EQ(::stat(At("one.mpg").c_str(), &stream), 0);
  EXPECT_EQ(album.st_size, (kPregapBlocks + kMinimumDataTrack) * 2352);
  EXPECT_EQ(track.st_size, (kPregapBlocks + kFrontMargin + stream.st_size / 2324 + kRearMargin) * 2352);
  // The first block of the data track's pregap is addressed 00:00:00, its block 0 is 00:02:00.
  const std::string raw = ReadAll(At("album.raw"));
  EXPECT_EQ(raw.substr(12, 4), std::string("\x00\x00\x00\x02", 4));
  EXPECT_EQ(raw.substr(150 * 2352 + 12, 4), std::string("\x00\x02\x00\x02", 4));
}

}  // namespace
