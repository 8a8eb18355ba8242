#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "CdExtraProject.h"
#include "FakeHost.h"
#include "xtraforge.h"

using namespace xtra;

namespace {

void Write(const std::string& text) { std::ofstream("p.ini") << text; }

int Build(DWORD flags = 0) {
  const CString project = "p.ini", image = "data.bin";
  return CDPlusBuilder(nullptr, &project, &image, nullptr, flags);
}

}  // namespace

// Track starts add up the lengths, the pregaps and the gap between tracks; the languages keep the order of
// the track sections' keys; a language only in the track-0 section lends its defaults but is no disc language.
TEST(CdExtraProject, TracksLanguagesAndDefaults) {
  WorkDir dir;
  Write("[global]\nnoTracks=3\n"
        "[Track 0]\nZulu=Z0\nKlingon=K0\n[Z0]\nArtist=Band\nGenre=7\n[K0]\nTitle=Qapla\n"
        "[Track 1]\ndwBlocks=1000\nZulu=Z1\nEnglish=E1\n[Z1]\nTitle=A\n[E1]\nTitle=B\n"
        "[Track 2]\nEnglish=E2\ndwPregap=100\ndwBlocks=500\n[E2]\n");
  for (DWORD flags : {DWORD(0), DWORD(CDP_NO_EXTRA_GAP)}) {
    CCdExtraProject p("p.ini", "x.bin", flags);
    ASSERT_TRUE(p.ReadGlobal());
    EXPECT_EQ(p.ReadTrack(1), 0);
    EXPECT_EQ(p.ReadTrack(2), 0);
    EXPECT_EQ(p.ReadTrack(3), 1);  // no section: reading ends, the build goes on
    const uint32_t gap = flags ? 0 : 2;
    EXPECT_EQ(p.tracks[1]->start, 0u);
    EXPECT_EQ(p.tracks[2]->start, 1000 + 100 + gap);
    EXPECT_EQ(p.ComputedSessionStart(), 1000 + 100 + gap + 500 + gap + 11400);
    ASSERT_EQ(p.CollectLanguages(), 0);
    ASSERT_EQ(p.languages.size(), 2u);
    EXPECT_EQ(p.languages[0].name, "Zulu");
    EXPECT_EQ(p.languages[1].name, "English");
    EXPECT_EQ(p.Field(1, "Zulu").texts[kArtist], "Band");
    EXPECT_EQ(p.Field(1, "Zulu").genre, 7);
    EXPECT_EQ(p.Field(1, "English").genre, 1);
    EXPECT_EQ(p.Field(3, "English").texts[kTitle], "");
  }
}

TEST(CdExtraProject, PicturesAreCollectedOnceByName) {
  WorkDir dir;
  Write("[global]\nnoTracks=2\nJacket_1_BMP=j.png\nJacket_1_JPEG=j.jpg\n"
        "[Track 1]\nEnglish=E1\nGerman=G1\n[E1]\nImageName=COVER.01\nImage=c.png\nJPEG=c.jpg\n[G1]\nImageName=COVER.01\n"
        "[Track 2]\nEnglish=E2\n[E2]\nImageName=BACK.01\nImage=b.png\n");
  CCdExtraProject p("p.ini", "x.bin", 0);
  ASSERT_TRUE(p.ReadGlobal());
  ASSERT_EQ(p.ReadTrack(1), 0);
  ASSERT_EQ(p.ReadTrack(2), 0);
  ASSERT_EQ(p.CollectPictures(), 0);
  ASSERT_EQ(p.pictures.size(), 3u);
  EXPECT_EQ(p.pictures[0].discName, "JACKET01.00");
  EXPECT_EQ(p.pictures[1].discName, "COVER.01");
  EXPECT_EQ(p.pictures[1].source, "c.png");
  EXPECT_EQ(p.pictures[2].discName, "BACK.01");
  EXPECT_EQ(p.Field(1, "German").picture, 1);
  EXPECT_EQ(p.Field(2, "English").picture, 2);
}

// Damaged projects end with their message, before anything is built.
// A large project (over 1 MiB): a track section of 30,000 languages, each naming a section of its own
// with a picture, is read whole, with its first and last languages and the keys that
// differ only in case counted once.
TEST(CdExtraProject, ALargestProjectIsReadWhole) {
  WorkDir dir;
  std::string text = "[global]\nnoTracks=1\n[Track 0]\nL0=D\n[D]\nArtist=Band\n[Track 1]\ndwBlocks=100\n";
  const int count = 30000;
  for (int i = 0; i < count; ++i) text += "L" + std::to_string(i) + "=S" + std::to_string(i) + "\n";
  text += "l0=ignored\n";
  std::string sections;
  for (int i = 0; i < count; ++i)
    sections += "[S" + std::to_string(i) + "]\nImageName=P" + std::to_string(i) + ".01\n";
  text += sections;
  ASSERT_GT(text.size(), size_t(1) << 20);
  Write(text);
  CCdExtraProject p("p.ini", "x.bin", 0);
  ASSERT_TRUE(p.ReadGlobal());
  ASSERT_EQ(p.ReadTrack(1), 0);
  ASSERT_EQ(p.tracks[1]->languages.size(), size_t(count));
  EXPECT_EQ(p.Field(1, "L0").texts[kArtist], "Band");
  EXPECT_EQ(p.Field(1, "L29999").texts[kImageName], "P29999.01");
  ASSERT_EQ(p.CollectPictures(), 0);
  EXPECT_EQ(p.pictures.size(), size_t(count));
  EXPECT_EQ(p.tracks[1]->languages.back().picture, count - 1);
  EXPECT_EQ(p.CollectLanguages(), 1);  // more languages than a disc takes
}

TEST(CdExtraProject, DamagedProjectsAreRefusedWithTheirMessage) {
  WorkDir dir;
  struct Case {
    const char* ini;
    const char* message;
  };
  const Case cases[] = {
      {"[Track 1]\ndwBlocks=12x\nEnglish=E\n", "the value of \"dwBlocks\" in section \"Track 1\" is not valid"},
      {"[Track 1]\ndwBlocks=10\ndwPregap=-5\nEnglish=E\n", "\"dwPregap\" in section \"Track 1\""},
      {"[Track 1]\nEnglish=E\n[E]\nGenre=pop\n", "\"Genre\" in section \"E\""},
      {"[Track 1]\nEnglish=\n", "\"English\" in section \"Track 1\""},
      {"[global]\nnoTracks=many\n", "\"noTracks\" in section \"global\""},
      {"[global]\nnoTracks=0\n", "The project has no audio tracks."},
      {"[global]\nnoTracks=100\n", "Too many tracks for Enhanced CD"},
      {"[Track 1]\nEnglish=E\n[E]\nImageName=../../x\nImage=a.png\n",
       "The picture name \"../../x\" cannot be used as a file name on the disc."},
      {"[Track 1]\nEnglish=E\n[E]\nImageName=COVER.01\nImage=broken.png\nJPEG=broken.png\n", "Could not encode image"},
  };
  { std::ofstream("broken.png") << "\x89PNG\r\n\x1a\nnot really"; }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    FakeHost host;
    Write(c.ini);
    EXPECT_EQ(Build(), 0);
    EXPECT_NE(ShownMessages().find(c.message), std::string::npos) << ShownMessages();
    EXPECT_TRUE(host.nodes.empty());
    struct stat st {};
    EXPECT_NE(stat("data.bin", &st), 0);  // no image at all, not a half-written one
  }
  // A project file that is not a regular file is not read.
  FakeHost host;
  unlink("p.ini");
  ASSERT_EQ(mkfifo("p.ini", 0600), 0);
  EXPECT_EQ(Build(), 0);
  EXPECT_NE(ShownMessages().find("The project file \"p.ini\" cannot be read."), std::string::npos);
}
