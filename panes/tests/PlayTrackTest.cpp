// Playing a CD audio track from the source browser: an audio CD that cdrskin recorded on the simulated
// recorder, its track row played with Return; the desktop's player gets a WAVE file whose samples are the
// track's audio.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QTreeView>
#include <chrono>
#include <thread>

#include "CMsgBoxService.h"
#include "CProgressDlg.h"
#include "CSourceBrowserWnd.h"
#include "DriveTracks.h"
#include "GuiBridge.h"
#include "KeptAppSettings.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "SourceRowsModel.h"
#include "SrcDiscItems.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

using testsupport::RunTool;

// The samples of a PCM WAVE file (the bytes of its "data" chunk).
std::string WaveSamples(const std::string& wave) {
  for (size_t at = 12; at + 8 <= wave.size();) {
    const uint32_t size = uint32_t(uint8_t(wave[at + 4])) | uint32_t(uint8_t(wave[at + 5])) << 8 |
                          uint32_t(uint8_t(wave[at + 6])) << 16 | uint32_t(uint8_t(wave[at + 7])) << 24;
    if (wave.compare(at, 4, "data") == 0) return wave.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

// A PCM WAVE file of CD audio samples.
std::string WaveFile(const std::string& samples) {
  const auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
    return out;
  };
  const uint32_t size = uint32_t(samples.size());
  return "RIFF" + le(36 + size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) + le(44100 * 4, 4) +
         le(4, 2) + le(16, 2) + "data" + le(size, 4) + samples;
}

class PlayTrackTest : public ::testing::Test {
 protected:
  KeptAppSettings keptSettings;  // the recorder chosen here is not chosen for the tests after it
  void SetUp() override {
    SetResourceLanguage("en");
    bench_ = testsupport::HelperDir() + "/../bench";
    if (access((bench_ + "/libsimdrive.so").c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
    dir_ = testsupport::MakeTempDir("play");
    SetMessageService(&messages_);
  }
  void TearDown() override {
    RemoveWriteWindows();
    ClearGuiInvoker();
    browser_.reset();
    SetMessageService(nullptr);
    ForgetRecorderList();
    HvlCloseSession();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  // Two tracks of four seconds each (their own sample patterns), recorded by cdrskin as the audio CD in
  // the simulated recorder.
  void RecordAudioCd() {
    for (int k = 0; k < 2; ++k) {
      std::string samples(4 * 44100 * 4, '\0');
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = char((i * (k ? 7 : 13) + i / 977) & 0xFF);
      const std::string wav = dir_ + "/track" + std::to_string(k + 1) + ".wav";
      ASSERT_TRUE(testsupport::WriteFile(wav, WaveFile(samples)));
      tones_.push_back(wav);
    }
    disc_ = dir_ + "/disc";
    ASSERT_EQ(RunTool({bench_ + "/simdrive", "new", disc_, "cdr"}).status, 0);
    testsupport::ScopedEnv env("SIMDRIVE_DISC", disc_);
    env.Set("LD_PRELOAD", bench_ + "/libsimdrive.so");
    const testsupport::ToolOutput burn =
        RunTool({"cdrskin", "dev=/dev/sr9", "gracetime=0", "-sao", "-audio", tones_[0], tones_[1]});
    ASSERT_EQ(burn.status, 0) << burn.out;
  }
  // The browser showing the drive's tracks.
  void ShowTracks() {
    aspi::SetBuses({aspi::MakeSimulatedBus(disc_, nullptr)});
    HOST_ADAPTER* head = nullptr;
    ASSERT_EQ(HvlOpenSession(&head), 0u);
    sessmgr::RescanDrives();
    ASSERT_EQ(sessmgr::Drives().size(), 1u);
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    browser_ = std::make_unique<CSourceBrowserWnd>();
    browser_->resize(700, 300);
    browser_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));
    browser_->SetViewMode(SRCVIEW_DETAILS);
    auto* tracks = new DriveTracks(sessmgr::Drives()[0]);
    browser_->ShowContainer(tracks);
    tracks->AddRef(FALSE);  // the browser holds it now
    ASSERT_EQ(browser_->Rows()->rowCount(), 2);
  }
  // The desktop's opener: a program named "xdg-open" first on the path that keeps a copy of what it is
  // given.
  void InstallOpener() {
    const std::string bin = dir_ + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFile(bin + "/xdg-open", "#!/bin/sh\ncp \"$1\" \"" + dir_ + "/played.part\" && mv \"" +
                                                              dir_ + "/played.part\" \"" + dir_ + "/played.wav\"\n"));
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* path = getenv("PATH");
    path_.Set("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
  }
  // Focuses row r of the details view and presses Return there.
  void PlayRow(int r) {
    QTreeView* view = browser_->DetailsView();
    view->setFocus();
    view->setCurrentIndex(browser_->Rows()->index(r, 0));
    QTest::keyClick(view, Qt::Key_Return);
  }
  std::string WaitForPlayed() {
    const std::string played = dir_ + "/played.wav";
    for (int i = 0; i < 1000 && access(played.c_str(), R_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testsupport::ReadFile(played);
  }

  ScriptedMessageService messages_;
  testsupport::ScopedEnv path_;
  std::unique_ptr<CSourceBrowserWnd> browser_;
  std::string bench_, dir_, disc_;
  std::vector<std::string> tones_;
};

// Return on a track row plays it; a track the drive cannot read is told with the drive's reason, and
// nothing is played.
TEST_F(PlayTrackTest, ReturnOnATrackPlaysItsAudioOrSaysWhyNot) {
  TESSARO_REQUIRE_TOOL("cdrskin");
  TESSARO_REQUIRE_TOOL("ffprobe");
  RecordAudioCd();
  ShowTracks();
  InstallOpener();
  InstallQtGuiInvoker();  // the read runs under the program's progress window
  InstallWriteWindows();
  CCmdUI ui;
  ui.id = IDC_SRC_PLAY;
  browser_->DetailsView()->setCurrentIndex(browser_->Rows()->index(1, 0));
  ASSERT_TRUE(browser_->OnUpdateCommand(ui));
  EXPECT_TRUE(ui.enabled) << "Play is offered for an audio track";

  PlayRow(1);
  const std::string played = WaitForPlayed();
  EXPECT_TRUE(messages_.Shown().empty()) << messages_.Shown().front().text;
  // The samples are the second track's, padded to whole blocks by the write.
  const std::string samples = WaveSamples(played);
  const std::string tone = WaveSamples(testsupport::ReadFile(tones_[1]));
  ASSERT_FALSE(tone.empty());
  ASSERT_GE(samples.size(), tone.size());
  EXPECT_LT(samples.size() - tone.size(), 2352u * 2 * 75 + 2352u);  // at most the next track's pregap and a block
  EXPECT_TRUE(samples.compare(0, tone.size(), tone) == 0) << "the track's audio, sample for sample";
  EXPECT_EQ(samples.find_first_not_of('\0', tone.size()), std::string::npos);
  // An outside reader takes it as CD audio.
  ASSERT_TRUE(testsupport::WriteFile(dir_ + "/check.wav", played));
  EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                     "csv=p=0", dir_ + "/check.wav"}).out,
            "pcm_s16le,44100,2\n");

  ASSERT_EQ(unlink((dir_ + "/played.wav").c_str()), 0);
  auto* track = static_cast<CSrcTrackItem*>(browser_->Rows()->Row(0));
  track->SetLength(track->GetLength() + 100000);  // beyond the lead-out
  PlayRow(0);
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.Shown()[0].text.rfind("The audio of track 1 could not be read:\n", 0), 0u)
      << messages_.Shown()[0].text;
  EXPECT_NE(access((dir_ + "/played.wav").c_str(), F_OK), 0);
}

}  // namespace
