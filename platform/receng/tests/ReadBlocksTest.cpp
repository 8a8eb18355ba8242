// Reading blocks back from the disc in the selected recorder.
#include <vector>

#include "EngineFixture.h"

namespace {

class ReadBlocksTest : public EngineFixture {};

TEST_F(ReadBlocksTest, ReadsWrittenBlocksOnCdAndDvd) {
  for (simrec::Medium medium : {simrec::Medium::kCdR, simrec::Medium::kDvdPlusR}) {
    Insert(medium);
    ASSERT_EQ(Write(0, 10, 0x11), 0u);
    ASSERT_EQ(Write(10, 6, 0x22), 0u);
    _OPENREADPARAMS open{};
    open.kind = 2;
    ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
    std::vector<BYTE> buffer(16 * 2048);
    DWORD error = 1;
    ASSERT_EQ(Q9RE_ReadBlocks(buffer.data(), 8, 4, 4 * 2048, &error), 0u);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[2 * 2048 - 1], 0x11);
    EXPECT_EQ(buffer[2 * 2048], 0x22);
    EXPECT_EQ(buffer[4 * 2048 - 1], 0x22);
    EXPECT_EQ(Q9RE_CloseRead(nullptr), 0u);
  }
}

TEST_F(ReadBlocksTest, RefusesBadRequests) {
  Insert(simrec::Medium::kCdR);
  ASSERT_EQ(Write(0, 16, 0x11), 0u);
  std::vector<BYTE> buffer(17 * 2048);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 0, 1, 2048, nullptr), RE_NO_RECORDER);  // not opened
  _OPENREADPARAMS open{};
  EXPECT_EQ(Q9RE_OpenRead(&open, nullptr), RE_PARAMETER);  // kinds 1 and 2 only
  open.kind = 2;
  ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 0, 17, 17 * 2048, nullptr), RE_PARAMETER);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 0, 2, 2048, nullptr), RE_PARAMETER);
  DWORD error = 0;
  EXPECT_NE(Q9RE_ReadBlocks(buffer.data(), 5000, 1, 2048, &error), 0u);  // nothing written there
  EXPECT_EQ(error >> 28, 7u);
  EXPECT_EQ(Q9RE_CloseRead(nullptr), 0u);
  EXPECT_EQ(Q9RE_CloseRead(nullptr), RE_PARAMETER);
}

// Audio blocks come whole (2352 bytes of samples each, READ CD); a data track is no audio to the drive.
TEST_F(ReadBlocksTest, ReadsAudioBlocksOfAnAudioTrack) {
  path = testsupport::MakeTempDir("eng") + "/disc";
  simrec::SimDisc disc = simrec::MakeBlankDisc(simrec::Medium::kCdR);
  disc.finalized = true;
  for (simrec::TrackKind kind : {simrec::TrackKind::kAudio, simrec::TrackKind::kMode1}) {
    simrec::SimTrack& t = disc.AddTrack();
    t.kind = kind;
    t.control = kind == simrec::TrackKind::kAudio ? 0 : 4;
    t.start = kind == simrec::TrackKind::kAudio ? 0 : 300;
    t.length = 300;
    t.closed = true;
  }
  disc.sessions.back().leadOut = 600;
  disc.sessions.back().closed = true;
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(path, disc, error)) << error;
  {
    simrec::DiscFile file;
    ASSERT_TRUE(file.Open(path, error)) << error;
    std::vector<uint8_t> samples(2352);
    for (int32_t a = 0; a < 600; ++a) {
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 3 + size_t(a));
      ASSERT_TRUE(file.WriteBlocks(a, 1, samples.data()));
    }
  }
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(path, error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  int count = 0;
  ASSERT_NE(Q9RE_GetAvailRecorder(&count), nullptr);
  device = Q9RE_SelectRecorder(0);
  ASSERT_NE(device, nullptr);
  _OPENREADPARAMS open{};
  open.kind = 1;
  ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
  std::vector<BYTE> buffer(2 * 2352);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 10, 2, 2 * 2048, nullptr), RE_PARAMETER);
  ASSERT_EQ(Q9RE_ReadBlocks(buffer.data(), 10, 2, 2 * 2352, nullptr), 0u);
  for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], BYTE((i % 2352) * 3 + 10 + i / 2352)) << i;
  DWORD status = 0;
  EXPECT_NE(Q9RE_ReadBlocks(buffer.data(), 310, 1, 2352, &status), 0u);
  EXPECT_EQ(receng::SenseKey(status), 5) << "the data track is refused";
  EXPECT_EQ(Q9RE_CloseRead(nullptr), 0u);
}

}  // namespace
