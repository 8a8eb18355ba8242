// Which tracks of an audio project already stand on the open disc, and when the disc step is needed.
#include <gtest/gtest.h>

#include <vector>

#include "AppendMatch.h"
#include "RecordRoad.h"

namespace {

ZEB_TRACKINFO Audio(DWORD blocks, DWORD pregap = 0) {
  ZEB_TRACKINFO t{};
  t.wSize = sizeof t;
  t.wTrackMode = TM_CDDA;
  t.dwLength = blocks;
  if (pregap) t.dwFlags |= TF_PREGAP, t.dwPregap = pregap;
  return t;
}

// A disc whose tracks have the given lengths (end - start), one after the other.
struct DiscOf {
  explicit DiscOf(const std::vector<LONG>& lengths, BYTE lastFlags = 0) : entries(lengths.size()) {
    LONG at = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
      entries[k].start = at;
      entries[k].end = at + lengths[k];
      entries[k].next = k + 1 < lengths.size() ? &entries[k + 1] : nullptr;
      at += lengths[k] + 150;
    }
    if (!entries.empty()) entries.back().flags = lastFlags;
    disc.firstTrack = entries.empty() ? nullptr : &entries[0];
  }
  std::vector<_DISC_TRACK_EX> entries;
  _DISC_EX disc{};
};

}  // namespace

TEST(AppendMatch, DiscTracksMatchByLengthGapOrGapPlusTwo) {
  const std::vector<ZEB_TRACKINFO> project = {Audio(1000), Audio(2000, 75), Audio(500)};
  const struct {
    const char* name;
    std::vector<LONG> disc;
    BYTE lastFlags;
    int first;
  } cases[] = {
      {"nothing on the disc", {}, 0, 0},
      {"first track exactly", {1000}, 0, 1},
      // The gap counts only before a further disc track.
      {"first two, the first with the following pregap", {1075, 2000}, 0, 2},
      {"gap plus two", {1077, 2002}, 0, 2},
      {"a gap after the disc's last track", {1075}, 0, 0},
      {"every track", {1075, 2150, 500}, 0, 3},
      {"one block off", {1001}, 0, 0},
      {"a data track ends the walk", {1075, 2000}, 0x04, 0},
      {"more tracks on the disc than in the project", {1075, 2150, 500, 300}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiscOf d(c.disc, c.lastFlags);
    EXPECT_EQ(MatchTracksOnDisc(project.data(), int(project.size()), d.disc), c.first);
  }
  // A lead-in record is skipped; the index counts it.
  std::vector<ZEB_TRACKINFO> withLeadIn = project;
  ZEB_TRACKINFO leadIn = Audio(100);
  leadIn.dwFlags |= TF_LEADIN;
  withLeadIn.insert(withLeadIn.begin(), leadIn);
  DiscOf d({1000});
  EXPECT_EQ(MatchTracksOnDisc(withLeadIn.data(), int(withLeadIn.size()), d.disc), 2);
}

TEST(AppendMatch, DiscStepIsNeededForAppendingOrTooLittleRoom) {
  _DISC_EX blank{}, open{}, closed{};
  blank.leadOut = open.leadOut = closed.leadOut = 10000;
  open.nextWritable = 5000;
  closed.nextWritable = -1;
  EXPECT_FALSE(NeedsDiscStep(&blank, -1, 1000, false));
  EXPECT_TRUE(NeedsDiscStep(&blank, -1, 10001, false)) << "too little room";
  EXPECT_TRUE(NeedsDiscStep(&open, -1, 1000, false)) << "an appendable disc";
  EXPECT_FALSE(NeedsDiscStep(&open, 5000, 1000, false)) << "a known write position";
  EXPECT_FALSE(NeedsDiscStep(&closed, -1, 1000, false));
  EXPECT_TRUE(NeedsDiscStep(&closed, -1, 1000, true)) << "a fixed position on a closed disc";
  EXPECT_TRUE(NeedsDiscStep(nullptr, -1, 1000, true));
  EXPECT_FALSE(NeedsDiscStep(nullptr, -1, 1000, false));
}
