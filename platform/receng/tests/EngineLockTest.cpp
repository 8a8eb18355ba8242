// The engine's lock is never held while it calls the host back or waits for a drive: another thread
// asking the engine meanwhile gets its answer at once.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "EngineFixture.h"

namespace {

class EngineLockTest : public EngineFixture {};

// Set by the callback: what another thread's question came to while the engine waited for the host.
std::future<DWORD>* g_asked = nullptr;
bool g_answeredInCallback = false;

int AskFromAnotherThread(int done, unsigned) {
  if (done != 0) return 1;
  *g_asked = std::async(std::launch::async, [] {
    _RECORDER_EX* info = nullptr;
    return Q9RE_GetRecorderInfo(0, &info);
  });
  // The window thread answers the callback only after its own question to the engine was answered.
  g_answeredInCallback = g_asked->wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  return 1;
}

TEST_F(EngineLockTest, CallbackMayWaitForAnotherThreadAskingTheEngine) {
  Insert(simrec::Medium::kCdR);
  ASSERT_EQ(Write(0, 50, 1), 0u);
  _RECORDER_EX* before = nullptr;
  ASSERT_EQ(Q9RE_GetRecorderInfo(0, &before), 0u);  // as the window's toolbar asks, before the close
  std::future<DWORD> asked;
  g_asked = &asked;
  g_answeredInCallback = false;
  Q9CLOSESESSIONPARAM params{};
  params.size = sizeof params;
  params.two = 2;
  params.finalizeMode = 3;
  params.progress = &AskFromAnotherThread;
  DWORD error = 0;
  EXPECT_EQ(Q9RE_CloseSession(&params, &error), 0u);
  EXPECT_TRUE(g_answeredInCallback);
  EXPECT_EQ(asked.get(), 0u);  // the capabilities kept from before
  g_asked = nullptr;
}

// While a drive blanks at its pace another thread learns at once that it is busy and what it can do.
TEST_F(EngineLockTest, AnotherThreadIsAnsweredWhileTheDriveBlanks) {
  auto recorder = InsertHeld(simrec::Medium::kCdRw);
  ASSERT_EQ(Write(0, 50, 1), 0u);
  ASSERT_EQ(Close(2), 0u);
  _RECORDER_EX* info = nullptr;
  ASSERT_EQ(Q9RE_GetRecorderInfo(0, &info), 0u);
  recorder->SetPace(0.5);  // a minimal blank at the fastest speed: about 1.6 s
  std::atomic<bool> done{false};
  std::thread blank([&] {
    Q9BLANKRWPARAM params{};
    params.size = sizeof params;
    params.eraseType = 1;
    DWORD error = 0;
    EXPECT_EQ(Q9RE_BlankRW(&params, &error), 0u);
    done = true;
  });
  // The tray state is read without waiting for the drive: busy while it blanks.
  DWORD state = 0;
  const auto start = std::chrono::steady_clock::now();
  do {
    ASSERT_EQ(Q9RE_OpenCloseTray(5, &state), 0u);
  } while (state >> 16 != 3 && !done && std::chrono::steady_clock::now() - start < std::chrono::seconds(30));
  EXPECT_EQ(state >> 16, 3u);
  EXPECT_EQ(Q9RE_GetRecorderInfo(0, &info), 0u);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->writeModes & 0x80000000u);
  EXPECT_FALSE(done) << "answered only after the drive was done";
  blank.join();
  recorder->SetPace(0);
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  ASSERT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), 0u);
  EXPECT_EQ(disc->tracks, 0);
}

}  // namespace
