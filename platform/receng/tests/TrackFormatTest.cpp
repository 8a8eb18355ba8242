// The 2352-byte data modes as the program's track records name them: 6 audio with the most significant
// byte first, 7 audio as a CD holds it, 8 a whole unscrambled sector, 9 a scrambled one.
#include <gtest/gtest.h>

#include <string>

#include "CdSector.h"
#include "TrackFormat.h"

TEST(TrackFormat, WholeSectorModesReachTheRecorderAsACdHoldsThem) {
  std::string plain(2352, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = char(i * 13 + 7);
  std::string swapped = plain;
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  std::string scrambled = plain;
  cdsector::Scramble(reinterpret_cast<uint8_t*>(scrambled.data()));

  const struct {
    WORD trackMode, dataMode;
    const std::string& source;
    bool asItStands;
  } cases[] = {
      {0, 6, swapped, false}, {0, 7, plain, true}, {1, 8, plain, true}, {1, 9, scrambled, false},
  };
  for (const auto& c : cases) {
    RECJOB_TRACK track{};
    track.trackMode = c.trackMode;
    track.dataMode = c.dataMode;
    const receng::BlockFormat format = receng::FormatFor(track, receng::WriteStyle::kSessionAtOnce, false);
    ASSERT_EQ(format.writeBytes, 2352u) << c.dataMode;
    EXPECT_EQ(receng::WrittenAsItStands(format, c.dataMode), c.asItStands) << c.dataMode;
    std::string out(2352, '\0');
    receng::ConvertBlock(format, c.dataMode, reinterpret_cast<const BYTE*>(c.source.data()),
                         reinterpret_cast<BYTE*>(out.data()));
    EXPECT_TRUE(out == plain) << "data mode " << c.dataMode;
  }
}

TEST(TrackFormat, PregapsOfTheFirstTrackAndOfModeChanges) {
  const struct {
    int previousMode;  // -1: first track of the session
    WORD mode;
    DWORD given;
    DWORD expected;
  } cases[] = {
      {-1, 1, 0, 150}, {-1, 0, 300, 300}, {0, 0, 0, 0},     {0, 0, 75, 75},   {1, 0, 0, 150},
      {1, 0, 200, 200}, {0, 1, 0, 225},  {0, 2, 150, 225}, {1, 2, 0, 225},   {2, 2, 0, 0},
  };
  for (const auto& c : cases) {
    RECJOB_TRACK previous{}, track{};
    previous.trackMode = WORD(c.previousMode < 0 ? 0 : c.previousMode);
    track.trackMode = c.mode;
    if (c.given) track.flags = 0x0200, track.pregap = c.given;
    EXPECT_EQ(receng::PregapBefore(c.previousMode < 0 ? nullptr : &previous, track), c.expected)
        << c.previousMode << " -> " << c.mode << " given " << c.given;
  }
}
