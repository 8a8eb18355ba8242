// A simulated recorder held by the test (to inject faults or swap discs); aspi::MakeSimulatedBus lists it.
#pragma once

#include <memory>
#include <string>

#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "TestEnv.h"

// A blank disc file of a medium in a new recorder.
inline std::shared_ptr<simrec::SimRecorder> MakeHeldRecorder(simrec::Medium medium, std::string& path,
                                                             int32_t capacity = 20000) {
  path = testsupport::MakeTempDir("rec") + "/disc";
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(medium, capacity), error)) return nullptr;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  if (!recorder->Load(path, error)) return nullptr;
  return recorder;
}
