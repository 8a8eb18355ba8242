// vidora.Q9L and the program's data disc: the plug-in's folders in the album's file system, the album name
// in the volume labels, and the user's own files on the Video CD's data track.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "AddSources.h"
#include "CCDJobFSys.h"
#include "CDJobDLL.h"
#include "DocTestJobs.h"
#include "DragInfo.h"
#include "FsFindData.h"
#include "HostCallbacks.h"
#include "ImageFileBinCue.h"
#include "ImageFile.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VidoraHostFixture.h"
#include "lumvol.h"
#include "q9prof.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> RootNames() {
  std::vector<std::string> names;
  for (DWORD i = 0; FileTreeEntry* n = IsoFmtGetChild(nullptr, i); ++i) names.push_back(static_cast<const char*>(n->name));
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VidoraTree : public VidoraHost {
 protected:
  void SetUp() override {
    VidoraHost::SetUp();
    Q9_WriteRegistryDWord("Video", "CDI_Player", 0, 1);  // no CD-i player files here
  }
  void TearDown() override {
    if (setHandler) setHandler(nullptr);
    VidoraHost::TearDown();
  }
  CCDJob* NewAlbum(const char* type) {
    CCDJob* album = CreateJob(FindProjectType(type), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
    // The plug-in's own message boxes, answered as OK would be.
    if (void* library = dlopen((dir + "vidora.Q9L").c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      setHandler = reinterpret_cast<void (*)(int (*)(const char*, unsigned))>(dlsym(library, "VCD1_SetMessageHandler"));
      dlclose(library);
    }
    if (setHandler)
      setHandler([](const char* text, unsigned) -> int {
        Boxes().push_back(text);
        return IDOK;
      });
    Boxes().clear();
    return album;
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }

  void (*setHandler)(int (*)(const char*, unsigned)) = nullptr;
};

// The folders come with the album's file system and go with it, once each, with one date of the local time.
TEST_F(VidoraTree, FoldersFollowTheAlbumsFileSystem) {
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  auto doc = std::make_unique<CTessaroDoc>();
  CCDJob* album = NewAlbum("VCD1");
  ASSERT_NE(album, nullptr);
  CCDJob* fileSystem = GetDataDiscJob();
  ASSERT_NE(fileSystem, nullptr);
  // The album's file system takes the Video CD's settings: ISO 9660 only, shown in its ISO 9660 view.
  EXPECT_EQ(fileSystem->m_pFSOwner, album);
  EXPECT_FALSE(static_cast<CCDJobFSys*>(fileSystem)->m_bJolietView);
  EXPECT_TRUE(static_cast<CCDJobFSys*>(fileSystem)->m_bJolietOffByOwner);
  EXPECT_TRUE(RootNames().empty());
  fileSystem->Activate(1);
  fileSystem->Activate(1);  // again: the old set goes first
  const std::vector<std::string> vcd{"CDI", "VCD", "EXT", "SEGMENT", "MPEGAV", "AUDIO"};
  EXPECT_EQ(RootNames(), vcd);
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  const FileTreeEntry* first = IsoFmtGetChild(nullptr, 0);
  EXPECT_EQ(int(int8_t(first->date[6])), int(local.tm_gmtoff / 900));
  EXPECT_EQ(first->date[0], BYTE(local.tm_year));
  for (DWORD i = 1; i < vcd.size(); ++i) EXPECT_EQ(std::memcmp(IsoFmtGetChild(nullptr, i)->date, first->date, 7), 0);
  // Locked for the user: the plug-in's.
  auto* root = static_cast<CCDJobFSys*>(fileSystem)->GetRoot();
  CFsDirEntry* ext = root->FindSubdir("EXT", FALSE);
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(ext->TestFlags(FSE_EXTERNAL));

  fileSystem->Deactivate();
  EXPECT_TRUE(RootNames().empty());
  fileSystem->Activate(1);
  EXPECT_EQ(RootNames().size(), vcd.size());
  // The tree goes and comes back empty behind the plug-in's back: its old folders are only forgotten.
  fileSystem->New();
  EXPECT_TRUE(RootNames().empty());
  fileSystem->Deactivate();
  fileSystem->Activate(1);
  EXPECT_EQ(RootNames(), vcd);
  album->DeleteInstance(album->m_hInstance);
  EXPECT_TRUE(RootNames().empty());
}

TEST_F(VidoraTree, SuperVideoCdHasNoCdiFolder) {
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  auto doc = std::make_unique<CTessaroDoc>();
  ASSERT_NE(NewAlbum("SVCD1"), nullptr);
  GetDataDiscJob()->Activate(1);
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"SVCD", "EXT", "MPEG2", "MPEGAV", "SEGMENT"}));
}

// The album name reaches the volume labels when a project is opened and comes back from them on save.
TEST_F(VidoraTree, AlbumNameAndVolumeLabels) {
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  auto doc = std::make_unique<CTessaroDoc>();
  ASSERT_NE(NewAlbum("VCD1"), nullptr);
  const std::string project = work + "/labels.CPJ";
  ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
  std::string text = ReadAll(project);
  const size_t album = text.find("Album=");
  ASSERT_NE(album, std::string::npos) << text;
  text.replace(album, text.find('\n', album) - album, "Album=My:Video*Disc 2002 Edition\r");
  ASSERT_TRUE(testsupport::WriteFile(project, text));
  doc->DeleteContents();
  ASSERT_TRUE(doc->OnOpenDocument(project.c_str()));

  VOLREC* volume = nullptr;
  ASSERT_EQ(IsoFmtGetVolume(&volume, nullptr), 0);
  EXPECT_EQ(std::u16string(volume->jVolumeId), u"MyVideoDisc 2002");
  EXPECT_STREQ(volume->volumeId, "MYVIDEODISC_2002");
  // The user renames the disc in the file system's label: the album follows.
  const std::u16string label = u"Holiday \u00e9t\u00e9";
  std::memset(volume->jVolumeId, 0, sizeof volume->jVolumeId);
  std::copy(label.begin(), label.end(), volume->jVolumeId);
  ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
  EXPECT_NE(ReadAll(project).find("Album=Holiday \xc3\xa9t\xc3\xa9\r\n"), std::string::npos) << ReadAll(project);
}

// The user's files in the album's file system are on the Video CD's data track with their bytes; renames
// are named; the album's length before the build is the data track the build lays out.
TEST_F(VidoraTree, UserFilesReachTheDataTrack) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("isoinfo");
  ASSERT_TRUE(MakeClip(work + "/clip.mpg"));
  const std::string extras = work + "/Extras";
  fs::create_directories(extras + "/sub");
  std::string bytes(300000, '\0');  // the data track grows past its 300 blocks
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 5);
  ASSERT_TRUE(testsupport::WriteFile(extras + "/odd name #1.txt", bytes));
  ASSERT_TRUE(testsupport::WriteFile(extras + "/sub/DEEP.BIN", "deep"));

  doctest::TestHost host;
  ScopedScriptedMessages messages;
  const std::string image = work + "/vcd.q9d";
  DWORD albumLength = 0;
  {
    auto doc = std::make_unique<CTessaroDoc>();
    CCDJob* album = NewAlbum("VCD1");
    ASSERT_NE(album, nullptr);
    CDragInfo drop;
    drop.SetOrigin(work);
    WIN32_FIND_DATA file{};
    std::strcpy(file.cFileName, "clip.mpg");
    ASSERT_TRUE(drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(file, 0));
    ASSERT_TRUE(album->DragDrop(&drop, 0, 0, 0, 0));
    // The user opens the album's file system and adds a folder from the disk, blanks kept in ISO names.
    auto* fileSystem = static_cast<CCDJobFSys*>(GetDataDiscJob());
    fileSystem->Activate(1);
    GetAppSettings().m_isoNames = 2;
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(extras, find));
    WORD status = 0;
    ASSERT_NE(fileSystem->GetRoot()->AddFromSource(&find, work.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status,
                                                   nullptr, nullptr, TRUE, nullptr),
              nullptr);
    ZEB_TRACKINFO record;
    InitTrackRecord(&record);
    ASSERT_EQ(album->GetTracks(&record, 1), 1);
    albumLength = record.dwLength;
    EXPECT_EQ(MakeDiscImageFile(*doc, image), 1);
    // After the build the folders are back in the album's file system.
    EXPECT_EQ(RootNames().size(), 7u);
  }
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");
  // The renamed file is named.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("EXTRAS/ODD NAME #1.TXT -> EXTRAS/ODD_NAME__1.TXT;1"), std::string::npos) << Boxes()[0];

  CImageFile q9d;
  ASSERT_TRUE(q9d.Open(image.c_str()));
  int start = 0, end = -1;
  ASSERT_TRUE(q9d.GetTrackInfo(1, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0));
  const int blocks = end - start + 1;
  EXPECT_EQ(albumLength, DWORD(blocks) + 400);
  std::string sectors(size_t(blocks) * 2352, '\0');
  ASSERT_TRUE(q9d.ReadSectors(1, 0, sectors.data(), DWORD(sectors.size())));
  std::string iso;
  for (int b = 0; b < blocks; ++b) iso.append(sectors, size_t(b) * 2352 + 24, 2048);
  ASSERT_TRUE(testsupport::WriteFile(work + "/track1.iso", iso));
  EXPECT_EQ(testsupport::RunTool({"isoinfo", "-i", work + "/track1.iso", "-x", "/EXTRAS/ODD_NAME__1.TXT;1"}).out,
            bytes);
  EXPECT_EQ(testsupport::RunTool({"isoinfo", "-i", work + "/track1.iso", "-x", "/EXTRAS/SUB/DEEP.BIN;1"}).out,
            "deep");

  // The disc as a whole is still a Video CD without warnings.
  std::string error;
  std::vector<BinCueTrack> layout;
  ASSERT_TRUE(ExportImageFileAsBinCue(image, work + "/vcd.bin", work + "/vcd.cue", error, &layout)) << error;
  ASSERT_EQ(layout.size(), 2u);
  const auto info = testsupport::RunTool({"vcd-info", "--no-banner", "--cue-file", work + "/vcd.cue"});
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("VCD 2.0 detected"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("WARN"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("ODD_NAME__1.TXT;1"), std::string::npos) << info.out;
}

}  // namespace
