// A track image project whose CD-Text lead-in file holds its packs once (far fewer blocks than the lead-in),
// opened from its file and written disc at once onto a simulated recorder: outside readers reach the
// recorder through the preload library and read the titles back from the disc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AppSettings.h"
#include "CdAudioWave.h"
#include "cdtext.h"
#include "HeldRecorder.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "RecorderJobHooks.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "WriteJob.h"
#include "WriteThread.h"

namespace {

// Four seconds (300 blocks) of CD audio as a WAVE file, each sample its own value.
std::string SeededCdAudioWave(uint8_t seed) {
  std::string samples(300 * 2352, '\0');
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = char(uint8_t(i * 7 + seed));
  return testsupport::CdAudioWave(samples);
}

// The lead-in's CD-Text as R-W subchannel data: a disc title, message and performer, two track titles.
std::string LeadInFile() {
  cdtext::Block block;
  block.language = cdtext::language::kEnglish;
  block.firstTrack = 1;
  block.lastTrack = 2;
  block.SetText(cdtext::kTitle, 0, "Evening Recordings");
  block.SetText(cdtext::kTitle, 1, "The First Song Of The Evening");
  block.SetText(cdtext::kTitle, 2, "Second Song, Played Late");
  block.SetText(cdtext::kPerformer, 0, "Harbour Quartet");
  block.SetText(cdtext::kPerformer, 1, "Harbour Quartet");
  block.SetText(cdtext::kPerformer, 2, "Harbour Quartet");
  block.SetText(cdtext::kMessage, 0, "Recorded live at the harbour hall on a long winter evening, two songs only");
  std::vector<uint8_t> packs;
  if (cdtext::BuildPacks({block}, packs) != cdtext::BuildError::kNone) return {};
  const std::vector<uint8_t> rw = cdtext::PacksToSubchannel(packs.data(), packs.size());
  return std::string(rw.begin(), rw.end());
}

class LeadInReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    preload = testsupport::HelperDir() + "/../bench/libsimdrive.so";
    if (access(preload.c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(ChooseOnlyRecorder(recorder));
    GetAppSettings().m_finalizeMode = 0;
    dir = testsupport::MakeTempDir("leadin");
  }
  void TearDown() override {
    SetRecorderJobHooks({});
    SetProgressWindow(nullptr);
    doc.DeleteContents();
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
  }
  // An outside tool run with the simulated recorder holding the written disc at /dev/sr9.
  testsupport::ToolOutput Drive(const std::vector<std::string>& argv) {
    testsupport::ScopedEnv env("SIMDRIVE_DISC", disc);
    env.Set("LD_PRELOAD", preload);
    return testsupport::RunTool(argv);
  }

  ScopedScriptedMessages messages;
  std::shared_ptr<simrec::SimRecorder> recorder;
  std::string preload, disc, dir;
  CTessaroDoc doc;
};

TEST_F(LeadInReadBack, ShortLeadInFileRecordsAndItsTitlesReadBack) {
  testsupport::ToolChecks tools;
  const std::string lead = LeadInFile();
  ASSERT_EQ(lead.size(), 5u * 96) << "the lead-in file holds five blocks of packs";
  ASSERT_TRUE(testsupport::WriteFile(dir + "/leadin.bin", lead));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/one.wav", SeededCdAudioWave(1)));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/two.wav", SeededCdAudioWave(2)));
  const std::string project = dir + "/titles.cpj";
  ASSERT_TRUE(testsupport::WriteFile(
      project, "[Tessaro Project]\r\nDescription=\r\nPlugin=RAW\r\nJob1=RAW 1\r\nJob2=RAW 2\r\nJob3=RAW 3\r\n\r\n"
               "[RAW 1]\r\nFile=" + dir + "/leadin.bin\r\nTrack Mode=0\r\nData Mode=10\r\nLeadin=1\r\n\r\n"
               "[RAW 2]\r\nFile=" + dir + "/one.wav\r\nTrack Mode=0\r\n\r\n"
               "[RAW 3]\r\nFile=" + dir + "/two.wav\r\nTrack Mode=0\r\n"));
  ASSERT_TRUE(doc.OnOpenDocument(project.c_str()));
  ASSERT_EQ(doc.Jobs().size(), 3u);

  const int result = doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC | DISCOPT_WARNEMPTY, 0, 1);
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
  ASSERT_EQ(result, 1) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts, std::vector<std::string>{"Write process completed successfully"});
  const simrec::SimDisc written = recorder->Disc();
  EXPECT_FALSE(written.cdText.empty()) << "the disc holds no CD-Text";
  doc.DeleteContents();
  DeselectRecorder();
  ForgetRecorderList();
  aspi::SetBuses({});
  recorder.reset();  // the outside tools alone use the disc file now

  if (tools.Have("cd-info")) {
    const auto info = Drive({"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
    EXPECT_EQ(info.status, 0) << info.out;
    for (const char* line : {"TITLE: Evening Recordings", "TITLE: The First Song Of The Evening",
                             "TITLE: Second Song, Played Late", "PERFORMER: Harbour Quartet"})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
  if (tools.Have("cdrdao")) {
    const std::string toc = dir + "/read.toc";
    const auto read = Drive({"cdrdao", "read-toc", "--device", "/dev/sr9", "--driver", "generic-mmc", toc});
    ASSERT_EQ(read.status, 0) << read.out;
    const std::string text = testsupport::ReadFile(toc);
    for (const char* line : {"TITLE \"Evening Recordings\"", "TITLE \"The First Song Of The Evening\"",
                             "TITLE \"Second Song, Played Late\"", "PERFORMER \"Harbour Quartet\""})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("TRACK DATA"), std::string::npos) << "two audio tracks only\n" << text;
  }
}

}  // namespace
