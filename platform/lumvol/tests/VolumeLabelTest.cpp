// The volume label: UTF-8 in, up to 16 characters, code page 850 for ISO 9660 and UCS-2 for Joliet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lumvol.h"

TEST(LumvolVolumeLabel, ConvertedCharacterByCharacter) {
  struct Case {
    const char* label;
    std::string iso;
    std::u16string joliet;
  } cases[] = {
      // Letters of code page 850 keep their byte; characters it lacks become "_" there.
      {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xC3\x84" "bc \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E tail",
       "\x9An\x8B" "c\x9B" "d\x82 \x8E" "bc ___ ", u"\u00DCn\u00EFc\u00F8d\u00E9 \u00C4bc \u65E5\u672C\u8A9E "},
      // Sixteen characters, not bytes: the last one is two bytes long and stays whole.
      {"ABCDEFGHIJKLMNO\xC3\xA9XYZ", "ABCDEFGHIJKLMNO\x82", u"ABCDEFGHIJKLMNO\u00E9"},
      // Outside the BMP: one "_" in both.
      {"ABCDEFGHIJKLMNO\xF0\x9F\x98\x80", "ABCDEFGHIJKLMNO_", u"ABCDEFGHIJKLMNO_"},
      // A malformed byte.
      {"A\xFF" "B", "A_B", u"A_B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(IsoFmtInit(2048, 1), 0);
    IsoFmtSetVolumeLabel(c.label, 1);
    VOLREC* v = nullptr;
    IsoFmtGetVolume(&v, nullptr);
    EXPECT_EQ(std::string(v->volumeId), c.iso);
    EXPECT_EQ(std::u16string(v->jVolumeId), c.joliet);
  }
  // Without Joliet the Joliet label stays.
  IsoFmtSetVolumeLabel("OTHER", 0);
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  EXPECT_STREQ(v->volumeId, "OTHER");
  EXPECT_EQ(std::u16string(v->jVolumeId), u"A_B");
  IsoFmtReset();
}
