// A drive slow to answer holds up only the commands meant for it: another drive's commands go on meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ScsiBus.h"
#include "SimRecorder.h"
#include "TestEnv.h"
#include "aspi.h"

namespace {

using namespace std::chrono_literals;

// The simulated bus, telling when a command for a target has reached the drive.
class WatchedBus : public aspi::ScsiBus {
 public:
  explicit WatchedBus(std::shared_ptr<aspi::ScsiBus> inner) : inner_(std::move(inner)) {}
  std::string Identifier() const override { return inner_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return inner_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return inner_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reached_[target & 15];
    }
    changed_.notify_all();
    return inner_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
  }
  bool AwaitReached(BYTE target, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return reached_[target] > 0; });
  }

 private:
  std::shared_ptr<aspi::ScsiBus> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int reached_[16] = {};
};

std::shared_ptr<simrec::SimRecorder> Recorder(const std::string& path) {
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) return nullptr;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  return recorder->Load(path, error) ? recorder : nullptr;
}

// Synchronous commands of the transport: while the first drive keeps a command waiting, the second answers
// its own at once; the first's command still completes once it answers.
TEST(SlowDrive, AnotherDrivesCommandsGoOn) {
  const std::string dir = testsupport::MakeTempDir("slow");
  auto slow = Recorder(dir + "/slow.disc");
  auto fast = Recorder(dir + "/fast.disc");
  ASSERT_TRUE(slow && fast);
  auto bus = std::make_shared<WatchedBus>(aspi::MakeSimulatedBus({slow, fast}));
  aspi::SetBuses({bus});
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(HvlOpenSession(&head), 0u);

  slow->SetAnswerDelay(600s, 1);  // held until the test lets it answer
  std::atomic<bool> slowDone{false};
  DWORD slowResult = 1;
  std::thread slowAsker([&] {
    BYTE inquiry[44] = {};
    slowResult = HvlInquiry(0, 0, 0, 0, 0, inquiry, sizeof inquiry);
    slowDone = true;
  });
  ASSERT_TRUE(bus->AwaitReached(0, 60s)) << "the slow drive's command never reached it";

  std::mutex mutex;
  std::condition_variable answered;
  bool fastDone = false;
  DWORD fastResult = 1;
  BYTE fastInquiry[44] = {};
  std::thread fastAsker([&] {
    const DWORD result = HvlInquiry(0, 0, 0, 1, 0, fastInquiry, sizeof fastInquiry);
    std::lock_guard<std::mutex> lock(mutex);
    fastResult = result;
    fastDone = true;
    answered.notify_all();
  });
  bool fastFirst = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    fastFirst = answered.wait_for(lock, 60s, [&] { return fastDone; }) && !slowDone;
  }
  slow->SetAnswerDelay(0ms);
  fastAsker.join();
  slowAsker.join();
  EXPECT_TRUE(fastFirst) << "the second drive's command waited for the first drive";
  EXPECT_EQ(fastResult, 0u);
  EXPECT_EQ(fastInquiry[0] & 0x1F, 5);
  EXPECT_EQ(slowResult, 0u);

  // A test unit ready (which resets the queued ring) of one drive and commands of the other at once.
  std::atomic<int> failures{0};
  std::thread readies([&] {
    for (int i = 0; i < 200; ++i) {
      SCSI_REQUEST request{};
      request.target = 0;
      request.cdbLength = 6;
      if (!ResultAcceptable(HvlSendCommand(0, 0, &request))) ++failures;
    }
  });
  for (int i = 0; i < 200; ++i) {
    BYTE inquiry[44] = {};
    if (HvlInquiry(0, 0, 0, 1, 0, inquiry, sizeof inquiry) != 0) ++failures;
  }
  readies.join();
  EXPECT_EQ(failures, 0);
  HvlCloseSession();
  aspi::SetBuses({});
}

}  // namespace
