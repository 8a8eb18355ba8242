// The drive list is handed out as a copy: a rescan on another thread never pulls it from under a reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ScsiBus.h"
#include "SimRecorder.h"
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

namespace {

std::shared_ptr<simrec::SimRecorder> Recorder(const std::string& path) {
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) return nullptr;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  return recorder->Load(path, error) ? recorder : nullptr;
}

}  // namespace

// A drive slow to answer delays only itself: the rescan lists the drive that answered, the slow one keeps
// its letter meanwhile and is listed when it answers, which the windows hear as a device change. A rescan
// meanwhile neither waits for it again nor forgets it once it was found.
TEST(Drives, ASlowDriveIsListedWhenItAnswers) {
  using namespace std::chrono_literals;
  const std::string dir = testsupport::MakeTempDir("slowscan");
  auto slow = Recorder(dir + "/slow.disc");
  auto fast = Recorder(dir + "/fast.disc");
  ASSERT_TRUE(slow && fast);
  aspi::SetBuses({aspi::MakeSimulatedBus({slow, fast})});
  slow->SetAnswerDelay(600s);  // held until the test lets it answer
  const unsigned changesBefore = aspi::MediumChanges();

  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  std::thread scan([&] {
    sessmgr::RescanDrives();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    returned.notify_all();
  });
  bool returnedFirst = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    returnedFirst = returned.wait_for(lock, 60s, [&] { return done; });
  }
  if (!returnedFirst) {
    slow->SetAnswerDelay(0ms);
    scan.join();
    FAIL() << "the rescan waited for the slow drive";
  }
  scan.join();
  std::vector<sessmgr::Drive> listed = sessmgr::Drives();
  const int slowLetter = SessMgrGetDriveLetterFromSCSIId(0, 0, 0);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].target, 1);
  EXPECT_EQ(listed[0].letter, 'E') << "the slow drive's letter goes to another";
  EXPECT_EQ(listed[0].device, dir + "/fast.disc");
  EXPECT_EQ(slowLetter, 'D');
  EXPECT_EQ(aspi::MediumChanges(), changesBefore);

  slow->SetAnswerDelay(0ms);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (sessmgr::Drives().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  listed = sessmgr::Drives();
  ASSERT_EQ(listed.size(), 2u) << "the slow drive was not listed when it answered";
  EXPECT_EQ(listed[0].letter, 'D');
  EXPECT_EQ(listed[0].device, dir + "/slow.disc");
  EXPECT_EQ(listed[1].letter, 'E');
  EXPECT_GT(aspi::MediumChanges(), changesBefore) << "the windows were not told";

  // Slow again: a rescan lists it from its last answer at once, and its new answer changes nothing.
  slow->SetAnswerDelay(600s);
  const unsigned changesFound = aspi::MediumChanges();
  sessmgr::RescanDrives();
  EXPECT_EQ(sessmgr::Drives().size(), 2u);
  slow->SetAnswerDelay(0ms);
  sessmgr::RescanDrives();  // waits for the answer under way
  EXPECT_EQ(sessmgr::Drives().size(), 2u);
  EXPECT_EQ(aspi::MediumChanges(), changesFound);
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  EXPECT_TRUE(sessmgr::Drives().empty());
}
