#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FsEntry.h"
#include "JolietNameCheck.h"
#include "KeptAppSettings.h"
#include "NameRules.h"
#include "ResStrings.h"

namespace {

class NameRules : public ::testing::Test {
 protected:
  KeptAppSettings keptSettings;  // what a test sets is back for the next one
  void SetUp() override {
    SetResourceLanguage("en");
    AppSettingKeys();  // the key table before the settings object, so it outlives it at exit
    GetAppSettings().m_isoNames = NAMES_MSDOS;
    GetAppSettings().m_appendDot = TRUE;
  }
  void Level(int level) { GetAppSettings().m_isoNames = level; }
};

struct IsoCase {
  int level;
  bool folder;
  const char* in;
  const char* out;
  WORD bits;
};

TEST_F(NameRules, MakeIsoNameCases) {
  const IsoCase cases[] = {
      {0, false, "readme.txt", "README.TXT", 0x0010},
      {0, false, "read me.txt", "READ_ME.TXT", 0x0011},
      {0, true, "MY.DIR", "MY_DIR", 0x0001},
      {1, false, "LONGFILENAME.TEXT", "LONGFILE.TEX", 0x0006},
      {1, false, "README", "README.", 0x0000},
      // A base longer than eight breaks the 8+3 levels, though the made name is cut silently.
      {1, false, "ABCDEFGHIJKL", "ABCDEFGH.", 0x0002},
      {1, false, "ABCDEFGHIJKLM", "ABCDEFGH.", 0x0002},
      {1, false, "ABCDEFGHIJKLMN", "ABCDEFGH.", 0x0002},
      {0, true, "ABCDEFGH", "ABCDEFGH", 0x0000},
      {0, true, "ABCDEFGHI", "ABCDEFGH", 0x0002},
      {0, true, "NINE_9CHR", "NINE_9CH", 0x0002},
      {1, true, "ABCDEFGHI", "ABCDEFGH", 0x0002},
      {1, true, "ABCDEFGHIJKLM", "ABCDEFGH", 0x0002},
      {1, true, "ABCDEFGH.ABC", "ABCDEFGH.ABC", 0x0000},
      {3, true, "Read Me", "Read Me", 0x0000},
      {2, true, "   ", "  _", 0x0020},
      {1, true, "   ", "___", 0x0021},
      {1, false, "", "_", 0x0020},
      // At the 8+3 levels only the last dot separates an extension: the others are no characters of a name.
      {1, false, "A.B.C", "A_B.C", 0x0001},
      {1, false, "X.TAR.GZ", "X_TAR.GZ", 0x0001},
      {0, false, "dots...txt", "DOTS__.TXT", 0x0011},
      {1, false, ".HID.DEN", "_HID.DEN", 0x0001},
      {1, false, "archive.2024.tar.gz", "ARCHIVE_.GZ", 0x0013},
      {1, true, "FOLD.ER.X", "FOLD_ER.X", 0x0001},
      {0, true, "FOLD.ER.X", "FOLD_ER_", 0x0003},
      {1, false, "A.B.", "A_B.", 0x0001},
      {2, false, "A.B.C", "A.B.C", 0x0000},
      {4, true, "x.tar.gz", "x.tar.gz", 0x0000},
      {4, false, "my-file(1).txt", "my_file_1_.txt", 0x0001},
      {1, false, "\x84PFEL.TXT", "\x8EPFEL.TXT", 0x0010},  // code page 850: a-umlaut raised
      {0, false, "\x84PFEL.TXT", "_PFEL.TXT", 0x0011},
      {1, false, "\xE1.TXT", "_.TXT", 0x0001},             // a byte of the accented list
      {4, false, "...", "___.", 0x0001},                    // dots alone: the folder itself or its parent
      {4, true, "..", "__", 0x0001},
      {1, false, ".", "_.", 0x0001},
  };
  for (const IsoCase& c : cases) {
    Level(c.level);
    CString out;
    EXPECT_EQ(MakeIsoName(c.in, &out, c.folder), c.bits) << c.level << " '" << c.in << "'";
    EXPECT_EQ(out, c.out) << c.level << " '" << c.in << "'";
  }
  EXPECT_EQ(MakeIsoName(nullptr, nullptr, FALSE), 0x8000);
}

TEST_F(NameRules, LongNamesKeepTheirExtensionWithinTheLimit) {
  Level(NAMES_WINNT);
  CString in = CString(100, 'A') + "." + CString(100, 'B');
  CString out;
  EXPECT_EQ(MakeIsoName(in.c_str(), &out, FALSE), NAME_TOOLONG);
  EXPECT_EQ(out, CString(27, 'A') + "." + CString(100, 'B'));
  // One byte over the longest name breaks it, a dot or not.
  EXPECT_EQ(MakeIsoName(("A." + CString(126, 'B')).c_str(), nullptr, FALSE), 0);
  EXPECT_EQ(MakeIsoName(("A." + CString(127, 'B')).c_str(), nullptr, FALSE), NAME_TOOLONG);
  EXPECT_EQ(MakeIsoName(CString(129, 'A').c_str(), nullptr, TRUE), NAME_TOOLONG);
  // Without "Append Dot" a dotless file stays dotless.
  GetAppSettings().m_appendDot = FALSE;
  Level(NAMES_MSDOS);
  MakeIsoName("README", &out, FALSE);
  EXPECT_EQ(out, "README");
}

TEST_F(NameRules, TablesByteByByte) {
  auto allowedBytes = [](int level, bool folder) {
    CString s;
    const BYTE* t = AllowedTableOf(level, folder);
    for (int b = 0; b < 256; ++b)
      if (t[b]) s += char(b);
    return s;
  };
  // Level 0: exactly the listed characters.
  CString l0 = allowedBytes(0, false);
  EXPECT_EQ(l0.size(), 38u);
  for (char c : CString("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.")) EXPECT_NE(l0.find(c), CString::npos);
  EXPECT_EQ(allowedBytes(0, true).size(), 37u);
  EXPECT_EQ(allowedBytes(0, true).find('.'), CString::npos);

  const BYTE accented[31] = {0xE4, 0xF6, 0xFC, 0xDF, 0xE1, 0xE0, 0xE2, 0xF3, 0xF2, 0xF4, 0xFA,
                             0xF9, 0xFB, 0xE9, 0xE8, 0xEA, 0xED, 0xEC, 0xEE, 0xE3, 0xE5, 0xE6,
                             0xE7, 0xEB, 0xEF, 0xF0, 0xF1, 0xF5, 0xFE, 0xFF, 0xFD};
  auto expected = [&](int level, int b) {
    if (b == 0 || b < 0x20 || b == 0x7F) return false;
    bool acc = std::memchr(accented, b, 31) != nullptr;
    switch (level) {
      case 1: return !std::strchr(":\\?*/<>|\"; ", b) && !(b >= 'a' && b <= 'z') && !acc;
      case 2: return !std::strchr(":\\?*/<>|\";", b) && !(b >= 'a' && b <= 'z') && !acc;
      case 3: return !std::strchr(":\\?*/;", b);
      default: return !std::strchr(":\\?*/; !\"%&'()+,-<=>", b) && !acc;
    }
  };
  for (int level = 1; level <= 4; ++level) {
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(AllowedTableOf(level, FALSE)[b] != 0, expected(level, b)) << level << " " << b;
      EXPECT_EQ(AllowedTableOf(level, TRUE)[b], AllowedTableOf(level, FALSE)[b]);
    }
  }
  // Bytes from 0x80 up are no control characters; any other level behaves as level 0.
  EXPECT_TRUE(AllowedTableOf(3, FALSE)[0x80]);
  Level(9);
  EXPECT_EQ(GetAllowedTable(FALSE), AllowedTableOf(0, FALSE));
  EXPECT_EQ(GetMaxNameLength(TRUE), 8);
  EXPECT_STREQ(GetNameLevelText(), "");
}

// Awkward names for the quick roads of the name rules, each judged by the whole road: dots in every place,
// case, colons, blanks, forbidden and control bytes, code page 850 letters and lengths around every level's
// limits.
std::vector<CString> AwkwardNames() {
  std::vector<CString> names = {"", ".", "..", "...", "a", "A", "readme.txt", "README.TXT", "read me.txt",
                                "MiXeD.TxT", "a.b.c", "x.tar.gz", ".hidden", ".HID.DEN", "trailing.", "dots...txt",
                                "   ", " a ", "\t", "a\tb", "a:b", "a:b:", ":", "::", " :", "a;1", "a*b?c", "<a>|\"q\"",
                                "a\x01" "b", "del\x7F", "\x84pfel.txt", "\x8E.TXT", "\xE4\xF6\xFC", "caf\x82", "\xFF",
                                "caf\xC3\xA9.txt", "\xE2\x82\xAC", "\xF0\x9F\x98\x80.x", "name.", ". .", "A..B"};
  const int lengths[] = {1, 7, 8, 9, 11, 12, 13, 29, 30, 31, 32, 63, 64, 65, 126, 127, 128, 129, 200, 253, 254, 255, 300};
  for (int base : lengths) {
    names.push_back(CString(base, 'b'));
    names.push_back(CString(base, 'B'));
    for (int ext : {0, 1, 3, 4, 30, 31, 127, 128}) {
      names.push_back(CString(base, 'b') + "." + CString(ext, 'e'));
      names.push_back(CString(base, 'B') + ".X." + CString(ext, 'E'));
    }
  }
  return names;
}

// The check alone (every name added is checked) gives the bits that making the name gives.
TEST_F(NameRules, CheckAloneAgreesWithMakingTheName) {
  for (int level : {0, 1, 2, 3, 4, 9}) {
    Level(level);
    for (const CString& name : AwkwardNames()) {
      for (BOOL folder : {FALSE, TRUE}) {
        CString made;
        EXPECT_EQ(MakeIsoName(name.c_str(), nullptr, folder), MakeIsoName(name.c_str(), &made, folder))
            << "level " << level << (folder ? " folder \"" : " file \"") << name << "\"";
      }
    }
  }
}

// A source's ISO 9660 name is what the name rules make of it: colons replaced, then raised and given a dot
// by UpperIsoName.
TEST_F(NameRules, NameFromSourceIsColonsReplacedThenRaised) {
  for (BOOL appendDot : {TRUE, FALSE}) {
    GetAppSettings().m_appendDot = appendDot;
    for (int level : {0, 1, 2, 3, 4}) {
      Level(level);
      for (const CString& name : AwkwardNames()) {
        for (BOOL folder : {FALSE, TRUE}) {
          CString judged;
          UpperIsoName(ReplaceColons(name.c_str()).c_str(), judged, folder);
          EXPECT_EQ(IsoNameFromSource(name.c_str(), "", folder), judged)
              << "level " << level << " dot " << appendDot << (folder ? " folder \"" : " file \"") << name << "\"";
          // Both names at once, with and without an 8.3 name (taken at the 8+3 levels).
          for (const char* shortName : {"", "SHORT~1.TXT"}) {
            CString joliet, iso;
            WORD checks[2] = {0xFFFF, 0xFFFF};
            SourceNamesOf(name.c_str(), shortName, folder, joliet, iso, checks);
            EXPECT_EQ(joliet, ReplaceColons(name.c_str())) << name;
            EXPECT_EQ(iso, IsoNameFromSource(name.c_str(), shortName, folder)) << level << " " << name;
            EXPECT_EQ(checks[0], CheckJolietName(AnsiToWide(joliet))) << "\"" << name << "\"";
            EXPECT_EQ(checks[1], CheckIsoName(iso.c_str(), nullptr, folder))
                << "level " << level << " dot " << appendDot << (folder ? " folder \"" : " file \"") << name << "\"";
          }
        }
      }
    }
  }
}

// Texts given as zero-ended strings convert as the same texts given as strings.
TEST(TextConvert, ZeroEndedTextsConvertAsStrings) {
  for (const CString& text : AwkwardNames()) {
    EXPECT_EQ(AnsiToWide(text.c_str()), AnsiToWide(text)) << text;
    EXPECT_EQ(AnsiToOem(text.c_str()), AnsiToOem(text)) << text;
    EXPECT_EQ(FsTreeName(text.c_str(), TRUE).wide, AnsiToWide(text)) << text;
    EXPECT_EQ(FsTreeName(text.c_str(), FALSE).oem, AnsiToOem(text)) << text;
  }
  EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), WString());
  EXPECT_EQ(AnsiToOem(static_cast<const char*>(nullptr)), CString());
}

TEST_F(NameRules, LevelTextsAndLimits) {
  EXPECT_TRUE(SetNameLevel("winnt"));
  EXPECT_EQ(GetNameLevel(), NAMES_WINNT);
  EXPECT_FALSE(SetNameLevel("XYZ"));
  EXPECT_EQ(GetNameLevel(), NAMES_WINNT);
  const struct {
    int level;
    const char* text;
    int file, folder, base, ext;
    BOOL keeps;
  } limits[] = {{0, "ISOL1", 12, 8, 8, 3, 0},       {1, "MSDOS", 12, 12, 8, 3, 0},
                {2, "WINNT", 128, 128, 128, 127, 0}, {3, "MACISO", 31, 31, 31, 30, 1},
                {4, "UNIX", 128, 128, 128, 127, 1}};
  for (const auto& l : limits) {
    Level(l.level);
    EXPECT_STREQ(GetNameLevelText(), l.text);
    EXPECT_EQ(GetMaxNameLength(FALSE), l.file);
    EXPECT_EQ(GetMaxNameLength(TRUE), l.folder);
    EXPECT_EQ(GetMaxBaseLength(), l.base);
    EXPECT_EQ(GetMaxExtLength(), l.ext);
    EXPECT_EQ(KeepsCase(), l.keeps);
  }
}

TEST_F(NameRules, CheckIsoNameConvertsToCodePage850) {
  Level(NAMES_MACISO);
  CString out;
  EXPECT_EQ(CheckIsoName("Äpfel.txt", &out, FALSE), 0);
  EXPECT_EQ(out, "\x8E" "pfel.txt");
  // A character code page 850 lacks is an invalid character.
  EXPECT_EQ(CheckIsoName("\xE2\x82\xAC.txt", &out, FALSE), NAME_BADCHARS);  // euro sign
  EXPECT_EQ(out, "_.txt");
  EXPECT_EQ(CheckIsoName(nullptr, &out, FALSE), NAME_NONE);
}

TEST_F(NameRules, NamesFromSources) {
  Level(NAMES_MSDOS);
  EXPECT_EQ(IsoNameFromSource("Long name.html", "LONGNA~1.HTM", FALSE), "LONGNA~1.HTM");
  EXPECT_EQ(IsoNameFromSource("Long name.html", "", FALSE), "LONG NAME.HTML");
  EXPECT_EQ(IsoNameFromSource("a:b:", nullptr, FALSE), "A_B.");
  Level(NAMES_UNIX);
  EXPECT_EQ(IsoNameFromSource("Long name.html", "LONGNA~1.HTM", FALSE), "Long name.html");
  EXPECT_EQ(IsoNameFromSource("dir", nullptr, TRUE), "dir");
  CString out;
  Level(NAMES_WINNT);
  EXPECT_EQ(UpperIsoName("straße", out, TRUE), NAME_RAISED);
  EXPECT_EQ(out, "STRAßE");
  EXPECT_EQ(ReplaceColons(CString(300, 'x').c_str()).size(), 254u);
}

TEST_F(NameRules, JolietNames) {
  EXPECT_EQ(CheckJolietName(CString(65, 'a').c_str()), NAME_TOOLONG);
  EXPECT_EQ(CheckJolietName(CString(64, 'a').c_str()), 0);
  EXPECT_EQ(CheckJolietName(""), NAME_NONE);
  EXPECT_EQ(CheckJolietName(nullptr), NAME_NONE);
  EXPECT_EQ(CheckJolietName("a:b"), NAME_BADCHARS);
  EXPECT_EQ(CheckJolietName("  "), NAME_BLANK);
  // 64 characters, not bytes: 64 accented letters pass.
  CString accented;
  for (int i = 0; i < 64; ++i) accented += "é";
  EXPECT_EQ(CheckJolietName(accented.c_str()), 0);

  CString out;
  CString seventy = CString(65, 'x') + ".html";
  EXPECT_EQ(MakeJolietName(seventy.c_str(), out), 1);
  EXPECT_EQ(out, CString(59, 'x') + ".html");
  MakeJolietName("a<b>|c?.txt", out);
  EXPECT_EQ(out, "a_b__c_.txt");
  MakeJolietName("   ", out);
  EXPECT_EQ(out, "   _");
  MakeJolietName(CString(80, 'y').c_str(), out);
  EXPECT_EQ(out, CString(64, 'y'));
  // Joliet is UCS-2: a character outside the BMP is one "_", counted as one character.
  CString emoji = CString(63, 'z') + "\xF0\x9F\x98\x80" + "q";
  MakeJolietName(emoji.c_str(), out);
  EXPECT_EQ(out, CString(63, 'z') + "_");
  EXPECT_EQ(CheckJolietName((CString(63, 'z') + "\xF0\x9F\x98\x80").c_str()), 0);
  // A final dot is dropped by readers: "..." would read as the parent folder.
  const std::pair<const char*, const char*> dotted[] = {{"...", "___"}, {"a.", "a_"}, {"a..", "a__"}, {".a", ".a"}};
  for (const auto& [in, made] : dotted) {
    EXPECT_EQ(CheckJolietName(in) != 0, CString(in) != made) << in;
    MakeJolietName(in, out);
    EXPECT_EQ(out, made) << in;
  }
}

// The quick look at a name (printable ASCII that Joliet takes as it is) and the whole check agree on every
// printable ASCII character, wherever it stands in a name and at the length limit.
TEST_F(NameRules, QuickJolietLookAgreesWithTheWholeCheck) {
  std::vector<CString> names = {"", " ", "   ", CString(64, 'a'), CString(65, 'a'), CString(64, ' ')};
  for (char c = 0x20; c <= 0x7E; ++c) {
    const CString one(1, c);
    for (const CString& name : {one, "a" + one, one + "a", "a" + one + "b", " " + one, one + " ", one + one,
                                CString(63, 'x') + one, CString(64, 'x') + one, CString(64, c)})
      names.push_back(name);
  }
  // Beyond printable ASCII the quick look leaves the name to the whole check.
  for (const char* other : {"tab\there", "caf\xC3\xA9", "del\x7F"}) EXPECT_FALSE(StandsInJolietAsItIs(other)) << other;
  for (const CString& name : names)
    EXPECT_EQ(StandsInJolietAsItIs(name), CheckJolietName(AnsiToWide(name)) == 0) << "\"" << name << "\"";
}

TEST_F(NameRules, Versions) {
  char a[] = "FILE.TXT;2";
  EXPECT_EQ(ParseVersion(a), 2);
  EXPECT_STREQ(a, "FILE.TXT");
  char b[] = "FILE.TXT;";
  EXPECT_EQ(ParseVersion(b), 0);
  EXPECT_STREQ(b, "FILE.TXT");
  char c[] = "FILE.TXT";
  EXPECT_EQ(ParseVersion(c), 0);
  EXPECT_STREQ(c, "FILE.TXT");
  char d[] = "A;1;70000";
  EXPECT_EQ(ParseVersion(d), WORD(70000));
  EXPECT_STREQ(d, "A;1");
  char16_t w[] = u"X.Y;12";
  EXPECT_EQ(ParseVersionW(w), 12);
  EXPECT_EQ(std::u16string(w), u"X.Y");
}

TEST_F(NameRules, ViolationAndFormatterTexts) {
  VIOLATION v{};
  CString out;
  v.code = 10002;
  ViolationText(&v, out);
  EXPECT_EQ(out, "Name not conforming to ISO 9660 ");
  v.code = 10003;
  ViolationText(&v, out);
  EXPECT_EQ(out, "Directory nested more than 8 levels");
  v.code = 10007;
  ViolationText(&v, out);
  EXPECT_EQ(out.substr(0, 30), "The size of the data to be wri");
  EXPECT_NE(out.find(".\r\nIf you choose Ignore"), CString::npos);
  v.code = 42;
  ViolationText(&v, out);
  EXPECT_EQ(out, "");
  ViolationText(nullptr, out);
  EXPECT_EQ(out, "");

  EXPECT_TRUE(FormatterErrorText(2, out));
  EXPECT_EQ(out, "Internal application error");
  EXPECT_TRUE(FormatterErrorText(4, out));
  EXPECT_EQ(out, "Block mismatch in ISO formatter structure. It is recommended to reboot the system and try again.");
  EXPECT_TRUE(FormatterErrorText(7, out, "/src/a.bin"));
  EXPECT_EQ(out,
            "A file read error occured when copying the data for the track.\nOne of the input files may be "
            "corrupt or inaccessible.:\n/src/a.bin");
  EXPECT_FALSE(FormatterErrorText(1, out));
  EXPECT_FALSE(FormatterErrorText(5, out));
}

TEST(TextConvert, BoundedBuffers) {
  char buf[4];
  WideToAnsiBuf(u"aé", buf, sizeof buf);  // 3 bytes fit
  EXPECT_STREQ(buf, "a\xC3\xA9");
  WideToAnsiBuf(u"abé", buf, sizeof buf);  // the accent does not fit whole
  EXPECT_STREQ(buf, "ab");
  char16_t wbuf[3];
  AnsiToWideBuf("abcdef", wbuf, 3);
  EXPECT_EQ(std::u16string(wbuf), u"ab");
  EXPECT_EQ(OemToAnsi("\x8E"), "Ä");
  EXPECT_EQ(AnsiToOem("Ä€"), "\x8E?");
}

}  // namespace
