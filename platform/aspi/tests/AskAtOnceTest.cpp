// The board of drives asked at once: a drive counts as answering until its answer is in, not while the
// thread that brought a late answer is still on its way out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "AskAtOnce.h"

namespace {

// A gate a thread waits at until it is opened (bounded, so that a fault ends the test, not the run).
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Await() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(AskAtOnce, ADriveThatAnsweredLateIsNoLongerAnsweringWhileItsThreadEnds) {
  const auto bus = std::make_shared<int>(0);
  const aspi::DriveKey drive{1, 0, 0, bus};
  auto answerGate = std::make_shared<Gate>(), lateHeard = std::make_shared<Gate>(),
       lateGoesOn = std::make_shared<Gate>();
  aspi::AskAtOnce<int> board([lateHeard, lateGoesOn](const aspi::DriveKey&, const int&) {
    lateHeard->Open();
    lateGoesOn->Await();  // the answering thread stays here, its answer given
  });
  const auto first = board.Ask({drive}, [answerGate](const aspi::DriveKey&) {
    answerGate->Await();
    return 7;
  }, std::chrono::milliseconds(0));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0]) << "the pass went on without the answer";
  EXPECT_TRUE(board.Asking());

  answerGate->Open();
  ASSERT_TRUE(lateHeard->Await()) << "the late answer was not told";
  EXPECT_FALSE(board.Asking()) << "the drive answered; only its thread is left";
  lateGoesOn->Open();
  EXPECT_TRUE(board.AwaitQuiet(std::chrono::seconds(30)));
  const auto again = board.Ask({drive}, [](const aspi::DriveKey&) { return 7; });
  ASSERT_TRUE(again[0]);
  EXPECT_EQ(*again[0], 7);
}

}  // namespace
