// "Make Disc Image File" from a project: the document's write runs the worker, which builds the jobs and
// copies their tracks into a new disc image file. Checked by reading the image back and with outside
// tools; failures and cancels leave no image behind and never report success.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "CDJobFullImage.h"
#include "CDJobRAW.h"
#include "AppSettings.h"
#include "IniFileIO.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "ToolRunner.h"
#include "proc.h"

using namespace imgtest;

namespace {

bool HaveImageProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Sectors of track n of an image.
std::vector<uint8_t> TrackBytes(const std::string& path, int n, uint32_t sectorSize) {
  CImageFile image;
  EXPECT_TRUE(image.Open(path.c_str()));
  int start = -1, end = -1, pregap = 0;
  EXPECT_TRUE(image.GetTrackInfo(n, &start, &end, nullptr, nullptr, nullptr, &pregap, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, 0));
  std::vector<uint8_t> back(size_t(end - start + 1) * sectorSize);
  EXPECT_TRUE(image.ReadSectors(n, 0, back.data(), DWORD(back.size())));
  return back;
}

// A source image: CD-Text lead-in, two audio tracks and a data track.
std::string MakeSourceImage(const std::string& path) {
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO a = Track(TM_CDDA, 7, 40), b = Track(TM_CDDA, 7, 20), d = Track(TM_CDROM, 0, 30);
  EXPECT_TRUE(image.AddTrack(&a, 1));
  EXPECT_TRUE(image.AddTrack(&b, 2));
  EXPECT_TRUE(image.AddTrack(&d, 3));
  for (int n : {1, 2, 3}) {
    const uint32_t size = n == 3 ? 2048 : 2352;
    const auto data = Pattern((n == 1 ? 40 : n == 2 ? 20 : 30) * size, uint32_t(n));
    EXPECT_TRUE(image.WriteSectors(n, 0, data.data(), DWORD(data.size())));
  }
  const auto leadIn = LeadInData({"Disc", "One", "Two", "Three"});
  int blocks = int(leadIn.size() / 96);
  EXPECT_TRUE(image.BeginLeadIn(10, 1, &blocks, TRUE));
  EXPECT_TRUE(image.LeadInIO(0, const_cast<uint8_t*>(leadIn.data()), DWORD(leadIn.size()), TRUE));
  EXPECT_TRUE(image.EndLeadIn());
  EXPECT_TRUE(image.Finish());
  return path;
}

class WriteImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    dir = testsupport::MakeTempDir("write");
    out = dir + "/out/disc.q9d";
    ::mkdir((dir + "/out").c_str(), 0755);
    SetImageFileAsker([this](CString& path, CString& description) {
      asked = path;
      path = out;
      description = "My disc";
      return TRUE;
    });
  }
  void TearDown() override { SetImageFileAsker(nullptr); }

  // The closing box: exactly one, with its text.
  void ExpectOneClosingBox(const std::string& text) {
    std::vector<MessageRequest> shown = messages.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, text);
  }

  ScopedScriptedMessages messages;
  std::string dir, out, asked;
  CTessaroDoc doc;
};

// The disc image job with a hook into its reads.
class HookedImageJob : public CCDJobFullImage {
 public:
  std::function<DWORD(DWORD, void*, DWORD)> hook;
  int buildAnswer = -1;  // -1: the job's own
  bool cancelInBuild = false;  // the user cancels while the job builds
  int Build(char** names, int count, const char* folder, void* progress, DWORD flags) override {
    if (cancelInBuild) GetCurrentWrite()->cancel = 1;
    return buildAnswer >= 0 ? buildAnswer : CCDJobFullImage::Build(names, count, folder, progress, flags);
  }
  DWORD FillBuffer(DWORD index, void* buffer, DWORD bytes) override {
    if (hook && buffer) return hook(index, buffer, bytes);
    return CCDJobFullImage::FillBuffer(index, buffer, bytes);
  }
  DWORD Base(DWORD index, void* buffer, DWORD bytes) { return CCDJobFullImage::FillBuffer(index, buffer, bytes); }
};

}  // namespace

TEST_F(WriteImageFile, DiscImageProjectIsCopiedTrackByTrack) {
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeSourceImage(dir + "/src.q9d").c_str(), 0));
  doc.Jobs().push_back(job);
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  ExpectOneClosingBox("Write process completed successfully");
  EXPECT_EQ(asked.substr(asked.size() - 12), "Untitled.q9d");
  EXPECT_EQ(FolderEntries(dir + "/out"), std::vector<std::string>{"disc.q9d"});

  // The lead-in is record 0, so the tracks keep their numbers.
  EXPECT_EQ(TrackBytes(out, 1, 2352), Pattern(40 * 2352, 1));
  EXPECT_EQ(TrackBytes(out, 2, 2352), Pattern(20 * 2352, 2));
  EXPECT_EQ(TrackBytes(out, 3, 2048), Pattern(30 * 2048, 3));
  CImageFile image;
  ASSERT_TRUE(image.Open(out.c_str()));
  EXPECT_TRUE(image.HasCdText());
  EXPECT_EQ(image.GetHeaderTitle(), "My disc");
  uint8_t zebd[8] = {};
  EXPECT_TRUE(image.ReadChunk(q9d::kZebdFourCC, 0, zebd, sizeof zebd));
  EXPECT_EQ(zebd[0], 8);
}

// With "Save Artwork in Q9D" on and an artwork job in the project, the artwork library (beside the
// program) stores its data into the image before it is closed; with the setting off it is not called.
TEST_F(WriteImageFile, ArtworkGoesIntoTheImageWhenAskedFor) {
  const std::string stub = Q9D_BRIDGE_STUB;
  CAppSettings& s = GetAppSettings();
  const CString savedFolder = s.m_programFolder;
  s.m_programFolder = stub.substr(0, stub.rfind('/') + 1);
  const std::string source = MakeSourceImage(dir + "/src.q9d");
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "artwork saved" : "artwork not saved");
    s.m_saveArtworkInQ9d = save;
    auto* job = new CCDJobFullImage;
    ASSERT_TRUE(job->Load(source.c_str(), 0));
    doc.Jobs().push_back(job);
    doc.m_pLayerJob = new CCDJobRAW;  // the project's artwork job
    EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
    CImageFile image;
    ASSERT_TRUE(image.Open(out.c_str()));
    char layer[11] = {};
    const DWORD fourcc = 'V' | 'O' << 8 | 'V' << 16 | 'D' << 24;
    EXPECT_EQ(image.ReadChunk(fourcc, 0, layer, 10) && std::string(layer) == "layer data", save);
    doc.DeleteContents();
  }
  s.m_programFolder = savedFolder;
  s.m_saveArtworkInQ9d = FALSE;
}

TEST_F(WriteImageFile, EachWriteTakesTheNextCdLogSlot) {
  // The log lives in the user's data folder, not beside the program.
  CloseAppSettings();  // as a program starts: the settings object is made in this test's folders
  const std::string log = GetAppSettings().m_cdLogFile;
  ASSERT_EQ(log.rfind(std::string(std::getenv("XDG_DATA_HOME")) + "/tessaro/", 0), 0u) << log;
  std::remove(log.c_str());  // the writes of earlier tests in this process start no slots here
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeSourceImage(dir + "/src.q9d").c_str(), 0));
  doc.Jobs().push_back(job);
  ASSERT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  ini::IniDocument ini = ini::ReadIni(log);
  EXPECT_EQ(ini.Find("CD Logging", "Next").value_or(""), "1");
  EXPECT_EQ(ini.Find("CD Log 00", "Flags").value_or(""), "11a3");  // the write adds NOOTF
  EXPECT_EQ(ini.Find("CD Log 00", "Tracks").value_or(""), "4");
  EXPECT_EQ(ini.Find("CD Log 00", "Built").value_or(""), "4");   // lead-in and three tracks built
  EXPECT_EQ(ini.Find("CD Log 00", "Copied").value_or(""), "3");  // the last track, numbered from 0 here
  EXPECT_EQ(ini.Find("CD Log 00 Track 01", "DataMode").value_or(""), "a");  // the lead-in record
  EXPECT_EQ(ini.Find("CD Log 00 Track 04", "Blocks").value_or(""), "1e");
  EXPECT_FALSE(ini.KeyNames("CD Log 00 Track 05"));

  // A write that fails in the build is logged as well, in the next slot.
  messages.Clear();
  doc.DeleteContents();
  auto* failing = new HookedImageJob;
  ASSERT_TRUE(failing->Load((dir + "/src.q9d").c_str(), 0));
  failing->buildAnswer = 1;
  doc.Jobs().push_back(failing);
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 0);
  ini = ini::ReadIni(log);
  EXPECT_EQ(ini.Find("CD Logging", "Next").value_or(""), "2");
  EXPECT_EQ(ini.Find("CD Log 01", "Tracks").value_or(""), "4");
  EXPECT_FALSE(ini.Find("CD Log 01", "Built"));
}

TEST_F(WriteImageFile, TrackImageProjectsReadByIsoinfoAndBchunk) {
  const bool haveIsoTool = HaveImageProgram("xorriso") || HaveImageProgram("genisoimage");
  if (!haveIsoTool) GTEST_SKIP() << "xorriso and genisoimage absent";
  if (!HaveImageProgram("isoinfo")) GTEST_SKIP() << "isoinfo absent";
  if (!HaveImageProgram("bchunk")) GTEST_SKIP() << "bchunk absent";
  const std::string src = dir + "/src";
  ::mkdir(src.c_str(), 0755);
  testsupport::WriteFile(src + "/readme.txt", "A small data track.\n");
  const std::string iso = dir + "/data.iso";
  const std::vector<std::string> make = HaveImageProgram("xorriso")
      ? std::vector<std::string>{"xorriso", "-as", "mkisofs", "-quiet", "-V", "TRACK", "-o", iso, src}
      : std::vector<std::string>{"genisoimage", "-quiet", "-V", "TRACK", "-o", iso, src};
  ASSERT_EQ(proc::RunProgram(make), 0);
  const std::vector<uint8_t> pcm = Pattern(2352 * 75, 5);
  const std::string audio = dir + "/audio.bin";
  ASSERT_TRUE(testsupport::WriteFile(audio, Bytes(pcm)));

  for (const std::string& file : {iso, audio}) {
    auto* job = new CCDJobRAW;
    ASSERT_TRUE(job->Create("RAW"));
    doc.Jobs().push_back(job);
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);  // the file is checked against its neighbours in the table
    ASSERT_TRUE(job->TakeDroppedFile(file, 0)) << file;
  }
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  ExpectOneClosingBox("Write process completed successfully");

  const std::vector<uint8_t> data = TrackBytes(out, 1, 2048);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/back.iso", Bytes(data)));
  EXPECT_EQ(Bytes(data), testsupport::ReadFile(iso));
  const testsupport::ToolOutput listing = testsupport::RunTool({"isoinfo", "-f", "-i", dir + "/back.iso"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("README.TXT"), std::string::npos) << listing.out;

  ASSERT_TRUE(testsupport::WriteFile(dir + "/a.bin", Bytes(TrackBytes(out, 2, 2352))));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
  ASSERT_EQ(proc::RunProgram({"bchunk", "-w", "a.bin", "a.cue", "snd"}, dir), 0);
  const std::string wav = testsupport::ReadFile(dir + "/snd01.wav");
  ASSERT_GE(wav.size(), pcm.size());
  EXPECT_EQ(wav.substr(wav.size() - pcm.size()), Bytes(pcm));
}

TEST_F(WriteImageFile, BuildErrorShortSourceOrCancelLeaveNoImageAndNoSuccess) {
  const struct {
    const char* name;
    int buildAnswer;
    bool cancel;
    bool cancelInBuild;
    int result;
    const char* text;
  } cases[] = {
      {"build error", 2, false, false, 0, "An Error occured while building disc"},
      {"short read", -1, false, false, 0, "A file error occured"},
      // A cancelled write wrote nothing: it answers 0 as a failed one does.
      {"cancel", -1, true, false, 0, "The writing process has been aborted"},
      // A job that stops on the cancel and answers 0 was cancelled, not failed.
      {"cancel in the build", 0, false, true, 0, "The writing process has been aborted"},
  };
  const std::string source = MakeSourceImage(dir + "/src.q9d");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    // An older file of the target's name stays as it was.
    ASSERT_TRUE(testsupport::WriteFile(out, "older image"));
    auto* job = new HookedImageJob;
    ASSERT_TRUE(job->Load(source.c_str(), 0));
    job->buildAnswer = c.buildAnswer;
    job->cancelInBuild = c.cancelInBuild;
    int reads = 0;
    job->hook = [&, job](DWORD index, void* buffer, DWORD bytes) -> DWORD {
      if (++reads < 3) return job->Base(index, buffer, bytes);
      if (c.cancel) {
        GetCurrentWrite()->cancel = 1;
        return job->Base(index, buffer, bytes);
      }
      return job->Base(index, buffer, bytes) / 2;
    };
    doc.Jobs().push_back(job);
    EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), c.result);
    ExpectOneClosingBox(c.text);
    EXPECT_EQ(messages.Shown().at(0).type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(FolderEntries(dir + "/out"), std::vector<std::string>{"disc.q9d"});
    EXPECT_EQ(testsupport::ReadFile(out), "older image");
    doc.DeleteContents();
  }
}

TEST_F(WriteImageFile, AnEarlierImageOfTheNameIsReplacedWhole) {
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeSourceImage(dir + "/src.q9d").c_str(), 0));
  doc.Jobs().push_back(job);
  ASSERT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  messages.Clear();
  // The same project again onto the image it made: a new image, not tracks added to the old one.
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  ExpectOneClosingBox("Write process completed successfully");
  EXPECT_EQ(FolderEntries(dir + "/out"), std::vector<std::string>{"disc.q9d"});
  CImageFile image;
  ASSERT_TRUE(image.Open(out.c_str()));
  int tracks = 0;
  ASSERT_TRUE(image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(tracks, 3);
  EXPECT_EQ(TrackBytes(out, 1, 2352), Pattern(40 * 2352, 1));
  EXPECT_EQ(TrackBytes(out, 3, 2048), Pattern(30 * 2048, 3));
}

TEST_F(WriteImageFile, CancelledFileQuestionWritesNothing) {
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeSourceImage(dir + "/src.q9d").c_str(), 0));
  doc.Jobs().push_back(job);
  SetImageFileAsker([](CString&, CString&) { return FALSE; });
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 0) << "cancelled: nothing written";
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_TRUE(FolderEntries(dir + "/out").empty());
}

TEST_F(WriteImageFile, NoProgressWindowReleasesTheWorkerAndFails) {
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeSourceImage(dir + "/src.q9d").c_str(), 0));
  doc.Jobs().push_back(job);
  SetProgressRunner([](WRITE_JOB_PARAM&, WriteStartEvent&, const std::function<void()>&, int) { return 2; });
  const int result = doc.WriteDisc(kMakeImageFileOptions, 0, 0);
  SetProgressRunner({});
  EXPECT_EQ(result, 0);
  ExpectOneClosingBox("Internal application error");
  EXPECT_TRUE(FolderEntries(dir + "/out").empty());
  EXPECT_FALSE(IsWriting());
}
