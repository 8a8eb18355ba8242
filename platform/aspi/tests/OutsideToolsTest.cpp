// Outside burning programs write to and read from the simulated recorder through the preload library:
// what they report and what simdrive exports must match what was written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimDisc.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

using testsupport::RunTool;

// True when the tool is found on the PATH.
bool HaveAspiTool(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t colon = folders.find(':', start);
    if (colon == std::string::npos) colon = folders.size();
    if (access((folders.substr(start, colon - start) + "/" + tool).c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

class OutsideToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench = testsupport::HelperDir() + "/../bench";
    if (access((bench + "/libsimdrive.so").c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
    dir = testsupport::MakeTempDir("tools");
  }
  // Runs a tool with the simulated recorder at /dev/sr9 holding the disc file.
  testsupport::ToolOutput Drive(const std::string& disc, const std::vector<std::string>& argv) {
    setenv("SIMDRIVE_DISC", disc.c_str(), 1);
    setenv("LD_PRELOAD", (bench + "/libsimdrive.so").c_str(), 1);
    testsupport::ToolOutput out = RunTool(argv);
    unsetenv("LD_PRELOAD");
    unsetenv("SIMDRIVE_DISC");
    return out;
  }
  std::string NewDisc(const std::string& name, const std::string& medium) {
    std::string disc = dir + "/" + name;
    EXPECT_EQ(RunTool({bench + "/simdrive", "new", disc, medium}).status, 0);
    return disc;
  }
  std::string bench, dir;
};

TEST_F(OutsideToolsTest, CdrskinBurnsASessionXorrisoAppendsAndReadersAgree) {
  for (const char* tool : {"cdrskin", "xorriso", "osirrox", "cd-info", "isoinfo"})
    if (!HaveAspiTool(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string src = dir + "/src";
  ASSERT_EQ(RunTool({"mkdir", "-p", src}).status, 0);
  ASSERT_TRUE(testsupport::WriteFile(src + "/first.txt", std::string(300000, 'a')));
  ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", dir + "/s1.iso", "-V", "FIRST", "-R", src}).status, 0);
  const std::string disc = NewDisc("cdr.disc", "cdr");

  auto burn = Drive(disc, {"cdrskin", "dev=/dev/sr9", "-tao", "-multi", dir + "/s1.iso"});
  ASSERT_EQ(burn.status, 0) << burn.out;
  ASSERT_TRUE(testsupport::WriteFile(dir + "/second.txt", "second session\n"));
  auto append = Drive(disc, {"xorriso", "-dev", "/dev/sr9", "-map", dir + "/second.txt", "/second.txt", "-commit"});
  ASSERT_EQ(append.status, 0) << append.out;

  auto toc = Drive(disc, {"xorriso", "-outdev", "/dev/sr9", "-toc"});
  EXPECT_NE(toc.out.find("ISO session  :   1 ,         0"), std::string::npos) << toc.out;
  EXPECT_NE(toc.out.find("ISO session  :   2 ,     "), std::string::npos) << toc.out;
  EXPECT_NE(toc.out.find("is appendable"), std::string::npos);
  auto info = Drive(disc, {"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
  EXPECT_NE(info.out.find("  2: "), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("session #2"), std::string::npos) << info.out;

  auto extract = Drive(disc, {"osirrox", "-indev", "/dev/sr9", "-extract", "/", dir + "/out"});
  ASSERT_EQ(extract.status, 0) << extract.out;
  EXPECT_EQ(testsupport::ReadFile(dir + "/out/first.txt"), std::string(300000, 'a'));
  EXPECT_EQ(testsupport::ReadFile(dir + "/out/second.txt"), "second session\n");

  // The export: the first data track reads back as the image that was burnt.
  auto exported = RunTool({bench + "/simdrive", "export", disc, dir + "/exp"});
  ASSERT_EQ(exported.status, 0) << exported.out;
  auto listing = RunTool({"isoinfo", "-R", "-f", "-i", dir + "/exp-01.iso"});
  EXPECT_NE(listing.out.find("/first.txt"), std::string::npos) << listing.out;
  const std::string iso = testsupport::ReadFile(dir + "/s1.iso"), track = testsupport::ReadFile(dir + "/exp-01.iso");
  ASSERT_GE(track.size(), iso.size());
  EXPECT_EQ(track.substr(0, iso.size()), iso);
}

TEST_F(OutsideToolsTest, CdrdaoWritesAudioSessionAtOnceAndWodimTrackAtOnce) {
  for (const char* tool : {"cdrdao", "wodim", "sox", "bchunk"})
    if (!HaveAspiTool(tool)) GTEST_SKIP() << tool << " is not installed";
  for (const char* name : {"t1", "t2"})
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir + "/" + name + ".wav", "synth", "4", "sine",
                       name[1] == '1' ? "440" : "660"}).status, 0);
  ASSERT_TRUE(testsupport::WriteFile(
      dir + "/a.toc", "CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"Album\" PERFORMER \"Band\" } }\n"
                      "TRACK AUDIO\nCD_TEXT { LANGUAGE 0 { TITLE \"One\" PERFORMER \"Band\" } }\nFILE \"" + dir +
                      "/t1.wav\" 0\nTRACK AUDIO\nCD_TEXT { LANGUAGE 0 { TITLE \"Two\" PERFORMER \"Band\" } }\nFILE \"" +
                      dir + "/t2.wav\" 0\n"));
  // Session at once with CD-Text, from cooked blocks and from blocks with their raw subchannel.
  std::string sao;
  for (const char* driver : {"generic-mmc:0x10", "generic-mmc-raw"}) {
    SCOPED_TRACE(driver);
    sao = NewDisc(std::string(driver) + ".disc", "cdr");
    auto write = Drive(sao, {"cdrdao", "write", "--device", "/dev/sr9", "--driver", driver, "-n", dir + "/a.toc"});
    ASSERT_EQ(write.status, 0) << write.out;
    auto disk = Drive(sao, {"cdrdao", "disk-info", "--device", "/dev/sr9", "--driver", "generic-mmc"});
    EXPECT_NE(disk.out.find("CD-R"), std::string::npos) << disk.out;
    auto info = RunTool({bench + "/simdrive", "info", sao});
    EXPECT_NE(info.out.find("status: closed"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("track 2: session 1, audio, start 300, length 300"), std::string::npos) << info.out;
    if (HaveAspiTool("cd-info")) {
      auto text = Drive(sao, {"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
      EXPECT_NE(text.out.find("TITLE: Two"), std::string::npos) << text.out;
      EXPECT_NE(text.out.find("PERFORMER: Band"), std::string::npos) << text.out;
    }
  }

  // The exported audio splits back into the tracks that were written.
  ASSERT_EQ(RunTool({bench + "/simdrive", "export", sao, dir + "/sao"}).status, 0);
  auto split = RunTool({"bchunk", "-w", dir + "/sao.bin", dir + "/sao.cue", dir + "/split"});
  ASSERT_EQ(split.status, 0) << split.out;
  const std::string wav = testsupport::ReadFile(dir + "/t2.wav"), back = testsupport::ReadFile(dir + "/split02.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(back.substr(44), wav.substr(44));
  // The exported table of contents reads as cdrdao's own, CD-Text included.
  auto shown = RunTool({"cdrdao", "show-toc", dir + "/sao.toc"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_NE(shown.out.find("END    00:08:00(   600)"), std::string::npos) << shown.out;
  EXPECT_NE(testsupport::ReadFile(dir + "/sao.toc").find("    TITLE \"Two\"\n"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(dir + "/sao.cue").find("    TITLE \"Two\""), std::string::npos);

  const std::string tao = NewDisc("tao.disc", "cdr");
  auto wodim = Drive(tao, {"wodim", "dev=/dev/sr9", "-tao", "-audio", dir + "/t1.wav", dir + "/t2.wav"});
  ASSERT_EQ(wodim.status, 0) << wodim.out;
  auto taoInfo = RunTool({bench + "/simdrive", "info", tao});
  EXPECT_NE(taoInfo.out.find("tracks: 2"), std::string::npos) << taoInfo.out;
  EXPECT_NE(taoInfo.out.find("track 2: session 1, audio, start 450"), std::string::npos) << taoInfo.out;
}

}  // namespace

namespace {

TEST_F(OutsideToolsTest, RewritableAndDvdMediaAndALoadedImage) {
  for (const char* tool : {"cdrskin", "xorriso", "osirrox"})
    if (!HaveAspiTool(tool)) GTEST_SKIP() << tool << " is not installed";
  ASSERT_TRUE(testsupport::WriteFile(dir + "/file.txt", "on every medium\n"));
  ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", dir + "/one.iso", "-V", "ONE", dir + "/file.txt"}).status, 0);

  // A CD-RW written and blanked again.
  const std::string rw = NewDisc("rw.disc", "cdrw");
  ASSERT_EQ(Drive(rw, {"cdrskin", "dev=/dev/sr9", "-tao", dir + "/one.iso"}).status, 0);
  EXPECT_NE(RunTool({bench + "/simdrive", "info", rw}).out.find("status: closed"), std::string::npos);
  auto blank = Drive(rw, {"cdrskin", "dev=/dev/sr9", "blank=fast"});
  ASSERT_EQ(blank.status, 0) << blank.out;
  EXPECT_NE(RunTool({bench + "/simdrive", "info", rw}).out.find("status: blank"), std::string::npos);

  // A sequential and an overwritable DVD medium.
  for (const char* medium : {"dvd-r", "dvd+rw"}) {
    SCOPED_TRACE(medium);
    const std::string dvd = NewDisc(std::string(medium) + ".disc", medium);
    auto write = Drive(dvd, {"xorriso", "-dev", "/dev/sr9", "-map", dir + "/file.txt", "/file.txt", "-commit"});
    ASSERT_EQ(write.status, 0) << write.out;
    auto out = dir + "/" + medium + ".txt";
    ASSERT_EQ(Drive(dvd, {"osirrox", "-indev", "/dev/sr9", "-extract", "/file.txt", out}).status, 0);
    EXPECT_EQ(testsupport::ReadFile(out), "on every medium\n");
  }

  // simdrive load: a closed disc holding the image.
  const std::string loaded = dir + "/loaded.disc";
  ASSERT_EQ(RunTool({bench + "/simdrive", "load", dir + "/one.iso", loaded}).status, 0);
  auto toc = Drive(loaded, {"xorriso", "-indev", "/dev/sr9", "-toc"});
  EXPECT_NE(toc.out.find("is written , is closed"), std::string::npos) << toc.out;
  EXPECT_NE(toc.out.find("ONE"), std::string::npos) << toc.out;
  EXPECT_NE(RunTool({bench + "/simdrive", "load", dir + "/one.iso", loaded}).status, 0);  // never replaced
  EXPECT_NE(RunTool({bench + "/simdrive", "new", loaded, "cdr"}).status, 0);
  EXPECT_NE(RunTool({bench + "/simdrive", "info", loaded}).out.find("status: closed"), std::string::npos);
  auto exported = RunTool({bench + "/simdrive", "export", dir + "/dvd+rw.disc", dir + "/dvd"});
  EXPECT_EQ(exported.status, 0) << exported.out;
  EXPECT_NE(exported.out.find("left out: " + dir + "/dvd.bin, .cue and .toc"), std::string::npos) << exported.out;
  EXPECT_NE(RunTool({bench + "/simdrive", "load", dir + "/missing.iso", dir + "/x.disc"}).status, 0);
  EXPECT_NE(access((dir + "/x.disc").c_str(), F_OK), 0);  // nothing left behind
}

}  // namespace

namespace {

TEST_F(OutsideToolsTest, AWriteErrorFailsTheBurn) {
  if (!HaveAspiTool("cdrskin")) GTEST_SKIP() << "cdrskin is not installed";
  ASSERT_TRUE(testsupport::WriteFile(dir + "/data.bin", std::string(400 * 2048, 'x')));
  const std::string disc = NewDisc("fault.disc", "cdr");
  setenv("SIMDRIVE_FAULTS", "writeerror@100", 1);
  auto burn = Drive(disc, {"cdrskin", "dev=/dev/sr9", "-tao", dir + "/data.bin"});
  unsetenv("SIMDRIVE_FAULTS");
  EXPECT_NE(burn.status, 0) << burn.out;
  EXPECT_NE(burn.out.find("failed"), std::string::npos) << burn.out;
  EXPECT_NE(RunTool({bench + "/simdrive", "info", disc}).out.find("length 102"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(OutsideToolsTest, Sg3UtilsSeeAnMmcUnit) {
  for (const char* tool : {"sg_inq", "sg_raw"})
    if (!HaveAspiTool(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string disc = NewDisc("sg.disc", "dvd+r");
  auto inquiry = Drive(disc, {"sg_inq", "/dev/sr9"});
  ASSERT_EQ(inquiry.status, 0) << inquiry.out;
  EXPECT_NE(inquiry.out.find("PDT=5  RMB=1"), std::string::npos) << inquiry.out;
  EXPECT_NE(inquiry.out.find("Vendor identification: VARNU"), std::string::npos);
  EXPECT_NE(inquiry.out.find("Product identification: SIMULATED MMC"), std::string::npos);
  EXPECT_NE(Drive(disc, {"sg_inq", "--page=0x80", "/dev/sr9"}).out.find("Unit serial number: SIM0000001"),
            std::string::npos);
  // GET CONFIGURATION: the current profile is DVD+R.
  auto config = Drive(disc, {"sg_raw", "-r", "8", "/dev/sr9", "46", "01", "00", "00", "00", "00", "00", "00", "08", "00"});
  EXPECT_NE(config.out.find("00 1b"), std::string::npos) << config.out;
}

}  // namespace

// What the recorder reports of a blank medium's capacity, as outside readers take it: the ATIP's lead-in
// and last lead-out start on CD-R, the free blocks on DVD-R.
TEST_F(OutsideToolsTest, ReadersTakeTheCapacityTheRecorderReports) {
  for (const char* tool : {"cdrskin", "xorriso"})
    if (!HaveAspiTool(tool)) GTEST_SKIP() << tool << " is not installed";
  const int32_t cd = simrec::MakeBlankDisc(simrec::Medium::kCdR).capacity;
  const std::string cdr = NewDisc("cdr.disc", "cdr");
  const std::string atip = Drive(cdr, {"cdrskin", "dev=/dev/sr9", "-atip"}).out;
  EXPECT_NE(atip.find("ATIP start of lead in:  " + std::to_string(simrec::kCdLeadInStart)), std::string::npos) << atip;
  EXPECT_NE(atip.find("ATIP start of lead out: " + std::to_string(cd)), std::string::npos) << atip;
  const int32_t dvd = simrec::MakeBlankDisc(simrec::Medium::kDvdMinusR).capacity;
  const std::string space =
      Drive(NewDisc("dvd-r.disc", "dvd-r"), {"xorriso", "-outdev", "/dev/sr9", "-tell_media_space"}).out;
  EXPECT_NE(space.find("Media space  : " + std::to_string(dvd) + "s"), std::string::npos) << space;
}

namespace {

// The roads outside burners and readers take to the recorder, each answered as a drive answers it: the
// program run (with the recorder preloaded) and what a second run, or simdrive info, then shows.
TEST_F(OutsideToolsTest, EveryBurnersRoadAsOnADrive) {
  struct Road {
    const char* name;
    std::vector<std::string> tools;
    const char* medium;  // "loaded": a closed disc holding one.iso
    std::vector<std::string> burn;  // empty: nothing is written
    std::vector<std::string> check;  // run preloaded; empty: simdrive info
    std::vector<std::string> shown;  // what the check shows
    const char* pace = nullptr;      // TESSARO_SIMULATED_PACE for the check
    double leastSeconds = 0;         // the check takes at least so long
    const char* answerDelay = nullptr;  // TESSARO_SIMULATED_ANSWER_DELAY for the check
  };
  const std::string iso = dir + "/one.iso", t1 = dir + "/t1.wav", t2 = dir + "/t2.wav";
  const std::vector<Road> roads = {
      {"wodim -dao, two audio tracks", {"wodim", "sox"}, "cdr",
       {"wodim", "dev=/dev/sr9", "gracetime=0", "-dao", "-audio", t1, t2}, {},
       // wodim's cue sheet puts the second track's two seconds of pregap into the end of the first
       {"status: closed", "tracks: 2", "track 1: session 1, audio, start 0, length 150",
        "track 2: session 1, audio, start 300, length 300, pregap 150"}},
      {"wodim -dao, data then audio", {"wodim", "sox", "xorriso"}, "cdr",
       {"wodim", "dev=/dev/sr9", "gracetime=0", "-dao", "-data", iso, "-audio", t1}, {},
       {"status: closed", "tracks: 2", "track 1: session 1, mode 1, start 0", "track 2: session 1, audio"}},
      {"cdrskin -sao onto a DVD-R", {"cdrskin", "xorriso"}, "dvd-r", {"cdrskin", "dev=/dev/sr9", "-sao", iso},
       {"xorriso", "-indev", "/dev/sr9", "-toc"}, {"is written , is closed", "ONE"}},
      {"cd-read of a loaded disc", {"cd-read", "xorriso"}, "loaded", {},
       {"cd-read", "--no-header", "--mode=any", "--start=16", "--number=1", "--cdrom-device=/dev/sr9"},
       {"CD001"}},
      {"cd-read of a loaded disc in a drive slow to answer", {"cd-read", "xorriso"}, "loaded", {},
       {"cd-read", "--no-header", "--mode=any", "--start=16", "--number=1", "--cdrom-device=/dev/sr9"},
       {"CD001"}, nullptr, 0.5, "0.25"},  // at least two commands
      {"cdrskin blank=fast at a drive's pace", {"cdrskin", "xorriso"}, "cdrw", {"cdrskin", "dev=/dev/sr9", "-tao", iso},
       {"cdrskin", "dev=/dev/sr9", "blank=fast"}, {}, "1",
       // a minimal blank: the lead-in and program memory area at the fastest speed, as long as on a drive
       simrec::kFirstSessionGap * simrec::kCdBlockBytes / 8467000.0},
  };
  bool made = false;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    bool missing = false;
    for (const std::string& tool : road.tools)
      if (!HaveAspiTool(tool)) {
        std::printf("%s: skipped, %s is not installed\n", road.name, tool.c_str());
        missing = true;
      }
    if (missing) continue;
    if (!made) {
      ASSERT_TRUE(testsupport::WriteFile(dir + "/file.txt", "on the disc\n"));
      ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", iso, "-V", "ONE", dir + "/file.txt"}).status, 0);
      for (const auto& [wav, tone] : {std::pair{t1, "440"}, {t2, "660"}})  // four seconds each, the least wodim takes
        ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "4", "sine", tone}).status, 0);
      made = true;
    }
    std::string disc = dir + "/" + std::to_string(&road - roads.data()) + ".disc";
    if (std::string(road.medium) == "loaded") ASSERT_EQ(RunTool({bench + "/simdrive", "load", iso, disc}).status, 0);
    else disc = NewDisc(std::to_string(&road - roads.data()) + ".disc", road.medium);
    if (!road.burn.empty()) {
      const auto burn = Drive(disc, road.burn);
      EXPECT_EQ(burn.status, 0) << burn.out;
    }
    if (road.pace) setenv("TESSARO_SIMULATED_PACE", road.pace, 1);
    if (road.answerDelay) setenv("TESSARO_SIMULATED_ANSWER_DELAY", road.answerDelay, 1);
    const auto start = std::chrono::steady_clock::now();
    const auto check = road.check.empty() ? RunTool({bench + "/simdrive", "info", disc}) : Drive(disc, road.check);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), road.leastSeconds);
    unsetenv("TESSARO_SIMULATED_PACE");
    unsetenv("TESSARO_SIMULATED_ANSWER_DELAY");
    EXPECT_EQ(check.status, 0) << check.out;
    for (const std::string& text : road.shown) EXPECT_NE(check.out.find(text), std::string::npos) << text << "\n" << check.out;
  }
}

}  // namespace
