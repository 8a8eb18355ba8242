// The simulated bus of named disc files: the program's recorders write at the set speed through their
// buffer, as a drive does, so the progress window sees the buffer fill; tests take every write at once.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "SimRecorder.h"
#include "TestEnv.h"

namespace {

using aspi::Direction;

// The recorder's buffer level after two writes of 128 KiB at 1 kB/s, so slow that next to nothing drains
// while the test looks, however slow the machine.
DWORD LevelAfterTwoWrites(aspi::ScsiBus& bus) {
  const auto run = [&bus](std::vector<BYTE> cdb, Direction dir = Direction::kNone, std::vector<BYTE>* data = nullptr) {
    cdb.resize(cdb.size() <= 6 ? 6 : cdb.size() <= 10 ? 10 : 12);
    return bus.Execute(0, 0, dir, cdb.data(), int(cdb.size()), data ? data->data() : nullptr,
                       data ? DWORD(data->size()) : 0, 0);
  };
  run({0x00});  // the unit attention of the loaded disc
  EXPECT_EQ(run({0xBB, 0, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 0}).srbStatus, 0x01);
  std::vector<BYTE> blocks(64 * 2048, 0x5A);
  for (BYTE lba : {0, 64}) EXPECT_EQ(run({0x2A, 0, 0, 0, 0, lba, 0, 0, 64}, Direction::kOut, &blocks).srbStatus, 0x01);
  std::vector<BYTE> cap(12, 0);
  EXPECT_EQ(run({0x5C, 0, 0, 0, 0, 0, 0, 0, 12}, Direction::kIn, &cap).srbStatus, 0x01);
  const DWORD free = DWORD(cap[8]) << 24 | DWORD(cap[9]) << 16 | DWORD(cap[10]) << 8 | cap[11];
  return simrec::SimRecorder::kBufferBytes - free;
}

TEST(SimulatedBus, ProgramRecordersFillTheirBufferAtTheSetSpeed) {
  const std::string dir = testsupport::MakeTempDir("simbus");
  std::vector<std::string> warnings;
  auto realTime = aspi::MakeSimulatedBus(dir + "/a.disc", &warnings, true);
  auto atOnce = aspi::MakeSimulatedBus(dir + "/b.disc", &warnings);
  ASSERT_TRUE(realTime && atOnce);
  EXPECT_TRUE(warnings.empty());
  // The second write comes long before the first one has drained: both wait in the buffer.
  EXPECT_GT(LevelAfterTwoWrites(*realTime), 240u * 1024);
  EXPECT_EQ(LevelAfterTwoWrites(*atOnce), 128u * 1024);  // only the last write, gone at once
}

// One bus serves eight targets: a ninth disc named is left out with a word, not silently.
TEST(SimulatedBus, NinthRecorderIsLeftOutWithAWarning) {
  const std::string dir = testsupport::MakeTempDir("simbus");
  std::string list;
  for (int n = 1; n <= 9; ++n) list += (n > 1 ? "," : "") + dir + "/" + std::to_string(n) + ".disc";
  std::vector<std::string> warnings;
  auto bus = aspi::MakeSimulatedBus(list, &warnings);
  ASSERT_TRUE(bus);
  EXPECT_TRUE(bus->HasTarget(7, 0));
  EXPECT_FALSE(bus->HasTarget(8, 0));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(dir + "/9.disc"), std::string::npos) << warnings[0];
}

// The program's recorders take faults as the preload library's does: a fault can be met at a drive's pace.
TEST(SimulatedBus, ProgramRecordersTakeInjectedFaults) {
  const std::string dir = testsupport::MakeTempDir("simbus");
  std::vector<std::string> warnings;
  auto bus = aspi::MakeSimulatedBus(dir + "/a.disc", &warnings, 1, {}, "nomedium:25*2");
  ASSERT_TRUE(bus);
  EXPECT_TRUE(warnings.empty());
  BYTE tur[6] = {}, capacity[10] = {0x25}, data[8] = {};
  bus->Execute(0, 0, Direction::kNone, tur, 6, nullptr, 0, 0);  // the unit attention of the loaded disc
  for (int n = 0; n < 2; ++n) {
    const aspi::ExecOutcome out = bus->Execute(0, 0, Direction::kIn, capacity, 10, data, 8, 0);
    EXPECT_EQ(out.targStat, 0x02);
    EXPECT_EQ(out.sense[12], 0x3A);
  }
  EXPECT_EQ(bus->Execute(0, 0, Direction::kIn, capacity, 10, data, 8, 0).targStat, 0x00);
  EXPECT_TRUE(aspi::MakeSimulatedBus(dir + "/b.disc", &warnings, 0, {}, "nonsense@"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("nonsense@"), std::string::npos);
}

// The answer delay comes from the program's environment as the pace does: every command of the program's
// recorders waits that long, so a slow drive's every road can be tried in the windows.
TEST(SimulatedBus, ProgramRecordersTakeTheAnswerDelayOfTheirEnvironment) {
  struct Case { const char* text; long long ms; };
  for (const Case& c :
       {Case{"", 0}, Case{"0.25", 250}, Case{"10", 10000}, Case{"-1", 0}, Case{"601", 0}, Case{"2s", 0}}) {
    testsupport::ScopedEnv env("TESSARO_SIMULATED_ANSWER_DELAY", c.text);
    EXPECT_EQ(aspi::SimulatedAnswerDelay().count(), c.ms) << c.text;
  }
  const std::string disc = testsupport::MakeTempDir("simbus") + "/slow.disc";
  testsupport::ScopedEnv env("TESSARO_SIMULATED_RECORDER", disc);
  env.Set("TESSARO_SIMULATED_ANSWER_DELAY", "0.3");
  aspi::RescanBuses();
  std::shared_ptr<aspi::ScsiBus> bus;
  for (const auto& b : aspi::Buses())
    if (b->HasTarget(0, 0) && b->DevicePath(0, 0) == disc) bus = b;
  ASSERT_TRUE(bus);
  BYTE tur[6] = {};
  const auto start = std::chrono::steady_clock::now();
  bus->Execute(0, 0, Direction::kNone, tur, 6, nullptr, 0, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  aspi::SetBuses({});
}

}  // namespace
