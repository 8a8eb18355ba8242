// The emulator search and its mount request over a bus double.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <functional>
#include <condition_variable>
#include <thread>

#include "DriveWorker.h"
#include "EmulatorControl.h"
#include "GuiBridge.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

// Targets 0 and 2: a CD-ROM drive and, when present, the emulator; mount requests are answered with the
// scripted outcomes in turn (true: success, false: unit attention).
class EmulatorBus : public aspi::ScsiBus {
 public:
  explicit EmulatorBus(bool present) : present_(present) {}
  std::string Identifier() const override { return "EMUBUS"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return lun == 0 && (target == 0 || target == 2); }
  std::string DevicePath(BYTE, BYTE) const override { return ""; }
  aspi::ExecOutcome Execute(BYTE target, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length,
                            DWORD) override {
    aspi::ExecOutcome out;
    if (cdb[0] == 0x12) {
      if (hold) hold(target);
      ++inquiries;
      std::memset(data, ' ', length);
      data[0] = 5;
      const bool emulator = present_ && target == 2;
      std::memcpy(data + 8, emulator ? "Varnu   " : "OTHER   ", 8);
      std::memcpy(data + 16, emulator ? "CD-ROM Emulator " : "DVD DRIVE       ", 16);
      return out;
    }
    if (cdb[0] == 0xF0) {
      block.assign(data, data + length);
      const bool ok = !answers.empty() && answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      if (!ok) {
        out.srbStatus = 0x04;
        out.targStat = 0x02;
        out.sense[0] = 0x70;
        out.sense[2] = 0x06;
        out.sense[7] = 10;
        out.sense[12] = 0x28;
      }
    }
    return out;
  }
  std::atomic<int> inquiries{0};
  std::function<void(BYTE)> hold;  // runs before each INQUIRY is answered (a slow drive)
  std::vector<bool> answers;
  std::vector<BYTE> block;

 private:
  bool present_;
};

class EmulatorControlTest : public ::testing::Test {
 protected:
  std::shared_ptr<EmulatorBus> Open(bool present) {
    auto bus = std::make_shared<EmulatorBus>(present);
    aspi::SetBuses({bus});
    OpenScsiTransports(nullptr);
    ForgetEmulatorSearch();
    return bus;
  }
  void TearDown() override {
    CloseScsiTransports();
    aspi::SetBuses({});
    ForgetEmulatorSearch();
  }
};

TEST_F(EmulatorControlTest, AbsentEmulatorIsSearchedOnce) {
  auto bus = Open(false);
  EXPECT_FALSE(FindEmulator());
  const int asked = bus->inquiries;
  EXPECT_GT(asked, 0);
  EXPECT_FALSE(FindEmulator());
  EXPECT_EQ(GetEmulatorHostAdapter(), -1);
  EXPECT_EQ(GetEmulatorTarget(), -1);
  EXPECT_EQ(bus->inquiries, asked);
  EXPECT_FALSE(LoadImageInEmulator("/tmp/disc.q9d"));
}

TEST_F(EmulatorControlTest, MountRequestTriesTwiceAndTakesUnitAttention) {
  auto bus = Open(true);
  ASSERT_TRUE(FindEmulator());
  EXPECT_EQ(GetEmulatorTarget(), 2);
  bus->answers = {false, true};
  EXPECT_TRUE(LoadImageInEmulator("/tmp/disc.q9d"));
  ASSERT_EQ(bus->block.size(), 1032u);
  EXPECT_EQ(bus->block[4], 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(bus->block.data() + 8), "/tmp/disc.q9d");
  bus->answers = {false, false};
  EXPECT_TRUE(PreviewInEmulator("/tmp/preview.iso"));  // unit attention the second time counts as answered
  EXPECT_EQ(bus->block[4], 2);
  EXPECT_EQ(GetEmulatorStatus() >> 24, 0x76u);
  // A path longer than the request holds is not sent.
  EXPECT_FALSE(LoadImageInEmulator(std::string(1100, 'a').c_str()));
}

// The window thread's first question begins the search on a worker and is answered "not yet" at once;
// the next questions take the search's answer.
TEST_F(EmulatorControlTest, WindowThreadSearchesAside) {
  auto bus = Open(true);
  const std::thread::id window = std::this_thread::get_id();
  SetGuiInvoker([](const std::function<void()>& fn) { fn(); },
                [window] { return std::this_thread::get_id() == window; });
  EXPECT_FALSE(FindEmulator());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!EmulatorSearched() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ClearGuiInvoker();
  ASSERT_TRUE(EmulatorSearched());
  EXPECT_TRUE(FindEmulator());
  EXPECT_EQ(GetEmulatorTarget(), 2);
  DriveWorker::WaitForDroppedWorkers();
}

// A worker that asks while another worker's search is under way takes that search's answer, not "absent".
TEST_F(EmulatorControlTest, AWorkerWaitsForTheSearchUnderWay) {
  auto bus = Open(true);
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
  bus->hold = [&](BYTE) {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  };
  std::thread searcher([] { FindEmulator(); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  BOOL answer = FALSE;
  bool answered = false;
  std::thread asker([&] {
    const BOOL found = FindEmulator();
    std::lock_guard<std::mutex> lock(mutex);
    answer = found;
    answered = true;
    changed.notify_all();
  });
  {
    // The drive answers once the asker either answered on its own or has had time to start waiting: the
    // answer is the search's either way, and an asker that does not wait answers before the drive does.
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return answered; });
    released = true;
    changed.notify_all();
  }
  searcher.join();
  asker.join();
  EXPECT_TRUE(answer);
}

// Every target is asked at once: a drive slow to answer delays only itself. With the other drive slow the
// emulator is found at once; with the emulator slow the search answers "absent" after a short wait, and
// the emulator is found once it answered, without another search.
TEST_F(EmulatorControlTest, ASlowDriveDelaysOnlyItself) {
  for (const BYTE slowTarget : {BYTE(0), BYTE(2)}) {
    SCOPED_TRACE(int(slowTarget));
    auto bus = Open(true);
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false, answered = false;
    BOOL answer = FALSE;
    bus->hold = [&, slowTarget](BYTE target) {
      if (target != slowTarget) return;
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return released; });
    };
    std::thread searcher([&] {
      const BOOL found = FindEmulator();
      std::lock_guard<std::mutex> lock(mutex);
      answer = found;
      answered = true;
      changed.notify_all();
    });
    bool answeredFirst = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      answeredFirst = changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered; });
      released = true;
      changed.notify_all();
    }
    searcher.join();
    EXPECT_TRUE(answeredFirst) << "the search waited for the slow drive";
    ASSERT_TRUE(AwaitEmulatorSearchAnswered(std::chrono::seconds(60)));
    if (answeredFirst) {
      EXPECT_EQ(answer, slowTarget != 2);
    }
    const int asked = bus->inquiries;
    EXPECT_TRUE(FindEmulator()) << "the emulator's late answer was not taken";
    EXPECT_EQ(GetEmulatorTarget(), 2);
    EXPECT_EQ(bus->inquiries, asked);
    bus->hold = nullptr;
    CloseScsiTransports();
  }
}

TEST(EmulatorInquiry, VendorAndProductInAnyCase) {
  auto answer = [](const char* vendor, const char* product) {
    std::vector<BYTE> data(44, ' ');
    std::memcpy(data.data() + 8, vendor, std::strlen(vendor));
    std::memcpy(data.data() + 16, product, std::strlen(product));
    return data;
  };
  struct Case {
    const char *vendor, *product;
    bool emulator;
  } cases[] = {{"VARNU", "CD-ROM EMULATOR", true},
               {"Varnu", "CD-ROM Emulator", true},
               {"molvant", "cd-rom emulator 2", true},
               {"VARNU", "SIMULATED MMC", false},
               {"OTHER", "CD-ROM EMULATOR", false}};
  for (const Case& c : cases) {
    const std::vector<BYTE> data = answer(c.vendor, c.product);
    EXPECT_EQ(IsEmulatorInquiry(data.data(), data.size()), c.emulator) << c.vendor << " " << c.product;
  }
}

}  // namespace
