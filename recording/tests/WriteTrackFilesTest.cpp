// Track image files from a project: the write builds every track into "TRACKnn.ISO"/"TRACKnn.RAW" in the
// image folder, keeps them, writes a project that records them again, and after a cancel or a failure
// leaves no part of a track under its name. Also the "CD_Images" entry of a finished disc image file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "AppSettings.h"
#include "CDJobFullImage.h"
#include "CDJobRAW.h"
#include "ImageTestUtil.h"
#include "IniFileIO.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "ToolRunner.h"
#include "TrackFileWriter.h"
#include "WriteJob.h"
#include "WriteTrackFiles.h"
#include "proc.h"

using namespace imgtest;

namespace {

constexpr DWORD kTrackFiles = DISCOPT_IMGONLY | DISCOPT_NOOTF | DISCOPT_DAO | DISCOPT_WARNEMPTY;

// A source image: two audio tracks and a data track (the data track's bytes given).
std::string MakeTrackSourceImage(const std::string& path, const std::vector<uint8_t>& data) {
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), nullptr));
  const DWORD dataBlocks = DWORD(data.size() / 2048);
  ZEB_TRACKINFO a = Track(TM_CDDA, 7, 40), b = Track(TM_CDDA, 7, 20), d = Track(TM_CDROM, 0, dataBlocks);
  EXPECT_TRUE(image.AddTrack(&a, 1));
  EXPECT_TRUE(image.AddTrack(&b, 2));
  EXPECT_TRUE(image.AddTrack(&d, 3));
  for (int n : {1, 2}) {
    const auto pcm = Pattern((n == 1 ? 40 : 20) * 2352, uint32_t(n));
    EXPECT_TRUE(image.WriteSectors(n, 0, pcm.data(), DWORD(pcm.size())));
  }
  EXPECT_TRUE(image.WriteSectors(3, 0, data.data(), DWORD(data.size())));
  EXPECT_TRUE(image.Finish());
  return path;
}

// A disc image job whose tracks come on the fly only (an image job's own tracks are read from their file
// and get no track files), with a hook into its reads.
class HookedTrackImageJob : public CCDJobFullImage {
 public:
  std::function<DWORD(DWORD, void*, DWORD)> hook;
  WORD GetTracks(ZEB_TRACKINFO* records, int first) override {
    const WORD n = CCDJobFullImage::GetTracks(records, first);
    if (records)
      for (WORD k = 0; k < n; ++k) records[k].dwFlags &= ~DWORD(TF_RAW);
    return n;
  }
  DWORD FillBuffer(DWORD index, void* buffer, DWORD bytes) override {
    if (hook && buffer) return hook(index, buffer, bytes);
    return CCDJobFullImage::FillBuffer(index, buffer, bytes);
  }
  DWORD Base(DWORD index, void* buffer, DWORD bytes) { return CCDJobFullImage::FillBuffer(index, buffer, bytes); }
};

class WriteTrackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    dir = testsupport::MakeTempDir("trackfiles");
    images = dir + "/images";
    temp = dir + "/temp";
    ::mkdir(images.c_str(), 0755);
    ::mkdir(temp.c_str(), 0755);
    CAppSettings& s = GetAppSettings();
    s.m_imageFolder = images;
    s.m_tempFolder = temp;
    s.m_generateProject = TRUE;
    s.m_projectFileName = images + "/RAW.CPJ";
    SetWriteImagesAsker([this](WriteImagesRequest& r) {
      request = r;
      names = *r.imageNames;
      return IDOK;
    });
  }
  void TearDown() override { SetWriteImagesAsker(nullptr); }
  // What is left in the temporary folder: the run's private folder there ("tessaro-…") counts by what it holds.
  std::vector<std::string> TempLeft() const {
    std::vector<std::string> left;
    for (const std::string& name : FolderEntries(temp)) {
      if (name.rfind("tessaro-", 0) != 0) {
        left.push_back(name);
        continue;
      }
      for (const std::string& inner : FolderEntries(temp + "/" + name)) left.push_back(name + "/" + inner);
    }
    return left;
  }

  std::vector<std::string> ClosingTexts() {
    std::vector<std::string> texts;
    for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
    return texts;
  }

  ScopedScriptedMessages messages;
  std::string dir, images, temp;
  WriteImagesRequest request;
  std::vector<std::string> names;
  CTessaroDoc doc;
};

}  // namespace

TEST_F(WriteTrackFiles, EveryTrackBecomesAKeptFileWithAProjectThatOpensAgain) {
  const auto data = Pattern(30 * 2048, 3);
  auto* job = new HookedTrackImageJob;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", data).c_str(), 0));
  doc.Jobs().push_back(job);
  doc.m_strDescription = "Two\r\nlines";
  EXPECT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), 1);
  EXPECT_EQ(ClosingTexts(), std::vector<std::string>{"Write process completed successfully"});

  // The question saw the proposed names, the forced keep box and the project proposal.
  EXPECT_TRUE(request.imagesOnly);
  EXPECT_TRUE(request.keep);
  EXPECT_EQ(request.projectFile, images + "/RAW.CPJ");
  EXPECT_EQ(names, (std::vector<std::string>{images + "/TRACK01.RAW", images + "/TRACK02.RAW", images + "/TRACK03.ISO"}));
  EXPECT_EQ(FolderEntries(images), (std::vector<std::string>{"RAW.CPJ", "TRACK01.RAW", "TRACK02.RAW", "TRACK03.ISO"}));
  EXPECT_TRUE(TempLeft().empty()) << "temporary files are gone";
  EXPECT_TRUE(testsupport::ReadFile(images + "/TRACK01.RAW") == Bytes(Pattern(40 * 2352, 1)));
  EXPECT_TRUE(testsupport::ReadFile(images + "/TRACK02.RAW") == Bytes(Pattern(20 * 2352, 2)));
  EXPECT_TRUE(testsupport::ReadFile(images + "/TRACK03.ISO") == Bytes(data));

  const std::string project = testsupport::ReadFile(images + "/RAW.CPJ");
  // A description of two lines stays on the description's line.
  EXPECT_EQ(project.rfind("[Tessaro Project]\r\nEncoding=UTF-8\r\nDescription=Two  lines\r\nPlugin=RAW\r\n", 0), 0u) << project;
  EXPECT_NE(project.find("Job1=RAW 1\r\nJob2=RAW 2\r\nJob3=RAW 3\r\n"), std::string::npos) << project;
  EXPECT_NE(project.find("File=" + images + "/TRACK03.ISO"), std::string::npos) << project;

  CTessaroDoc again;
  ASSERT_TRUE(again.OnOpenDocument((images + "/RAW.CPJ").c_str()));
  ASSERT_EQ(again.Jobs().size(), 3u);
  const auto* third = dynamic_cast<const CCDJobRAW*>(again.Jobs()[2]);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetPath(), images + "/TRACK03.ISO");
  EXPECT_EQ(third->GetBlockCount(), 30u);
}

// A job that makes its records' option lists anew whenever it is asked for its records, freeing the old
// ones (as a job reading its records again does); the write asks again after the build.
class FreshListsJob : public HookedTrackImageJob {
 public:
  WORD GetTracks(ZEB_TRACKINFO* records, int first) override {
    const WORD n = HookedTrackImageJob::GetTracks(records, first);
    if (!records || n == 0) return n;
    auto position = std::make_unique<ZEB_TRACKOPTION>();
    position->dwKind = TOK_WRITE_POSITION;
    position->position.dwPosition = 0x1234;
    records[0].pOptions = position.get();
    if (own) std::memset(own.get(), 0xA5, sizeof *own);  // what the job no longer holds is gone
    own = std::move(position);
    return n;
  }
  std::unique_ptr<ZEB_TRACKOPTION> own;
};

// The kept images' project names the options the write was composed with, though the job has freed
// that list since: it reads the write's own copy, never the job's freed memory.
TEST_F(WriteTrackFiles, KeptImagesProjectReadsNoOptionListItsJobFreed) {
  auto* job = new FreshListsJob;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", Pattern(4 * 2048, 3)).c_str(), 0));
  doc.Jobs().push_back(job);
  EXPECT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), 1);
  const std::string project = testsupport::ReadFile(images + "/RAW.CPJ");
  const size_t first = project.find("[RAW 1]");
  ASSERT_NE(first, std::string::npos) << project;
  const std::string section = project.substr(first, project.find("[RAW 2]") - first);
  EXPECT_NE(section.find("Write Position=1234\r\n"), std::string::npos) << section;
}

// The image folder may be one other users write to: a file planted there while the kept images' project is
// written (a link in place of the temporary file, or of the project) is never written through.
TEST_F(WriteTrackFiles, KeptImagesProjectFollowsNoLinkPlantedInTheImageFolder) {
  auto* job = new HookedTrackImageJob;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", Pattern(4 * 2048, 3)).c_str(), 0));
  doc.Jobs().push_back(job);
  const std::string victim = dir + "/victim.rc";
  ASSERT_TRUE(testsupport::WriteFile(victim, "own\n"));
  ASSERT_EQ(::symlink(victim.c_str(), (images + "/RAW.CPJ").c_str()), 0);
  const RawSectionWriter real = GetRawSectionWriter();
  SetRawSectionWriter([&](DWORD section, const char* project, const char* track, DWORD pregap, DWORD blocks,
                          const ZEB_TRACKINFO* info, DWORD position) {
    for (const std::string& name : FolderEntries(images)) {
      if (name.rfind("TRACK", 0) == 0 || name == "RAW.CPJ") continue;
      const std::string planted = images + "/" + name;
      ::unlink(planted.c_str());
      EXPECT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    }
    return real(section, project, track, pregap, blocks, info, position);
  });
  EXPECT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), 1);
  SetRawSectionWriter(real);
  EXPECT_EQ(testsupport::ReadFile(victim), "own\n");
  struct stat st {};
  ASSERT_EQ(::lstat((images + "/RAW.CPJ").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced";
  EXPECT_NE(testsupport::ReadFile(images + "/RAW.CPJ").find("Job3=RAW 3\r\n"), std::string::npos);
}

TEST_F(WriteTrackFiles, CancelAndFailureLeaveNoPartOfATrack) {
  const std::string source = MakeTrackSourceImage(dir + "/src.q9d", Pattern(30 * 2048, 3));
  const struct {
    const char* name;
    bool cancel;
    int result;
    std::vector<std::string> left;
    const char* text;
  } cases[] = {
      // A cancel keeps the tracks that were complete; the one being copied goes, and no project names
      // files that are not there.
      {"cancel in track 2", true, 0, {"TRACK01.RAW"}, "The writing process has been aborted"},
      // A failure loses every kept track.
      {"short read in track 2", false, 0, {}, "A file error occured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    auto* job = new HookedTrackImageJob;
    ASSERT_TRUE(job->Load(source.c_str(), 0));
    int reads = 0;
    job->hook = [&, job](DWORD index, void* buffer, DWORD bytes) -> DWORD {
      ++reads;
      // Track 1 takes three reads (16, 16 and 8 blocks); the fourth is the first of track 2.
      if (reads < 4) return job->Base(index, buffer, bytes);
      if (c.cancel) {
        GetCurrentWrite()->cancel = 1;
        return job->Base(index, buffer, bytes);
      }
      return job->Base(index, buffer, bytes) / 2;
    };
    doc.Jobs().push_back(job);
    EXPECT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), c.result);
    EXPECT_EQ(ClosingTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(FolderEntries(images), c.left);
    EXPECT_TRUE(TempLeft().empty());
    doc.DeleteContents();
    for (const std::string& name : FolderEntries(images)) ::unlink((images + "/" + name).c_str());
  }
}

TEST_F(WriteTrackFiles, DiscImageProjectHasNothingToDo) {
  // The image's tracks are read from the image itself.
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", Pattern(30 * 2048, 3)).c_str(), 0));
  doc.Jobs().push_back(job);
  bool asked = false;
  SetWriteImagesAsker([&](WriteImagesRequest&) {
    asked = true;
    return IDOK;
  });
  EXPECT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), 0) << "a cancel: nothing written";
  EXPECT_FALSE(asked);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Nothing to do: All tracks already exist as image files.");
  EXPECT_EQ(messages.Shown()[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  EXPECT_TRUE(FolderEntries(images).empty());
}

TEST_F(WriteTrackFiles, CancelledQuestionWritesNothing) {
  auto* job = new HookedTrackImageJob;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", Pattern(30 * 2048, 3)).c_str(), 0));
  doc.Jobs().push_back(job);
  SetWriteImagesAsker([](WriteImagesRequest&) { return IDCANCEL; });
  EXPECT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), 0);
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_TRUE(FolderEntries(images).empty());
  EXPECT_TRUE(TempLeft().empty());
}

TEST_F(WriteTrackFiles, FinishedDiscImageIsRecordedInCdImages) {
  auto* job = new CCDJobFullImage;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", Pattern(30 * 2048, 3)).c_str(), 0));
  doc.Jobs().push_back(job);
  const std::string out = dir + "/disc.q9d";
  SetImageFileAsker([&](CString& path, CString&) {
    path = out;
    return TRUE;
  });
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  SetImageFileAsker({});
  // No project type: the disc type's text; an empty description reads "-".
  const ini::IniDocument ini = ini::ReadIni(ProgramIniFile());
  EXPECT_EQ(ini.Find("CD_Images", out).value_or(""), "CD-ROM disc,1,-");

  // The description typed in the file question becomes the project's, the image's title and the entry's.
  SetImageFileAsker([&](CString& path, CString& description) {
    path = out;
    description = "Holiday";
    return TRUE;
  });
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
  SetImageFileAsker({});
  EXPECT_EQ(doc.m_strDescription, "Holiday");
  EXPECT_EQ(ini::ReadIni(ProgramIniFile()).Find("CD_Images", out).value_or(""), "CD-ROM disc,1,Holiday");
}

TEST_F(WriteTrackFiles, TrackFilesReadByIsoinfoAndBchunk) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("bchunk");
  const std::string src = dir + "/src";
  ::mkdir(src.c_str(), 0755);
  testsupport::WriteFile(src + "/readme.txt", "A small data track.\n");
  const std::string iso = dir + "/data.iso";
  ASSERT_EQ(proc::RunProgram({"xorriso", "-as", "mkisofs", "-quiet", "-V", "TRACK", "-o", iso, src}), 0);
  const std::string isoBytes = testsupport::ReadFile(iso);
  auto* job = new HookedTrackImageJob;
  ASSERT_TRUE(job->Load(MakeTrackSourceImage(dir + "/src.q9d", std::vector<uint8_t>(isoBytes.begin(), isoBytes.end())).c_str(), 0));
  doc.Jobs().push_back(job);
  ASSERT_EQ(doc.WriteDisc(kTrackFiles, 0, 0), 1);

  const testsupport::ToolOutput listing = testsupport::RunTool({"isoinfo", "-f", "-i", images + "/TRACK03.ISO"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("README.TXT"), std::string::npos) << listing.out;
  ASSERT_TRUE(testsupport::WriteFile(images + "/a.cue", "FILE \"TRACK01.RAW\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
  ASSERT_EQ(proc::RunProgram({"bchunk", "-w", "TRACK01.RAW", "a.cue", "snd"}, images), 0);
  const std::string wav = testsupport::ReadFile(images + "/snd01.wav");
  const std::string pcm = Bytes(Pattern(40 * 2352, 1));
  ASSERT_GE(wav.size(), pcm.size());
  EXPECT_TRUE(wav.substr(wav.size() - pcm.size()) == pcm);
}

// A kept track file is the user's file: it follows the umask as a saved project does, whatever the private
// temporary file it was filled in had.
TEST(TrackFileWriterModes, KeptFileFollowsTheUmask) {
  const std::string dir = testsupport::MakeTempDir("trackmode");
  for (const mode_t mask : {mode_t(022), mode_t(027)}) {
    const mode_t previous = ::umask(mask);
    const std::string path = dir + "/TRACK01.ISO";
    CTrackFileWriter writer;
    const uint8_t block[4] = {1, 2, 3, 4};
    const bool written = writer.Open(path) && writer.WriteAt(0, block, sizeof block) && writer.Commit();
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    ::unlink(path.c_str());
  }
}
