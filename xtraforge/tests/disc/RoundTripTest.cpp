// An Enhanced CD made the way the program makes one: the audio session recorded on the simulated recorder
// and left open, the data session built for the session start the disc gives and recorded after it; the
// disc then read back through a drive by outside readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "FakeHost.h"
#include "JobTreeBuilder.h"
#include "OutsideTools.h"
#include "ToolRunner.h"
#include "xtraforge.h"

namespace {

using testsupport::RunTool;

constexpr size_t kRaw = 2352;
constexpr int kPregap = 150;

std::string Pcm(int blocks, int seed) {
  std::string pcm(size_t(blocks) * kRaw, 0);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = char((i * 5 + size_t(seed) * 17) & 0xFF);
  return pcm;
}

// Two tracks with texts in English and German, a jacket picture and a picture for each track.
void WriteProjectAndPictures() {
  const char* names[] = {"jacket", "cover", "back"};
  for (int i = 0; i < 3; ++i) {
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(qRgb(60 * i, 180 - 40 * i, 70));
    ASSERT_TRUE(image.save(QString("%1.png").arg(names[i]), "PNG"));
    ASSERT_TRUE(image.save(QString("%1.jpg").arg(names[i]), "JPEG"));
  }
  std::ofstream("p.ini")
      << "[global]\r\nnoTracks=2\r\nAlbumTitle=Round Trip\r\nVideoStandard=PAL\r\n"
         "Jacket_1_JPEG=jacket.jpg\r\nJacket_1_BMP=jacket.png\r\n"
         "[Track 0]\r\nEnglish=E0\r\nGerman=G0\r\n[E0]\r\nArtist=The Band\r\n[G0]\r\nArtist=Die Band\r\n"
         "[Track 1]\r\ndwBlocks=300\r\nEnglish=E1\r\nGerman=G1\r\n"
         "[E1]\r\nTitle=Opening\r\nImageName=COVER.01\r\nImage=cover.png\r\nJPEG=cover.jpg\r\n[G1]\r\nTitle=Anfang\r\n"
         "[Track 2]\r\ndwBlocks=225\r\ndwPregap=150\r\nEnglish=E2\r\nGerman=G2\r\n"
         "[E2]\r\nTitle=Closing\r\nImageName=BACK.01\r\nImage=back.png\r\nJPEG=back.jpg\r\n[G2]\r\nTitle=Ende\r\n";
}

class CdExtraRoundTrip : public EngineFixture {
 protected:
  _DISC_EX Info() {
    _DISC_EX* info = nullptr;
    DWORD status = 0;
    EXPECT_EQ(Q9RE_GetDiscInfo(1, &info, &status), 0u);
    return info ? *info : _DISC_EX{};
  }
  DWORD Execute(JobTreeBuilder& b) {
    RECJOB_HEADER& h = b.Header(0);
    h.newDisc = [](RECJOB_NEWDISC*) -> DWORD { return 2; };
    h.question = [](RECJOB_ERROR*) -> DWORD { return 0x5; };
    h.status = [](RECJOB_STATUS*) -> DWORD { return 1; };
    return Q9RE_ExecuteJob(&h);
  }
};

}  // namespace

TEST_F(CdExtraRoundTrip, AudioSessionThenDataSessionReadBackWithBothSessions) {
  WorkDir dir;
  testsupport::ToolChecks tools;
  const std::string here = std::filesystem::current_path().string();
  WriteProjectAndPictures();
  Insert(simrec::Medium::kCdR, 40000);

  // The audio session, written at once and left open.
  ASSERT_TRUE(testsupport::WriteFile("one.pcm", Pcm(300, 1)));
  ASSERT_TRUE(testsupport::WriteFile("two.pcm", Pcm(225, 2)));
  JobTreeBuilder audio;
  audio.Session(1, 2);
  audio.Track(here + "/one.pcm", 300, 0, 7, 1);
  RECJOB_TRACK& two = audio.Track(here + "/two.pcm", 225, 0, 7, 2);
  two.flags |= 0x0200;  // pregap given
  two.pregap = kPregap;
  ASSERT_EQ(Execute(audio), 0u) << std::hex << audio.error.code;

  // The data session where the disc can be written next, as the host's GetDiscInfo answers.
  FakeHost host;
  host.disc = Info();
  host.haveDisc = true;
  ASSERT_EQ(host.disc.completeSessions, 1);
  ASSERT_NE(host.disc.firstTrack, nullptr);
  ASSERT_NE(host.disc.firstTrack->next, nullptr);
  ASSERT_EQ(host.disc.firstTrack->next->start, 300 + kPregap);  // where the project puts track 2
  const int32_t s = host.disc.nextWritable;
  ASSERT_GT(s, 300 + kPregap + 225);
  const CString project = "p.ini", image = "data.bin";
  ASSERT_EQ(CDPlusBuilder(nullptr, &project, &image, nullptr, CDP_FLAG_SESSION_FROM_DISC | CDP_FLAG_NO_EXTRA_GAP), 1)
      << ShownMessages();
  const std::string raw = testsupport::ReadFile("data.bin");
  ASSERT_GE(raw.size(), (kPregap + 76) * kRaw);  // INFO.CDP lies inside
  ASSERT_EQ(raw.size() % kRaw, 0u);
  // The track written after the audio session: the image less its pregap (the recorder writes its own).
  ASSERT_TRUE(testsupport::WriteFile("track.bin", raw.substr(kPregap * kRaw)));
  const DWORD blocks = DWORD(raw.size() / kRaw) - kPregap;
  JobTreeBuilder data;
  data.Session(2, 3);
  data.Track(here + "/track.bin", blocks, 2, 8, 3);  // whole sectors, as they were made
  ASSERT_EQ(Execute(data), 0u) << std::hex << data.error.code;

  const _DISC_EX after = Info();
  EXPECT_EQ(after.completeSessions, 2);
  const _DISC_TRACK_EX* third = after.firstTrack && after.firstTrack->next ? after.firstTrack->next->next : nullptr;
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->sessionNumber, 2);
  EXPECT_EQ(third->start, s);  // the session sits where it was built for

  // The medium holds the session's sectors as they were made (headers, EDC and ECC), INFO.CDP at +75.
  {
    simrec::DiscFile disc;
    std::string error;
    ASSERT_TRUE(disc.Open(path, error)) << error;
    std::string onDisc(size_t(blocks) * kRaw, '\0');
    ASSERT_TRUE(disc.ReadBlocks(s, int32_t(blocks), reinterpret_cast<uint8_t*>(onDisc.data())));
    EXPECT_TRUE(onDisc == raw.substr(kPregap * kRaw));
    const std::string info = onDisc.substr(75 * kRaw + 24, 2048);
    EXPECT_EQ(info.substr(0, 12), "CD_PLUS 0100");
    EXPECT_EQ(info.substr(48, 2), "en");
    EXPECT_EQ(info.substr(58, 2), "ge");
  }

  // Outside readers see the disc through a drive (the simulated recorder preloaded under /dev/sr9).
  const std::string preload = testsupport::HelperDir() + "/../bench/libsimdrive.so";
  if (access(preload.c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
  Q9RE_SelectRecorder(DWORD(-1));
  aspi::SetBuses({});
  auto throughDrive = [&](const std::vector<std::string>& args) {
    setenv("SIMDRIVE_DISC", path.c_str(), 1);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    auto result = RunTool(args);
    unsetenv("LD_PRELOAD");
    unsetenv("SIMDRIVE_DISC");
    return result;
  };
  const std::string start = std::to_string(s);
  if (tools.Have("cd-info")) {
    // cd-info analyses the last session; its file listing would read the descriptors at block 16 of the
    // disc (audio here), so the tree is read with xorriso below.
    const auto info = throughDrive({"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
    EXPECT_EQ(info.status, 0) << info.out;
    char track3[32];
    snprintf(track3, sizeof track3, "  3: 02:43:00  %06d data", s);
    for (const std::string& line : {std::string("CD-Plus/Extra"), "session #2 starts at track  3, LSN: " + start,
                                    std::string("label `Round Trip "), std::string(track3)})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
  if (tools.Have("xorriso")) {
    // xorriso loads the last session with its Joliet tree. Its look at the system area reads block 16 of
    // the disc, an audio block, which the drive refuses: tolerated, below failure.
    const auto tree = throughDrive({"xorriso", "-return_with", "FAILURE", "32", "-indev", "/dev/sr9", "-toc", "-find",
                                    "/", "-type", "f", "-exec", "report_lba", "--"});
    EXPECT_EQ(tree.status, 0) << tree.out;
    EXPECT_NE(tree.out.find("ISO loaded   : Joliet"), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("ISO session  :   2 ,     " + start + " ,"), std::string::npos) << tree.out;
    struct Entry {
      const char* path;
      int32_t lba;  // -1: anywhere in the session
    };
    const Entry entries[] = {{"/CDPlus/Info.CDP", s + 75},         {"/CDPlus/SUB_INFO.English", -1},
                             {"/CDPlus/SUB_INFO.German", -1},      {"/Pictures/COVER.01P", -1},
                             {"/Pictures/BACK.01J", -1},           {"/Pictures/JACKET01.00L", -1},
                             {"/Audio/Audio Track 01.dat", 16},    {"/Audio/Audio Track 02.dat", 300 + kPregap}};
    for (const Entry& e : entries) {
      const size_t at = tree.out.find("'" + std::string(e.path) + "'");
      ASSERT_NE(at, std::string::npos) << e.path << "\n" << tree.out;
      const size_t line = tree.out.rfind("File data lba:", at);
      ASSERT_NE(line, std::string::npos) << tree.out;
      const int32_t lba = std::stoi(tree.out.substr(tree.out.find(',', line) + 1));
      if (e.lba >= 0) {
        EXPECT_EQ(lba, e.lba) << e.path;
      } else {
        EXPECT_GT(lba, s) << e.path;
      }
    }
  }
  // simdrive's export of the data track (its user data from the session start): isoinfo places it at
  // the session start and reads the Joliet tree. The export's bin/cue keeps no sessions, so no reader
  // of it finds the second session where it lies.
  const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
  if (access(simdrive.c_str(), X_OK) == 0 && tools.Have("isoinfo")) {
    const auto exported = RunTool({simdrive, "export", path, "out"});
    ASSERT_EQ(exported.status, 0) << exported.out;
    const auto listing = RunTool({"isoinfo", "-i", "out-03.iso", "-N", start, "-J", "-l"});
    EXPECT_EQ(listing.status, 0) << listing.out;
    char infoAt[32];
    snprintf(infoAt, sizeof infoAt, "[ %6d 00]  Info.CDP", s + 75);
    for (const std::string& text : {std::string(infoAt), std::string("[    450 00]  Audio Track 02.dat"),
                                    std::string("SUB_INFO.German"), std::string("JACKET01.00P")})
      EXPECT_NE(listing.out.find(text), std::string::npos) << text << "\n" << listing.out;
  }
}
