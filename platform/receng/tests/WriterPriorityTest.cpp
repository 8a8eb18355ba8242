// The writer thread's real-time class: asked for on the thread that sends the writes (not on the job's
// thread), and a refusal leaves the write to go on at the priority it had.
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "EngineFixture.h"
#include "JobTreeBuilder.h"
#include "TestEnv.h"
#include "WriterPriority.h"
#include "recjob.h"

namespace {

struct SchedulerCalls {
  int answer = 0;  // what the stand-in answers
  int calls = 0;
  pthread_t thread{};
  int policy = -1, priority = -1;
  bool granted = false;  // the system's call, made through the stand-in, put the thread into the class
};
SchedulerCalls g_sched;

int StandIn(pthread_t thread, int policy, const sched_param* param) {
  ++g_sched.calls;
  g_sched.thread = thread;
  g_sched.policy = policy;
  g_sched.priority = param->sched_priority;
  return g_sched.answer;
}

int SystemsCall(pthread_t thread, int policy, const sched_param* param) {
  const int error = StandIn(thread, policy, param);
  if (error) return error;
  const int result = pthread_setschedparam(thread, policy, param);
  int now = -1;
  sched_param got{};
  g_sched.granted = result == 0 && pthread_getschedparam(thread, &now, &got) == 0 && now == policy &&
                    got.sched_priority == param->sched_priority;
  return result;
}

class WriterPriorityTest : public EngineFixture {
 protected:
  void TearDown() override {
    receng::SetSchedulerCall(nullptr);
    EngineFixture::TearDown();
  }
  // Writes a data track of 300 blocks at once onto a DVD-R; answers the job's code.
  DWORD WriteTrack() {
    Insert(simrec::Medium::kDvdMinusR);
    data.assign(size_t(300) * 2048, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i / 2048 % 251);
    const std::string file = testsupport::MakeTempDir("prio") + "/track.iso";
    EXPECT_TRUE(testsupport::WriteFile(file, data));
    JobTreeBuilder b;
    b.Session(1, 3);
    b.Track(file, 300, 1, 0, 1);
    RECJOB_HEADER& h = b.Header(0);
    h.question = [](RECJOB_ERROR*) -> DWORD { return 0x5; };
    return Q9RE_ExecuteJob(&h);
  }
  std::string ReadBack() {
    std::string out(data.size(), '\0');
    _OPENREADPARAMS open{};
    open.kind = 2;
    EXPECT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
    for (DWORD b = 0; b < 300; b += 15)  // at most 16 blocks a read
      EXPECT_EQ(Q9RE_ReadBlocks(&out[size_t(b) * 2048], b, 15, 15 * 2048, nullptr), 0u);
    Q9RE_CloseRead(nullptr);
    return out;
  }
  std::string data;
};

// Granted or refused, the writer thread is the one asked for, at a modest round-robin priority, and the
// disc comes out whole; the job tells which it was.
TEST_F(WriterPriorityTest, RealTimeClassGrantedOrRefused) {
  for (int answer : {0, EPERM}) {
    SCOPED_TRACE(answer);
    g_sched = SchedulerCalls{};
    g_sched.answer = answer;
    receng::SetSchedulerCall(StandIn);
    ASSERT_EQ(WriteTrack(), 0u);
    EXPECT_EQ(g_sched.calls, 1);  // one track, one writer thread
    EXPECT_FALSE(pthread_equal(g_sched.thread, pthread_self())) << "the job's own thread was raised";
    EXPECT_EQ(g_sched.policy, SCHED_RR);
    EXPECT_EQ(g_sched.priority, receng::kWriterPriority);
    EXPECT_EQ(receng::WriterSchedulingResult(), answer);
    EXPECT_TRUE(ReadBack() == data);
  }
}

// The system's own answer: where it grants the class the writer thread has it; where it refuses, the job
// says so and still writes.
TEST_F(WriterPriorityTest, SystemsAnswerStands) {
  g_sched = SchedulerCalls{};
  receng::SetSchedulerCall(SystemsCall);
  ASSERT_EQ(WriteTrack(), 0u);
  ASSERT_EQ(g_sched.calls, 1);
  const int result = receng::WriterSchedulingResult();
  EXPECT_EQ(result == 0, g_sched.granted) << std::strerror(result);
  EXPECT_TRUE(ReadBack() == data);
}

}  // namespace
