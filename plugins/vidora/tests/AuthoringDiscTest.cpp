// Video CDs and Super Video CDs authored from small MPEG streams, checked with vcd-info, vcdxrip and cd-info.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DiscSinks.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VideoFile.h"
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

// ffmpeg's Video CD multiplex keeps its rate with empty sectors (here a stream without audio, and longer
// ones with it): they are packs of the track like any other.
TEST_F(AuthoringDisc, EmptySectorsOfTheMultiplexAreKept) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=352x288:rate=25:duration=1", "-target", "pal-vcd", At("silent.mpg")})
                .status,
            0);
  const std::string stream = ReadAll(At("silent.mpg"));
  ASSERT_NE(stream.find(std::string(2324, '\0')), std::string::npos);  // an empty sector is there
  video::VideoInfo info;
  ASSERT_TRUE(video::GetVideoInfo(At("silent.mpg"), info));
  EXPECT_EQ(info.type, video::kXvcd);  // Video CD packs, but no audio
  BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
  std::string error;
  ASSERT_EQ(AuthorDisc(Script(false, {"silent.mpg"}), sink, nullptr, error), AuthorResult::kBuilt) << error;
  const std::string disc = RunTool({"vcd-info", "--no-banner", "--cue-file", At("vcd.cue")}).out;
  EXPECT_NE(disc.find("VCD 2.0 detected"), std::string::npos) << disc;
  EXPECT_EQ(disc.find("WARN"), std::string::npos) << disc;
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=vcd.cue"}, dir_), 0);
  EXPECT_EQ(ReadAll(At("avseq01.mpg")), stream);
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

// The CD-i player's files and the root files on a disc: the real-time file in real-time Form 2 sectors,
// the others as Form 1 data, as vcd-info lists them and the sectors' subheaders say.
TEST_F(AuthoringDisc, CdiAndPlayerFilesGoOntoTheDisc) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  ASSERT_TRUE(MakeStream("one.mpg", "pal-vcd", "352x288", "0.4"));
  std::string rtf(3 * 2324 + 100, '\0');
  for (size_t k = 0; k < rtf.size(); ++k) rtf[k] = char('A' + k % 26);
  ASSERT_TRUE(testsupport::WriteFile(At("all.rtf"), rtf));
  ASSERT_TRUE(testsupport::WriteFile(At("vcd.app"), std::string(5000, 'P')));
  ASSERT_TRUE(testsupport::WriteFile(At("font.fnt"), std::string(300, 'F')));
  ASSERT_TRUE(testsupport::WriteFile(At("readme.txt"), "read me\n"));
  VcdScript s = Script(false, {"one.mpg"});
  s.realTimeFiles = {{"CDI_ALL.RTF;1", At("all.rtf")}};
  s.cdiFiles = {{"CDI_VCD.APP;1", At("vcd.app")}, {"CDI_FONT.FNT;1", At("font.fnt")}};
  s.application = "CDI_VCD.APP";
  s.rootFiles = {{"README.TXT", At("readme.txt")}};
  std::string error;
  {
    BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
    ASSERT_EQ(AuthorDisc(s, sink, nullptr, error), AuthorResult::kBuilt) << error;
  }
  const std::string disc = RunTool({"vcd-info", "--no-banner", "--cue-file", At("vcd.cue")}).out;
  EXPECT_NE(disc.find("VCD 2.0 detected"), std::string::npos) << disc;
  EXPECT_EQ(disc.find("WARN"), std::string::npos) << disc;
  const std::string pvd = RunTool({"vcd-info", "--no-banner", "--show-pvd=app", "--cue-file", At("vcd.cue")}).out;
  EXPECT_NE(pvd.find("application id: `CDI/CDI_VCD.APP;1'"), std::string::npos) << pvd;
  const std::string info = RunTool({"vcd-info", "--no-banner", "--show-filesystem", "--cue-file", At("vcd.cue")}).out;
  EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
  // vcd-info's listing: the XA attributes, then the file's sectors and name.
  auto lineOf = [&](const char* name) {
    const size_t at = info.find(name);
    if (at == std::string::npos) return std::string();
    const size_t start = info.rfind('\n', at) + 1;
    return info.substr(start, info.find('\n', at) - start);
  };
  EXPECT_NE(lineOf("CDI_ALL.RTF;1").find("---2-xrxrxr 0 0 [fn 01]"), std::string::npos) << info;
  for (const char* name : {"CDI_VCD.APP;1", "CDI_FONT.FNT;1", "README.TXT;1"})
    EXPECT_NE(lineOf(name).find("----1xrxrxr"), std::string::npos) << name << "\n" << info;

  // The real-time file's sectors: real-time Form 2 with its bytes 2324 at a time, the last one marked.
  const std::string bin = ReadAll(At("vcd.bin"));
  size_t first = std::string::npos;
  for (size_t k = 0; k + 2352 <= bin.size() && first == std::string::npos; k += 2352)
    if (bin.compare(k + 24, 26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") == 0 && (uint8_t(bin[k + 18]) & 0x20)) first = k;
  ASSERT_NE(first, std::string::npos);
  for (size_t n = 0; n < 4; ++n) {
    const size_t k = first + n * 2352;
    EXPECT_EQ(uint8_t(bin[k + 18]) & 0x68, 0x68) << n;  // real time, Form 2, data
    EXPECT_EQ((uint8_t(bin[k + 18]) & 0x81) != 0, n == 3) << n;
    EXPECT_EQ(bin.compare(k + 24, n < 3 ? 2324 : 100, rtf, n * 2324, n < 3 ? 2324 : 100), 0) << n;
  }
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
    // The same stream in 2048-byte packs would be cut mid-pack into the sectors.
    ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", At("one.mpg"), "-c", "copy", "-f", "mpeg",
                       "-packetsize", "2048", At("packs2048.mpg")})
                  .status,
              0);
    BinCueSink sink(At("vcd.bin"), At("vcd.cue"));
    EXPECT_EQ(AuthorDisc(Script(false, {"packs2048.mpg"}), sink, nullptr, error), AuthorResult::kFailed);
    EXPECT_NE(error.find("not a whole pack of 2324 bytes"), std::string::npos) << error;
    std::filesystem::remove(At("packs2048.mpg"));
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

// A staged file gets the mode the umask leaves, and a link at its target is replaced, not written through.
TEST_F(AuthoringDisc, StagedFilesTakeTheUmaskAndReplaceALink) {
  const std::string victim = At("victim.txt");
  ASSERT_TRUE(testsupport::WriteFile(victim, "own"));
  ASSERT_EQ(symlink(victim.c_str(), At("linked.bin").c_str()), 0);
  for (const mode_t mask : {mode_t(077), mode_t(022)}) {
    const mode_t previous = umask(mask);
    std::string error;
    StagedFile file;
    ASSERT_TRUE(file.Open(At("linked.bin"), error)) << error;
    ASSERT_TRUE(file.Write("data", 4, error)) << error;
    ASSERT_TRUE(file.Commit(error)) << error;
    umask(previous);
    struct stat st {};
    ASSERT_EQ(lstat(At("linked.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask & 0644) << std::oct << mask;
  }
  EXPECT_EQ(testsupport::ReadFile(victim), "own");
}

// A staged file is put at its name only while the name holds what stood there at the start: a link put
// there meanwhile stays and the refusal says so; a FIFO at the name is refused at once, named as such.
TEST_F(AuthoringDisc, StagedFileLeavesANameChangedMeanwhile) {
  const std::string victim = At("victim.txt");
  ASSERT_TRUE(testsupport::WriteFile(victim, "own"));
  std::string error;
  {
    StagedFile file;
    ASSERT_TRUE(file.Open(At("vcd.bin"), error)) << error;
    ASSERT_TRUE(file.Write("data", 4, error)) << error;
    ASSERT_EQ(symlink(victim.c_str(), At("vcd.bin").c_str()), 0);
    EXPECT_FALSE(file.Commit(error));
    EXPECT_NE(error.find("was changed"), std::string::npos) << error;
  }
  struct stat st {};
  ASSERT_EQ(lstat(At("vcd.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testsupport::ReadFile(victim), "own");
  ASSERT_EQ(mkfifo(At("vcd.cue").c_str(), 0600), 0);
  StagedFile cue;
  EXPECT_FALSE(cue.Open(At("vcd.cue"), error));
  EXPECT_NE(error.find("is a FIFO"), std::string::npos) << error;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"vcd.bin", "vcd.cue", "victim.txt"}));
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

// The disc's own files in memory, read as the host's file-access table would hand them out.
class MemoryTree : public TreeReader {
 public:
  void Folder(std::vector<std::string> path) { Add(std::move(path), true, ""); }
  void File(std::vector<std::string> path, const std::string& data) { Add(std::move(path), false, data); }
  bool Open(const TreeItem& item) override {
    open_ = static_cast<const std::string*>(item.key);
    at_ = 0;
    ++opened;
    return true;
  }
  size_t Read(uint8_t* out, size_t bytes) override {
    const size_t n = std::min(bytes, open_->size() - at_);
    std::memcpy(out, open_->data() + at_, n);
    at_ += n;
    return n;
  }
  void Close() override { ++closed; }
  DataTree tree;
  int opened = 0, closed = 0;

 private:
  void Add(std::vector<std::string> path, bool directory, const std::string& data) {
    data_.push_back(std::make_unique<std::string>(data));
    TreeItem item;
    item.path = std::move(path);
    item.directory = directory;
    item.bytes = data.size();
    const uint8_t date[7] = {101, 2, 3, 4, 5, 6, 0};  // 3 February 2001
    std::memcpy(item.date, date, 7);
    item.key = data_.back().get();
    tree.items.push_back(item);
    tree.reader = this;
  }
  std::vector<std::unique_ptr<std::string>> data_;
  const std::string* open_ = nullptr;
  size_t at_ = 0;
};

// Keeps the data track's user data as a 2048-byte image for isoinfo.
class DataTrackSink : public DiscSink {
 public:
  bool BeginTrack(const TrackPlan& track) override {
    track_ = track.number;
    if (track_ == 1) dataBlocks = track.blocks;
    return true;
  }
  bool Sector(const uint8_t* sector) override {
    if (track_ == 1) iso.append(reinterpret_cast<const char*>(sector) + 24, 2048);
    return true;
  }
  bool Finish() override { return true; }
  std::string Error() const override { return {}; }
  std::string iso;
  uint32_t dataBlocks = 0;

 private:
  int track_ = 0;
};

// The disc's own folders and files go onto the data track after the control files, with their bytes and
// dates, also inside a folder of the Video CD's own; the layout the album's length is estimated from is the
// one written; a name the Video CD needs is refused.
TEST_F(AuthoringDisc, TheDiscsOwnFilesJoinTheDataTrack) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("isoinfo");
  ASSERT_TRUE(MakeStream("one.mpg", "pal-vcd", "352x288", "0.3"));
  std::string big(5000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + 1);
  MemoryTree t;
  t.Folder({"DOCS"});
  t.File({"DOCS", "NOTE.TXT;1"}, big);
  t.Folder({"EXT"});
  t.File({"EXT", "MINE.TXT;1"}, "inside a Video CD folder");
  t.File({"README.TXT;1"}, "");
  const VcdScript s = Script(false, {"one.mpg"});
  DataTrackSink sink;
  std::string error;
  ASSERT_EQ(AuthorDisc(s, sink, nullptr, error, &t.tree), AuthorResult::kBuilt) << error;
  EXPECT_EQ(t.opened, t.closed);
  EXPECT_EQ(DataTrackBlocks(s, &t.tree, {0.3}, error), sink.dataBlocks) << error;
  const std::string iso = At("data.iso");
  std::ofstream(iso, std::ios::binary) << sink.iso;
  EXPECT_EQ(RunTool({"isoinfo", "-i", iso, "-x", "/DOCS/NOTE.TXT;1"}).out, big);
  EXPECT_EQ(RunTool({"isoinfo", "-i", iso, "-x", "/EXT/MINE.TXT;1"}).out, "inside a Video CD folder");
  const std::string listing = RunTool({"isoinfo", "-i", iso, "-l"}).out;
  EXPECT_NE(listing.find("Feb  3 2001"), std::string::npos) << listing;  // its date
  for (const char* name : {"README.TXT;1", "PSD_X.VCD;1", "INFO.VCD;1"}) EXPECT_NE(listing.find(name), std::string::npos);
  // The user's files come after the Video CD's fixed files.
  const size_t readme = listing.find("README.TXT;1");
  ASSERT_NE(readme, std::string::npos);
  const size_t bracket = listing.rfind('[', readme);
  EXPECT_GT(std::stoul(listing.substr(bracket + 1)), 184u) << listing;

  MemoryTree clash;
  clash.Folder({"VCD"});
  clash.File({"VCD", "INFO.VCD;1"}, "mine");
  EXPECT_EQ(AuthorDisc(s, sink, nullptr, error, &clash.tree), AuthorResult::kFailed);
  EXPECT_NE(error.find("VCD/INFO.VCD;1"), std::string::npos) << error;
  MemoryTree badName;
  badName.File({"lower.txt;1"}, "x");
  EXPECT_EQ(DataTrackBlocks(s, &badName.tree, {0.3}, error), 0u);
  EXPECT_NE(error.find("lower.txt"), std::string::npos) << error;
}

}  // namespace
