// A simulated recorder holding a CD-R whose closed sessions are images, for the session import.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AppSettings.h"
#include "RecorderList.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimSector.h"

// Makes the disc file at path whose closed sessions hold one data track each, the blocks of the flat image
// from each track's first block (the first at 0, later ones where a recorder starts them after the session
// before: kFirstSessionGap, then kLaterSessionGap blocks after its end), and puts it into the program's one
// recorder. The disc is open for further sessions unless finalized.
inline void InsertSessionsDisc(const std::string& path, const std::string& image,
                               const std::vector<std::pair<int32_t, int32_t>>& tracks, bool finalized) {
  simrec::SimDisc disc = simrec::MakeBlankDisc(simrec::Medium::kCdR);
  for (const auto& [start, blocks] : tracks) {
    simrec::SimSession& session = disc.StartSession();
    simrec::SimTrack& track = disc.AddTrack();
    track.closed = true;
    track.start = start;
    track.length = blocks;
    track.pregap = simrec::kTrackPregap;
    session.closed = true;
    session.leadOut = start + blocks;
  }
  disc.finalized = finalized;
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(path, disc, error)) << error;
  simrec::DiscFile file;
  ASSERT_TRUE(file.Open(path, error)) << error;
  std::vector<uint8_t> user(2048), sector(simrec::kCdBlockBytes);
  for (const auto& [start, blocks] : tracks)
    for (int32_t a = start; a < start + blocks; ++a) {
      std::fill(user.begin(), user.end(), 0);
      const size_t at = size_t(a) * 2048;
      if (at < image.size()) std::memcpy(user.data(), image.data() + at, std::min<size_t>(2048, image.size() - at));
      simrec::ComposeDataSector(a, simrec::TrackKind::kMode1, user.data(), sector.data());
      ASSERT_TRUE(file.WriteBlocks(a, 1, sector.data()));
    }
  aspi::SetBuses({aspi::MakeSimulatedBus(path, nullptr)});
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
}

// The disc whose one closed session is the image.
inline void InsertImageDisc(const std::string& path, const std::string& image, bool finalized) {
  InsertSessionsDisc(path, image, {{0, int32_t((image.size() + 2047) / 2048)}}, finalized);
}

inline void RemoveSimulatedRecorders() {
  DeselectRecorder();
  ForgetRecorderList();
  aspi::SetBuses({});
}
