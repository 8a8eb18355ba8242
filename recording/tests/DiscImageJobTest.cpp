// Disc image job: records from an image, the lead-in record and its cycling, sector delivery, the
// project section, the project type from "ZEBD".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "CDJobFullImage.h"
#include "CommandRouter.h"
#include "EmulatorControl.h"
#include "EmulatorDiscImage.h"
#include "ScsiBus.h"
#include "SystemInfo.h"
#include "aspi.h"
#include "DropPayload.h"
#include "ImageTestUtil.h"
#include "MessageService.h"

using namespace imgtest;
using namespace q9d;

namespace {

// Tracks 1, 2 and 4 (no 3), CD-Text, a catalog number, "ZEBD" with type code 8 (or type).
std::string MakeImage(const std::string& dir, bool withCdText, char type = 8) {
  const std::string path = dir + (withCdText ? "/text.q9d" : "/plain.q9d");
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), withCdText ? "9876543210123" : nullptr));
  ZEB_TRACKINFO a = Track(TM_CDDA, 7, 4, TF_COPYPR), b = Track(TM_CDDA, 7, 2), d = Track(TM_CDROM, 0, 3, TF_SESSION);
  EXPECT_TRUE(image.AddTrack(&a, 1));
  EXPECT_TRUE(image.AddTrack(&b, 2));
  EXPECT_TRUE(image.AddTrack(&d, 4));
  for (int n : {1, 2, 4}) {
    const uint32_t size = n == 4 ? 2048 : 2352;
    const DWORD blocks = n == 1 ? 4 : n == 2 ? 2 : 3;
    const auto data = Pattern(blocks * size, uint32_t(n));
    EXPECT_TRUE(image.WriteSectors(n, 0, data.data(), DWORD(data.size())));
  }
  if (withCdText) {
    const auto leadIn = LeadInData({"Disc", "One", "Two", "Three", "Four"});
    int blocks = int(leadIn.size() / 96);
    EXPECT_TRUE(image.BeginLeadIn(10, 1, &blocks, TRUE));
    EXPECT_TRUE(image.LeadInIO(0, const_cast<uint8_t*>(leadIn.data()), DWORD(leadIn.size()), TRUE));
    EXPECT_TRUE(image.EndLeadIn());
  }
  const char zebd[8] = {8, 0, 0, 0, type, 0, 0, 0};
  EXPECT_TRUE(image.WriteChunk(kZebdFourCC, 0, zebd, 8));
  EXPECT_TRUE(image.Finish());
  return path;
}

}  // namespace

// The project type is read from the image the job noted: another image moved in under its name gives none.
TEST(DiscImageJob, TheProjectTypeComesFromTheNotedImageOnly) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string path = MakeImage(dir, true), other = MakeImage(dir, false, 5);
  const timespec older[2] = {{1000000000, 0}, {1000000000, 0}};  // the user's own image of long ago
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), older, 0), 0);
  CCDJobFullImage job;
  ASSERT_TRUE(job.Load(path.c_str(), 0));
  EXPECT_EQ(job.GetProjectType(), 8);
  ASSERT_EQ(::rename(path.c_str(), (dir + "/kept.q9d").c_str()), 0);
  ASSERT_EQ(::link(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(job.GetProjectType(), 23) << "not the type of the image moved in";
}

TEST(DiscImageJob, RecordsLeadInFirstMappedByTheImagesTrackNumbers) {
  const std::string dir = testsupport::MakeTempDir();
  CCDJobFullImage job;
  ASSERT_TRUE(job.Load(MakeImage(dir, true).c_str(), 0));
  ASSERT_EQ(job.GetTracks(nullptr, 1), 4);
  std::vector<ZEB_TRACKINFO> records(4);
  for (auto& r : records) {
    InitTrackRecord(&r);
    r.dwRequest = 0x2;  // disc-at-once
  }
  ASSERT_EQ(job.GetTracks(records.data(), 1), 4);
  const auto leadIn = LeadInData({"Disc", "One", "Two", "Three", "Four"});
  EXPECT_TRUE(records[0].dwFlags & TF_LEADIN);
  EXPECT_EQ(records[0].wDataMode, 10);
  EXPECT_EQ(records[0].dwLength, leadIn.size() / 96);
  EXPECT_EQ(records[1].dwLength, 4u);
  EXPECT_EQ(records[1].dwFlags & ~DWORD(TF_LEADIN), 0x40728060u | TF_COPYPR);
  EXPECT_EQ(records[3].wTrackMode, TM_CDROM);
  EXPECT_TRUE(records[3].dwFlags & TF_SESSION);
  // Name, position and settings options of the first record; the catalog number travels along.
  const ZEB_TRACKOPTION* o = records[0].pOptions;
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->dwKind, DWORD(TOK_NAME));
  EXPECT_STREQ(GetTrackOptionName(o), "Disc");
  ASSERT_NE(o->pNext, nullptr);
  EXPECT_EQ(o->pNext->dwKind, DWORD(TOK_WRITE_POSITION));
  const ZEB_TRACKOPTION* settings = o->pNext->pNext;
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->write.dwSettings, 0x801u);
  EXPECT_STREQ(settings->write.pszUpcEan, "9876543210123");
  EXPECT_STREQ(GetTrackOptionName(records[3].pOptions), "Four");

  // Track at once: audio keeps every block, and so does a data track whose last blocks hold data.
  for (auto& r : records) r.dwRequest = 0;
  job.GetTracks(records.data(), 1);
  EXPECT_EQ(records[1].dwLength, 4u);
  EXPECT_EQ(records[2].dwLength, 2u);
  EXPECT_EQ(records[3].dwLength, 3u);
  EXPECT_EQ(job.GetProjectType(), 8);

  // Record 3 is image track 4.
  ASSERT_EQ(job.PrepareBuild(0), 0u);
  EXPECT_EQ(job.FillBuffer(3, nullptr, 2048 * 3), 2048u * 3);
  std::vector<uint8_t> data(2048 * 3);
  EXPECT_EQ(job.FillBuffer(3, data.data(), DWORD(data.size())), data.size());
  EXPECT_EQ(data, Pattern(3 * 2048, 4));
  job.Discard();
}

// Written track at once, a data track whose image ends in the two empty blocks of its run-out leaves them
// to the recorder, which closes the track with its own; audio, silent at its end or not, keeps every block.
// At once every block of the image is written.
TEST(DiscImageJob, TrackAtOnceLeavesOutOnlyADataTracksRunOut) {
  const std::string path = testsupport::MakeTempDir() + "/runout.q9d";
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    ZEB_TRACKINFO a = Track(TM_CDDA, 7, 5), d = Track(TM_CDROM, 0, 6), x = Track(TM_CDXA, 2, 3);
    ASSERT_TRUE(image.AddTrack(&a, 1));
    ASSERT_TRUE(image.AddTrack(&d, 2));
    ASSERT_TRUE(image.AddTrack(&x, 3));
    const std::vector<uint8_t> silence(5 * 2352, 0);
    ASSERT_TRUE(image.WriteSectors(1, 0, silence.data(), DWORD(silence.size())));
    auto data = Pattern(4 * 2048, 2);
    data.resize(6 * 2048, 0);  // the run-out of a track written track at once
    ASSERT_TRUE(image.WriteSectors(2, 0, data.data(), DWORD(data.size())));
    const uint32_t xa = SectorSize(2, 0);
    auto form = Pattern(3 * xa, 3);
    std::fill(form.end() - xa, form.end(), 0);  // one empty block only: no run-out
    ASSERT_TRUE(image.WriteSectors(3, 0, form.data(), DWORD(form.size())));
    ASSERT_TRUE(image.Finish());
  }
  CCDJobFullImage job;
  ASSERT_TRUE(job.Load(path.c_str(), 0));
  ASSERT_EQ(job.GetTracks(nullptr, 1), 3);
  struct Case { DWORD request; DWORD lengths[3]; };
  for (const Case& c : {Case{0, {5, 4, 3}}, Case{0x2, {5, 6, 3}}}) {
    std::vector<ZEB_TRACKINFO> records(3);
    for (auto& r : records) {
      InitTrackRecord(&r);
      r.dwRequest = c.request;
    }
    ASSERT_EQ(job.GetTracks(records.data(), 1), 3);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(records[k].dwLength, c.lengths[k]) << "request " << c.request << ", track " << k + 1;
  }
}

TEST(DiscImageJob, LeadInIsRepeatedAndEndsWithZerosAtACycleBoundary) {
  const std::string dir = testsupport::MakeTempDir();
  CCDJobFullImage job;
  ASSERT_TRUE(job.Load(MakeImage(dir, true).c_str(), 0));
  std::vector<ZEB_TRACKINFO> records(4);
  for (auto& r : records) InitTrackRecord(&r);
  job.GetTracks(records.data(), 1);
  const DWORD cycle = DWORD(LeadInData({"Disc", "One", "Two", "Three", "Four"}).size() / 96);
  ZEB_TRACKINFO ask = records[0];
  ask.dwLength = cycle * 2 + cycle / 2;  // two and a half cycles asked for
  ASSERT_TRUE(job.PrepareWrite(&ask));
  // Requests of three blocks run across the cycle's end without a gap.
  ASSERT_EQ(job.FillBuffer(0, nullptr, 96), 96u);
  std::vector<uint8_t> all;
  std::vector<uint8_t> block(96 * 3);
  while (all.size() < 2 * cycle * 96) {
    ASSERT_EQ(job.FillBuffer(0, block.data(), DWORD(block.size())), block.size());
    all.insert(all.end(), block.begin(), block.end());
  }
  std::vector<uint8_t> first(all.begin(), all.begin() + cycle * 96);
  EXPECT_FALSE(cdtext::SubchannelToPacks(first.data(), first.size()).empty());
  std::vector<uint8_t> second(all.begin() + cycle * 96, all.begin() + 2 * cycle * 96);
  EXPECT_EQ(first, second);

  // Block by block: at the boundary after two cycles fewer than a cycle remain, so zeros follow.
  ASSERT_EQ(job.FillBuffer(1, nullptr, 96), 96u);
  ASSERT_EQ(job.FillBuffer(0, nullptr, 96), 96u);
  all.clear();
  for (DWORD i = 0; i < ask.dwLength; ++i) {
    ASSERT_EQ(job.FillBuffer(0, block.data(), 96), 96u);
    all.insert(all.end(), block.begin(), block.begin() + 96);
  }
  EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + cycle * 96), first);
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + cycle * 96, all.begin() + 2 * cycle * 96), first);
  for (size_t i = 2 * cycle * 96; i < all.size(); ++i) ASSERT_EQ(all[i], 0) << i;
  job.Discard();
}

TEST(DiscImageJob, ProjectSectionAndMessages) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string image = MakeImage(dir, false);
  const std::string project = dir + "/p.cpj";
  CCDJobFullImage job;
  ASSERT_TRUE(job.Load(image.c_str(), 0));
  ASSERT_TRUE(job.Save(project.c_str()));
  char id[16];
  std::snprintf(id, sizeof(id), "%lx", static_cast<unsigned long>(job.m_hInstance));
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  const std::string saved = testsupport::ReadFile(project);
  const std::string source = "Source=" + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
  EXPECT_EQ(saved.rfind("\r\n[CDIMG " + std::string(id) + "]\r\n" + source, 0), 0u) << saved;
  EXPECT_EQ(saved.substr(saved.find("\r\nFile=")), "\r\nFile=" + image + "\r\n") << "the identity, then the file";
  CCDJobFullImage again;
  ASSERT_TRUE(again.Load(project.c_str(), int(job.m_hInstance)));
  EXPECT_EQ(again.GetPath(), image);
  EXPECT_EQ(again.GetTracks(nullptr, 1), 3) << "no lead-in without CD-Text";

  // An id written in capitals is not the section.
  ASSERT_TRUE(testsupport::WriteFile(project, "[CDIMG 1AB]\r\nFile=" + image + "\r\n"));
  CCDJobFullImage upper;
  EXPECT_FALSE(upper.Load(project.c_str(), 0x1ab));

  // A file that is no image, and an image whose first record names track 0 (its track would be lost
  // without a word), are refused by name and give no tracks.
  std::string trackZero = testsupport::ReadFile(image);
  trackZero[0x10000 + 38] = 0;
  const struct {
    std::string bytes;
    const char* reason;
  } bad[] = {{"not an image at all, not at all, no no no", "The file is no disc image."},
             {trackZero, "Its track table cannot be read."}};
  for (const auto& [bytes, reason] : bad) {
    ScopedScriptedMessages messages;
    ASSERT_TRUE(testsupport::WriteFile(dir + "/bad.q9d", bytes));
    CCDJobFullImage bad;
    EXPECT_TRUE(bad.Load((dir + "/bad.q9d").c_str(), 0));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, dir + "/bad.q9d\n\n"
              "Error opening CD Image file.\r\nThe file may be missing, corrupt or in an invalid format.\n\n" + reason);
    EXPECT_EQ(messages.Shown()[0].type, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(bad.PrepareBuild(0), 1u);
    ZEB_TRACKINFO r;
    InitTrackRecord(&r);
    EXPECT_EQ(bad.GetTracks(&r, 1), 0);
    EXPECT_EQ(r.dwFlags & 0x08240000u, 0x08240000u);
    EXPECT_EQ(bad.GetProjectType(), 23);
  }
  ScopedScriptedMessages messages;

  // A drop on a job that has an image asks first.
  messages.Answer(IDNO);
  EXPECT_FALSE(job.TakeDroppedImage(image, 1));
  // A damaged image that would replace it is refused, and the job keeps the image it had.
  const CString kept = job.GetPath();
  messages.Clear();
  messages.Answer(IDYES);
  EXPECT_FALSE(job.TakeDroppedImage(dir + "/bad.q9d", 1));
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_NE(messages.Shown()[1].text.find(dir + "/bad.q9d"), CString::npos);
  EXPECT_EQ(job.GetPath(), kept);
  EXPECT_EQ(job.PrepareBuild(0), 0u);
  EXPECT_FALSE(CCDJobFullImage::AcceptsDroppedFile(dir + "/x.iso", FALSE));
  EXPECT_TRUE(CCDJobFullImage::AcceptsDroppedFile(dir + "/X.Q9D", FALSE));
}

TEST(DiscImageJob, TakesOneDroppedImageFromAPayload) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string image = MakeImage(dir, false);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/other.q9d", "x"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/disc.iso", "x"));
  CCDJobFullImage job;
  CDragInfo payload;
  struct Case {
    std::vector<CString> files;
    BOOL accepted;
  } cases[] = {{{image}, TRUE}, {{dir + "/disc.iso"}, FALSE}, {{image, dir + "/other.q9d"}, FALSE}, {{dir}, FALSE}};
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildFileDropPayload(c.files, payload));
    EXPECT_EQ(job.DragQuery(&payload, 0, 0, 0, 0), c.accepted) << c.files[0];
  }
  ASSERT_TRUE(BuildFileDropPayload({image, dir + "/other.q9d"}, payload));
  payload.Skip(1);  // one item left: the second file
  EXPECT_TRUE(job.DragQuery(&payload, 0, 0, 0, 0));

  ASSERT_TRUE(BuildFileDropPayload({image}, payload));
  ASSERT_TRUE(job.DragDrop(&payload, 0, 0, 0, 0));
  EXPECT_EQ(job.GetPath(), image);
  EXPECT_EQ(job.GetTracks(nullptr, 1), 3);
  CDragInfo text;
  ASSERT_TRUE(BuildTextDropPayload("http://example.org/a.q9d", text));
  EXPECT_FALSE(job.DragDrop(&text, 0, 0, 0, 0));
}

// The track list's "CD-ROM Emulator" item is on only with an image and the emulator; it loads the disc
// image file into the emulator, whose drive then holds its tracks.
TEST(DiscImageJob, EmulatorItemNeedsTheImageAndTheEmulator) {
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir();
  CCDJobFullImage job;
  auto enabled = [&job] {
    CCmdUI ui;
    ui.id = 4000;
    EXPECT_EQ(job.DoContextCommand(0, 4000, 1, reinterpret_cast<LPARAM>(&ui)), 1);
    return ui.enabled;
  };
  EXPECT_EQ(job.QueryContextMenu(0, 0, 4000, 4010, 1, 0), 1);
  aspi::SetBuses({aspi::MakeSimulatedEmulatorBus()});
  OpenScsiTransports(nullptr);
  ForgetEmulatorSearch();
  EXPECT_FALSE(enabled());  // no image yet
  ASSERT_TRUE(job.Load(MakeImage(dir, false).c_str(), 0));
  EXPECT_TRUE(enabled());
  RegisterEmulatorDiscImages();
  EXPECT_TRUE(job.DoContextCommand(0, 4000, 0, 0));
  for (const auto& shown : messages.Shown()) EXPECT_EQ(shown.text.rfind("The CD-ROM emulator driver", 0), std::string::npos);
  BYTE toc[4 + 8 * 4] = {}, sense[64] = {};
  BYTE cdb[11] = {10, 0x43, 0, 0, 0, 0, 0, 0, 0, sizeof toc, 0};
  SCSI_REQUEST request{};
  InitScsiRequest(&request, cdb, BYTE(GetEmulatorHostAdapter()), BYTE(GetEmulatorTarget()), 0, SCSI_DIR_IN, sense,
                  sizeof sense, toc, sizeof toc);
  ASSERT_TRUE(ScsiResultOk(HvlSendCommand(0, 0, &request)));
  EXPECT_EQ(toc[3], 4);                      // the last track's number
  EXPECT_EQ(toc[4 + 2 * 8 + 1] & 0x04, 4);  // the data track after the two audio tracks
  CloseScsiTransports();
  aspi::SetBuses({});
  ForgetEmulatorSearch();
  EXPECT_FALSE(enabled());
}
