// vidora.Q9L through its entry points, as the host loads and calls it.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "FindData.h"
#include "OutsideTools.h"
#include "ForeignTarget.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "VideoFile.h"
#include "ZebPlugin.h"

namespace {

// A drop payload with the fixed layout plug-ins read.
struct Drop {
  void* table = nullptr;
  void* items = nullptr;
  UINT count = 0;
  UINT pad = 0;
  const char* origin = "";
  WORD kind = 0;
  WORD pad2 = 0;
  DWORD hasFolder = 0;
  int firstItem = 0;
  WORD classes = 0;
  WORD pad3 = 0;
};
// With 8-byte pointers the fields add up to these offsets: table at 0, items at 8, count at 16,
// pad at 20, origin at 24, kind at 32, pad2 at 34, hasFolder at 36, firstItem at 40, classes at 44
// and pad3 at 46, 48 bytes in all. The explicit pads leave no hidden gaps, so a field moved or
// resized stops the build here and not in a wrong read inside the library.
static_assert(offsetof(Drop, items) == 8 && offsetof(Drop, count) == 16 && offsetof(Drop, origin) == 24 &&
              offsetof(Drop, kind) == 32 && offsetof(Drop, firstItem) == 40 && sizeof(Drop) == 48);

// The program's side of the plug-in interface. The plug-in takes plain function pointers with no
// context argument, so the functions and what they record are static. That state outlives a single
// test: SetUp renews only make and messages, and a test that relies on one of the others sets it
// itself.
struct Host {
  static inline int inserted = 0;
  static inline ZEB_INSTANCE last = 0;
  static inline bool hasFileSystemTrack = false;
  // ZEB_New of the library loaded for the current test. SetUp looks it up again each time, because
  // a reloaded library may lie at another address.
  static inline ZEB_New_t make = nullptr;
  static inline std::vector<std::string> messages;
  static inline int progressCalls = 0;
  // Plays the host's answer to an accepted drop: it calls back into the plug-in's own ZEB_New
  // while ZEB_DragDrop is still running, and hands the new handle back through out. The handle is
  // kept in last as well, since ZEB_DragDrop itself returns only a BOOL and the tests need the
  // track it made.
  static BOOL InsertTrack(int*, const char*, CDragInfo*, ZEB_INSTANCE* out) {
    ++inserted;
    *out = last = make();
    return TRUE;
  }
  static BOOL SetModified(BOOL) { return TRUE; }
  static int GetTrackList(ZEB_TRACKINFO** out, DWORD) {
    // Static, because the caller gets a pointer to the record and reads it after this function has
    // returned. The returned count, 1 or 0, says whether there is a record to look at.
    static ZEB_TRACKINFO record{};
    record.dwFlags = TF_FILESYS;
    *out = &record;
    return hasFileSystemTrack ? 1 : 0;
  }
  // Answers at once in place of a message box, so a test never waits for a user, and keeps the
  // text for the test to compare.
  static int Answer(const char* text, unsigned) {
    messages.push_back(text);
    return IDOK;
  }
  // Progress function that lets a build run on: 1 means continue, where the 0 returned by Cancel
  // stops it.
  static int Go(int, const char*, int, int) { return 1; }
  static int Cancel(int, const char*, int, int) {
    ++progressCalls;
    return 0;
  }
};

// Loads the library anew for each test and connects it to Host before a test makes its first
// instance. The tests then call the entry points by name through Get, and most calls act on
// whichever instance ZEB_SetInstance selected last.
class VidoraPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every function symbol during loading, so a missing one fails here with a
    // message and not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the
    // lookup for other libraries, which leaves dlsym on this handle as the way in.
    module_ = dlopen(VIDORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    Host::make = Get<ZEB_New_t>("ZEB_New");
    Host::messages.clear();
    // Installed ahead of the other calls, so that a message shown by any of them lands in
    // Host::messages.
    Get<void (*)(int (*)(const char*, unsigned))>("VCD1_SetMessageHandler")(&Host::Answer);
    host_.dwSize = sizeof host_;
    host_.InsertTrack = &Host::InsertTrack;
    host_.SetModified = &Host::SetModified;
    host_.GetTrackList = &Host::GetTrackList;
    // The plug-in receives the address of host_, so the table is a fixture member and not a local
    // of SetUp: it has to stay in place for callbacks made later in the test.
    Get<ZEB_SetCallbacks_t>("ZEB_SetCallbacks")(&host_);
    types_ = Get<ZEB_GetPlugInfo_t>("ZEB_GetPlugInfo")();
  }
  void TearDown() override {
    // Null when loading failed, for TearDown still runs after a fatal failure in SetUp, and also
    // when a test has unloaded the library itself.
    if (module_) dlclose(module_);
  }
  template <typename T>
  T Get(const char* name) {
    void* f = dlsym(module_, name);
    // An ASSERT cannot stand here, since it returns without a value and this function returns one.
    // A missing name is therefore recorded with its text and the null pointer goes back to the
    // caller.
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<T>(f);
  }
  // Asks one instance for its track record at the given position in the project. ZEB_GetTracks
  // works on the current instance, so the instance is selected first, and it stays selected
  // afterwards.
  ZEB_TRACKINFO Tracks(ZEB_INSTANCE instance, int position) {
    Get<ZEB_SetInstance_t>("ZEB_SetInstance")(instance);
    ZEB_TRACKINFO record{};
    record.wSize = sizeof record;
    // The count of tracks is in the low 16 bits of the result; an album or a track instance
    // reports exactly one.
    EXPECT_EQ(Get<ZEB_GetTracks_t>("ZEB_GetTracks")(&record, position) & 0xFFFF, 1u);
    return record;
  }
  // Drops a single file on an instance, with folder and name handed over separately as the payload
  // has them. The payload points into record and folder without copying, which is enough because
  // both live until ZEB_DragDrop returns.
  BOOL DropFile(ZEB_INSTANCE on, const std::string& folder, const std::string& name) {
    WIN32_FIND_DATA record{};
    // The record starts zeroed and the last byte is never written, so the name stays terminated
    // even if it had to be cut.
    std::strncpy(record.cFileName, name.c_str(), sizeof record.cFileName - 1);
    Drop drop;
    drop.items = &record;
    drop.count = 1;
    drop.origin = folder.c_str();
    drop.kind = 1;
    Get<ZEB_SetInstance_t>("ZEB_SetInstance")(on);
    return Get<ZEB_DragDrop_t>("ZEB_DragDrop")(&drop, 0, 0, 0, 0);
  }
  // Has ffmpeg generate a 25 frames a second test picture and a 44100 Hz tone, and encode them
  // with its PAL Video CD preset. The duration is text because it is appended to the filter
  // descriptions. Only exit status 0 counts as made.
  bool MakeVideo(const std::string& path, const char* seconds) {
    return testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 std::string("testsrc=size=352x288:rate=25:duration=") + seconds, "-f", "lavfi", "-i",
                                 std::string("sine=sample_rate=44100:duration=") + seconds, "-target", "pal-vcd", path})
               .status == 0;
  }

  void* module_ = nullptr;
  ZEB_CALLBACKS host_{};
  ZEB_PLUGINFO* types_ = nullptr;
  // The fixture is constructed anew for each test, so each one works in a folder of its own.
  std::string dir_ = testsupport::MakeTempDir("plugin");
};

// The library shows the program its entry points and nothing else.
TEST(VidoraLibrary, ExportsOnlyItsEntryPoints) {
  TESSARO_REQUIRE_TOOL("nm");
  // -D lists the dynamic symbols, --defined-only leaves out those the library merely imports, and
  // -C turns C++ names into the readable form compared below.
  const auto symbols = testsupport::RunTool({"nm", "-D", "-C", "--defined-only", VIDORA_LIBRARY});
  ASSERT_EQ(symbols.status, 0);
  std::istringstream lines(symbols.out);
  std::string line;
  int entries = 0;
  std::set<std::string> copies;
  while (std::getline(lines, line)) {
    // A line of nm holds a 16-digit address, a space, a type letter and a space, 19 characters,
    // and then the name: "0000000000001234 T ZEB_New" gives "ZEB_New". The minimum keeps substr
    // from throwing on a shorter line, which yields an empty name and fails the prefix check.
    const std::string name = line.substr(std::min(line.size(), size_t(19)));
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the rest of the name.
    if (name.rfind("DA::", 0) == 0 || name.rfind("Audio::", 0) == 0 || name.rfind("cTocInfo::", 0) == 0) {
      // One constructor can be listed under two symbols that read the same once demangled. The set
      // folds them together, so the counts below are 0 or 1.
      copies.insert(name);
      continue;
    }
    EXPECT_TRUE(name.rfind("ZEB_", 0) == 0 || name.rfind("VCD1_", 0) == 0) << name;
    ++entries;
  }
  // A lower bound, so that an empty or misread listing does not pass merely because it has no
  // wrong name in it.
  EXPECT_GE(entries, 20);
  // The shared header's record copies.
  for (const char* copy : {"DA::Zero()", "DA::operator=(DA const&)", "Audio::Audio(Audio const&)",
                           "Audio::operator=(Audio const&)", "cTocInfo::cTocInfo()", "cTocInfo::cTocInfo(cTocInfo const&)",
                           "cTocInfo::operator=(cTocInfo const&)", "cTocInfo::~cTocInfo()"})
    EXPECT_EQ(copies.count(copy), 1u) << copy;
}

TEST_F(VidoraPlugin, TypeRecordsAndTheAlbum) {
  ASSERT_NE(types_, nullptr);
  EXPECT_EQ(Get<ZEB_GetDllVersion_t>("ZEB_GetDllVersion")(), ZEB_DLL_VERSION);
  EXPECT_STREQ(types_->szTypeId, "VCD1");
  EXPECT_STREQ(types_->szDisplayName, "Video CD 2.0");
  EXPECT_EQ(types_->wTypeCode, 11);
  ASSERT_NE(types_->pNext, nullptr);
  EXPECT_STREQ(types_->pNext->szTypeId, "SVCD1");
  EXPECT_STREQ(types_->pNext->szDisplayName, "Super Video CD");
  EXPECT_EQ(types_->pNext->wTypeCode, 25);
  for (const ZEB_PLUGINFO* t : {types_, types_->pNext}) {
    EXPECT_EQ(t->dwFlags, 0x01000009u);
    EXPECT_EQ(t->dwDropMask, 4u);
    EXPECT_EQ(t->wCategory, 3);
    EXPECT_EQ(t->dwDefaultTrackMode, 3u);
  }
  EXPECT_EQ(Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0), ZEB_NO_WINDOW);

  // The first instance of a project without a data-disc track becomes the album; the next one
  // made, below, is a video track.
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  ZEB_TRACKINFO a = Tracks(album, 1);
  // The colour bits are masked out here and compared on their own in the next check, so a failure
  // shows which of the two is wrong.
  EXPECT_EQ(a.dwFlags & ~DWORD(TF_COLOR_MASK), 0x2A610000u | TF_UNKNOWNLEN) << "its length an estimate until built";
  EXPECT_EQ(a.dwFlags & TF_COLOR_MASK, DWORD(TF_RED));  // nothing follows it yet
  EXPECT_EQ(a.wTrackMode, TM_CDXA);
  EXPECT_EQ(a.wDataMode, 8);
  EXPECT_EQ(a.dwPregap, 150u);
  EXPECT_STREQ(GetTrackOptionName(a.pOptions), "Video CD 2.0 filesystem");
  ASSERT_NE(a.pOptions->pNext, nullptr);
  EXPECT_EQ(a.pOptions->pNext->dwKind, DWORD(TOK_WRITE_POSITION));
  const ZEB_INSTANCE track = Get<ZEB_New_t>("ZEB_New")();
  ZEB_TRACKINFO t = Tracks(track, 2);
  EXPECT_EQ(t.dwFlags & ~DWORD(TF_COLOR_MASK), 0x20600000u);
  // No source file has been given to this track, so there is nothing to compute a length from.
  EXPECT_EQ(t.dwLength, kUnknownLength);
  EXPECT_STREQ(GetTrackOptionName(t.pOptions), "MPEG video");

  // Deleting the current instance makes the head current; a handle not in the list is refused.
  EXPECT_EQ(Get<ZEB_DeleteInstance_t>("ZEB_DeleteInstance")(track), 1);
  EXPECT_EQ(Get<ZEB_DeleteInstance_t>("ZEB_DeleteInstance")(track), 0);
  EXPECT_EQ(Get<ZEB_SetInstance_t>("ZEB_SetInstance")(track), 0);
  // No instance is selected after the deletion, so the one track reported here can come only from
  // the album, which has become current by itself.
  EXPECT_EQ(Get<ZEB_GetTracks_t>("ZEB_GetTracks")(nullptr, 5) & 0xFFFF, 1u);
  EXPECT_EQ(Get<ZEB_DeleteInstance_t>("ZEB_DeleteInstance")(album), 1);
  // With the last instance deleted there is no current one, and the count drops to 0.
  EXPECT_EQ(Get<ZEB_GetTracks_t>("ZEB_GetTracks")(nullptr, 1) & 0xFFFF, 0u);

  // With a data-disc track in the project the first instance is a track.
  Host::hasFileSystemTrack = true;
  const ZEB_INSTANCE first = Get<ZEB_New_t>("ZEB_New")();
  EXPECT_EQ(Tracks(first, 1).dwFlags & ~DWORD(TF_COLOR_MASK), 0x20600000u);
  // The flag is static and would otherwise turn the first instance of later tests into a track as
  // well.
  Host::hasFileSystemTrack = false;
}

// Only a file drop makes a track: other payloads leave no empty track job behind.
TEST_F(VidoraPlugin, DropsOnTheAlbum) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/clip.mpg", "0.4"));
  std::ofstream(dir_ + "/notes.txt") << "text";
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  // The counter keeps its value from earlier tests in the same process, so it starts again here.
  Host::inserted = 0;

  Drop discs;
  // Same records and a count of 1, but kind 3: both the query and the drop itself must say no,
  // since a host could call the drop without heeding the query.
  discs.kind = 3;
  WIN32_FIND_DATA two[2]{};
  discs.items = two;
  discs.count = 1;
  EXPECT_FALSE(Get<ZEB_DragQuery_t>("ZEB_DragQuery")(&discs, 0, 0, 0, 0));
  EXPECT_FALSE(Get<ZEB_DragDrop_t>("ZEB_DragDrop")(&discs, 0, 0, 0, 0));
  EXPECT_EQ(Host::inserted, 0);

  Drop files;
  files.kind = 1;
  files.items = two;
  // The two queries differ only in firstItem: 0 is refused and 1 is accepted. The records have
  // empty names, so the query is answered without any real file behind them.
  files.count = 2;
  EXPECT_FALSE(Get<ZEB_DragQuery_t>("ZEB_DragQuery")(&files, 0, 0, 0, 0));
  files.firstItem = 1;
  EXPECT_TRUE(Get<ZEB_DragQuery_t>("ZEB_DragQuery")(&files, 0, 0, 0, 0));

  // A file that is not a video is refused before a track job is made for it.
  EXPECT_FALSE(DropFile(album, dir_, "notes.txt"));
  ASSERT_EQ(Host::messages.size(), 1u);
  // The folder was passed without a closing slash, so the path in the message also shows that one
  // is put in when folder and name are joined.
  EXPECT_EQ(Host::messages[0], "Invalid MPEG stream: \"" + dir_ + "/notes.txt\"  !");
  EXPECT_EQ(Host::inserted, 0);

  // This time the folder ends in a slash; the option name compared below must hold one slash and
  // not two.
  EXPECT_TRUE(DropFile(album, dir_ + "/", "clip.mpg"));
  EXPECT_EQ(Host::inserted, 1);
  const ZEB_TRACKINFO t = Tracks(Host::last, 2);
  EXPECT_STREQ(GetTrackOptionName(t.pOptions), (dir_ + "/clip.mpg").c_str());
  // 0.4 seconds at 75 sectors a second are 30 sectors.
  EXPECT_EQ(t.dwLength, 30u);
  EXPECT_EQ(t.dwFlags & TF_COLOR_MASK, DWORD(TF_RED));  // shorter than 2 seconds
}

// A conversion in the plug-in catches FFmpeg's messages; once the plug-in is unloaded, FFmpeg in the program
// logs as before and does not call into the code that is gone.
TEST_F(VidoraPlugin, AnUnloadedPluginLeavesFfmpegsLogAlone) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/ready.mpg", "0.4"));
  // Copies the streams unchanged into ffmpeg's general MPEG container. The pictures and sound stay
  // fit for the disc while the packs no longer do, which makes the plug-in run its multiplexer
  // during the drop.
  ASSERT_EQ(testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", dir_ + "/ready.mpg", "-c",
                                  "copy", "-f", "mpeg", dir_ + "/packs.mpg"})
                .status,
            0);
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  EXPECT_TRUE(DropFile(album, dir_, "packs.mpg"));  // multiplexed again as it is added
  dlclose(module_);
  // Cleared so that TearDown does not close the same handle a second time.
  module_ = nullptr;
  video::VideoInfo info;
  // This is the test program's own GetVideoInfo, not one reached through the library. It makes
  // FFmpeg work after the unload, when a log callback still pointing into the plug-in would jump
  // to unmapped memory.
  EXPECT_TRUE(video::GetVideoInfo(dir_ + "/ready.mpg", info));
}

TEST_F(VidoraPlugin, ProjectSectionKeepsEverySetting) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/clip.mpg", "0.3"));
  const std::string project = dir_ + "/p.CPJ";
  // The section numbers 7, 8 and 9 are arbitrary and passed to ZEB_Load below. The last section
  // has a Param with one value only, to see what the absent ones become.
  std::ofstream(project) << "[AV7_Project]\r\nAlbum=Holiday 2026\r\n[AV8_Project]\r\nFilename=" << dir_
                         << "/clip.mpg\r\nParam=0,1,0\r\n[AV9_Project]\r\nFilename=" << dir_
                         << "/clip.mpg\r\nParam=0\r\n";
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  auto make = Get<ZEB_New_t>("ZEB_New");
  auto load = Get<ZEB_Load_t>("ZEB_Load");
  auto save = Get<ZEB_Save_t>("ZEB_Save");
  auto select = Get<ZEB_SetInstance_t>("ZEB_SetInstance");
  // Declarators are initialized from left to right, so album is the first instance made and gets
  // the album's role.
  const ZEB_INSTANCE album = make(), a = make(), b = make();
  ASSERT_TRUE(select(album) && load(project.c_str(), 7));
  ASSERT_TRUE(select(a) && load(project.c_str(), 8));
  ASSERT_TRUE(select(b) && load(project.c_str(), 9));
  const std::string again = dir_ + "/again.CPJ";
  // The three saves go to the same file and each adds its section after the ones before, so the
  // order of this loop is the order expected in the text.
  for (ZEB_INSTANCE i : {album, a, b}) ASSERT_TRUE(select(i) && save(again.c_str()));
  std::ifstream in(again);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Sections are saved under the instance handle and not under the number they were loaded from.
  // The short "Param=0" comes back as "0,0,1", with the absent second and third values filled in
  // as 0 and 1.
  const std::string expected = "[AV" + std::to_string(album) + "_Project]\r\nAlbum=Holiday 2026\r\n[AV" +
                               std::to_string(a) + "_Project]\r\nFilename=" + dir_ + "/clip.mpg\r\nParam=0,1,0\r\n[AV" +
                               std::to_string(b) + "_Project]\r\nFilename=" + dir_ + "/clip.mpg\r\nParam=0,0,1\r\n";
  EXPECT_EQ(text, expected);
}

// A source path longer than 255 bytes is read back whole: the track keeps its video.
TEST_F(VidoraPlugin, LongSourcePathsAreReadBackWhole) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  // The path grows by folders of 28 characters until it has at least 300. Each single name stays
  // below the usual limit of 255 bytes for a file name, so only the whole path is long.
  std::string folder = dir_;
  while (folder.size() < 300) folder += "/videos_of_the_summer_holiday";
  std::filesystem::create_directories(folder);
  const std::string video = folder + "/clip.mpg";
  ASSERT_TRUE(MakeVideo(video, "0.3"));
  const std::string project = dir_ + "/p.CPJ";
  std::ofstream(project) << "[AV8_Project]\r\nFilename=" << video << "\r\nParam=1,0,1\r\n";
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  auto make = Get<ZEB_New_t>("ZEB_New");
  auto select = Get<ZEB_SetInstance_t>("ZEB_SetInstance");
  make();  // the album
  const ZEB_INSTANCE track = make();
  Host::messages.clear();
  ASSERT_TRUE(select(track) && Get<ZEB_Load_t>("ZEB_Load")(project.c_str(), 8));
  // The text after << is evaluated only when the check fails, and then the list has a first
  // element.
  EXPECT_TRUE(Host::messages.empty()) << Host::messages.front();
  const std::string again = dir_ + "/again.CPJ";
  ASSERT_TRUE(Get<ZEB_Save_t>("ZEB_Save")(again.c_str()));
  std::ifstream in(again);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Filename=" + video + "\r\n"), std::string::npos) << text;
}

// A cancel during the build is reported as a cancel, and leaves no track images.
TEST_F(VidoraPlugin, CancelledBuildIsReportedAsCancelled) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/clip.mpg", "0.3"));
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  ASSERT_TRUE(DropFile(album, dir_, "clip.mpg"));
  Tracks(album, 1);
  Get<ZEB_SetInstance_t>("ZEB_SetInstance")(album);
  std::string name = dir_ + "/album.raw";
  // ZEB_Build takes an array of writable char pointers, hence a non-const string and data(). The
  // string must stay alive and unchanged in size until the call returns.
  char* names[1] = {name.data()};
  // The low 16 bits tell the outcome: 1 for a finished build, 0 for a failed one and 0xFFFF for a
  // cancelled one.
  EXPECT_EQ(Get<ZEB_Build_t>("ZEB_Build")(names, 1, dir_.c_str(), reinterpret_cast<void*>(&Host::Cancel), 0) & 0xFFFF,
            0xFFFF);
  // Shows that the progress function was really asked, so the result above comes from its 0 and
  // not from some other stop.
  EXPECT_GT(Host::progressCalls, 0);
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/VCD_track_2.raw"));
}

// A build that fails tells why in a box of its own: here a name the authoring script cannot hold.
TEST_F(VidoraPlugin, FailedBuildShowsItsReason) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  // A double quote is valid in a Linux file name, so the drop succeeds and the trouble appears
  // only when the script is written.
  ASSERT_TRUE(MakeVideo(dir_ + "/say \"cheese\".mpg", "0.3"));
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  ASSERT_TRUE(DropFile(album, dir_, "say \"cheese\".mpg"));
  Tracks(album, 1);
  Get<ZEB_SetInstance_t>("ZEB_SetInstance")(album);
  // Drops whatever was shown before, so the single message counted below belongs to the build.
  Host::messages.clear();
  std::string name = dir_ + "/album.raw";
  char* names[1] = {name.data()};
  EXPECT_EQ(Get<ZEB_Build_t>("ZEB_Build")(names, 1, dir_.c_str(), nullptr, 0) & 0xFFFF, 0u);
  ASSERT_EQ(Host::messages.size(), 1u);
  EXPECT_NE(Host::messages[0].find("A name cannot be written into the authoring script"), std::string::npos)
      << Host::messages[0];
  EXPECT_NE(Host::messages[0].find("cheese"), std::string::npos) << Host::messages[0];
}


// Something planted under the script's name in a shared work folder (a link to the user's file, a FIFO
// that would hand over another script) is neither written nor read: the build writes its own script.
TEST_F(VidoraPlugin, PlantedScriptNameIsNeitherWrittenNorRead) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/clip.mpg", "0.3"));
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  ASSERT_TRUE(DropFile(album, dir_, "clip.mpg"));
  Tracks(album, 1);
  Tracks(Host::last, 2);
  const std::string victim = dir_ + "/victim";
  for (const bool fifo : {false, true}) {
    // A new folder for each round, so the second does not meet the first one's link or output.
    const std::string work = testsupport::MakeTempDir("work");
    const std::string planted = work + "/kq7_Scr.tmp";
    testsupport::WriteFile(victim, "mine");
    if (fifo) {
      // Opening a FIFO that has no writer blocks a reader, so a build that read its script from
      // this name would hang here and not merely fail.
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
    } else {
      ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    }
    // The end of the previous round left the track selected, so the album has to be chosen again.
    Get<ZEB_SetInstance_t>("ZEB_SetInstance")(album);
    std::string name = work + "/album.raw";
    char* names[1] = {name.data()};
    EXPECT_EQ(Get<ZEB_Build_t>("ZEB_Build")(names, 1, work.c_str(), reinterpret_cast<void*>(&Host::Go), 0) & 0xFFFF,
              1u) << (fifo ? "fifo" : "link");
    EXPECT_EQ(testsupport::ReadFile(victim), "mine");
    EXPECT_GT(std::filesystem::file_size(name), 0u);
    // The track's image waits in the build's private folder until the host asks for the track.
    Get<ZEB_SetInstance_t>("ZEB_SetInstance")(Host::last);
    std::string track = work + "/track2.raw";
    char* trackNames[1] = {track.data()};
    EXPECT_EQ(Get<ZEB_Build_t>("ZEB_Build")(trackNames, 1, work.c_str(), nullptr, 0) & 0xFFFF, 1u);
    // The plug-in's private folder of the run stays for later builds; the script's and the build's are gone.
    for (const auto& e : std::filesystem::directory_iterator(work))
      if (e.is_directory()) {
        EXPECT_EQ(e.path().filename().string().compare(0, 7, "vidora-"), 0) << e.path();
        EXPECT_TRUE(std::filesystem::is_empty(e.path())) << e.path();
      }
  }
}

// The track images of a build never lie under fixed names in the shared work folder: a file planted there
// under a track image's name between the album's build and the track's is not what the track becomes.
TEST_F(VidoraPlugin, TrackImagesWaitInAPrivateFolder) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/clip.mpg", "0.3"));
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  ASSERT_TRUE(DropFile(album, dir_, "clip.mpg"));
  Tracks(album, 1);
  const ZEB_INSTANCE clip = Host::last;
  Tracks(clip, 2);
  // Kept apart from dir_, which holds the source clip, so that the listing below shows only what
  // the build leaves.
  const std::string work = testsupport::MakeTempDir("work");
  Get<ZEB_SetInstance_t>("ZEB_SetInstance")(album);
  std::string name = work + "/album.raw";
  char* names[1] = {name.data()};
  ASSERT_EQ(Get<ZEB_Build_t>("ZEB_Build")(names, 1, work.c_str(), reinterpret_cast<void*>(&Host::Go), 0) & 0xFFFF, 1u);
  std::vector<std::string> folders;
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    EXPECT_NE(e.path().filename(), "VCD_track_2.raw");
    if (e.is_directory()) folders.push_back(e.path());
  }
  // The plug-in's private folder of the run, holding the build's own.
  ASSERT_EQ(folders.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(folders[0].c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type; 0700 lets only the owner list or
  // enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A default-constructed directory_iterator is the end, so the distance is the number of entries.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders[0]), std::filesystem::directory_iterator()), 1);
  const std::string planted = "someone else's track";
  ASSERT_TRUE(testsupport::WriteFile(work + "/VCD_track_2.raw", planted));
  Get<ZEB_SetInstance_t>("ZEB_SetInstance")(clip);
  std::string track = work + "/track2.raw";
  char* trackNames[1] = {track.data()};
  EXPECT_EQ(Get<ZEB_Build_t>("ZEB_Build")(trackNames, 1, work.c_str(), nullptr, 0) & 0xFFFF, 1u);
  EXPECT_NE(testsupport::ReadFile(track), planted);
  // Raw images consist of whole sectors of 2352 bytes.
  EXPECT_EQ(std::filesystem::file_size(track) % 2352, 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folders[0])) << "the build's folder goes with its last track";
}

// A track image goes to its name through the one writer of outputs: her FIFO or her folder there is refused
// and stays (the image waits for the next try), her link is replaced, never written through.
TEST_F(VidoraPlugin, ATrackImageGoesThroughNothingAnotherUserLeftAtItsName) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(dir_ + "/clip.mpg", "0.3"));
  Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, types_, 0);
  const ZEB_INSTANCE album = Get<ZEB_New_t>("ZEB_New")();
  ASSERT_TRUE(DropFile(album, dir_, "clip.mpg"));
  Tracks(album, 1);
  const ZEB_INSTANCE clip = Host::last;
  Tracks(clip, 2);
  const std::string work = testsupport::MakeTempDir("work");
  // Opens the folder to everyone, as a shared work folder would be; chmod is not narrowed by the
  // umask.
  ASSERT_EQ(chmod(work.c_str(), 0777), 0);
  Get<ZEB_SetInstance_t>("ZEB_SetInstance")(album);
  std::string name = work + "/album.raw";
  char* names[1] = {name.data()};
  ASSERT_EQ(Get<ZEB_Build_t>("ZEB_Build")(names, 1, work.c_str(), reinterpret_cast<void*>(&Host::Go), 0) & 0xFFFF, 1u);
  Get<ZEB_SetInstance_t>("ZEB_SetInstance")(clip);
  // The order matters: the album is built once and there is one image to hand out. The two refused
  // kinds must leave it waiting, and the link comes last because its success uses the image up.
  for (testsupport::Foreign kind : {testsupport::Foreign::kFifo, testsupport::Foreign::kFolder,
                                    testsupport::Foreign::kLink}) {
    SCOPED_TRACE(testsupport::ForeignName(kind));
    std::string track = work + "/track-" + std::to_string(int(kind)) + ".raw";
    // Put at the output name before the build and kept until the end of the round, so that Fault
    // can compare what is there with what was left.
    const testsupport::ForeignTarget hers(track, kind);
    ASSERT_TRUE(hers.Made());
    char* trackNames[1] = {track.data()};
    const DWORD built = Get<ZEB_Build_t>("ZEB_Build")(trackNames, 1, work.c_str(), nullptr, 0) & 0xFFFF;
    EXPECT_EQ(hers.Fault(), "");
    EXPECT_EQ(built, kind == testsupport::Foreign::kLink ? 1u : 0u);
  }
}
}  // namespace
