// The rules the "CD in Recorder" sheet and the write read from the disc information: the erase types a
// recorder offers, when closing a session applies, and the content kind handed to the close.
#include <gtest/gtest.h>

#include <vector>

#include "DiscCheck.h"
#include "DiscOperations.h"
#include "RecordRoad.h"

namespace {

// A disc of tracks (session number, data flag) chained in order.
struct TestDisc {
  _DISC_EX disc{};
  std::vector<_DISC_TRACK_EX> tracks;
  TestDisc(BYTE medium, BYTE sessions, BYTE complete, std::vector<std::pair<BYTE, bool>> layout) {
    disc.mediumType = medium;
    disc.sessions = sessions;
    disc.completeSessions = complete;
    tracks.resize(layout.size());
    for (size_t k = 0; k < layout.size(); ++k) {
      tracks[k].trackNumber = BYTE(k + 1);
      tracks[k].sessionNumber = layout[k].first;
      tracks[k].flags = layout[k].second ? 0x04 : 0;
      tracks[k].next = k + 1 < layout.size() ? &tracks[k + 1] : nullptr;
    }
    disc.firstTrack = tracks.empty() ? nullptr : tracks.data();
    disc.tracks = BYTE(tracks.size());
  }
};

TEST(DiscRules, EraseTypesByTheRecordersMask) {
  using Types = std::vector<std::pair<UINT, DWORD>>;
  const Types two = {{760, 1}, {759, 0}};
  EXPECT_EQ(EraseTypesFor(0), two) << "quick and whole are always offered";
  EXPECT_EQ(EraseTypesFor(0x0003), two) << "the mask's bits 0 and 1 add nothing";
  EXPECT_EQ(EraseTypesFor(0x0008), (Types{{760, 1}, {759, 0}, {761, 3}}));
  EXPECT_EQ(EraseTypesFor(0x0068), (Types{{760, 1}, {759, 0}, {761, 3}, {762, 5}, {763, 6}}));
  EXPECT_EQ(EraseTypesFor(0xFF97), two) << "only bits 3, 5 and 6 add types";
}

TEST(DiscRules, CloseSessionAppliesToAnOpenSessionWithATrack) {
  const struct {
    const char* name;
    BYTE medium, sessions, complete;
    std::vector<std::pair<BYTE, bool>> tracks;
    bool applies;
  } cases[] = {
      {"open session with a track on a CD-R", 0, 1, 0, {{1, true}}, true},
      {"closed disc", 0, 1, 1, {{1, true}}, false},
      {"open session without a track yet", 0, 2, 1, {{1, true}}, false},
      {"second session open with its track", 2, 2, 1, {{1, true}, {2, false}}, true},
      {"DVD medium", 3, 1, 0, {{1, true}}, false},
      {"medium 11", 11, 1, 0, {{1, true}}, false},
      {"medium 12", 12, 1, 0, {{1, true}}, true},
      {"medium 7", 7, 1, 0, {{1, false}}, true},
  };
  for (const auto& c : cases) {
    TestDisc d(c.medium, c.sessions, c.complete, c.tracks);
    EXPECT_EQ(CloseSessionApplies(&d.disc), c.applies) << c.name;
  }
  EXPECT_FALSE(CloseSessionApplies(nullptr));
}

TEST(DiscRules, ContentKindOfTheTracks) {
  const struct {
    std::vector<std::pair<BYTE, bool>> tracks;
    BYTE kind;
  } cases[] = {
      {{}, 0},
      {{{1, false}, {1, false}}, 0},
      {{{1, true}}, 1},
      {{{1, false}, {2, true}}, 1},          // CD Extra: the data track is last
      {{{1, true}, {1, false}, {1, false}}, 2},  // mixed mode: audio after the data
      {{{1, true}, {1, false}, {2, true}}, 1},   // a later data track is last again
  };
  for (const auto& c : cases) {
    TestDisc d(0, 1, 0, c.tracks);
    EXPECT_EQ(DiscContentKind(&d.disc), c.kind) << c.tracks.size() << " tracks";
  }
  EXPECT_EQ(DiscContentKind(nullptr), 0);
}

TEST(DiscRules, AClosedDiscHasNoWritableAddress) {
  TestDisc closed(0, 1, 1, {{1, true}});
  closed.disc.nextWritable = 4000;
  MarkClosedDisc(&closed.disc);
  EXPECT_EQ(closed.disc.nextWritable, -1);
  TestDisc open(0, 2, 1, {{1, true}});
  open.disc.nextWritable = 4000;
  MarkClosedDisc(&open.disc);
  EXPECT_EQ(open.disc.nextWritable, 4000);
  MarkClosedDisc(nullptr);
}

}  // namespace
