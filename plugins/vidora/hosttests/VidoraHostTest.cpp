// vidora.Q9L in the program's plug-in host: found by the scan, its jobs made by the document, a dropped
// video taken into a new track job, and the project saved and opened again with every setting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <vector>

#include "CDJobDLL.h"
#include "ChildProcess.h"
#include "DocTestJobs.h"
#include "ImageFileBinCue.h"
#include "IniFileIO.h"
#include "MessageService.h"
#include "NotedFile.h"
#include "RecordPaneRules.h"
#include "VidoraHostFixture.h"

namespace {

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

// The album track's length is an estimate until the disc is built: a Video CD project opened again marks
// it so, and the record pane then caches the data of its disc-at-once write.
TEST_F(VidoraHost, AlbumLengthIsAnEstimateSoTheWriteIsCached) {
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  const std::string project = work + "/album.CPJ";
  {
    auto doc = std::make_unique<CTessaroDoc>();
    ASSERT_NE(CreateJob(FindProjectType("VCD1"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW), nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
  }
  auto doc = std::make_unique<CTessaroDoc>();
  ASSERT_TRUE(doc->OnOpenDocument(project.c_str()));
  ZEB_TRACKINFO* table = nullptr;
  ASSERT_EQ(doc->GetTracks(&table, FALSE, 0), 1);
  EXPECT_EQ(table[0].dwFlags & TF_UNKNOWNLEN, DWORD(TF_UNKNOWNLEN));
  EXPECT_TRUE(doc->m_bCacheWithDao);
  RecordPaneInput in;
  in.hasJobs = true;
  in.dao = TRUE;
  in.asksCachedDao = doc->m_bCacheWithDao;
  const RecordPaneState pane = ApplyRecordPaneRules(in);
  EXPECT_TRUE(pane.cache) << "\"Cache all data\" is switched on";
  EXPECT_FALSE(pane.enabled[RC_CACHE]);
}

// A file that is not a video is refused with the plug-in's message, shown by the program's message service.
TEST_F(VidoraHost, NotAVideoIsRefusedThroughTheProgramsMessages) {
  ASSERT_TRUE(testsupport::WriteFile(work + "/notes.txt", "no video here\n"));
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  auto doc = std::make_unique<CTessaroDoc>();
  CCDJob* album = CreateJob(FindProjectType("VCD1"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
  ASSERT_NE(album, nullptr);
  CDragInfo drop;
  drop.SetOrigin(work);
  WIN32_FIND_DATA file{};
  std::strcpy(file.cFileName, "notes.txt");
  ASSERT_TRUE(drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(file, 0));
  EXPECT_FALSE(album->DragDrop(&drop, 0, 0, 0, 0));
  EXPECT_EQ(doc->Jobs().size(), 1u);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Invalid MPEG stream: \"" + work + "/notes.txt\"  !");
  EXPECT_EQ(messages.Shown()[0].caption, "Video CD 2.0");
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

// "Make Disc Image File" of a Video CD project: the tracks of the disc image, written out as BIN/CUE,
// are a Video CD that vcd-info and cd-info accept.
TEST_F(VidoraHost, MakeDiscImageFileWritesAVideoCd) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  TESSARO_REQUIRE_TOOL("cd-info");
  ASSERT_TRUE(MakeClip(work + "/clip.mpg"));
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  const std::string image = work + "/vcd.q9d";
  {
    auto doc = std::make_unique<CTessaroDoc>();
    AddVideoCd(work, *doc);
    EXPECT_EQ(MakeDiscImageFile(*doc, image), 1);
  }
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");

  std::string error;
  std::vector<BinCueTrack> tracks;
  ASSERT_TRUE(ExportImageFileAsBinCue(image, work + "/vcd.bin", work + "/vcd.cue", error, &tracks)) << error;
  ASSERT_EQ(tracks.size(), 2u);
  for (const BinCueTrack& t : tracks) {
    EXPECT_EQ(t.trackMode, TM_CDXA) << "track " << t.number;
    EXPECT_EQ(t.dataMode, 8) << "track " << t.number;
  }
  ExpectVideoCd(work, work + "/vcd.bin", "vcd.cue");
}

// In the program the plug-in's temporary work goes into the program's private folder of the run inside the
// chosen "Temporary Files" folder, not into one of its own beside it.
TEST_F(VidoraHost, BuildWorksInTheProgramsPrivateFolder) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeClip(work + "/clip.mpg"));
  const std::string shared = work + "/shared";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  const CString chosen = GetAppSettings().m_tempFolder;
  GetAppSettings().m_tempFolder = shared;
  Q9_WriteRegistryString("Directories", "Temporary Files", shared.c_str(), 1);  // as the plug-in reads it
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  {
    auto doc = std::make_unique<CTessaroDoc>();
    AddVideoCd(work, *doc);
    EXPECT_EQ(MakeDiscImageFile(*doc, work + "/vcd.q9d"), 1);
  }
  GetAppSettings().m_tempFolder = chosen;
  Q9_WriteRegistryString("Directories", "Temporary Files", chosen.c_str(), 1);
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(shared)) made.push_back(e.path().filename());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].compare(0, 8, "tessaro-"), 0) << made[0];
}

// A conversion that succeeded though parts of the source were lost (MP2 frames whose headers were destroyed,
// decoded as silence): the write's CD log says so once in the program's own words, with the source's name and
// the conversion's log for the details, kept beside the CD log.
TEST_F(VidoraHost, ConversionWarningsReachTheCdLog) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i",
                                    "sine=sample_rate=44100:duration=1", "-target", "pal-vcd", work + "/whole.mpg"})
                  .status == 0);
  std::ifstream in(work + "/whole.mpg", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  int broken = 0;
  for (size_t p = 0; broken < 3 && (p = bytes.find(std::string("\0\0\1\xC0", 4), p + 1)) != std::string::npos;) {
    const size_t end = p + 6 + ((size_t(uint8_t(bytes[p + 4])) << 8) | uint8_t(bytes[p + 5]));
    const size_t header = bytes.find("\xFF\xFD", p + 6);
    if (header == std::string::npos || header + 2 > end) continue;
    bytes[header] = bytes[header + 1] = '\0';
    ++broken;
  }
  ASSERT_EQ(broken, 3);
  std::ofstream(work + "/damaged.mpg", std::ios::binary) << bytes;

  const CString logFile = GetAppSettings().m_cdLogFile;
  GetAppSettings().m_cdLogFile = work + "/TESSARO.LOG";
  doctest::TestHost host;
  ScopedScriptedMessages messages;  // the damage question: Yes, re-encode it
  // The encode dialog of the drop: "encode later", so the write's build converts.
  QTimer later;
  QObject::connect(&later, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  later.start(20);
  {
    auto doc = std::make_unique<CTessaroDoc>();
    AddVideoCd(work, *doc, "damaged.mpg");
    EXPECT_EQ(MakeDiscImageFile(*doc, work + "/vcd.q9d"), 1);
  }
  GetAppSettings().m_cdLogFile = logFile;
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");

  const ini::IniDocument log = ini::ReadIni(work + "/TESSARO.LOG");
  std::vector<std::string> notes;
  for (int n = 1; auto note = log.Find("CD Log 00", "Note " + std::to_string(n)); ++n) notes.push_back(*note);
  ASSERT_FALSE(notes.empty());
  const std::string named = work + "/damaged.mpg: ";
  const auto missing = std::find_if(notes.begin(), notes.end(), [&](const std::string& note) {
    return note.find("places of the source could not be read and were left out") != std::string::npos;
  });
  ASSERT_NE(missing, notes.end());
  EXPECT_EQ(missing->compare(0, named.size(), named), 0) << *missing;
  // The conversion's log is kept where the CD log is (the run's work folder goes at the end) and named there,
  // after the conversion (damaged_1.mpg and on when the run's folder holds one of an earlier write).
  const size_t at = missing->rfind(" " + work + "/");
  ASSERT_NE(at, std::string::npos) << *missing;
  const std::string kept = missing->substr(at + 1);
  EXPECT_TRUE(std::regex_match(kept.substr(work.size() + 1), std::regex(R"(damaged(_[0-9]+)?\.mpg\.00\.log)"))) << kept;
  EXPECT_NE(testsupport::ReadFile(kept).find("Header missing"), std::string::npos);
  for (const std::string& note : notes) EXPECT_EQ(note.find("Header missing"), std::string::npos) << note;
  EXPECT_EQ(std::count(notes.begin(), notes.end(), *missing), 1);
}

// A conversion that fails in the write's build (an AVI whose every frame was overwritten: no picture can be
// read) names its log; the log would go with the run's work folder at the end: it is kept beside the CD log,
// the message and the CD log's note name it there.
TEST_F(VidoraHost, AFailedConversionsLogIsKept) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(testsupport::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", work + "/src.avi"})
                  .status == 0);
  std::string bytes = testsupport::ReadFile(work + "/src.avi");
  int overwritten = 0;
  for (size_t p = 0; (p = bytes.find("00dc", p)) != std::string::npos; p += 4) {
    const uint32_t size = uint8_t(bytes[p + 4]) | uint8_t(bytes[p + 5]) << 8 | uint8_t(bytes[p + 6]) << 16 |
                          uint32_t(uint8_t(bytes[p + 7])) << 24;
    if (size == 0 || size > 100000 || p + 8 + size > bytes.size()) continue;
    std::fill(bytes.begin() + long(p + 8), bytes.begin() + long(p + 8 + size), '\xFF');
    ++overwritten;
  }
  ASSERT_GT(overwritten, 20);
  std::ofstream(work + "/garbled.avi", std::ios::binary) << bytes;

  const CString logFile = GetAppSettings().m_cdLogFile;
  GetAppSettings().m_cdLogFile = work + "/TESSARO.LOG";
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  QTimer later;  // the encode dialog of the drop: "encode later", so the write's build converts
  QObject::connect(&later, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  later.start(20);
  {
    auto doc = std::make_unique<CTessaroDoc>();
    AddVideoCd(work, *doc, "garbled.avi");
    EXPECT_NE(MakeDiscImageFile(*doc, work + "/vcd.q9d"), 1);
  }
  GetAppSettings().m_cdLogFile = logFile;
  const std::string kept = work + "/garbled.mpg.00.log";
  std::string shown;
  for (const auto& m : messages.Shown()) shown += m.text + "\n";
  EXPECT_NE(shown.find("The video cannot be converted"), std::string::npos) << shown;
  EXPECT_NE(shown.find("kept beside the CD log"), std::string::npos) << shown;
  const std::optional<std::string> note = ini::ReadIni(work + "/TESSARO.LOG").Find("CD Log 00", "Note 1");
  ASSERT_TRUE(note) << shown;
  EXPECT_EQ(*note, work + "/garbled.avi: The conversion failed; its warnings and errors are in " + kept);
  EXPECT_NE(testsupport::ReadFile(kept).find("warning: "), std::string::npos);
}

// Two users share a group folder (group-writable, no sticky bit). Between the track being added and "Make
// Disc Image File" the other user swaps its video for a link to the user's private one: the build refuses the
// track, naming it and why, whether the video goes onto the disc as it is or is converted first; no pack of
// the private video is in the image. The user's own video saved anew in its place is built, and vcdxrip reads
// it back.
TEST_F(VidoraHost, ATrackSwappedSinceItWasAddedIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  const std::string group = work + "/team", home = work + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  const auto make = [](const std::string& path, const char* pattern, bool compliant) {
    std::vector<std::string> args = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                     std::string(pattern) + "=size=352x288:rate=25:duration=0.4", "-f", "lavfi", "-i",
                                     "sine=sample_rate=44100:duration=0.4"};
    const std::vector<std::string> format = compliant ? std::vector<std::string>{"-target", "pal-vcd"}
                                                      : std::vector<std::string>{"-c:v", "mpeg4", "-c:a", "pcm_s16le"};
    args.insert(args.end(), format.begin(), format.end());
    args.push_back(path);
    return testsupport::RunTool(args).status == 0;
  };
  const auto swapAsOtherUser = [&](const std::string& name, const std::string& target) {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open(group.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(unlinkat(fd, name.c_str(), 0) == 0 && symlinkat(target.c_str(), fd, name.c_str()) == 0 ? 0 : 3);
    }
    return child > 0 && testsupport::WaitChildWithin(child, std::chrono::minutes(1)) == 0;
  };
  struct Case {
    const char* name;
    bool compliant;
    bool ownSavedAnew;
  };
  for (const Case c : {Case{"team.mpg", true, false}, Case{"team.avi", false, false}, Case{"own.mpg", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.ownSavedAnew ? work : group, source = folder + "/" + c.name;
    const std::string privateVideo = home + "/private" + (c.compliant ? ".mpg" : ".avi");
    ASSERT_TRUE(make(source, "testsrc", c.compliant));
    ASSERT_TRUE(make(privateVideo, "smptebars", c.compliant));
    doctest::TestHost host;
    ScopedScriptedMessages messages;
    QTimer later;  // the encode dialog of the drop: "encode later", so the build converts
    QObject::connect(&later, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    later.start(20);
    const std::string image = work + "/vcd.q9d";
    std::filesystem::remove(image);
    int result = 0;
    {
      auto doc = std::make_unique<CTessaroDoc>();
      AddVideoCd(folder, *doc, c.name);
      if (c.ownSavedAnew) {
        // The user's editor writes a new file and renames it over the old one.
        ASSERT_TRUE(make(work + "/.own.new.mpg", "testsrc2", true));
        ASSERT_EQ(rename((work + "/.own.new.mpg").c_str(), source.c_str()), 0);
      } else {
        ASSERT_TRUE(swapAsOtherUser(c.name, privateVideo));
      }
      result = MakeDiscImageFile(*doc, image);
    }
    ASSERT_FALSE(messages.Shown().empty());
    if (c.ownSavedAnew) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");
      std::string error;
      ASSERT_TRUE(ExportImageFileAsBinCue(image, work + "/vcd.bin", work + "/vcd.cue", error)) << error;
      ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=vcd.cue"}, work), 0);
      std::ifstream a(work + "/avseq01.mpg", std::ios::binary), b(source, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
      continue;
    }
    EXPECT_NE(result, 1);
    std::string shown;
    for (const auto& m : messages.Shown()) shown += m.text + "\n";
    // The other user's link is refused, and named, before the file behind it is compared with the one added.
    EXPECT_NE(shown.find(source + ": reached through the symbolic link " + source + " of the user " + UserName(65534) +
                         " in a folder others may write"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Write process completed successfully"), std::string::npos) << shown;
    if (std::filesystem::exists(image)) {
      std::ifstream in(image, std::ios::binary), mine(privateVideo, std::ios::binary);
      const std::string disc((std::istreambuf_iterator<char>(in)), {}), video((std::istreambuf_iterator<char>(mine)), {});
      ASSERT_GT(video.size(), 20u * 2324);
      EXPECT_EQ(disc.find(video.substr(10 * 2324, 2324)), std::string::npos) << "the private video is in the image";
    }
  }
}

// Two users share a group folder. A video dropped where the other user's link stands (the video's own name, or
// a folder of its path, leading into the user's private folder) is refused at the drop, naming the link and its
// owner: nothing behind the link is read for the track, and no track is made.
TEST_F(VidoraHost, AVideoReachedThroughHerLinkIsRefusedAtTheDropByName) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TESSARO_REQUIRE_TOOL("ffmpeg");
  const std::string group = work + "/team", home = work + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  const std::string privateVideo = home + "/private.mpg";
  ASSERT_EQ(testsupport::RunTool({"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=352x288:rate=25:duration=0.4", "-f", "lavfi", "-i",
                                  "sine=sample_rate=44100:duration=0.4", "-target", "pal-vcd", privateVideo})
                .status,
            0);
  // Her links in her folder, hers as if she made them.
  for (const auto& [target, name] : {std::pair{privateVideo, "team.mpg"}, std::pair{home, "keys"}}) {
    const std::string link = group + "/" + name;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  }
  struct Case {
    std::string folder, name, link;
  };
  for (const Case& c :
       {Case{group, "team.mpg", group + "/team.mpg"}, Case{group + "/keys", "private.mpg", group + "/keys"}}) {
    SCOPED_TRACE(c.name);
    doctest::TestHost host;
    ScopedScriptedMessages messages;
    Q9_WriteRegistryDWord("Video", "CDI_Player", 0, 1);
    CTessaroDoc doc;
    ASSERT_TRUE(doc.OnNewDocument(FindProjectType("VCD1")));
    CDragInfo drop;
    drop.SetOrigin(c.folder);
    WIN32_FIND_DATA file{};
    std::strcpy(file.cFileName, c.name.c_str());
    ASSERT_TRUE(drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(file, 0));
    EXPECT_FALSE(doc.Jobs().front()->DragDrop(&drop, 0, 0, 0, 0));
    EXPECT_EQ(doc.Jobs().size(), 1u);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown().front().text, c.folder + "/" + c.name + ": reached through the symbolic link " + c.link +
                                                 " of the user " + UserName(65534) + " in a folder others may write");
  }
}

}  // namespace
