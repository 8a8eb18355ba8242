// The window's question whether the first chosen recorder can erase (asked on every idle update): the
// drive is asked on a worker, never on the asking thread, and the answer follows the disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AppSettings.h"
#include "DiscCommands.h"
#include "DriveWorker.h"
#include "EraseAnswer.h"
#include "HeldRecorder.h"

namespace {

// A simulated recorder whose commands note the thread that sent them.
class WatchedBus : public aspi::ScsiBus {
 public:
  explicit WatchedBus(std::shared_ptr<aspi::ScsiBus> bus) : bus_(std::move(bus)) {}
  std::string Identifier() const override { return bus_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return bus_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return bus_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      senders_.push_back(std::this_thread::get_id());
      sent_.notify_all();
    }
    const aspi::ExecOutcome outcome = bus_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
    std::lock_guard<std::mutex> lock(mutex_);
    ++answered_;
    return outcome;
  }
  // Commands answered so far.
  size_t Answered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
  }
  // Waits until a command has been sent.
  void WaitForACommand() {
    std::unique_lock<std::mutex> lock(mutex_);
    sent_.wait(lock, [this] { return !senders_.empty(); });
  }
  // How many commands came from a thread, and from all threads.
  std::pair<size_t, size_t> From(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    return {size_t(std::count(senders_.begin(), senders_.end(), thread)), senders_.size()};
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    senders_.clear();
  }

 private:
  std::shared_ptr<aspi::ScsiBus> bus_;
  std::mutex mutex_;
  std::condition_variable sent_;
  std::vector<std::thread::id> senders_;
  size_t answered_ = 0;
};

// The first chosen recorder, held on a bus that notes who sends its commands; the list is read and the
// commands of its reading forgotten.
class EraseAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = MakeHeldRecorder(simrec::Medium::kCdRw, path);
    ASSERT_NE(recorder, nullptr);
    bus = std::make_shared<WatchedBus>(aspi::MakeSimulatedBus({recorder}));
    aspi::SetBuses({bus});
    ForgetRecorderList();
    CAppSettings& s = GetAppSettings();
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    bus->Forget();
  }
  void TearDown() override {
    DriveWorker::WaitForDroppedWorkers();  // a question under way ends before the drive goes
    ForgetRecorderList();
    aspi::SetBuses({});
  }

  std::string path;
  std::shared_ptr<simrec::SimRecorder> recorder;
  std::shared_ptr<WatchedBus> bus;
};

TEST_F(EraseAnswerTest, TheAskingThreadNeverWaitsForTheDrive) {
  const std::thread::id window = std::this_thread::get_id();
  for (int update = 0; update < 20; ++update) FirstRecorderCanErase();  // idle updates in a row
  WaitForFirstRecorderAnswer();
  EXPECT_TRUE(FirstRecorderCanErase());
  WaitForFirstRecorderAnswer();
  const auto [fromWindow, all] = bus->From(window);
  EXPECT_EQ(fromWindow, 0u);
  EXPECT_GT(all, 0u) << "the drive was asked";
  EXPECT_LT(all, 20u) << "one question at a time, not one an update";
}

// Idle updates go on for longer than any freshness rule would allow: the drive is sent nothing until its
// disc changed, then asked once.
TEST_F(EraseAnswerTest, OnlyADiscChangeAsksTheDriveAgain) {
  ASSERT_FALSE(FirstRecorderCanErase());  // not known yet: asked
  WaitForFirstRecorderAnswer();
  ASSERT_TRUE(FirstRecorderCanErase());
  bus->Forget();
  // The window's idle updates, twice a second for three seconds: time passing is the test's stimulus here.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    EXPECT_TRUE(FirstRecorderCanErase());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  WaitForFirstRecorderAnswer();
  EXPECT_EQ(bus->From(std::this_thread::get_id()).second, 0u) << "an idle program asked the drive";
  FirstRecorderDiscChanged();
  for (int update = 0; update < 5; ++update) EXPECT_TRUE(FirstRecorderCanErase()) << "the last answer stands";
  WaitForFirstRecorderAnswer();
  const size_t asked = bus->From(std::this_thread::get_id()).second;
  EXPECT_GT(asked, 0u) << "the changed disc was not asked about";
  for (int update = 0; update < 5; ++update) FirstRecorderCanErase();
  WaitForFirstRecorderAnswer();
  EXPECT_EQ(bus->From(std::this_thread::get_id()).second, asked) << "asked once for one change";
}

// The answer belongs to the recorder list it was learnt from: a list read anew (as the next program run in
// this process reads it) asks its first recorder again instead of taking the old list's answer.
TEST_F(EraseAnswerTest, ADroppedListTakesItsAnswerWithIt) {
  FirstRecorderCanErase();
  WaitForFirstRecorderAnswer();
  ASSERT_TRUE(FirstRecorderCanErase());
  ForgetRecorderList();
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  bus->Forget();
  EXPECT_FALSE(FirstRecorderCanErase()) << "the old list's answer was taken";
  WaitForFirstRecorderAnswer();
  EXPECT_GT(bus->From(std::this_thread::get_id()).second, 0u) << "the new list's recorder was not asked";
  EXPECT_TRUE(FirstRecorderCanErase());
}

// An answer ends without waiting for a question the drive has not answered yet (the program's exit).
TEST_F(EraseAnswerTest, ItsEndDoesNotWaitForTheDrive) {
  recorder->SetAnswerDelay(std::chrono::seconds(60), 1);  // held until the test lets it answer
  auto answer = std::make_unique<EraseAnswer>();
  answer->CanErase(0);
  bus->WaitForACommand();
  const size_t answered = bus->Answered();
  answer.reset();
  EXPECT_EQ(bus->Answered(), answered) << "the end waited for the drive's answer";
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
}

}  // namespace
