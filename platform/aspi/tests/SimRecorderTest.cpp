// The simulated recorder's write rules, answers and faults, driven by CDBs as an initiator sends them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "ScsiBus.h"
#include "SimRecorder.h"
#include "TestEnv.h"

namespace {

using namespace simrec;

class SimRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testsupport::MakeTempDir("sim") + "/disc";
    std::string error;
    ASSERT_TRUE(DiscFile::Create(path, MakeBlankDisc(Medium::kCdR, 2000), error)) << error;
    ASSERT_TRUE(recorder.Load(path, error)) << error;
    Cmd({0x00, 0, 0, 0, 0, 0});  // the unit attention of the loaded disc
  }
  ScsiOutcome Cmd(std::vector<uint8_t> cdb, DataDir dir = DataDir::kNone, std::vector<uint8_t>* data = nullptr) {
    cdb.resize(cdb.size() <= 6 ? 6 : cdb.size() <= 10 ? 10 : 12);
    return recorder.Execute(cdb.data(), int(cdb.size()), dir, data ? data->data() : nullptr,
                            data ? uint32_t(data->size()) : 0);
  }
  ScsiOutcome Write(uint32_t lba, uint16_t blocks) {
    std::vector<uint8_t> data(size_t(blocks) * 2048, 0x5A);
    return Cmd({0x2A, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                uint8_t(blocks >> 8), uint8_t(blocks), 0},
               DataDir::kOut, &data);
  }
  static std::string Sense(const ScsiOutcome& o) {
    char text[16];
    snprintf(text, sizeof text, "%X/%02X/%02X", o.sense[2], o.sense[12], o.sense[13]);
    return o.status == kStatusCheck ? text : "good";
  }
  std::string path;
  SimRecorder recorder;
};

TEST_F(SimRecorderTest, TrackAtOnceFollowsTheNextWritableAddress) {
  EXPECT_EQ(Sense(Write(5, 1)), "5/21/02");  // not at the next writable address
  EXPECT_EQ(Sense(Write(0, 16)), "good");
  EXPECT_EQ(Sense(Write(16, 4)), "good");
  EXPECT_EQ(Sense(Cmd({0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0})), "good");  // close session, no further one
  SimDisc disc = recorder.Disc();
  ASSERT_EQ(disc.tracks.size(), 1u);
  EXPECT_EQ(disc.tracks[0].length, 22);  // the run-out blocks of a data track
  EXPECT_TRUE(disc.finalized);
  EXPECT_EQ(Sense(Write(22, 1)), "5/21/02");  // a closed disc takes nothing more
  std::vector<uint8_t> block(2048);
  EXPECT_EQ(Sense(Cmd({0x28, 0, 0, 0, 0, 3, 0, 0, 1, 0}, DataDir::kIn, &block)), "good");
  EXPECT_EQ(block[100], 0x5A);
  // The disc file holds what was written.
  SimRecorder again;
  std::string error;
  ASSERT_TRUE(again.Load(path, error));
  EXPECT_EQ(again.Disc().tracks.size(), 1u);
}

TEST_F(SimRecorderTest, AWritePastCapacityFailsAndKeepsNothing) {
  EXPECT_EQ(Sense(Write(0, 2001)), "5/21/00");
  EXPECT_TRUE(recorder.Disc().tracks.empty());
  // A count without data to match is refused at once, and a short CDB reads as zeros beyond its end.
  EXPECT_EQ(Sense(Cmd({0xAA, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, DataDir::kOut)), "5/24/00");
  std::vector<uint8_t> speeds(64);
  const uint8_t shortCdb[10] = {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 4};
  EXPECT_EQ(recorder.Execute(shortCdb, 10, DataDir::kIn, speeds.data(), 64).status, kStatusGood);
}

TEST_F(SimRecorderTest, FaultsAndUnknownCommands) {
  EXPECT_EQ(Sense(Cmd({0xFF})), "5/20/00");
  recorder.InjectFault({FaultKind::kNoMedium, 1, -1, 0x00});
  EXPECT_EQ(Sense(Cmd({0x00})), "2/3A/00");
  EXPECT_EQ(Sense(Cmd({0x00})), "good");
  recorder.InjectFault({FaultKind::kBusy, 1});
  EXPECT_EQ(Cmd({0x00}).status, kStatusBusy);
  recorder.InjectFault({FaultKind::kTimeout, 1});
  EXPECT_TRUE(Cmd({0x00}).timedOut);
  recorder.InjectFault({FaultKind::kWriteError, 1, 3});
  EXPECT_EQ(Sense(Write(0, 8)), "3/0C/00");
  EXPECT_EQ(recorder.Disc().tracks[0].length, 3);
  recorder.InjectFault({FaultKind::kBufferUnderrun, 1});
  EXPECT_EQ(Sense(Cmd({0x00})), "good");  // an underrun hits writes only
  EXPECT_EQ(Sense(Write(3, 1)), "3/0C/09");
  recorder.SetTray(Tray::kOpen);
  EXPECT_EQ(Sense(Cmd({0x00})), "2/3A/02");
  recorder.SetTray(Tray::kClosed);
  EXPECT_EQ(Sense(Cmd({0x00})), "6/28/00");
  EXPECT_EQ(Sense(Cmd({0x00})), "good");
  std::vector<Fault> parsed;
  EXPECT_TRUE(ParseFaults("busy*2,writeerror@40,timeout:2a", parsed));
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[1].block, 40);
  EXPECT_EQ(parsed[2].opcode, 0x2A);
  EXPECT_FALSE(ParseFaults("writeerror@x", parsed));
}

TEST_F(SimRecorderTest, SessionAtOnceFollowsTheCueSheet) {
  // Page 05h: session at once, audio, raw blocks, no next session.
  std::vector<uint8_t> page(8 + 52, 0);
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 0x02;
  ASSERT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
  // Seventeen tracks of ten blocks; track 2 has an ISRC and a pregap of five blocks.
  std::vector<uint8_t> cue;
  auto entry = [&](uint8_t ctlAdr, uint8_t tno, uint8_t index, int32_t address) {
    const int32_t a = address + 150;
    cue.insert(cue.end(), {ctlAdr, tno, index, 0, 0, uint8_t(a / 4500), uint8_t(a / 75 % 60), uint8_t(a % 75)});
  };
  entry(0x01, 0, 0, -150);
  for (int t = 1; t <= 17; ++t) {
    if (t == 2) {
      cue.insert(cue.end(), {0x03, 2, 'D', 'E', 'A', 'B', 'C', '2', 0x03, 2, '4', '0', '0', '0', '0', '1', 0});
      cue.resize(cue.size() - 1);
      entry(0x01, 2, 0, 5);
    }
    if (t == 1) entry(0x01, 1, 0, -150);
    entry(0x01, uint8_t(t), 1, 10 * (t - 1));
  }
  entry(0x01, 0xAA, 1, 170);
  ASSERT_EQ(Sense(Cmd({0x5D, 0, 0, 0, 0, 0, uint8_t(cue.size() >> 16), uint8_t(cue.size() >> 8), uint8_t(cue.size()), 0},
                      DataDir::kOut, &cue)),
            "good");
  std::vector<uint8_t> audio(size_t(320) * 2352, 0x11);
  const int32_t first = -150;
  ASSERT_EQ(Sense(Cmd({0x2A, 0, 0xFF, 0xFF, 0xFF, uint8_t(first & 0xFF), 0, 0x01, 0x40, 0}, DataDir::kOut, &audio)), "good");
  ASSERT_EQ(Sense(Cmd({0x35})), "good");
  SimDisc disc = recorder.Disc();
  ASSERT_EQ(disc.tracks.size(), 17u);
  EXPECT_TRUE(disc.finalized);
  EXPECT_EQ(disc.tracks[16].start, 160);
  EXPECT_EQ(disc.tracks[16].length, 10);
  EXPECT_EQ(disc.tracks[0].length, 5);  // up to track 2's pregap
  EXPECT_EQ(disc.tracks[1].pregap, 5);
  EXPECT_EQ(disc.tracks[1].isrc, "DEABC2400001");
  EXPECT_EQ(disc.sessions[0].leadOut, 170);
}

// What MMC drives refuse: an audio track after a data track with no pregap of two seconds, and a DVD-R
// written at once that is to stay open for another session.
TEST_F(SimRecorderTest, RefusesLayoutsMediaCannotTake) {
  std::vector<uint8_t> page(8 + 52, 0);
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 0x02;  // at once
  page[12] = 0x08;  // mode 1 blocks
  ASSERT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
  const auto cueWithPregap = [](int32_t pregap) {
    std::vector<uint8_t> cue;
    auto entry = [&](uint8_t ctlAdr, uint8_t tno, uint8_t index, uint8_t form, int32_t address) {
      const int32_t a = address + 150;
      cue.insert(cue.end(), {ctlAdr, tno, index, form, 0, uint8_t(a / 4500), uint8_t(a / 75 % 60), uint8_t(a % 75)});
    };
    entry(0x41, 0, 0, 0x10, -150);
    entry(0x41, 1, 0, 0x10, -150);
    entry(0x41, 1, 1, 0x10, 0);  // a data track
    if (pregap) entry(0x01, 2, 0, 0x00, 300 - pregap);
    entry(0x01, 2, 1, 0x00, 300);  // then audio
    entry(0x01, 0xAA, 1, 0x00, 600);
    return cue;
  };
  const auto send = [&](std::vector<uint8_t> cue) {
    return Sense(Cmd({0x5D, 0, 0, 0, 0, 0, 0, uint8_t(cue.size() >> 8), uint8_t(cue.size()), 0}, DataDir::kOut, &cue));
  };
  EXPECT_EQ(send(cueWithPregap(0)), "5/26/00");
  EXPECT_EQ(send(cueWithPregap(75)), "5/26/00");
  EXPECT_EQ(send(cueWithPregap(150)), "good");

  std::string error;
  const std::string dvd = testsupport::MakeTempDir("dvd") + "/disc";
  ASSERT_TRUE(DiscFile::Create(dvd, MakeBlankDisc(Medium::kDvdMinusR, 20000), error)) << error;
  ASSERT_TRUE(recorder.Load(dvd, error)) << error;
  Cmd({0x00, 0, 0, 0, 0, 0});
  page[11] = 0xC0;  // a next session may follow
  EXPECT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "5/26/00");
  page[11] = 0x00;  // the disc is closed at the end
  EXPECT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
  page[10] = 0x00;  // incremental: open for more
  page[11] = 0xC0;
  EXPECT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
}

// Writes at once need their layout first, as drives do: a CD a cue sheet (and a track begun track at
// once is not continued at once), a DVD-R a reserved track.
TEST_F(SimRecorderTest, AtOnceWritesWithoutTheirLayoutAreRefused) {
  const auto writeType = [&](uint8_t type) {
    std::vector<uint8_t> page(8 + 52, 0);
    page[8] = 0x05;
    page[9] = 0x32;
    page[10] = type;
    page[11] = 0x04;  // data track
    page[12] = 0x08;  // mode 1 blocks
    return Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page));
  };
  ASSERT_EQ(writeType(2), "good");
  EXPECT_EQ(Sense(Write(0, 16)), "5/2C/00");  // no cue sheet
  ASSERT_EQ(writeType(1), "good");
  ASSERT_EQ(Sense(Write(0, 16)), "good");  // a track begun track at once
  EXPECT_EQ(writeType(2), "5/26/00");
  EXPECT_EQ(writeType(1), "good");
  EXPECT_EQ(Sense(Write(16, 16)), "good");

  std::string error;
  const std::string dvd = testsupport::MakeTempDir("dvd") + "/disc";
  ASSERT_TRUE(DiscFile::Create(dvd, MakeBlankDisc(Medium::kDvdMinusR, 20000), error)) << error;
  ASSERT_TRUE(recorder.Load(dvd, error)) << error;
  Cmd({0x00, 0, 0, 0, 0, 0});
  ASSERT_EQ(writeType(2), "good");
  EXPECT_EQ(Sense(Write(0, 16)), "5/2C/00");  // no reserved track
  ASSERT_EQ(Sense(Cmd({0x53, 0, 0, 0, 0, 0, 0, 0, 16, 0})), "good");
  EXPECT_EQ(Sense(Write(0, 16)), "good");
}

// A reserved audio track closed before it is full is padded with silence to its reserved length: whole
// audio blocks, read from a block of silence as large as they are.
TEST_F(SimRecorderTest, AReservedAudioTrackClosedEarlyIsPaddedWithSilence) {
  std::vector<uint8_t> page(8 + 52, 0);
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 1;  // track at once
  page[11] = 0;  // audio, two channels
  page[12] = 0;  // raw 2352-byte blocks
  ASSERT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
  ASSERT_EQ(Sense(Cmd({0x53, 0, 0, 0, 0, 0, 0, 0, 16, 0})), "good");
  EXPECT_EQ(Sense(Cmd({0x5B, 0, 1, 0, 0, 1, 0, 0, 0, 0})), "good");  // close the track
  const SimDisc disc = recorder.Disc();
  ASSERT_EQ(disc.tracks.size(), 1u);
  EXPECT_EQ(disc.tracks[0].kind, TrackKind::kAudio);
  EXPECT_EQ(disc.tracks[0].length, 16);
}

TEST(SimDiscFileTest, ADamagedHeaderIsRefused) {
  const std::string dir = testsupport::MakeTempDir("sim");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/bad", "TESSARO SIMULATED DISC 1\nmedium cdr\ntrack 7 1 0 0 0 0 0 0 1 - -\nend\n"));
  DiscFile file;
  std::string error;
  EXPECT_FALSE(file.Open(dir + "/bad", error));
  EXPECT_NE(error.find("damaged"), std::string::npos);
  EXPECT_FALSE(file.Open(dir, error));  // a folder is not a disc file
}

// Damage a drive would not hide: tracks that overlap and a block area cut short are refused.
TEST_F(SimRecorderTest, DamagedDiscFilesAreRefused) {
  ASSERT_EQ(Sense(Write(0, 100)), "good");
  ASSERT_EQ(Sense(Cmd({0x5B, 0, 1, 0, 0, 1, 0, 0, 0, 0})), "good");  // close the track
  const SimDisc written = recorder.Disc();
  ASSERT_EQ(written.tracks.size(), 1u);
  const std::string dir = testsupport::MakeTempDir("damaged");
  std::string error;
  DiscFile file;

  SimDisc overlapping = written;
  SimTrack second = overlapping.tracks[0];
  second.number = 2;
  second.start = overlapping.tracks[0].End() - 10;
  overlapping.tracks.push_back(second);
  ASSERT_TRUE(DiscFile::Create(dir + "/overlap", overlapping, error)) << error;
  EXPECT_FALSE(file.Open(dir + "/overlap", error));
  EXPECT_NE(error.find("overlaps"), std::string::npos) << error;

  const std::string cut = dir + "/cut";
  ASSERT_EQ(std::system(("cp " + path + " " + cut).c_str()), 0);
  for (int64_t blocks : {50, 0}) {  // inside the track, and right at the header
    ASSERT_EQ(truncate(cut.c_str(), kDiscHeaderBytes + blocks * written.BlockBytes()), 0);
    EXPECT_FALSE(file.Open(cut, error)) << blocks;
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    SimRecorder other;
    EXPECT_FALSE(other.Load(cut, error));
  }
}

// A disc file the user may only read can be inspected; opened for reading, nothing is written to it.
TEST_F(SimRecorderTest, ReadOnlyDiscFilesAreInspectedWithoutWriting) {
  ASSERT_EQ(Sense(Write(0, 100)), "good");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::string error;
  DiscFile file;
  if (access(path.c_str(), W_OK) != 0) {  // only where file modes bind us
    EXPECT_FALSE(file.Open(path, error));
  }
  ASSERT_TRUE(file.Open(path, error, true)) << error;
  EXPECT_EQ(file.Disc().tracks.size(), 1u);
  std::vector<uint8_t> block(size_t(file.Disc().BlockBytes()));
  EXPECT_TRUE(file.ReadBlocks(99, 1, block.data()));
  EXPECT_EQ(block[16], 0x5A);  // the user data of the mode 1 sector
  EXPECT_FALSE(file.WriteBlocks(99, 1, block.data()));
  EXPECT_FALSE(file.SaveHeader());
}

// Track lines a damaged or hostile disc file may hold: each makes the file a warning of the scan, and
// the program that scans goes on.
TEST(SimDiscFileTest, DamagedTrackLinesBecomeWarnings) {
  const std::string dir = testsupport::MakeTempDir("sim");
  const std::string head = "TESSARO SIMULATED DISC 1\nmedium cdr\ncapacity 2000\nsession 1 0 0\n";
  const char* const tracks[] = {
      "track 1 1 1 4 0 0 10 0 1 - x\n",                       // an index that is no number
      "track 1 1 1 4 0 0 10 0 1 - 1,-\n",                     // a sign alone
      "track 1 1 1 4 0 0 10 0 1 - 1,,2\n",                    // an empty item
      "track 1 1 1 4 0 0 10 0 1 - 1,\n",                      // a trailing comma
      "track 1 1 1 4 0 0 10 0 1 - 99999999999999999999\n",    // beyond 64 bits
      "track 1 1 1 4 0 0 10 0 1 - 4294967296\n",              // beyond 32 bits
      "track 1 1 1 4 2147483000 0 2000 0 1 - -\n",            // start + length beyond 32 bits
      "track 1 1 1 4 0 0 10 2147483647 1 - -\n",              // a reservation beyond the disc
  };
  for (const char* track : tracks) {
    SCOPED_TRACE(track);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/bad.disc", head + track + "end\n"));
    DiscFile file;
    std::string error;
    EXPECT_FALSE(file.Open(dir + "/bad.disc", error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    std::vector<std::string> warnings;
    EXPECT_EQ(aspi::MakeSimulatedBus(dir + "/bad.disc", &warnings), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("bad.disc"), std::string::npos) << warnings[0];
  }
  // The same line with a sound index list is a disc (with the track's blocks after the header).
  ASSERT_TRUE(testsupport::WriteFile(dir + "/good.disc", head + "track 1 1 1 4 0 0 10 0 1 - 0,-5,7\nend\n"));
  ASSERT_EQ(truncate((dir + "/good.disc").c_str(), kDiscHeaderBytes + 10 * kCdBlockBytes), 0);
  DiscFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir + "/good.disc", error)) << error;
  EXPECT_EQ(file.Disc().tracks[0].indexes, (std::vector<int32_t>{0, -5, 7}));
}

// A disc file whose open session holds no track: closing it drops the session, and nothing is finalized.
TEST(SimDiscFileTest, ClosingASessionWithoutTracksDropsIt) {
  const std::string path = testsupport::MakeTempDir("sim") + "/empty-session.disc";
  ASSERT_TRUE(testsupport::WriteFile(
      path, "TESSARO SIMULATED DISC 1\nmedium dvd-r\ncapacity 5000\nsession 1 0 0\nend\n"));
  SimRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Load(path, error)) << error;
  std::vector<uint8_t> cdb = {0x00, 0, 0, 0, 0, 0};
  recorder.Execute(cdb.data(), 6, DataDir::kNone, nullptr, 0);  // the unit attention of the loaded disc
  for (uint8_t function : {2, 6}) {
    SCOPED_TRACE(int(function));
    cdb = {0x5B, 0, function, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(recorder.Execute(cdb.data(), 10, DataDir::kNone, nullptr, 0).status, kStatusGood);
  }
  DiscFile file;
  ASSERT_TRUE(file.Open(path, error)) << error;
  EXPECT_TRUE(file.Disc().sessions.empty());
  EXPECT_FALSE(file.Disc().finalized);
}

// Numbers far outside the disc in READ TRACK INFORMATION and READ CD, and READ CD without a buffer.
TEST_F(SimRecorderTest, CommandsWithNumbersBeyondTheDiscAreRefused) {
  ASSERT_EQ(Sense(Write(0, 4)), "good");
  std::vector<uint8_t> info(36);
  for (uint32_t n : {0x80000000u, 0xFFFFFFFEu, 0x7FFFFFFFu}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Sense(Cmd({0x52, 0x01, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0, 36, 0},
                        DataDir::kIn, &info)),
              "5/24/00");  // track
    EXPECT_EQ(Sense(Cmd({0x52, 0x02, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0, 36, 0},
                        DataDir::kIn, &info)),
              "5/24/00");  // session
  }
  std::vector<uint8_t> sectors(2352 * 2);
  EXPECT_EQ(Sense(Cmd({0xBE, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0xF8, 0}, DataDir::kIn, &sectors)), "5/21/00");
  // No fields asked and no buffer: nothing to copy, nothing copied.
  ScsiOutcome empty = Cmd({0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x00, 0});
  EXPECT_EQ(Sense(empty), "good");
  EXPECT_EQ(empty.transferred, 0u);
}

}  // namespace

namespace {

// In real time the buffer drains at the write speed: a host that pauses longer than the buffer lasts
// causes an underrun; one that keeps up does not.
TEST_F(SimRecorderTest, RealTimeBufferDrainsAtTheWriteSpeed) {
  std::vector<uint8_t> page(8 + 52, 0);
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 0x41;  // track at once with buffer under-run protection
  page[11] = 0x04;
  page[12] = 0x08;
  ASSERT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
  recorder.SetRealTime(true);
  ASSERT_EQ(Sense(Cmd({0xBB, 0, 0xFF, 0xFF, 0, 176, 0, 0, 0, 0, 0, 0})), "good");  // 1x: 176 kB/s
  ASSERT_EQ(Sense(Write(0, 16)), "good");  // 32 KiB: about 0.19 s of writing
  ASSERT_EQ(Sense(Write(16, 16)), "good");
  EXPECT_EQ(recorder.Streaming().underruns, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  ASSERT_EQ(Sense(Write(32, 16)), "good");
  EXPECT_EQ(recorder.Streaming().underruns, 1);
  EXPECT_EQ(recorder.Streaming().lowestPercent, 0) << "the buffer ran dry before it was ever full";
  std::vector<uint8_t> cap(12, 0);
  ASSERT_EQ(Sense(Cmd({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, DataDir::kIn, &cap)), "good");
  const uint32_t free = uint32_t(cap[8]) << 24 | uint32_t(cap[9]) << 16 | uint32_t(cap[10]) << 8 | cap[11];
  EXPECT_GT(free, SimRecorder::kBufferBytes - 32768);  // at most the last write is waiting
}

// A write that waits for room in the full buffer lets go of the unit meanwhile: another command is
// answered while the drive works the buffer down.
TEST_F(SimRecorderTest, WriteWaitingForRoomLeavesTheUnitToOtherCommands) {
  recorder.SetRealTime(true);
  ASSERT_EQ(Sense(Cmd({0xBB, 0, 0xFF, 0xFF, 0, 176, 0, 0, 0, 0, 0, 0})), "good");  // 1x: 176 kB/s
  const uint16_t full = uint16_t(SimRecorder::kBufferBytes / 2048);
  ASSERT_EQ(Sense(Write(0, full)), "good");
  std::atomic<bool> ended{false};
  std::thread writer([&] {
    EXPECT_EQ(Sense(Write(full, 176)), "good");  // about two seconds until there is room
    ended = true;
  });
  // The question comes once the write waits for room.
  while (recorder.WritesWaitingForRoom() == 0 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(ended) << "the write never waited for room";
  ScsiOutcome ready;
  do ready = Cmd({0x00, 0, 0, 0, 0, 0});  // a pending unit attention is answered first
  while (ready.status != kStatusGood);
  // Answered while the write still waits: its blocks are not on the disc yet.
  EXPECT_EQ(recorder.Disc().NextWritable(), full);
  writer.join();
}

// At a drive's pace closing a session takes the time of its lead-in and lead-out at the write speed; with
// the immediate bit the command returns at once and the unit is not ready until the work is done, while
// it still tells who it is.
TEST_F(SimRecorderTest, ClosingAtADrivesPaceKeepsTheUnitBusy) {
  recorder.SetPace(0.01);
  ASSERT_EQ(Sense(Cmd({0xBB, 0, 0xFF, 0xFF, 0, 176, 0, 0, 0, 0, 0, 0})), "good");  // 1x: 176 kB/s
  ASSERT_EQ(Sense(Write(0, 16)), "good");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Sense(Cmd({0x5B, 0x01, 2, 0, 0, 0, 0, 0, 0, 0})), "good");  // immediate
  EXPECT_EQ(Sense(Cmd({0x00, 0, 0, 0, 0, 0})), "2/04/07");
  EXPECT_EQ(Sense(Write(22, 1)), "2/04/07");
  std::vector<uint8_t> inquiry(36);
  EXPECT_EQ(Sense(Cmd({0x12, 0, 0, 0, 36, 0}, DataDir::kIn, &inquiry)), "good");
  const double expected = 0.01 * kFirstSessionGap * kCdBlockBytes / 176000.0;
  while (Sense(Cmd({0x00, 0, 0, 0, 0, 0})) != "good") {
    ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), expected + 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), expected);
  EXPECT_TRUE(recorder.Disc().finalized);
}

// The next disc goes in when the tray closes after an eject: a new blank copy of a template beside the
// first disc, or the disc files of a folder in name order, each once; with none left the disc stays.
TEST_F(SimRecorderTest, TrayClosedAfterAnEjectTakesTheNextDisc) {
  const auto eject = [&] { return Sense(Cmd({0x1B, 0, 0, 0, 0x02, 0})); };
  const auto load = [&] { return Sense(Cmd({0x1B, 0, 0, 0, 0x03, 0})); };
  ASSERT_EQ(Sense(Write(0, 16)), "good");
  ASSERT_EQ(Sense(Cmd({0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0})), "good");
  ASSERT_EQ(load(), "good");  // closing a closed tray changes nothing
  EXPECT_EQ(recorder.DiscPath(), path);

  const std::string dir = testsupport::MakeTempDir("next");
  std::string error;
  ASSERT_TRUE(DiscFile::Create(dir + "/template", MakeBlankDisc(Medium::kCdRw, 3000), error)) << error;
  recorder.SetNextDiscs(dir + "/template");
  ASSERT_EQ(eject(), "good");
  EXPECT_EQ(Sense(Cmd({0x00, 0, 0, 0, 0, 0})), "2/3A/02");  // tray open
  ASSERT_EQ(load(), "good");
  EXPECT_EQ(Sense(Cmd({0x00, 0, 0, 0, 0, 0})), "6/28/00");  // a new medium
  EXPECT_EQ(recorder.DiscPath(), path + ".2");
  EXPECT_TRUE(recorder.Disc().Blank());
  EXPECT_EQ(recorder.Disc().medium, Medium::kCdRw);
  EXPECT_EQ(recorder.Disc().capacity, 3000);
  DiscFile first;
  ASSERT_TRUE(first.Open(path, error, true)) << error;
  EXPECT_TRUE(first.Disc().finalized);  // the written disc kept what it holds

  const std::string folder = testsupport::MakeTempDir("discs");
  ASSERT_TRUE(DiscFile::Create(folder + "/b", MakeBlankDisc(Medium::kCdR, 2000), error)) << error;
  ASSERT_TRUE(DiscFile::Create(folder + "/a", MakeBlankDisc(Medium::kCdR, 2000), error)) << error;
  ASSERT_TRUE(testsupport::WriteFile(folder + "/0-notes.txt", "not a disc"));
  recorder.SetNextDiscs(folder);
  for (const char* next : {"/a", "/b", "/b"}) {
    ASSERT_EQ(eject(), "good");
    ASSERT_EQ(load(), "good");
    Cmd({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(recorder.DiscPath(), folder + next);
  }
}

// A test write cancelled halfway is forgotten once the tray opens: the next test write of the same disc
// starts again at its next writable address, after an eject by command and after the tray was pulled.
TEST_F(SimRecorderTest, OpeningTheTrayForgetsATestWriteUnderWay) {
  std::vector<uint8_t> page(8 + 52, 0);
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 0x11;  // test write, track at once
  page[11] = 0x04;
  page[12] = 0x08;
  ASSERT_EQ(Sense(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, DataDir::kOut, &page)), "good");
  const std::function<void()> opens[] = {
      [&] {
        ASSERT_EQ(Sense(Cmd({0x1B, 0, 0, 0, 0x02, 0})), "good");
        ASSERT_EQ(Sense(Cmd({0x1B, 0, 0, 0, 0x03, 0})), "good");
      },
      [&] {
        recorder.SetTray(Tray::kOpen);
        recorder.SetTray(Tray::kClosed);
      }};
  ASSERT_EQ(Sense(Write(0, 16)), "good");
  ASSERT_EQ(Sense(Write(0, 16)), "5/21/02") << "while the tray stays in, the test write goes on from block 16";
  for (const auto& open : opens) {
    open();
    Cmd({0x00, 0, 0, 0, 0, 0});  // the unit attention of the closed tray
    EXPECT_EQ(Sense(Write(0, 16)), "good") << "the test write starts again at block 0";
  }
  EXPECT_TRUE(recorder.Disc().Blank());
}

// Without under-run protection a buffer that runs empty ends the write: the disc would be ruined.
TEST_F(SimRecorderTest, UnderrunWithoutProtectionFailsTheWrite) {
  recorder.SetRealTime(true);  // the loaded page: track at once, no under-run protection
  ASSERT_EQ(Sense(Cmd({0xBB, 0, 0xFF, 0xFF, 0, 176, 0, 0, 0, 0, 0, 0})), "good");
  ASSERT_EQ(Sense(Write(0, 16)), "good");
  std::this_thread::sleep_for(std::chrono::milliseconds(450));  // 32 KiB last about 0.19 s at 1x
  EXPECT_EQ(Sense(Write(16, 16)), "3/0C/09");
  EXPECT_EQ(recorder.Streaming().underruns, 1);
}

// A FIFO named as a new disc file is refused and stays a FIFO: the finished file would have replaced it.
TEST(SimDiscFile, ADeviceOrFifoIsNotReplaced) {
  const std::string fifo = testsupport::MakeTempDir("simdisc") + "/disc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(DiscFile::Create(fifo, MakeBlankDisc(Medium::kCdR, 2000), error));
  EXPECT_FALSE(error.empty());
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
