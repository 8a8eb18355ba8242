// The recorder list asks every drive at once: a recorder slow to answer delays only itself. The list goes
// on with the recorders that answered; the slow one is listed by the next listing once it answered, and
// stays listed while it is slow again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "EngineState.h"
#include "ScsiBus.h"
#include "SimRecorder.h"
#include "TestEnv.h"
#include "receng.h"

namespace {

using namespace std::chrono_literals;

std::shared_ptr<simrec::SimRecorder> Recorder(const std::string& path) {
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) return nullptr;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  return recorder->Load(path, error) ? recorder : nullptr;
}

std::vector<int> ListedTargets() {
  std::vector<int> targets;
  for (_q9recengdevice* d = Q9RE_GetAvailRecorder(nullptr); d; d = d->nextAvailable) targets.push_back(d->target);
  return targets;
}

TEST(SlowRecorder, DelaysOnlyItself) {
  const std::string dir = testsupport::MakeTempDir("slowrec");
  auto slow = Recorder(dir + "/slow.disc");
  auto fast = Recorder(dir + "/fast.disc");
  ASSERT_TRUE(slow && fast);
  aspi::SetBuses({aspi::MakeSimulatedBus({slow, fast})});

  slow->SetAnswerDelay(600s);  // held until the test lets it answer
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  std::vector<int> listed;
  std::thread lister([&] {
    std::vector<int> got = ListedTargets();
    std::lock_guard<std::mutex> lock(mutex);
    listed = std::move(got);
    done = true;
    returned.notify_all();
  });
  bool returnedFirst = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    returnedFirst = returned.wait_for(lock, 60s, [&] { return done; });
  }
  slow->SetAnswerDelay(0ms);
  lister.join();
  EXPECT_TRUE(returnedFirst) << "the recorder list waited for the slow recorder";
  if (returnedFirst) {
    EXPECT_EQ(listed, std::vector<int>{1});
  }

  // Answered meanwhile: the next listing has it, in its place.
  ASSERT_TRUE(receng::AwaitRecordersAnswered(60s));
  EXPECT_EQ(ListedTargets(), (std::vector<int>{0, 1}));

  // Slow again: listed from its last answer.
  slow->SetAnswerDelay(600s);
  EXPECT_EQ(ListedTargets(), (std::vector<int>{0, 1}));
  slow->SetAnswerDelay(0ms);
  ASSERT_TRUE(receng::AwaitRecordersAnswered(60s));

  Q9RE_SelectRecorder(DWORD(-1));
  aspi::SetBuses({});
  Q9RE_GetAvailRecorder(nullptr);
}

}  // namespace
