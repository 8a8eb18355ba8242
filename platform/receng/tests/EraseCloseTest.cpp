// Erasing rewritable discs and closing sessions, seen through the disc information.
#include <utility>
#include <vector>

#include "EngineFixture.h"

namespace {

class EraseCloseTest : public EngineFixture {
 protected:
  DWORD Erase(DWORD type) {
    Q9BLANKRWPARAM params{};
    params.size = sizeof params;
    params.eraseType = type;
    DWORD error = 0;
    const DWORD result = Q9RE_BlankRW(&params, &error);
    EXPECT_EQ(result, error);
    return result;
  }
  _DISC_EX Info() {
    _DISC_EX* disc = nullptr;
    DWORD error = 0;
    EXPECT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), 0u);
    return disc ? *disc : _DISC_EX{};
  }
};

TEST_F(EraseCloseTest, ErasesRewritableDiscsByType) {
  Insert(simrec::Medium::kCdRw);
  ASSERT_EQ(Write(0, 50, 1), 0u);
  ASSERT_EQ(Close(2), 0u);
  const LONG second = Info().nextWritable;
  ASSERT_GT(second, 50);
  ASSERT_EQ(Write(DWORD(second), 50, 2), 0u);
  ASSERT_EQ(Close(3), 0u);
  EXPECT_EQ(Info().nextWritable, -1);

  EXPECT_EQ(Erase(5), 0u);  // undo the last session's close
  _DISC_EX disc = Info();
  EXPECT_LT(disc.completeSessions, disc.sessions);
  EXPECT_EQ(disc.tracks, 2);

  EXPECT_EQ(Erase(6), 0u);  // erase the last session
  disc = Info();
  EXPECT_EQ(disc.tracks, 1);
  EXPECT_EQ(disc.nextWritable, second);

  ASSERT_EQ(Write(DWORD(second), 30, 3), 0u);
  ASSERT_EQ(Write(DWORD(second + 30), 20, 4), 0u);
  ASSERT_EQ(Close(2), 0u);
  ASSERT_EQ(Info().tracks, 2);
  EXPECT_EQ(Erase(3), 0u);  // erase the last track: the first one stays
  disc = Info();
  EXPECT_EQ(disc.tracks, 1);
  EXPECT_EQ(disc.nextWritable, second);
  EXPECT_EQ(Erase(3), 0u);
  EXPECT_EQ(Info().tracks, 0);
  EXPECT_EQ(Erase(3), RE_PARAMETER);  // nothing left to erase

  EXPECT_EQ(Erase(1), 0u);  // quick blank
  disc = Info();
  EXPECT_EQ(disc.tracks, 0);
  EXPECT_EQ(disc.nextWritable, 0);
  EXPECT_EQ(disc.completeSessions, 0);
}

TEST_F(EraseCloseTest, RefusesWhatCannotBeErasedOrClosed) {
  Insert(simrec::Medium::kCdR);
  EXPECT_EQ(Erase(2), RE_PARAMETER);  // not an erase type the engine offers
  EXPECT_EQ(Erase(0) & 0xFF00FFFF, 0x75003005u);  // a CD-R cannot be erased
  BYTE text[256] = {};
  WORD size = sizeof text;
  ASSERT_EQ(Q9RE_TranslateSCSIError(Q9RE_GetLastErr(), text, &size, 0, nullptr), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Illegal request: Cannot write - incompatible format");

  Q9BLANKRWPARAM wrongSize{};
  wrongSize.size = 20;
  EXPECT_EQ(Q9RE_BlankRW(&wrongSize, nullptr), RE_PARAMETER);
  Q9CLOSESESSIONPARAM close{};
  close.size = sizeof close;
  close.finalizeMode = 1;
  EXPECT_EQ(Q9RE_CloseSession(&close, nullptr), RE_PARAMETER);
  EXPECT_NE(Close(3), 0u);  // nothing written: no session to close
}

int g_progressCalls = 0;
int CountProgress(int, unsigned) { return ++g_progressCalls, 1; }

TEST_F(EraseCloseTest, ClosingReportsProgress) {
  Insert(simrec::Medium::kDvdMinusR);
  ASSERT_EQ(Write(0, 16, 1), 0u);
  Q9CLOSESESSIONPARAM params{};
  params.size = sizeof params;
  params.progress = CountProgress;
  params.two = 2;
  params.finalizeMode = 3;
  g_progressCalls = 0;
  EXPECT_EQ(Q9RE_CloseSession(&params, nullptr), 0u);
  EXPECT_EQ(g_progressCalls, 2);
  EXPECT_EQ(Info().nextWritable, -1);
}

std::vector<std::pair<int, unsigned>> g_progress;
int RecordProgress(int done, unsigned total) { return g_progress.emplace_back(done, total), 1; }

// A drive that takes its time to close reports how far it has come: the engine hands each step on.
TEST_F(EraseCloseTest, ClosingFollowsTheDrivesProgress) {
  auto recorder = InsertHeld(simrec::Medium::kCdR);
  ASSERT_EQ(Write(0, 16, 1), 0u);
  simrec::Fault closing;
  closing.kind = simrec::FaultKind::kInProgress;
  closing.opcode = 0x03;  // polled by REQUEST SENSE after the close was taken
  closing.times = 3;
  recorder->InjectFault(closing);
  Q9CLOSESESSIONPARAM params{};
  params.size = sizeof params;
  params.progress = RecordProgress;
  params.two = 2;
  params.finalizeMode = 3;
  g_progress.clear();
  EXPECT_EQ(Q9RE_CloseSession(&params, nullptr), 0u);
  const std::vector<std::pair<int, unsigned>> expected = {{0, 1}, {16384, 65536}, {21845, 65536}, {32768, 65536}, {1, 1}};
  EXPECT_EQ(g_progress, expected);
  EXPECT_EQ(Info().nextWritable, -1);
}

}  // namespace
