// The engine's lock is never held while it calls the host back or waits for a drive: another thread
// asking the engine meanwhile gets its answer at once.
#include <chrono>
#include <future>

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

}  // namespace
