// vidora.Q9L in the program's plug-in host: found by the scan, its jobs made by the document, a dropped
// video taken into a new track job, and the project saved and opened again with every setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CCDJobFSys.h"
#include "CDJobDLL.h"
#include "DocTestJobs.h"
#include "DragInfo.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "PlugMgr.h"
#include "HostCallbacks.h"
#include "ImageFile.h"
#include "ImageServices.h"
#include "ProjectTypes.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "proc.h"
#include "q9prof.h"
#include "WriteJob.h"
#include "WriteThread.h"

namespace {

namespace fs = std::filesystem;

class VidoraHost : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettingKeys();
    GetAppSettings();
    work = testsupport::MakeTempDir("vidorahost");
    dir = work + "/program/";
    fs::create_directories(dir);
    fs::copy_file(VIDORA_LIBRARY, dir + "vidora.Q9L");
    RegisterFSysJobMaker();
    SetPluginFolder(dir);
    RegisterPlugMgrStep();
    StartupSequence::Instance().Startup();
  }
  void TearDown() override { StartupSequence::Instance().Shutdown(); }

  std::string work, dir;
};

TEST_F(VidoraHost, ScanFindsBothTypes) {
  ZEB_PLUGINFO* vcd = FindProjectType("VCD1");
  ZEB_PLUGINFO* svcd = FindProjectType("svcd1");
  ASSERT_NE(vcd, nullptr);
  ASSERT_NE(svcd, nullptr);
  EXPECT_STREQ(vcd->szPluginFile, "vidora.Q9L");
  EXPECT_STREQ(vcd->szDisplayName, "Video CD 2.0");
  EXPECT_STREQ(svcd->szDisplayName, "Super Video CD");
  EXPECT_EQ(vcd->wTypeCode, 11);
  EXPECT_EQ(svcd->wTypeCode, 25);
}

TEST_F(VidoraHost, DroppedVideoBecomesATrackAndTheProjectKeepsIt) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=352x288:rate=25:duration=0.4", "-f", "lavfi", "-i",
                                  "sine=sample_rate=44100:duration=0.4", "-target", "pal-vcd", work + "/clip.mpg"})
                .status,
            0);
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  auto doc = std::make_unique<CTessaroDoc>();
  CCDJob* album = CreateJob(FindProjectType("VCD1"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
  ASSERT_NE(album, nullptr) << (messages.Shown().empty() ? "" : messages.Shown()[0].text);
  ZEB_TRACKINFO record;
  InitTrackRecord(&record);
  ASSERT_EQ(album->GetTracks(&record, 1), 1);
  EXPECT_EQ(record.dwFlags & TF_FILESYS, DWORD(TF_FILESYS));

  CDragInfo drop;
  drop.SetOrigin(work);
  WIN32_FIND_DATA file{};
  std::strcpy(file.cFileName, "clip.mpg");
  ASSERT_TRUE(drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(file, 0));
  ASSERT_TRUE(album->DragQuery(&drop, 0, 0, 0, 0));
  ASSERT_TRUE(album->DragDrop(&drop, 0, 0, 0, 0));
  ASSERT_EQ(doc->Jobs().size(), 2u);
  ASSERT_EQ(doc->Jobs()[0], album);
  InitTrackRecord(&record);
  ASSERT_EQ(doc->Jobs()[1]->GetTracks(&record, 2), 1);
  EXPECT_STREQ(GetTrackOptionName(record.pOptions), (work + "/clip.mpg").c_str());
  EXPECT_EQ(record.dwLength, 30u);

  const std::string project = work + "/video.CPJ";
  ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
  doc->DeleteContents();
  ASSERT_TRUE(doc->OnOpenDocument(project.c_str()));
  ASSERT_EQ(doc->Jobs().size(), 2u);
  InitTrackRecord(&record);
  ASSERT_EQ(doc->Jobs()[1]->GetTracks(&record, 2), 1);
  EXPECT_STREQ(GetTrackOptionName(record.pOptions), (work + "/clip.mpg").c_str());
  EXPECT_EQ(record.dwLength, 30u);
  std::ifstream in(project);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Param=1,0,1"), std::string::npos) << text;
}

// A Video CD project of one compliant clip, as the project window makes it: the album, a video dropped on it.
bool MakeClip(const std::string& path) {
  return testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc=size=352x288:rate=25:duration=0.4", "-f", "lavfi", "-i",
                               "sine=sample_rate=44100:duration=0.4", "-target", "pal-vcd", path})
             .status == 0;
}

void AddVideoCd(const std::string& folder, CTessaroDoc& doc) {
  // No CD-i player files here: the disc goes without them.
  Q9_WriteRegistryDWord("Video", "CDI_Player", 0, 1);
  CCDJob* album = CreateJob(FindProjectType("VCD1"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
  ASSERT_NE(album, nullptr);
  CDragInfo drop;
  drop.SetOrigin(folder);
  WIN32_FIND_DATA file{};
  std::strcpy(file.cFileName, "clip.mpg");
  ASSERT_TRUE(drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(file, 0));
  ASSERT_TRUE(album->DragDrop(&drop, 0, 0, 0, 0));
  ASSERT_EQ(doc.Jobs().size(), 2u);
}

// vcd-info, vcdxrip and cd-info on a BIN/CUE of the project's disc.
void ExpectVideoCd(const std::string& folder, const std::string& bin, const std::string& cueName) {
  const std::string cue = folder + "/" + cueName;
  const auto info = testsupport::RunTool({"vcd-info", "--no-banner", "--cue-file", cue});
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("VCD 2.0 detected"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("WARN"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("ENTRY[00]: track#  1 (SEQUENCE[0]), LSN    480"), std::string::npos) << info.out;
  // The entry point is the stream's first pack.
  std::ifstream disc(bin, std::ios::binary);
  disc.seekg(480 * 2352 + 24);
  char pack[4] = {};
  disc.read(pack, 4);
  EXPECT_EQ(std::string(pack, 4), std::string("\0\0\1\xBA", 4));
  // The stream comes back byte for byte.
  if (testsupport::HaveTool("vcdxrip")) {
    ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=" + cueName}, folder), 0);
    std::ifstream a(folder + "/avseq01.mpg", std::ios::binary), b(folder + "/clip.mpg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  }
  const auto cd = testsupport::RunTool({"cd-info", "--no-header", "--no-device-info", "--cue-file", cue});
  EXPECT_NE(cd.out.find("Video CD"), std::string::npos) << cd.out;
}

// "Make Disc Image File" of a Video CD project: the tracks of the disc image, written out as BIN/CUE,
// are a Video CD that vcd-info and cd-info accept.
TEST_F(VidoraHost, MakeDiscImageFileWritesAVideoCd) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("cd-info");
  ASSERT_TRUE(MakeClip(work + "/clip.mpg"));
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  RegisterWriteWorker();
  GetHostServices().imageSectorIO = ImageFileSectorIO;  // as the program wires it
  const std::string image = work + "/vcd.q9d";
  SetImageFileAsker([&](CString& path, CString&) {
    path = image;
    return TRUE;
  });
  {
    auto doc = std::make_unique<CTessaroDoc>();
    AddVideoCd(work, *doc);
    EXPECT_EQ(doc->WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  }
  SetImageFileAsker(nullptr);
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");

  CImageFile q9d;
  ASSERT_TRUE(q9d.Open(image.c_str()));
  int tracks = 0;
  ASSERT_TRUE(q9d.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(tracks, 2);
  std::ofstream bin(work + "/vcd.bin", std::ios::binary);
  std::string cue = "FILE \"vcd.bin\" BINARY\n";
  int lba = 0;
  for (int t = 1; t <= tracks; ++t) {
    int start = 0, end = -1, pregap = 0;
    ASSERT_TRUE(q9d.GetTrackInfo(t, &start, &end, nullptr, nullptr, nullptr, &pregap, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, 0));
    // The image lays out the pregap without data; the BIN file holds it as empty sectors.
    char line[128];
    std::snprintf(line, sizeof line, "  TRACK %02d MODE2/2352\n", t);
    cue += line;
    if (pregap > 0) {
      const std::string empty(size_t(pregap) * 2352, '\0');
      bin.write(empty.data(), std::streamsize(empty.size()));
      std::snprintf(line, sizeof line, "    INDEX 00 %02d:%02d:%02d\n", lba / 4500, lba / 75 % 60, lba % 75);
      cue += line;
      lba += pregap;
    }
    std::string sectors(size_t(end - start + 1) * 2352, '\0');
    ASSERT_TRUE(q9d.ReadSectors(t, 0, sectors.data(), DWORD(sectors.size())));
    bin.write(sectors.data(), std::streamsize(sectors.size()));
    std::snprintf(line, sizeof line, "    INDEX 01 %02d:%02d:%02d\n", lba / 4500, lba / 75 % 60, lba % 75);
    cue += line;
    lba += end - start + 1;
  }
  bin.close();
  ASSERT_TRUE(testsupport::WriteFile(work + "/vcd.cue", cue));
  ExpectVideoCd(work, work + "/vcd.bin", "vcd.cue");
}

}  // namespace
