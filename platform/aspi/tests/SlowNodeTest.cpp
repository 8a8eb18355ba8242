// The bus scan opens the drive nodes at once: a node slow to open delays neither the other drives nor the
// scan beyond its wait, and joins the buses when it opened. With TESSARO_NO_REAL_DRIVES=1 no real node is
// opened at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "OpeningAside.h"
#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

using namespace std::chrono_literals;

// Holds a node's open until opened (or 30 seconds passed, so that a scan that waits for it fails, not hangs).
struct NodeGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  bool entered = false;
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    opened.notify_all();
    opened.wait_for(lock, 30s, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
};

// Puts the buses and the hook back, also when the test ends early.
struct ScanReset {
  std::shared_ptr<NodeGate> gate;
  ~ScanReset() {
    if (gate) gate->Open();
    aspi::SetNodeOpenHook(nullptr);
    aspi::ForgetBuses();
  }
};

TEST(SlowNode, TheSwitchLeavesOnlyTheSimulatedDrive) {
  testsupport::ScopedEnv env;
  env.Set("TESSARO_NO_REAL_DRIVES", "1");
  env.Unset("SIMDRIVE_DISC");
  EXPECT_TRUE(aspi::DriveNodesToScan().empty());
  env.Set("SIMDRIVE_DISC", "/nowhere/disc");
  env.Unset("SIMDRIVE_DEV");
  EXPECT_EQ(aspi::DriveNodesToScan(), std::vector<std::string>{"/dev/sr9"});
  env.Set("SIMDRIVE_DEV", "/dev/sr4");
  EXPECT_EQ(aspi::DriveNodesToScan(), std::vector<std::string>{"/dev/sr4"});
  env.Set("TESSARO_NO_REAL_DRIVES", "0");
  EXPECT_EQ(aspi::DriveNodesToScan().size(), 32u);
  EXPECT_EQ(aspi::DriveNodesToScan().front(), "/dev/sr0");
}

// The simulated recorder, a drive of its own bus, is listed at once beside a node that takes its time.
TEST(SlowNode, AnotherDriveIsListedWhileANodeIsSlowToOpen) {
  const std::string dir = testsupport::MakeTempDir("slownode");
  testsupport::ScopedEnv env;
  env.Set("TESSARO_NO_REAL_DRIVES", "1");
  env.Set("SIMDRIVE_DISC", dir + "/absent.disc");  // the scan's only node: /dev/sr9
  env.Unset("SIMDRIVE_DEV");
  env.Set("TESSARO_SIMULATED_RECORDER", dir + "/sim.disc");
  ScanReset reset;
  auto gate = std::make_shared<NodeGate>();
  reset.gate = gate;
  aspi::SetNodeOpenHook([gate](const std::string& node) {
    if (node == "/dev/sr9") gate->Hold();
  });
  aspi::ForgetBuses();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::shared_ptr<aspi::ScsiBus>> buses = aspi::Buses();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the scan waited for the slow node";
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    EXPECT_TRUE(gate->entered);
    EXPECT_FALSE(gate->open);
  }
  ASSERT_EQ(buses.size(), 1u);
  EXPECT_EQ(buses[0]->DevicePath(0, 0), dir + "/sim.disc");
}

// Under the preload library /dev/sr9 is a drive: opened late, it joins the buses at their end (the others
// keep their numbers) and the windows are told.
TEST(SlowNode, ANodeThatOpensLateJoinsTheBuses) {
  if (!std::getenv("SIMDRIVE_DISC")) {
    const std::string lib = testsupport::HelperDir() + "/../bench/libsimdrive.so";
    if (access(lib.c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
    const std::string disc = testsupport::MakeTempDir("late") + "/disc";
    ASSERT_EQ(testsupport::RunTool({testsupport::HelperDir() + "/../bench/simdrive", "new", disc, "cdr"}).status, 0);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    testsupport::ScopedEnv env;
    env.Set("SIMDRIVE_DISC", disc);
    env.Unset("SIMDRIVE_DEV");
    env.Set("TESSARO_NO_REAL_DRIVES", "1");
    env.Set("LD_PRELOAD", lib);
    env.Set("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    const testsupport::ToolOutput run = testsupport::RunTool({self, "--gtest_filter=SlowNode.ANodeThatOpensLateJoinsTheBuses"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    return;
  }
  const std::string dir = testsupport::MakeTempDir("latesim");
  testsupport::ScopedEnv env;
  env.Set("TESSARO_SIMULATED_RECORDER", dir + "/sim.disc");
  ScanReset reset;
  auto gate = std::make_shared<NodeGate>();
  reset.gate = gate;
  aspi::SetNodeOpenHook([gate](const std::string&) { gate->Hold(); });
  aspi::ForgetBuses();
  const unsigned changes = aspi::MediumChanges();
  ASSERT_EQ(aspi::Buses().size(), 1u) << "the slow node was waited for";
  gate->Open();
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (aspi::Buses().size() < 2 && std::chrono::steady_clock::now() < until) usleep(5000);
  const std::vector<std::shared_ptr<aspi::ScsiBus>> buses = aspi::Buses();
  ASSERT_EQ(buses.size(), 2u) << "the drive that opened late was dropped";
  EXPECT_EQ(buses[0]->DevicePath(0, 0), dir + "/sim.disc") << "the listed adapter changed its number";
  EXPECT_EQ(buses[1]->Identifier(), "host29");
  EXPECT_EQ(buses[1]->DevicePath(0, 0), "/dev/sr9");
  EXPECT_GT(aspi::MediumChanges(), changes) << "the windows were not told";
}

}  // namespace
