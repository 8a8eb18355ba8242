// The authoring script: what the writer refuses and what the reader takes.
#include <gtest/gtest.h>

#include "VcdControlFiles.h"
#include "VcdScript.h"

namespace {

using namespace vcdauthor;

// A valid base script that the tests below alter one field at a time. Output 2 is the album image
// and belongs to no track, while outputs 3 and 4 are the ones the two tracks name. A playlist's
// values are its name, items, previous, next and return links. The malformed cases search the
// formatted text for these literals, so changing one here means changing it there too.
VcdScript TwoTracks() {
  VcdScript s;
  s.album = "Holiday";
  s.outputs = {{2, "/tmp/w/album.raw"}, {3, "/tmp/w/VCD_track_2.raw"}, {4, "/tmp/w/VCD_track_3.raw"}};
  s.tracks = {{"mpg3", 3, "/v/one.mpg"}, {"mpg4", 4, "/v/two.mpg"}};
  s.playlists = {{"START", {"mpg3"}, "START", "pl4", "NONE"}, {"pl4", {"mpg4"}, "START", "START", "NONE"}};
  return s;
}

TEST(AuthoringScript, RoundTripsThroughItsText) {
  VcdScript s = TwoTracks();
  // Adds the optional entries that TwoTracks leaves empty, so they make the round trip as well.
  s.cdiFiles = {{"CDI_VCD.APP;1", "/cdi/app"}};
  s.application = "CDI_VCD.APP";
  s.rootFiles = {{"README.TXT", "/p/images/readme.txt"}};
  std::string text, error;
  ASSERT_TRUE(FormatScript(s, text, error)) << error;
  const std::string head = "VERSION 2.0\r\nVOLUME 1\r\nANZVOL 1\r\nALBUM \"Holiday\"\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("OUTPUT\r\n    2 \"/tmp/w/album.raw\"\r\n    3 \"/tmp/w/VCD_track_2.raw\"\r\n"), std::string::npos);
  // TwoTracks sets neither a play time nor a wait, so INF and 0 here are what the writer puts out
  // when the script gives none.
  EXPECT_NE(text.find("PLAYLIST pl4\r\n    PLAYTIME INF\r\n    AUTOWAIT 0\r\n    PLAY\r\n        mpg4\r\n    ENDPLAY\r\n"
                      "    PREVIOUS START\r\n    NEXT START\r\n    RETURN NONE\r\nENDPLAYLIST\r\n"),
            std::string::npos);
  // Nine characters: the seven of ENDFILE plus CR and LF.
  EXPECT_EQ(text.substr(text.size() - 9), "ENDFILE\r\n");
  // Parsing into an empty script means that what is compared below can only have come from the
  // text.
  VcdScript back;
  ASSERT_TRUE(ParseScript(text, back, error)) << error;
  EXPECT_EQ(back.outputs, s.outputs);
  ASSERT_EQ(back.tracks.size(), 2u);
  EXPECT_EQ(back.tracks[1].file, "/v/two.mpg");
  EXPECT_EQ(back.playlists[0].next, "pl4");
  EXPECT_EQ(back.cdiFiles[0].path, "/cdi/app");
  EXPECT_EQ(back.rootFiles[0].discName, "README.TXT");
  EXPECT_EQ(back.application, "CDI_VCD.APP");
}

// A file name may hold a quote, CR or LF on Linux: written unescaped it would add commands (here a root
// file taken from anywhere, and a second output). Every quoted field and every disc name refuses them.
TEST(AuthoringScript, RefusesQuotesAndLineBreaksInEveryField) {
  // The last value needs its explicit length of 3: built from a plain literal it would end at the
  // NUL and be just "a".
  const std::string evil[] = {"x\"\r\nROOT PASSWD \"/etc/passwd", "a\rb", "a\nb", std::string("a\0b", 3)};
  using Edit = void (*)(VcdScript&, const std::string&);
  // Lambdas without captures convert to plain function pointers; an edit's position in this array
  // is the field number shown on failure.
  const Edit edits[] = {
      [](VcdScript& s, const std::string& v) { s.album = v; },
      [](VcdScript& s, const std::string& v) { s.outputs[1].second = v; },
      [](VcdScript& s, const std::string& v) { s.tracks[0].file = v; },
      [](VcdScript& s, const std::string& v) { s.realTimeFiles = {{"A.RTF;1", v}}; },
      [](VcdScript& s, const std::string& v) { s.cdiFiles = {{"A.APP;1", v}}; },
      [](VcdScript& s, const std::string& v) { s.rootFiles = {{"vcd_play.exe", v}}; },
      // The disc names go unquoted.
      [](VcdScript& s, const std::string& v) { s.realTimeFiles = {{v, "/cdi/a.rtf"}}; },
      [](VcdScript& s, const std::string& v) { s.cdiFiles = {{v, "/cdi/a.app"}}; },
      [](VcdScript& s, const std::string& v) { s.application = v; },
  };
  for (const std::string& value : evil) {
    for (size_t k = 0; k < std::size(edits); ++k) {
      // A fresh script for each pair of value and field, so a refusal can only be due to the one
      // edit.
      VcdScript s = TwoTracks();
      edits[k](s, value);
      std::string text, error;
      EXPECT_FALSE(FormatScript(s, text, error)) << "field " << k;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(AuthoringScript, ReaderRejectsMalformedScripts) {
  std::string good, error;
  ASSERT_TRUE(FormatScript(TwoTracks(), good, error));
  // Replaces the first occurrence only. The searched text must be present: otherwise find returns
  // npos and replace throws std::out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // Each case makes one change to the good text. The eight spaces before mpg4 select the playlist
  // item, not the MPGTRACK line that comes with the same name. The NUL case passes length 10: two
  // quotes, seven letters and the NUL.
  const std::pair<const char*, std::string> cases[] = {
      {"no ENDFILE", replaced("ENDFILE\r\n", "")},
      {"quote inside a field", replaced("\"/v/one.mpg\"", "\"/v/o\"ne.mpg\"")},
      {"unterminated quote", replaced("\"/v/one.mpg\"", "\"/v/one.mpg")},
      {"stray CR", replaced("\"/v/one.mpg\"", "\"/v/one\r.mpg\"")},
      {"NUL in a field", replaced("\"Holiday\"", std::string("\"Holi\0day\"", 10))},
      {"extra field", replaced("MPGTRACK mpg3 3 \"/v/one.mpg\"", "MPGTRACK mpg3 3 \"/v/one.mpg\" \"/x\"")},
      {"unknown command", replaced("VOLUME 1", "DELETE 1")},
      {"unknown item", replaced("        mpg4", "        mpg9")},
      {"unknown link", replaced("NEXT pl4", "NEXT pl7")},
      {"bad version", replaced("VERSION 2.0", "VERSION 3.0")},
      {"track twice", replaced("MPGTRACK mpg4 4", "MPGTRACK mpg3 4")},
      {"whole image and single outputs", replaced("OUTPUT\r\n", "FULLOUTPUT\r\nOUTPUT\r\n")},
      {"single outputs and whole image", replaced("ENDOUTPUT\r\n", "ENDOUTPUT\r\nFULLOUTPUT\r\n")},
  };
  for (const auto& [what, text] : cases) {
    VcdScript s;
    EXPECT_FALSE(ParseScript(text, s, error)) << what;
    EXPECT_NE(error.find("line"), std::string::npos) << what;
  }
}

// A Super Video CD's track list gives each playing time to the frame (1/75 second).
TEST(AuthoringScript, TracksSvdKeepsFrames) {
  ControlDisc disc;
  disc.superVcd = true;
  // 62.5 s is 1 min, 2 s and 37.5 frames, cut to 37; 0.4 s is 30 frames.
  disc.tracks = {{0, 62.5, true}, {0, 0.4, false}};
  const std::vector<uint8_t> b = MakeTracksSvd(disc);
  // Minutes, seconds and frames take one byte each in BCD, so 37 frames is 0x37, not 0x25. The two
  // times follow each other directly in bytes 11 to 16.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 11, b.begin() + 17), (std::vector<uint8_t>{0x01, 0x02, 0x37, 0x00, 0x00, 0x30}));
}

}  // namespace
