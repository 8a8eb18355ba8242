// The transports opened on a worker: a command, the adapter lists and the buses asked meanwhile from other
// threads wait for the opening and get its result; the facts a window asks answer at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "OpeningAside.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

class GoodBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "OPENED ASIDE"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return "/dev/sr9"; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE*, int, BYTE*, DWORD, DWORD) override { return {}; }
};

struct Latch {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
};

TEST(OpeningAside, WhatNeedsTheTransportsWaitsForTheOpening) {
  CloseScsiTransports();
  aspi::SetBuses({});
  Latch slowScan;
  aspi::BeginOpeningAside([&slowScan] {
    slowScan.Wait();  // a drive node slow to open
    aspi::SetBuses({std::make_shared<GoodBus>()});
    std::string detail;
    OpenScsiTransports(&detail);
  });
  EXPECT_TRUE(aspi::OpeningUnderWay());
  auto command = std::async(std::launch::async, [] {
    SCSI_REQUEST request{};
    request.cdbLength = 6;
    request.direction = 0;
    request.timeout = 10000;
    return HvlSendCommand(0, 0, &request);  // TEST UNIT READY
  });
  auto adapters = std::async(std::launch::async, [] {
    const HOST_ADAPTER* hvl = HvlAdapters();
    const HOST_ADAPTER* plain = PlainAdapters();
    return std::string(hvl ? hvl->identifier : "") + "/" + (plain ? plain->identifier : "");
  });
  auto buses = std::async(std::launch::async, [] { return aspi::Buses().size(); });
  // What a window asks answers at once from what is known: nothing yet.
  auto facts = std::async(std::launch::async, [] {
    return aspi::DevicePathOf(0, 0, 0) + aspi::KernelDeviceAt(0, 0, 0).node;
  });
  EXPECT_EQ(facts.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a window's question waited";
  EXPECT_EQ(facts.get(), "");
  EXPECT_NE(command.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  slowScan.Open();
  EXPECT_EQ(command.get(), 0u) << "the command did not wait for the transports";
  EXPECT_EQ(adapters.get(), "OPENED ASIDE/OPENED ASIDE");
  EXPECT_EQ(buses.get(), 1u);
  EXPECT_FALSE(aspi::OpeningUnderWay());
  EXPECT_EQ(aspi::DevicePathOf(0, 0, 0), "/dev/sr9");
  CloseScsiTransports();
  aspi::SetBuses({});
}

// The program's end while a drive node is slow to open: closing the transports does not wait for the
// scan; the scan's worker closes what it opened, and runs what was to follow, once it ended.
TEST(OpeningAside, AnOpeningStillUnderWayAtTheEndIsNotWaitedFor) {
  CloseScsiTransports();
  aspi::SetBuses({});
  Latch slowScan;
  std::atomic<bool> scanEnded{false};
  aspi::BeginOpeningAside([&] {
    slowScan.Wait();
    aspi::SetBuses({std::make_shared<GoodBus>()});
    std::string detail;
    OpenScsiTransports(&detail);
    scanEnded = true;
  });
  std::atomic<bool> followed{false};
  auto closing = std::async(std::launch::async, [&] { CloseScsiTransports([&] { followed = true; }); });
  EXPECT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the end waited for the scan";
  EXPECT_FALSE(followed) << "closed before the scan ended";
  EXPECT_TRUE(aspi::OpeningUnderWay());
  slowScan.Open();
  closing.wait();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (aspi::OpeningUnderWay() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(aspi::OpeningUnderWay());
  EXPECT_TRUE(scanEnded);
  EXPECT_TRUE(followed) << "what was to follow the closing did not run";
  EXPECT_EQ(HvlAdapters(), nullptr) << "the scan's worker left its transports open";
  // A later opening goes as usual.
  aspi::BeginOpeningAside([] {});
  aspi::EndOpeningAside();
  EXPECT_FALSE(aspi::OpeningUnderWay());
  aspi::SetBuses({});
}

}  // namespace
