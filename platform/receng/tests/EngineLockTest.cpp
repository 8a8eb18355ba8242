// The engine's lock is never held while it calls the host back or waits for a drive: another thread
// asking the engine meanwhile gets its answer at once.
#include <atomic>
#include <cstring>
#include <chrono>
#include <future>
#include <thread>

#include "EngineFixture.h"
#include "JobTreeBuilder.h"
#include "recjob.h"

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

// The capabilities a thread was answered stay as they were while another thread's question has the kept
// ones read again (a written track makes the last track erasable).
TEST_F(EngineLockTest, EachThreadReadsItsOwnCopyOfTheCapabilities) {
  Insert(simrec::Medium::kCdRw);
  _RECORDER_EX* mine = nullptr;
  ASSERT_EQ(Q9RE_GetRecorderInfo(0, &mine), 0u);
  ASSERT_NE(mine, nullptr);
  const _RECORDER_EX before = *mine;
  EXPECT_FALSE(before.eraseTypes & 0x8);
  ASSERT_EQ(Write(0, 50, 1), 0u);
  ASSERT_EQ(Close(2), 0u);
  _RECORDER_EX theirs{};
  std::thread([&] {
    _RECORDER_EX* info = nullptr;
    ASSERT_EQ(Q9RE_GetRecorderInfo(0, &info), 0u);
    theirs = *info;
  }).join();
  EXPECT_TRUE(theirs.eraseTypes & 0x8);
  EXPECT_EQ(std::memcmp(mine, &before, sizeof before), 0) << "rewritten under the reader";
}

RECJOB_HEADER* g_job = nullptr;
int g_reported = 0;
bool g_namedAfterRescan = false;

// A job goes on with the records it started with when the host reads the recorder list again meanwhile.
TEST_F(EngineLockTest, AJobKeepsItsRecordsAcrossANewRecorderList) {
  Insert(simrec::Medium::kCdR);
  const std::string dir = testsupport::MakeTempDir("job");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/a.iso", std::string(20 * 2048, 'a')));
  JobTreeBuilder b;
  b.Session(2, 3);
  b.Track(dir + "/a.iso", 20, 1, 0, 1);
  b.Track(dir + "/a.iso", 20, 1, 0, 2).open = [](RECJOB_TRACK*) -> DWORD {
    // The host's open callback reads the recorder's record through the header, as the lead-in does.
    g_namedAfterRescan = g_job->recorder && g_job->recorder->jobInfo && g_job->recorder->jobMedium;
    return 0;
  };
  RECJOB_HEADER& h = b.Header(0);
  h.status = [](RECJOB_STATUS*) -> DWORD {
    if (g_reported++ == 0) Q9RE_GetAvailRecorder(nullptr);  // a rescan replaces every listed record
    return 1;
  };
  g_job = &h;
  g_reported = 0;
  g_namedAfterRescan = false;
  EXPECT_EQ(Q9RE_ExecuteJob(&h), 0u) << std::hex << b.error.code;
  EXPECT_GT(g_reported, 0);
  EXPECT_TRUE(g_namedAfterRescan);
  g_job = nullptr;
  ASSERT_NE(h.recorder, nullptr);  // the listed record again
  EXPECT_EQ(h.recorder->jobInfo, nullptr);
}

}  // namespace
