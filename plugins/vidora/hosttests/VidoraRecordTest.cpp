// A Video CD project recorded onto the simulated recorder: the disc holds the tracks of the project's
// disc image sector for sector, as Mode 2 (CD-ROM XA) tracks, and its export is a Video CD.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HeldRecorder.h"
#include "ImageFile.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "VidoraHostFixture.h"

namespace {

class VidoraRecord : public VidoraHost {
 protected:
  void SetUp() override {
    VidoraHost::SetUp();
    CAppSettings& s = GetAppSettings();
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    s.m_finalizeMode = 0;
    s.m_speed = -1;
  }
  void TearDown() override {
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
    VidoraHost::TearDown();
  }
  // A blank CD-R in the simulated recorder.
  void InsertBlankDisc() {
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, discPath);
    ASSERT_TRUE(recorder);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
  }

  std::shared_ptr<simrec::SimRecorder> recorder;
  std::string discPath;
};

std::vector<std::string> Texts(const ScriptedMessageService& messages) {
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
  return texts;
}

// A raw Mode 2 Form 1 sector of the data track without the recording dates of its volume descriptor or
// directory records and without its error codes over them: the disc image and the recording are built
// at different moments, and these are the only bytes that may differ between them.
std::string WithoutDates(const uint8_t* sector) {
  std::string s(reinterpret_cast<const char*>(sector), 2352);
  if (sector[18] & 0x20) return s;  // Form 2: no file-system structures
  char* user = &s[24];
  if (std::memcmp(user + 1, "CD001", 5) == 0) {
    std::memset(user + 813, 0, 4 * 17);   // creation, modification, expiration and effective dates
    std::memset(user + 156 + 18, 0, 7);   // the root directory record's date
  } else {
    for (size_t at = 0; at + 34 <= 2048;) {  // directory records
      const size_t length = uint8_t(user[at]);
      if (length < 34 || at + length > 2048) break;
      std::memset(user + at + 18, 0, 7);
      at += length;
    }
  }
  std::memset(&s[2072], 0, 2352 - 2072);  // EDC and ECC
  return s;
}

// A Video CD is recorded disc at once: the data track's file system and entry points name the MPEG
// tracks' addresses as the disc image lays them out.
TEST_F(VidoraRecord, RecordedDiscHoldsTheDiscImagesTracks) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeClip(work + "/clip.mpg"));
  InsertBlankDisc();
  const std::string image = work + "/vcd.q9d";
  ScopedScriptedMessages messages;
  {
    CTessaroDoc doc;
    AddVideoCd(work, doc);
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
    EXPECT_TRUE(doc.m_dwFixedSettings & TOS_DAO_ON) << "the record pane records a Video CD disc at once";
    ASSERT_EQ(MakeDiscImageFile(doc, image), 1) << ::testing::PrintToString(Texts(messages));
    messages.Clear();
    ASSERT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC, 0, 1), 1) << ::testing::PrintToString(Texts(messages));
    EXPECT_EQ(Texts(messages), std::vector<std::string>{"Write process completed successfully"});
    doc.DeleteContents();
  }

  CImageFile q9d;
  ASSERT_TRUE(q9d.Open(image.c_str()));
  int imageTracks = 0;
  ASSERT_TRUE(q9d.GetDiscInfo(&imageTracks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(imageTracks, 2);
  simrec::DiscFile recorded;
  std::string error;
  ASSERT_TRUE(recorded.Open(discPath, error)) << error;
  const simrec::SimDisc& disc = recorded.Disc();
  EXPECT_EQ(disc.discType, 0x20) << "a CD-ROM XA disc";
  ASSERT_EQ(disc.tracks.size(), 2u);
  for (const simrec::SimTrack& t : disc.tracks) {
    SCOPED_TRACE("track " + std::to_string(t.number));
    EXPECT_EQ(t.kind, simrec::TrackKind::kMode2);
    int start = 0, end = -1, pregap = 0;
    ASSERT_TRUE(q9d.GetTrackInfo(t.number, &start, &end, nullptr, nullptr, nullptr, &pregap, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(t.start, start);
    const int blocks = end - start + 1;
    ASSERT_EQ(t.length, blocks);
    std::vector<uint8_t> expected(size_t(blocks) * 2352), got(size_t(blocks) * 2352);
    ASSERT_TRUE(q9d.ReadSectors(t.number, 0, expected.data(), DWORD(expected.size())));
    ASSERT_TRUE(recorded.ReadBlocks(t.start, blocks, got.data()));
    int differing = 0, first = -1;
    for (int b = 0; b < blocks; ++b) {
      const uint8_t* want = &expected[size_t(b) * 2352];
      const uint8_t* have = &got[size_t(b) * 2352];
      if (std::memcmp(want, have, 2352) == 0) continue;
      if (t.number == 1 && WithoutDates(want) == WithoutDates(have)) continue;
      ++differing;
      if (first < 0) first = b;
    }
    EXPECT_EQ(differing, 0) << "of " << blocks << " sectors; first at block " << first;
  }
  // The recorded disc, exported as the simulated drive exports it, is the Video CD.
  for (const char* tool : {"vcd-info", "vcdxrip", "cd-info"})
    if (!testsupport::HaveTool(tool)) GTEST_SKIP() << "the recorded disc's export not read: " << tool << " absent";
  const auto exported = testsupport::RunTool({SIMDRIVE, "export", discPath, work + "/recorded"});
  ASSERT_EQ(exported.status, 0) << exported.out;
  ExpectVideoCd(work, work + "/recorded.bin", "recorded.cue");
}

}  // namespace
