// A simulated recorder holding a CD-R whose one closed session is an image, for the session import.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "RecorderList.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimSector.h"

// Makes the disc file at path (open for further sessions unless finalized) and puts it into the program's
// one recorder.
inline void InsertImageDisc(const std::string& path, const std::string& image, bool finalized) {
  const int32_t blocks = int32_t((image.size() + 2047) / 2048);
  simrec::SimDisc disc = simrec::MakeBlankDisc(simrec::Medium::kCdR);
  simrec::SimSession session;
  session.closed = true;
  session.leadOut = blocks;
  simrec::SimTrack track;
  track.closed = true;
  track.length = blocks;
  track.pregap = simrec::kTrackPregap;
  disc.sessions.push_back(session);
  disc.tracks.push_back(track);
  disc.finalized = finalized;
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(path, disc, error)) << error;
  simrec::DiscFile file;
  ASSERT_TRUE(file.Open(path, error)) << error;
  std::vector<uint8_t> user(2048), sector(simrec::kCdBlockBytes);
  for (int32_t a = 0; a < blocks; ++a) {
    std::fill(user.begin(), user.end(), 0);
    std::memcpy(user.data(), image.data() + size_t(a) * 2048, std::min<size_t>(2048, image.size() - size_t(a) * 2048));
    simrec::ComposeDataSector(a, simrec::TrackKind::kMode1, user.data(), sector.data());
    ASSERT_TRUE(file.WriteBlocks(a, 1, sector.data()));
  }
  aspi::SetBuses({aspi::MakeSimulatedBus(path, nullptr)});
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
}

inline void RemoveSimulatedRecorders() {
  DeselectRecorder();
  ForgetRecorderList();
  aspi::SetBuses({});
}
