// A simulated recorder held by the test (to inject faults or swap discs); aspi::MakeSimulatedBus lists it.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AppSettings.h"
#include "RecorderList.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "TestEnv.h"
#include "receng.h"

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

// The held recorder as the program's only recorder, chosen, at its highest speed.
inline bool ChooseOnlyRecorder(const std::shared_ptr<simrec::SimRecorder>& recorder) {
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  CAppSettings& s = GetAppSettings();
  s.m_recorderIds = {0};
  s.m_recorderCount = 1;
  s.m_speed = -1;
  return RefreshRecorderList(TRUE);
}

// The disc in the chosen recorder as the engine reads it (the tray closed first when asked), with the
// first blocks of its first track.
inline _DISC_EX ReadDiscThroughEngine(std::string* firstTrack, int blocks, bool closeTray) {
  EXPECT_TRUE(SelectCurrentRecorder());
  if (closeTray) {
    DWORD tray = 0;
    Q9RE_OpenCloseTray(2, &tray);
  }
  _DISC_EX* info = nullptr;
  DWORD status = 0;
  EXPECT_EQ(Q9RE_GetDiscInfo(1, &info, &status), 0u);
  _DISC_EX out = info ? *info : _DISC_EX{};
  if (firstTrack && info && info->firstTrack) {
    _OPENREADPARAMS open{};
    open.kind = 2;
    EXPECT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
    firstTrack->assign(size_t(blocks) * 2048, 0);
    for (int b = 0; b < blocks; b += 16) {
      const int n = std::min(16, blocks - b);
      EXPECT_EQ(Q9RE_ReadBlocks(&(*firstTrack)[size_t(b) * 2048], DWORD(info->firstTrack->start + b), DWORD(n),
                                DWORD(n) * 2048, nullptr),
                0u);
    }
    Q9RE_CloseRead(nullptr);
  }
  DeselectRecorder();
  return out;
}
