// The drive list is handed out as a copy: a rescan on another thread never pulls it from under a reader.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScsiBus.h"
#include "TestEnv.h"
#include "sessmgr.h"

TEST(Drives, ReadWhileAnotherThreadRescans) {
  const std::string dir = testsupport::MakeTempDir("drives");
  aspi::SetBuses({aspi::MakeSimulatedBus(dir + "/a.disc," + dir + "/b.disc", nullptr)});
  sessmgr::RescanDrives();
  std::atomic<bool> done{false};
  std::thread rescans([&] {
    for (int n = 0; n < 200; ++n) sessmgr::RescanDrives();
    done = true;
  });
  size_t seen = 0;
  do {
    for (const sessmgr::Drive& d : sessmgr::Drives()) seen += d.device.size() > dir.size() ? 1 : 0;
  } while (!done);
  rescans.join();
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(sessmgr::Drives().size(), 2u);
  aspi::SetBuses({});
  sessmgr::RescanDrives();
}
