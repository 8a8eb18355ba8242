// "Computer" asks its drives at once: a drive slow to answer delays only itself. The drives that answered
// come with their device types, the slow one without until it answered, and its answer is then told to
// the windows as a device change and taken by the next fill.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ComputerDrives.h"
#include "EmulatorControl.h"
#include "ScsiBus.h"
#include "SimRecorder.h"
#include "TestEnv.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

using namespace std::chrono_literals;

std::shared_ptr<simrec::SimRecorder> Recorder(const std::string& path) {
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) return nullptr;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  return recorder->Load(path, error) ? recorder : nullptr;
}

TEST(ComputerDrives, ASlowDriveDelaysOnlyItself) {
  const std::string dir = testsupport::MakeTempDir("computerdrives");
  auto slow = Recorder(dir + "/slow.disc");
  auto fast = Recorder(dir + "/fast.disc");
  ASSERT_TRUE(slow && fast);
  aspi::SetBuses({aspi::MakeSimulatedBus({slow, fast})});
  OpenScsiTransports(nullptr);
  ForgetEmulatorSearch();
  FindEmulator();
  sessmgr::RescanDrives();
  ASSERT_EQ(sessmgr::Drives().size(), 2u);
  const unsigned changesBefore = aspi::MediumChanges();

  slow->SetAnswerDelay(600s);  // held until the test lets it answer
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  ComputerDrives asked;
  std::thread asker([&] {
    ComputerDrives got = AskComputerDrives(FALSE, false);
    std::lock_guard<std::mutex> lock(mutex);
    asked = std::move(got);
    done = true;
    returned.notify_all();
  });
  bool returnedFirst = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    returnedFirst = returned.wait_for(lock, 60s, [&] { return done; });
  }
  slow->SetAnswerDelay(0ms);
  asker.join();
  EXPECT_TRUE(returnedFirst) << "the drives' answer waited for the slow drive";
  ASSERT_EQ(asked.optical.size(), 2u);
  ASSERT_EQ(asked.deviceTypes.size(), 2u);
  if (returnedFirst) {
    EXPECT_EQ(asked.deviceTypes[0], -1) << "the slow drive's type before it answered";
  }
  EXPECT_EQ(asked.deviceTypes[1], 5);

  // Its late answer is a device change, and the next ask has it.
  ASSERT_TRUE(AwaitComputerDrivesAnswered(60s));
  if (returnedFirst) {
    EXPECT_GT(aspi::MediumChanges(), changesBefore) << "the windows were not told";
  }
  asked = AskComputerDrives(FALSE, false);
  EXPECT_EQ(asked.deviceTypes, (std::vector<int>{5, 5}));

  // Slow again: its last answer stands, and the same answer again tells nobody.
  slow->SetAnswerDelay(600s);
  const unsigned changesFound = aspi::MediumChanges();
  asked = AskComputerDrives(FALSE, false);
  EXPECT_EQ(asked.deviceTypes, (std::vector<int>{5, 5}));
  slow->SetAnswerDelay(0ms);
  ASSERT_TRUE(AwaitComputerDrivesAnswered(60s));
  EXPECT_EQ(aspi::MediumChanges(), changesFound);

  CloseScsiTransports();
  aspi::SetBuses({});
  ForgetEmulatorSearch();
  sessmgr::RescanDrives();
}

}  // namespace
