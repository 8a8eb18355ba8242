// The program's plug-in host with vidora.Q9L in its program folder, a Video CD project of one compliant
// clip made as the project window makes it, and the outside readers' checks of its disc.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CCDJobFSys.h"
#include "DragInfo.h"
#include "HostCallbacks.h"
#include "ImageServices.h"
#include "OutsideTools.h"
#include "PlugMgr.h"
#include "ProjectTypes.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "WriteJob.h"
#include "WriteThread.h"
#include "proc.h"
#include "q9prof.h"

class VidoraHost : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettingKeys();
    GetAppSettings();
    work = testsupport::MakeTempDir("vidorahost");
    dir = work + "/program/";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(VIDORA_LIBRARY, dir + "vidora.Q9L");
    RegisterFSysJobMaker();
    SetPluginFolder(dir);
    RegisterPlugMgrStep();
    StartupSequence::Instance().Startup();
  }
  void TearDown() override { StartupSequence::Instance().Shutdown(); }

  std::string work, dir;
};

// A compliant PAL Video CD clip of 30 frames.
inline bool MakeClip(const std::string& path) {
  return testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc=size=352x288:rate=25:duration=0.4", "-f", "lavfi", "-i",
                               "sine=sample_rate=44100:duration=0.4", "-target", "pal-vcd", path})
             .status == 0;
}

// A new Video CD project as File New makes it (the album), then folder/clip (clip.mpg unless named) dropped
// on the album.
inline void AddVideoCd(const std::string& folder, CTessaroDoc& doc, const char* clip = "clip.mpg") {
  // No CD-i player files here: the disc goes without them.
  Q9_WriteRegistryDWord("Video", "CDI_Player", 0, 1);
  ASSERT_TRUE(doc.OnNewDocument(FindProjectType("VCD1")));
  ASSERT_EQ(doc.Jobs().size(), 1u);
  CCDJob* album = doc.Jobs().front();
  CDragInfo drop;
  drop.SetOrigin(folder);
  WIN32_FIND_DATA file{};
  std::strcpy(file.cFileName, clip);
  ASSERT_TRUE(drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(file, 0));
  ASSERT_TRUE(album->DragDrop(&drop, 0, 0, 0, 0));
  ASSERT_EQ(doc.Jobs().size(), 2u);
}

// "Make Disc Image File" of the document into image, with the write worker and the image file's sector
// access for plug-ins wired as the program wires them.
inline int MakeDiscImageFile(CTessaroDoc& doc, const std::string& image) {
  RegisterWriteWorker();
  GetHostServices().imageSectorIO = ImageFileSectorIO;
  SetImageFileAsker([image](CString& path, CString&) {
    path = image;
    return TRUE;
  });
  const int result = doc.WriteDisc(kMakeImageFileOptions, 0, 0);
  SetImageFileAsker(nullptr);
  return result;
}

// vcd-info, vcdxrip and cd-info (the caller makes sure they are there) on a BIN/CUE of the project's disc
// (folder/clip.mpg its only video).
inline void ExpectVideoCd(const std::string& folder, const std::string& bin, const std::string& cueName) {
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
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=" + cueName}, folder), 0);
  std::ifstream a(folder + "/avseq01.mpg", std::ios::binary), b(folder + "/clip.mpg", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  const auto cd = testsupport::RunTool({"cd-info", "--no-header", "--no-device-info", "--cue-file", cue});
  EXPECT_NE(cd.out.find("Video CD"), std::string::npos) << cd.out;
}
