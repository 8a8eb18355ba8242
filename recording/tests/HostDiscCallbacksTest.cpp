// Plug-ins asking the host for the chosen recorder and its disc reach the engine.
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "HostCallbacks.h"
#include "HostDiscCallbacks.h"
#include "RecorderList.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "TestEnv.h"

namespace {

class HostDiscCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string disc = testsupport::MakeTempDir("host") + "/disc";
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(disc, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus(disc, nullptr)});
    ForgetRecorderList();
    GetAppSettings().m_recorderIds = {0};
    GetAppSettings().m_recorderCount = 1;
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    RegisterHostDiscCallbacks();
  }
  void TearDown() override {
    GetHostServices().getRecorderInfo = nullptr;
    GetHostServices().getDiscInfo = nullptr;
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
  }
};

TEST_F(HostDiscCallbacksTest, AnswerFromTheChosenRecorder) {
  void* out = nullptr;
  ASSERT_EQ(HostGetDiscInfo(&out), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(static_cast<_DISC_EX*>(out)->nextWritable, 0);  // a blank disc
  EXPECT_EQ(GetSelectedRecorder(), nullptr);                // selected for the call only
  out = nullptr;
  ASSERT_EQ(HostGetRecorderInfo(&out), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(static_cast<_RECORDER_EX*>(out)->writeModes & 0x200);
}

TEST_F(HostDiscCallbacksTest, NoChosenRecorderAnswersNoRecorder) {
  aspi::SetBuses({});
  RefreshRecorderList(TRUE);
  void* out = nullptr;
  EXPECT_EQ(HostGetDiscInfo(&out), RE_NO_RECORDER);
  EXPECT_EQ(HostGetRecorderInfo(&out), RE_NO_RECORDER);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
