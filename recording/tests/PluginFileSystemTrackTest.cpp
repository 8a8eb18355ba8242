// A plug-in job that owns the data-disc file system: its file-system track (OTF, FILESYS and
// TF_PLUGIN_FS) is read on the fly from the data-disc job, which gets ready with the write's build flags
// before the owner builds; every other track comes from its own job.
#include <gtest/gtest.h>

#include <cstring>

#include "../../core/tests/DocTestJobs.h"
#include "HeldRecorder.h"
#include "ImageFile.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "WriteJob.h"

namespace {

constexpr DWORD kKey = 7;
constexpr DWORD kBlocks = 40;

// Fills whole 2048-byte blocks with seed + block number, from the block the source has reached.
DWORD FillBlocks(void* buffer, DWORD bytes, char seed, DWORD& next) {
  auto* out = static_cast<char*>(buffer);
  for (DWORD b = 0; b < bytes / 2048; ++b, ++next) std::memset(out + b * 2048, seed + int(next % 26), 2048);
  return bytes;
}

// The plug-in job: one data track that carries the file system; its own data is 'a'.., never wanted here.
class OwnerJob : public doctest::CTestJob {
 public:
  WORD GetTracks(ZEB_TRACKINFO* records, int) override {
    if (records) {
      records[0].wTrackMode = TM_CDROM;
      records[0].wDataMode = 0;
      records[0].dwLength = kBlocks;
      records[0].dwFlags = TF_OTF | TF_FILESYS | TF_PLUGIN_FS;
      records[0].dwPrivate = kKey;
    }
    return 1;
  }
  int Build(char**, int count, const char*, void*, DWORD) override { return count; }
  DWORD FillBuffer(DWORD, void* buffer, DWORD bytes) override {
    if (!buffer) return bytes;
    return FillBlocks(buffer, bytes, 'a', next);
  }
  DWORD next = 0;
};

// The data-disc job: it delivers the owner's file system ('A'..) once it was made ready for the write.
class DataDiscJob : public doctest::CTestJob {
 public:
  BOOL BeginOnTheFlyWrite(DWORD buildFlags) override {
    begun.push_back(buildFlags);
    return TRUE;
  }
  DWORD FillBuffer(DWORD key, void* buffer, DWORD bytes) override {
    if (!buffer) {
      next = 0;
      return bytes && !begun.empty() && key == kKey ? bytes : 0;
    }
    return FillBlocks(buffer, bytes, 'A', next);
  }
  std::vector<DWORD> begun;
  DWORD next = 0;
};

class PluginFileSystemTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    image = testsupport::MakeTempDir("fs") + "/disc.q9d";
    SetImageFileAsker([this](CString& path, CString&) {
      path = image;
      return TRUE;
    });
    doc.Jobs().push_back(owner);
    SetDataDiscJob(&dataDisc);
  }
  void TearDown() override {
    SetDataDiscJob(nullptr);
    SetImageFileAsker(nullptr);
  }
  // The first bytes of each block of the image's track 1.
  std::string TrackSeeds() {
    CImageFile read;
    EXPECT_TRUE(read.Open(image.c_str()));
    std::vector<char> back(kBlocks * 2048);
    EXPECT_TRUE(read.ReadSectors(1, 0, back.data(), DWORD(back.size())));
    std::string seeds;
    for (DWORD b = 0; b < kBlocks; ++b) seeds += back[b * 2048];
    return seeds;
  }
  static std::string Expected(char seed) {
    std::string seeds;
    for (DWORD b = 0; b < kBlocks; ++b) seeds += char(seed + int(b % 26));
    return seeds;
  }

  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  OwnerJob* owner = new OwnerJob;
  DataDiscJob dataDisc;
  std::string image;
};

TEST_F(PluginFileSystemTrack, TheDataDiscJobDeliversTheOwnersFileSystem) {
  dataDisc.m_pFSOwner = owner;
  ASSERT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Write process completed successfully");
  const DWORD buildFlags = ComposeBuildFlags(kMakeImageFileOptions | DISCOPT_NOOTF, GetAppSettings().m_finalizeMode);
  EXPECT_EQ(dataDisc.begun, std::vector<DWORD>{buildFlags});
  EXPECT_EQ(TrackSeeds(), Expected('A'));
  EXPECT_EQ(owner->next, 0u) << "the owner's own data is not read";
}

// A job that does not own the file system delivers its own track, whatever the track's flags say.
TEST_F(PluginFileSystemTrack, AJobThatOwnsNoFileSystemDeliversItsOwnData) {
  ASSERT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  EXPECT_TRUE(dataDisc.begun.empty());
  EXPECT_EQ(TrackSeeds(), Expected('a'));
}

// Recorded on the fly: the engine's reads of the file-system track reach the data-disc job as well.
TEST_F(PluginFileSystemTrack, RecordedOnTheFlyFromTheDataDiscJob) {
  std::string discPath;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdR, discPath, 20000);
  ASSERT_TRUE(recorder);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  CAppSettings& s = GetAppSettings();
  s.m_recorderIds = {0};
  s.m_recorderCount = 1;
  s.m_finalizeMode = 1;
  s.m_speed = -1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  dataDisc.m_pFSOwner = owner;
  EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC | DISCOPT_WARNEMPTY, 0, 1), 1);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Write process completed successfully");
  EXPECT_EQ(dataDisc.begun, std::vector<DWORD>{DWORD(BUILD_ALWAYS | BUILD_RECORD | BUILD_DAO | BUILD_FINALIZE)});
  std::string back;
  ReadDiscThroughEngine(&back, int(kBlocks), true);
  std::string seeds;
  for (DWORD b = 0; b < kBlocks && b * 2048 < back.size(); ++b) seeds += back[b * 2048];
  EXPECT_EQ(seeds, Expected('A'));
  EXPECT_EQ(owner->next, 0u);
  DeselectRecorder();
  ForgetRecorderList();
  aspi::SetBuses({});
}

}  // namespace
