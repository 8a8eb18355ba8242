// The real program comes up with the simulated recorders that TESSARO_SIMULATED_RECORDER names: a disc
// file that does not exist yet is made a blank CD-R.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "ProgramRun.h"
#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "SingleInstance.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "ipc.h"

namespace {

TEST(SimulatedRecorder, ListedAtStartUp) {
  const std::string disc = testsupport::MakeTempDir("sim") + "/recorder.disc";
  // No modal box at start, so that SIGTERM ends the program at once.
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  testsupport::ChildProcess program;
  testsupport::ChildOptions options;
  options.environment = {"QT_QPA_PLATFORM=offscreen", "TESSARO_SIMULATED_RECORDER=" + disc};
  ASSERT_TRUE(program.Start({TESSARO_BIN}, options));
  bool up = false;
  for (int i = 0; i < 600 && !up; ++i) {
    up = ipc::EndpointExists(kMainWindowEndpoint);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(up) << "the program did not come up";
  EXPECT_EQ(testsupport::ReadFile(disc).substr(0, 24), "TESSARO SIMULATED DISC 1");
  program.Signal(SIGTERM);
  program.Wait(std::chrono::seconds(10));
}

}  // namespace

namespace {

// Whether a bus of the running program serves the disc file as a recorder.
bool ServesDisc(const std::string& disc) {
  for (const auto& bus : aspi::Buses())
    for (BYTE target = 0; target < 16; ++target)
      if (bus->HasTarget(target, 0) && bus->DevicePath(target, 0) == disc) return true;
  return false;
}

// Each run of the program in one process finds the drives as they are at its own start, not as an earlier
// run found them.
TEST(SimulatedRecorder, EachRunFindsTheRecordersOfItsOwnStart) {
  const std::string disc = testsupport::MakeTempDir("sim") + "/recorder.disc";
  StartOnADataDisc();
  bool first = true, second = false;
  EXPECT_EQ(RunProgramThen([&] { first = ServesDisc(disc); }).exitCode, 0);
  {
    testsupport::ScopedEnv recorder("TESSARO_SIMULATED_RECORDER", disc);
    EXPECT_EQ(RunProgramThen([&] { second = ServesDisc(disc); }).exitCode, 0);
  }
  EXPECT_FALSE(first);
  EXPECT_TRUE(second) << "the second run took the first run's drives";
}

}  // namespace
