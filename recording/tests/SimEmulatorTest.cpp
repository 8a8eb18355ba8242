// The simulated CD-ROM emulator driven through the emulator control: found by INQUIRY, never listed as a
// recorder, mounting a flat image that then reads as a CD-ROM, ejecting, and refusing what it cannot serve.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "EmulatorControl.h"
#include "EmulatorDiscImage.h"
#include "HeldRecorder.h"
#include "ImageTestUtil.h"
#include "OutsideTools.h"
#include "proc.h"
#include "ScsiBus.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "aspi.h"

namespace {

class SimEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTempDir("emu");
    std::string disc;
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
    ASSERT_TRUE(recorder);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder}), aspi::MakeSimulatedEmulatorBus()});
    OpenScsiTransports(nullptr);
    ForgetEmulatorSearch();
    RegisterEmulatorDiscImages();
  }
  void TearDown() override {
    CloseScsiTransports();
    ForgetRecorderList();
    aspi::SetBuses({});
    ForgetEmulatorSearch();
  }
  // A command without data or with data in; the result code.
  DWORD Send(std::initializer_list<BYTE> cdb, BYTE* data = nullptr, DWORD length = 0) {
    std::vector<BYTE> t{BYTE(cdb.size())};
    t.insert(t.end(), cdb);
    BYTE sense[64] = {};
    SCSI_REQUEST request{};
    InitScsiRequest(&request, t.data(), BYTE(GetEmulatorHostAdapter()), BYTE(GetEmulatorTarget()), 0,
                    data ? SCSI_DIR_IN : 0, sense, sizeof sense, data, length);
    return HvlSendCommand(0, 0, &request);
  }
  std::string dir;
  std::shared_ptr<simrec::SimRecorder> recorder;
};

TEST_F(SimEmulatorTest, MountedImageReadsAsACdRomUntilEjected) {
  ASSERT_TRUE(FindEmulator());
  EXPECT_EQ(GetEmulatorHostAdapter(), 1);
  int count = 0;
  Q9RE_GetAvailRecorder(&count);
  EXPECT_EQ(count, 1);  // the emulator records nothing
  EXPECT_FALSE(ScsiResultOk(Send({0x00, 0, 0, 0, 0, 0})));  // no medium yet

  std::string image(20 * 2048 + 100, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = char(i / 2048 + 1);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/preview.iso", image));
  const unsigned changes = aspi::MediumChanges();
  ASSERT_TRUE(PreviewInEmulator((dir + "/preview.iso").c_str()));
  EXPECT_EQ(aspi::MediumChanges(), changes + 1);  // the eject before found no medium: one change
  EXPECT_TRUE(ScsiResultOk(Send({0x00, 0, 0, 0, 0, 0})));
  BYTE capacity[8] = {};
  ASSERT_TRUE(ScsiResultOk(Send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, capacity, 8)));
  EXPECT_EQ(capacity[3], 20);  // last block: 21 blocks, the last one partial
  std::vector<BYTE> blocks(2 * 2048);
  ASSERT_TRUE(ScsiResultOk(Send({0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, blocks.data(), DWORD(blocks.size()))));
  EXPECT_EQ(std::string(blocks.begin(), blocks.end()), image.substr(16 * 2048, 2 * 2048));
  EXPECT_FALSE(ScsiResultOk(Send({0x28, 0, 0, 0, 0, 20, 0, 0, 2, 0}, blocks.data(), DWORD(blocks.size()))));

  EXPECT_TRUE(EjectEmulatorMedium());
  EXPECT_FALSE(ScsiResultOk(Send({0x00, 0, 0, 0, 0, 0})));
  EXPECT_EQ(aspi::MediumChanges(), changes + 2);
  EXPECT_TRUE(EjectEmulatorMedium());  // nothing left to eject: no change
  EXPECT_EQ(aspi::MediumChanges(), changes + 2);
}

TEST_F(SimEmulatorTest, WhatCannotBeServedIsRefused) {
  ASSERT_TRUE(FindEmulator());
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/empty.iso", ""));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/disc.q9d", std::string(4096, 'x')));
  const unsigned changes = aspi::MediumChanges();
  for (const std::string& path : {dir + "/fifo", dir + "/empty.iso", dir + "/missing.iso"}) {
    EXPECT_FALSE(PreviewInEmulator(path.c_str())) << path;
    EXPECT_FALSE(ScsiResultOk(GetEmulatorStatus()));
  }
  // A file that is no disc image is not presented as one.
  EXPECT_FALSE(LoadImageInEmulator((dir + "/disc.q9d").c_str()));
  // A path of 1024 bytes or more does not fit the request.
  EXPECT_FALSE(PreviewInEmulator((dir + "/" + std::string(1100, 'a')).c_str()));
  EXPECT_EQ(aspi::MediumChanges(), changes);  // no medium came
}

// A disc image of an audio track and a data track in session 1 and a raw Mode 2 data track in session 2:
// the emulator's drive shows its tracks, and the data tracks read back as the ISO 9660 volumes that
// genisoimage made, while the audio track's blocks are refused.
TEST_F(SimEmulatorTest, DiscImageFileReadsAsItsDataTracks) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  ASSERT_TRUE(FindEmulator());
  ASSERT_TRUE(testsupport::WriteFile(dir + "/a.txt", "first session\n"));
  ASSERT_EQ(proc::RunProgram({"genisoimage", "-quiet", "-V", "FIRST", "-o", dir + "/first.iso", dir + "/a.txt"}), 0);
  const std::string first = testsupport::ReadFile(dir + "/first.iso");
  const DWORD firstBlocks = DWORD(first.size() / 2048), audioBlocks = 300;
  // The second session's volume as genisoimage writes it for its place on the disc.
  const auto makeSecond = [this](DWORD start) {
    const int status = proc::RunProgram({"genisoimage", "-quiet", "-V", "SECOND", "-C", "0," + std::to_string(start),
                                         "-o", dir + "/second.iso", dir + "/a.txt"});
    return status == 0 ? testsupport::ReadFile(dir + "/second.iso") : std::string();
  };
  std::string second = makeSecond(0);
  const DWORD secondBlocks = DWORD(second.size() / 2048);
  ASSERT_GT(secondBlocks, 17u);

  const std::string path = dir + "/disc.q9d";
  int secondStart = 0;
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    ZEB_TRACKINFO audio = imgtest::Track(TM_CDDA, 7, audioBlocks), data = imgtest::Track(TM_CDROM, 0, firstBlocks);
    ZEB_TRACKINFO raw = imgtest::Track(TM_CDXA, 6, secondBlocks, TF_SESSION);
    ASSERT_TRUE(image.AddTrack(&audio, 1));
    ASSERT_TRUE(image.AddTrack(&data, 2));
    ASSERT_TRUE(image.AddTrack(&raw, 3));
    ASSERT_TRUE(image.GetTrackInfo(3, &secondStart, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    second = makeSecond(DWORD(secondStart));
    ASSERT_EQ(second.size(), size_t(secondBlocks) * 2048);
    const std::vector<uint8_t> silence(size_t(audioBlocks) * 2352);
    ASSERT_TRUE(image.WriteSectors(1, 0, silence.data(), DWORD(silence.size())));
    ASSERT_TRUE(image.WriteSectors(2, 0, first.data(), DWORD(first.size())));
    std::vector<uint8_t> sectors(size_t(secondBlocks) * 2352);
    for (DWORD b = 0; b < secondBlocks; ++b) {  // Mode 2 Form 1: sync, header, subheader, data
      uint8_t* s = sectors.data() + size_t(b) * 2352;
      std::memset(s + 1, 0xFF, 10);
      s[15] = 2;
      s[18] = s[22] = 0x08;
      std::memcpy(s + 24, second.data() + size_t(b) * 2048, 2048);
    }
    ASSERT_TRUE(image.WriteSectors(3, 0, sectors.data(), DWORD(sectors.size())));
    ASSERT_TRUE(image.Finish());
  }

  ASSERT_TRUE(LoadImageInEmulator(path.c_str()));
  BYTE toc[4 + 8 * 4] = {};
  ASSERT_TRUE(ScsiResultOk(Send({0x43, 0, 0, 0, 0, 0, 0, 0, sizeof toc, 0}, toc, sizeof toc)));
  EXPECT_EQ(toc[1], 2 + 8 * 4);
  EXPECT_EQ((toc[4 + 1] & 0x04), 0);  // track 1: audio
  EXPECT_EQ((toc[4 + 8 + 1] & 0x04), 4);
  BYTE session[12] = {};
  ASSERT_TRUE(ScsiResultOk(Send({0x43, 0, 1, 0, 0, 0, 0, 0, sizeof session, 0}, session, sizeof session)));
  EXPECT_EQ(session[3], 2);  // last session
  EXPECT_EQ(session[6], 3);  // its first track
  EXPECT_EQ(DWORD(session[8]) << 24 | DWORD(session[9]) << 16 | DWORD(session[10]) << 8 | session[11],
            DWORD(secondStart));

  // Each data track read through the drive, block by block as a reader does, is the volume made for it.
  const auto readTrack = [this](DWORD from, DWORD blocks) {
    std::string out(size_t(blocks) * 2048, '\0');
    for (DWORD b = 0; b < blocks; ++b) {
      const DWORD n = from + b;
      if (!ScsiResultOk(Send({0x28, 0, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n), 0, 0, 1, 0},
                             reinterpret_cast<BYTE*>(out.data()) + size_t(b) * 2048, 2048)))
        return std::string();
    }
    return out;
  };
  const DWORD firstStart = DWORD(toc[16]) << 24 | DWORD(toc[17]) << 16 | DWORD(toc[18]) << 8 | toc[19];
  EXPECT_GE(firstStart, audioBlocks);
  EXPECT_TRUE(readTrack(firstStart, firstBlocks) == first);
  const std::string readSecond = readTrack(DWORD(secondStart), secondBlocks);
  ASSERT_TRUE(readSecond == second);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/read.iso", readSecond));
  std::string listing;
  proc::RunProgramOutput({"isoinfo", "-l", "-N", std::to_string(secondStart), "-i", dir + "/read.iso"}, listing, 1 << 16);
  EXPECT_NE(listing.find("A.TXT;1"), std::string::npos) << listing;
  BYTE block[2048];
  EXPECT_FALSE(ScsiResultOk(Send({0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0}, block, sizeof block)));  // audio
  EXPECT_TRUE(EjectEmulatorMedium());
}

TEST(SimEmulatorAbsent, NoEmulatorWithoutItsBus) {
  ForgetEmulatorSearch();
  aspi::SetBuses({});
  OpenScsiTransports(nullptr);
  EXPECT_FALSE(FindEmulator());
  EXPECT_TRUE(GetEmulatorDriveLetter().empty());
  CloseScsiTransports();
  ForgetEmulatorSearch();
}

}  // namespace
