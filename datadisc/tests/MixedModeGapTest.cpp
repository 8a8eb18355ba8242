// A data disc followed by audio, recorded track at once on a simulated CD-R: the data track ends in its
// volume's run-out and the recorder's two blocks, with no post-gap on top, whether the data is read on the
// fly, cached first, or comes from the program's own disc image. cd-info and cdrdao read the disc back.
#include <unistd.h>

#include "CDJobFullImage.h"
#include "CDJobRAW.h"
#include "FSysFixture.h"
#include "HeldRecorder.h"
#include "IsoHostCallbacks.h"
#include "RecordingJobs.h"
#include "ScopedEnv.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "WriteThread.h"

namespace {

using testsupport::RunTool;

constexpr DWORD kAudioBlocks = 100;

bool HaveGapTool(const char* tool) { return RunTool({"sh", "-c", std::string("command -v ") + tool}).status == 0; }

class MixedModeGap : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, discPath);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(ChooseOnlyRecorder(recorder));
    RegisterRecordingJobs();
    RegisterWriteWorker();
    ::mkdir((base + "/Project").c_str(), 0755);
    std::string bytes(3'000'000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + i / 2048);
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/data.bin", bytes));
    AddFolder("Project");
    audioFile = base + "/song.raw";
    ASSERT_TRUE(testsupport::WriteFile(audioFile, std::string(kAudioBlocks * 2352, '\x11')));
  }
  void TearDown() override {
    SetImageFileAsker(nullptr);
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
    FSysJobTest::TearDown();
  }
  // Writes the project of the given jobs (the data disc first when asked) with the options; its result.
  int Write(std::vector<CCDJob*> jobs, DWORD options) {
    ScopedScriptedMessages messages;
    CTessaroDoc doc;
    doc.Jobs() = jobs;
    const int result = doc.WriteDisc(options, 0, options & DISCOPT_IMGFILE ? 0 : 1);
    doc.Jobs().clear();  // the test owns the jobs
    SetDataDiscJob(nullptr);
    job->Discard();
    for (const MessageRequest& m : messages.Shown()) EXPECT_EQ(m.text, "Write process completed successfully");
    return result;
  }
  CCDJobRAW* Audio() {
    auto* audio = new CCDJobRAW;
    audio->TakeDroppedFile(audioFile, 0);
    audios.emplace_back(audio);
    return audio;
  }
  // The volume's size from its primary volume descriptor at block 16 of the disc's first track.
  DWORD VolumeBlocks() {
    std::string head;
    const _DISC_EX disc = ReadDiscThroughEngine(&head, 17, true);
    EXPECT_EQ(disc.tracks, 2);
    if (head.size() < 17 * 2048) return 0;
    const auto* pvd = reinterpret_cast<const unsigned char*>(head.data() + 16 * 2048);
    return DWORD(pvd[80]) | DWORD(pvd[81]) << 8 | DWORD(pvd[82]) << 16 | DWORD(pvd[83]) << 24;
  }
  // Checks the disc: the data track is the volume, its run-out and the recorder's two blocks; the audio
  // follows after its pregap alone. cd-info and cdrdao read the same layout.
  void ExpectOneGap() {
    const DWORD volume = VolumeBlocks();
    ASSERT_GT(volume, 1000u);
    const _DISC_EX disc = ReadDiscThroughEngine(nullptr, 0, true);
    ASSERT_EQ(disc.tracks, 2);
    const DWORD dataLength = volume + RunOutBlocks(volume) + 2;
    const LONG audioStart = LONG(dataLength) + 150;
    EXPECT_EQ(disc.firstTrack->next->start, audioStart) << "volume " << volume;

    const std::string preload = testsupport::HelperDir() + "/../bench/libsimdrive.so";
    const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
    if (HaveGapTool("cd-info") && access(preload.c_str(), R_OK) == 0) {
      testsupport::ScopedEnv env("SIMDRIVE_DISC", discPath);
      env.Set("LD_PRELOAD", preload);
      auto shown = RunTool({"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
      char row[64];
      std::snprintf(row, sizeof row, "  2: %02d:%02d:%02d  %06d audio", int((audioStart + 150) / 4500),
                    int((audioStart + 150) / 75 % 60), int((audioStart + 150) % 75), int(audioStart));
      EXPECT_NE(shown.out.find(row), std::string::npos) << row << "\n" << shown.out;
    }
    if (HaveGapTool("cdrdao") && access(simdrive.c_str(), X_OK) == 0) {
      const std::string out = testsupport::MakeTempDir("export") + "/disc";
      ASSERT_EQ(RunTool({simdrive, "export", discPath, out}).status, 0);
      auto toc = RunTool({"cdrdao", "show-toc", out + ".toc"});
      ASSERT_EQ(toc.status, 0) << toc.out;
      // The data track ends where the audio's pregap begins.
      char where[64];
      std::snprintf(where, sizeof where, "(%6d)\n\nTRACK  2", int(dataLength));
      EXPECT_NE(toc.out.find(where), std::string::npos) << where << "\n" << toc.out;
    }
  }

  std::string discPath, audioFile;
  std::shared_ptr<simrec::SimRecorder> recorder;
  std::vector<std::unique_ptr<CCDJobRAW>> audios;
};

}  // namespace

// The data disc's own record, read on the fly or cached first, says that its track ends in its run-out.
TEST_F(MixedModeGap, DataDiscThenAudioTrackAtOnceHasOneGap) {
  for (DWORD cache : {DWORD(0), DWORD(DISCOPT_NOOTF)}) {
    SCOPED_TRACE(cache ? "Cache all data" : "on the fly");
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(discPath, simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error));
    ASSERT_TRUE(recorder->Load(discPath, error));
    ASSERT_EQ(Write({job, Audio()}, DISCOPT_CLSDSC | cache), 1);
    ExpectOneGap();
  }
}

// The program's own disc image of that project, recorded track at once, read on the fly or cached first:
// the image's data track says it too.
TEST_F(MixedModeGap, DiscImageOfTheProjectTrackAtOnceHasOneGap) {
  const std::string image = base + "/mixed.q9d";
  SetImageFileAsker([&](CString& path, CString&) {
    path = image;
    return TRUE;
  });
  ASSERT_EQ(Write({job, Audio()}, kMakeImageFileOptions), 1);
  for (DWORD cache : {DWORD(0), DWORD(DISCOPT_NOOTF)}) {
    SCOPED_TRACE(cache ? "Cache all data" : "on the fly");
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(discPath, simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error));
    ASSERT_TRUE(recorder->Load(discPath, error));
    auto* imageJob = new CCDJobFullImage;
    ASSERT_TRUE(imageJob->TakeDroppedImage(image, 0));
    std::unique_ptr<CCDJob> owned(imageJob);
    {
      ScopedScriptedMessages messages;
      CTessaroDoc doc;
      doc.Jobs() = {imageJob};
      EXPECT_EQ(doc.WriteDisc(DISCOPT_CLSDSC | cache, 0, 1), 1);
      doc.Jobs().clear();
    }
    ExpectOneGap();
  }
}
