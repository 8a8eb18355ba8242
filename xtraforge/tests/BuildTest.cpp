#include <gtest/gtest.h>

#include <QImage>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "CdSector.h"
#include "ChildProcess.h"
#include "FakeHost.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "SessionImage.h"
#include "ToolRunner.h"
#include "xtraforge.h"

namespace {

constexpr size_t kRaw = 2352;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakePictures() {
  const char* names[] = {"jacket", "cover", "back"};
  for (int i = 0; i < 3; ++i) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(qRgb(40 * i, 200 - 50 * i, 90));
    ASSERT_TRUE(image.save(QString("%1.png").arg(names[i]), "PNG"));
    ASSERT_TRUE(image.save(QString("%1.jpg").arg(names[i]), "JPEG"));
  }
}

// Two tracks, two languages, three pictures (a jacket and one per track).
void WriteProject() {
  std::ofstream("p.ini")
      << "[global]\r\nnoTracks=2\r\nAlbumTitle=Live & Loud!\r\nUPC=0123456789012\r\nVideoStandard=PAL\r\n"
         "Jacket_1_JPEG=jacket.jpg\r\nJacket_1_BMP=jacket.png\r\n"
         "[Track 0]\r\nEnglish=E0\r\nGerman=G0\r\n[E0]\r\nArtist=The Band\r\nGenre=12\r\n[G0]\r\nArtist=Die Band\r\n"
         "[Track 1]\r\ndwBlocks=3000\r\nEnglish=E1\r\nGerman=G1\r\n"
         "[E1]\r\nTitle=Opening\r\nImageName=COVER.01\r\nImage=cover.png\r\nJPEG=cover.jpg\r\n[G1]\r\nTitle=Anfang\r\n"
         "[Track 2]\r\ndwBlocks=2000\r\ndwPregap=150\r\nGerman=G2\r\nEnglish=E2\r\n"
         "[G2]\r\nTitle=Ende\r\nImageName=BACK.01\r\nImage=back.png\r\nJPEG=back.jpg\r\n[E2]\r\nTitle=Closing\r\n";
}

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// Every sector of a raw track is a Mode 2 sector at its absolute address whose EDC (and parity for Form 1)
// agree with its subheader and user data.
void CheckSectors(const std::string& raw, int32_t firstLba) {
  ASSERT_EQ(raw.size() % kRaw, 0u);
  uint8_t again[kRaw];
  for (size_t i = 0; i < raw.size() / kRaw; ++i) {
    const auto* s = reinterpret_cast<const uint8_t*>(raw.data()) + i * kRaw;
    const int32_t lba = firstLba + int32_t(i);
    if (s[18] & 0x20)
      cdsector::EncodeMode2Form2(lba, s + 16, s + 24, again);
    else
      cdsector::EncodeMode2Form1(lba, s + 16, s + 24, again);
    ASSERT_EQ(std::memcmp(again, s, kRaw), 0) << "sector at " << lba;
    ASSERT_EQ(std::memcmp(s + 16, s + 20, 4), 0);
  }
}

// The line of an iso-info listing that names an entry.
std::string LineOf(const std::string& listing, const std::string& name) {
  size_t at = 0;
  while ((at = listing.find("  " + name + "\n", at)) != std::string::npos) {
    const size_t begin = listing.rfind('\n', at) + 1;
    return listing.substr(begin, at + 2 + name.size() - begin);
  }
  return std::string();
}

uint32_t LsnOf(const std::string& line) {
  const size_t at = line.find("[LSN");
  return at == std::string::npos ? 0 : uint32_t(std::stoul(line.substr(at + 4)));
}

}  // namespace

TEST(CdExtraBuild, DataSessionAfterTheAudioTracks) {
  WorkDir dir;
  testsupport::ToolChecks tools;
  MakePictures();
  WriteProject();
  FakeHost host;
  const CString project = "p.ini", image = "data.bin";
  ASSERT_EQ(CDPlusBuilder(nullptr, &project, &image, nullptr, 0), 1) << ShownMessages();
  EXPECT_EQ(ShownMessages(), "");
  EXPECT_TRUE(host.nodes.empty());  // the entries left the host's tree

  // The session follows the tracks: 3000 + 150 + 2 + 2000 + 2 + 11400.
  const uint32_t s = 3000 + 150 + 2 + 2000 + 2 + 11400;
  const std::string raw = ReadAll("data.bin");
  ASSERT_GE(raw.size(), (150 + 76) * kRaw);  // INFO.CDP lies inside the session
  CheckSectors(raw, int32_t(s) - 150);
  // The pregap is empty Form 2, addressed where it lies.
  EXPECT_EQ(raw.substr(16, 4), std::string("\0\0\x20\0", 4));
  EXPECT_EQ(raw.substr(12, 3), "\x03\x40\x54");  // LBA 16404 + 150 is 03:40:54

  // INFO.CDP at session start + 75, pointing at the SUB_INFO files.
  const std::string info = raw.substr((150 + 75) * kRaw + 24, 2048);
  EXPECT_EQ(info.substr(0, 28), "CD_PLUS 0100LIVE  LOUD      ");
  EXPECT_EQ(info.substr(32, 2), "\x02\x03");
  EXPECT_EQ(info.substr(48, 2), "en");
  EXPECT_EQ(info.substr(58, 2), "ge");
  for (int k = 0; k < 2; ++k) {
    const uint32_t start = Be32(info, 50 + 10 * k), size = Be32(info, 54 + 10 * k);
    const std::string sub = raw.substr((150 + start) * kRaw + 24, 2048);
    EXPECT_EQ(sub.substr(0, 12), "SUB_INFO0100");
    EXPECT_GT(size, 46u);
    EXPECT_LT(size, 2048u);
  }

  // The tree through outside readers: XA attributes, Joliet names, the fixed entries.
  {
    std::ofstream("session.iso", std::ios::binary) << ToIsoImage(raw, s - 150, s);
  }
  if (tools.Have("iso-info")) {
    const auto listing = testsupport::RunTool({"iso-info", "--no-header", "-i", "session.iso", "-l"});
    EXPECT_EQ(listing.status, 0) << listing.out;
    for (const char* name : {"Info.CDP", "SUB_INFO.English", "COVER.01J", "COVER.01P", "BACK.01L", "JACKET01.00A",
                             "Audio Track 01.dat", "Audio Track 02.dat"})
      EXPECT_NE(listing.out.find(name), std::string::npos) << name << "\n" << listing.out;
    // ISO 9660 names (shown in lower case): XA attributes, INFO.CDP at +75, the audio entries in the tracks.
    const auto iso = testsupport::RunTool({"iso-info", "--no-header", "--no-joliet", "-i", "session.iso", "-l"});
    struct Entry {
      const char* name;
      const char* attributes;
      uint32_t lsn;  // 0: any
    };
    const Entry entries[] = {{"info.cdp", "----1", s + 75},   {"sub_info.english", "----1", 0},
                             {"cover.01j", "----1", 0},        {"cover.01p", "---2-", 0},
                             {"jacket01.00l", "---2-", 0},     {"audio01.dat", "-a---", 16},
                             {"audio02.dat", "-a---", 3152},   {"pictures", "d---1", 0}};
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.name);
      const std::string line = LineOf(iso.out, e.name);
      ASSERT_FALSE(line.empty()) << iso.out;
      EXPECT_EQ(line.substr(2, 5), e.attributes) << line;
      if (e.lsn) {
        EXPECT_EQ(LsnOf(line), e.lsn) << line;
      }
    }
    // The audio entries cover their tracks (the first less its first 16 blocks).
    EXPECT_NE(LineOf(iso.out, "audio01.dat").find(" 6111232 "), std::string::npos);
    EXPECT_NE(LineOf(iso.out, "audio02.dat").find(" 4096000 "), std::string::npos);

    // A still's Form 2 sectors hold an MPEG-1 system stream with the video in stream 0xE1.
    if (tools.Have("ffprobe")) {
      const uint32_t lsn = LsnOf(LineOf(iso.out, "cover.01p"));
      std::string stream;
      for (uint32_t b = lsn; b < lsn + 2; ++b) stream += raw.substr((b - (s - 150)) * kRaw + 24, 2324);
      { std::ofstream("cover.mpg", std::ios::binary) << stream; }
      const auto probe = testsupport::RunTool(
          {"ffprobe", "-v", "error", "-show_entries", "stream=id,codec_name,width,height", "-of", "compact", "cover.mpg"});
      EXPECT_EQ(probe.status, 0) << probe.out;
      EXPECT_NE(probe.out.find("codec_name=mpeg1video|width=352|height=288|id=0x1e1"), std::string::npos) << probe.out;
    }
  }
}

// Without an image file the sectors go to the host's disc image as the track after the audio tracks, from
// the session start the disc in the recorder gives (asked again after a first failure).
TEST(CdExtraBuild, SectorsToTheHostFromTheDiscsSessionStart) {
  WorkDir dir;
  testsupport::ScopedEnv zone("TZ", "XYZ-5:30");  // dates carry the real offset from GMT: 22 quarter hours
  std::ofstream("p.ini") << "[Track 1]\ndwBlocks=300\nEnglish=E1\n[E1]\nTitle=Only\n";
  FakeHost host;
  host.haveDisc = true;
  host.disc.nextWritable = 20000;
  host.discInfoFailures = 1;
  const CString project = "p.ini", image = "ignored.bin";
  ASSERT_EQ(CDPlusBuilder(nullptr, &project, &image, nullptr, CDP_FLAG_SESSION_FROM_DISC | CDP_FLAG_TO_HOST), 1)
      << ShownMessages();
  EXPECT_EQ(host.hostTrack, 2);
  EXPECT_EQ(host.lastDate[6], 22);
  ASSERT_GE(host.hostImage.size(), 76 * kRaw);
  CheckSectors(host.hostImage, 20000);  // no pregap: the host's image has its own
  EXPECT_EQ(host.hostImage.substr(75 * kRaw + 24, 12), "CD_PLUS 0100");
  EXPECT_TRUE(ReadAll("ignored.bin").empty());

  // A disc that gives no session start (0: blank) leaves the computed one.
  host.hostImage.clear();
  host.disc.nextWritable = 0;
  ASSERT_EQ(CDPlusBuilder(nullptr, &project, &image, nullptr, CDP_FLAG_SESSION_FROM_DISC), 1) << ShownMessages();
  CheckSectors(ReadAll("ignored.bin"), 300 + 2 + 11400 - 150);
}

// A build that fails leaves an existing image as it was, and gives the formatter back to the host.
TEST(CdExtraBuild, FailureKeepsTheImageAndGivesTheFormatterBack) {
  WorkDir dir;
  std::ofstream("p.ini") << "[Track 1]\ndwBlocks=300\nEnglish=E1\n[E1]\n";
  std::ofstream("data.bin") << "old image";
  FakeHost host;
  host.table.ImageSectorIO = nullptr;
  IsoFmtReset();  // the host has no data-disc volume
  const CString project = "p.ini", image = "data.bin";
  EXPECT_EQ(CDPlusBuilder(nullptr, &project, &image, nullptr, 0), 0);
  EXPECT_NE(ShownMessages().find("Could not create ISO 9660 structure."), std::string::npos);
  EXPECT_EQ(ReadAll("data.bin"), "old image");

  // The image folder cannot take the image: the track's write fails, nothing is left behind.
  IsoFmtInit(2048, 0);
  IsoFmtSetFileAccess(&host.iso);
  ShownMessages().clear();
  const CString nowhere = "missing/data.bin";
  EXPECT_EQ(CDPlusBuilder(nullptr, &project, &nowhere, nullptr, 0), 0);
  EXPECT_NE(ShownMessages().find("Error creating data track image"), std::string::npos);
  EXPECT_TRUE(host.nodes.empty());
  // The host's own table is the formatter's again.
  ASSERT_EQ(IsoFmtLayout(), 0);
  ASSERT_EQ(IsoFmtWriteVolume(1), ISOW_OK);
  EXPECT_GT(host.hostWrites, 0);
}

// Two users share the project's folder (group-writable, no sticky bit). Before the project is read the other
// user swaps a picture (the JPEG or the picture the stills are made of) for a link to the user's private one:
// the build refuses it and no byte of the private picture is in the image.
TEST(CdExtraBuild, APictureReachedThroughAnotherUsersLinkIsNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  for (const char* swapped : {"jacket.jpg", "jacket.png"}) {
    SCOPED_TRACE(swapped);
    WorkDir dir;
    MakePictures();
    WriteProject();
    ASSERT_EQ(mkdir("home", 0700), 0);
    QImage mine(160, 120, QImage::Format_RGB32);
    mine.fill(qRgb(250, 10, 10));
    const std::string privatePicture = std::string("home/private.") + (std::strstr(swapped, "jpg") ? "jpg" : "png");
    ASSERT_TRUE(mine.save(QString::fromStdString(privatePicture)));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chown(here, 65534, 65534), 0);
    ASSERT_EQ(chmod(here, 0775), 0);
    const std::string target = std::string(here) + "/" + privatePicture;
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(unlink(swapped) == 0 && symlink(target.c_str(), swapped) == 0 ? 0 : 3);
    }
    ASSERT_EQ(testsupport::WaitChildWithin(child, std::chrono::minutes(1)), 0);
    FakeHost host;
    const CString project = "p.ini", image = "data.bin";
    EXPECT_EQ(CDPlusBuilder(nullptr, &project, &image, nullptr, 0), 0);
    EXPECT_NE(ShownMessages(), "");
    const std::string picture = ReadAll(privatePicture);
    ASSERT_GT(picture.size(), 64u);
    EXPECT_EQ(ReadAll("data.bin").find(picture.substr(picture.size() / 2, 64)), std::string::npos);
    ShownMessages().clear();
  }
}

// The sectors that vcdimager writes for a Video CD come out byte for byte the same from our encoder given
// their address, subheader and user data: EDC for both forms, P and Q parity for Form 1.
TEST(CdExtraBuild, SectorsAgreeWithVcdimager) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcdimager");
  WorkDir dir;
  auto mpeg = testsupport::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "testsrc=duration=1:size=352x240:rate=30000/1001", "-f", "lavfi", "-i",
                                    "sine=duration=1:sample_rate=44100", "-target", "ntsc-vcd", "-y", "in.mpg"});
  ASSERT_EQ(mpeg.status, 0) << mpeg.out;
  auto vcd = testsupport::RunTool({"vcdimager", "-t", "vcd2", "-c", "vcd.cue", "-b", "vcd.bin", "in.mpg"});
  ASSERT_EQ(vcd.status, 0) << vcd.out;
  const std::string bin = ReadAll("vcd.bin");
  ASSERT_GT(bin.size(), 600 * kRaw);
  size_t form1 = 0, form2 = 0;
  uint8_t again[kRaw];
  for (size_t i = 0; i < bin.size() / kRaw; ++i) {
    const auto* s = reinterpret_cast<const uint8_t*>(bin.data()) + i * kRaw;
    if (s[15] != 2) continue;
    auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 15); };
    const int32_t lba = bcd(s[12]) * 4500 + bcd(s[13]) * 75 + bcd(s[14]) - 150;
    const bool isForm2 = (s[18] & 0x20) != 0;
    if (isForm2) {
      if (s[2348] == 0 && s[2349] == 0 && s[2350] == 0 && s[2351] == 0) continue;  // EDC left out
      cdsector::EncodeMode2Form2(lba, s + 16, s + 24, again);
      ++form2;
    } else {
      cdsector::EncodeMode2Form1(lba, s + 16, s + 24, again);
      ++form1;
    }
    ASSERT_EQ(std::memcmp(again, s, kRaw), 0) << "sector " << i;
  }
  EXPECT_GT(form1, 100u);
  EXPECT_GT(form2, 50u);
}
