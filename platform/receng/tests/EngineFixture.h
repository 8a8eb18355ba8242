// A simulated recorder with a disc file, listed and selected in the engine; commands can be sent to it
// directly to prepare a disc.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "MmcDriver.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "TestEnv.h"
#include "receng.h"

class EngineFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    Q9RE_SelectRecorder(DWORD(-1));
    aspi::SetBuses({});
    Q9RE_GetAvailRecorder(nullptr);
  }
  // Puts a blank disc of a medium into the simulated recorder and selects it.
  void Insert(simrec::Medium medium, int32_t capacity = 20000) {
    path = testsupport::MakeTempDir("eng") + "/disc";
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(path, simrec::MakeBlankDisc(medium, capacity), error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus(path, nullptr)});
    int count = 0;
    ASSERT_NE(Q9RE_GetAvailRecorder(&count), nullptr);
    device = Q9RE_SelectRecorder(0);
    ASSERT_NE(device, nullptr);
  }
  // The same, with the recorder held by the test.
  std::shared_ptr<simrec::SimRecorder> InsertHeld(simrec::Medium medium) {
    path = testsupport::MakeTempDir("eng") + "/disc";
    std::string error;
    EXPECT_TRUE(simrec::DiscFile::Create(path, simrec::MakeBlankDisc(medium, 20000), error)) << error;
    auto recorder = std::make_shared<simrec::SimRecorder>();
    EXPECT_TRUE(recorder->Load(path, error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    Q9RE_GetAvailRecorder(nullptr);
    device = Q9RE_SelectRecorder(0);
    EXPECT_NE(device, nullptr);
    return recorder;
  }
  // Writes blocks of 2048 bytes filled with a value at the next writable address.
  DWORD Write(DWORD lba, int blocks, BYTE fill) {
    std::string data(size_t(blocks) * 2048, char(fill));
    return receng::MmcDriver(*device).Run({0x2A, 0, BYTE(lba >> 24), BYTE(lba >> 16), BYTE(lba >> 8), BYTE(lba), 0,
                                           BYTE(blocks >> 8), BYTE(blocks), 0},
                                          receng::Dir::kOut, reinterpret_cast<BYTE*>(data.data()), DWORD(data.size()));
  }
  // Closes the last session, leaving the disc open for another (mode 2) or finalizing it (mode 3).
  DWORD Close(BYTE mode) {
    Q9CLOSESESSIONPARAM params{};
    params.size = sizeof params;
    params.two = 2;
    params.finalizeMode = mode;
    DWORD error = 0;
    return Q9RE_CloseSession(&params, &error);
  }
  std::string path;
  _q9recengdevice* device = nullptr;
};
