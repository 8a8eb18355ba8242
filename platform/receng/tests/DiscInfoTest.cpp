// Disc information of blank, appendable and closed CD and DVD media in a simulated recorder.
#include "EngineFixture.h"

namespace {

// One medium in one state, with the values its disc information must show.
struct DiscCase {
  const char* name;
  simrec::Medium medium;
  int closing;  // -1 blank, 2 closed session, 3 finalized
  BYTE mediumType;
  // The session that could still be written counts in sessions but not in completeSessions: a
  // blank disc gives 1 and 0, an appendable one 2 and 1, a finalized one 1 and 1.
  BYTE sessions, completeSessions, tracks;
  bool writable;
};

class DiscInfoTest : public EngineFixture, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(DiscInfoTest, ReportsSessionsTracksAndNextAddress) {
  const DiscCase& c = GetParam();
  Insert(c.medium);
  // A blank case (-1) skips both steps, so the engine meets the medium untouched.
  if (c.closing > 0) {
    ASSERT_EQ(Write(0, 100, 0x11), 0u);
    ASSERT_EQ(Close(BYTE(c.closing)), 0u);
  }
  _DISC_EX* disc = nullptr;
  // Starts non-zero, so that the 0 expected below shows the call stored it.
  DWORD error = 1;
  ASSERT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), 0u);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(disc->mediumType, c.mediumType);
  EXPECT_EQ(disc->sessions, c.sessions);
  EXPECT_EQ(disc->completeSessions, c.completeSessions);
  EXPECT_EQ(disc->tracks, c.tracks);
  if (c.writable) {
    // A lower bound, not an exact address: on a CD the next session starts well past block 100,
    // after the lead-out and lead-in between the sessions.
    EXPECT_GE(disc->nextWritable, c.closing > 0 ? 100 : 0);
    EXPECT_GT(disc->leadOut, disc->nextWritable);
  } else {
    EXPECT_EQ(disc->nextWritable, -1);
  }
  if (c.tracks) {
    ASSERT_NE(disc->firstTrack, nullptr);
    EXPECT_EQ(disc->firstTrack->start, 0);
    EXPECT_GE(disc->firstTrack->end, 100);
    EXPECT_EQ(disc->firstTrack->flags & 0x04, 0x04);  // a data track
    EXPECT_EQ(disc->firstTrack->sessionNumber, 1);
    EXPECT_EQ(disc->firstTrack->next, nullptr);
  } else {
    EXPECT_EQ(disc->firstTrack, nullptr);
  }
}

// The last argument turns the name field into the test's name; googletest accepts only letters,
// digits and underscores there and wants each name once.
INSTANTIATE_TEST_SUITE_P(Media, DiscInfoTest,
                         ::testing::Values(DiscCase{"BlankCdR", simrec::Medium::kCdR, -1, 0, 1, 0, 0, true},
                                           DiscCase{"AppendableCdR", simrec::Medium::kCdR, 2, 0, 2, 1, 1, true},
                                           DiscCase{"ClosedCdR", simrec::Medium::kCdR, 3, 0, 1, 1, 1, false},
                                           DiscCase{"BlankDvdMinusR", simrec::Medium::kDvdMinusR, -1, 4, 1, 0, 0, true},
                                           DiscCase{"AppendableDvdMinusR", simrec::Medium::kDvdMinusR, 2, 4, 2, 1, 1, true},
                                           DiscCase{"ClosedDvdMinusR", simrec::Medium::kDvdMinusR, 3, 4, 1, 1, 1, false},
                                           DiscCase{"BlankCdRw", simrec::Medium::kCdRw, -1, 2, 1, 0, 0, true},
                                           DiscCase{"ClosedDvdPlusR", simrec::Medium::kDvdPlusR, 3, 11, 1, 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small finalized CD-i disc with a catalogue number, a four-channel audio track and a data track: what
// Disc Info shows beside the tracks.
class DiscDetailsTest : public EngineFixture {};

TEST_F(DiscDetailsTest, ReportsCatalogueNumberSizeFourChannelsAndCdi) {
  simrec::SimDisc made = simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000);
  made.mcn = "4006381333931";
  made.barcode = "73513537";
  made.discType = 0x10;
  made.finalized = true;
  simrec::SimTrack audio;
  audio.kind = simrec::TrackKind::kAudio;
  audio.control = 0x08;  // four channels
  audio.length = 1000;
  audio.closed = true;
  // Copied once the audio track is complete, so the data track inherits the length of 1000 and the
  // closed state; what differs is set below.
  simrec::SimTrack data = audio;
  data.number = 2;
  data.kind = simrec::TrackKind::kMode2;
  data.control = 0x04;
  data.pregap = 150;
  // The audio track fills blocks 0 to 999 and the pregap 150 more, so the data starts at 1150 and
  // its 1000 blocks end at the lead-out, 2150.
  data.start = 1150;
  made.tracks = {audio, data};
  simrec::SimSession session;
  session.leadOut = 2150;
  session.closed = true;
  made.sessions = {session};
  path = testsupport::MakeTempDir("details") + "/disc";
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(path, made, error)) << error;
  // Order matters: the buses are set, then listed, and only a listed recorder can be selected. Id
  // 0 is adapter 0, target 0, LUN 0.
  aspi::SetBuses({aspi::MakeSimulatedBus(path, nullptr)});
  ASSERT_NE(Q9RE_GetAvailRecorder(nullptr), nullptr);
  device = Q9RE_SelectRecorder(0);
  ASSERT_NE(device, nullptr);

  _DISC_EX* disc = nullptr;
  DWORD status = 0;
  ASSERT_EQ(Q9RE_GetDiscInfo(1, &disc, &status), 0u);
  ASSERT_NE(disc, nullptr);
  EXPECT_STREQ(disc->upcEan, "4006381333931");
  EXPECT_STREQ(disc->barcode, "73513537");
  EXPECT_EQ(disc->discSize, 1);  // 20000 blocks: an 8 cm disc
  ASSERT_EQ(disc->tracks, 2);
  const _DISC_TRACK_EX& first = *disc->firstTrack;
  ASSERT_NE(first.next, nullptr);
  // The mask takes in the data bit 0x04 as well, so equality with 0x08 also proves that the track
  // is not reported as data.
  EXPECT_EQ(first.flags & 0x0C, 0x08);  // four-channel audio
  // The disc type alone does not mark a track as CD-i: the audio track must stay without the flag
  // that the data track carries.
  EXPECT_EQ(first.moreFlags & 0x20, 0u);
  EXPECT_EQ(first.next->flags & 0x04, 0x04);
  EXPECT_EQ(first.next->moreFlags & 0x20, 0x20u);  // a CD-i track
}

// A DVD's size comes from its physical format information: a disc holding no more than an 8 cm one is
// one, a disc of the medium's usual size is 12 cm. A DVD has no bar code.
TEST_F(DiscDetailsTest, DvdSizeFromThePhysicalFormat) {
  struct Case {
    simrec::Medium medium;
    // In blocks of 2048 bytes; 0 asks for the medium's usual size. 700000 blocks are about 1.43
    // GB, just under the 1.46 GB of an 8 cm DVD.
    int32_t capacity;
    BYTE size;
  } cases[] = {
      {simrec::Medium::kDvdMinusR, 20000, 1},
      {simrec::Medium::kDvdPlusR, 0, 0},
      {simrec::Medium::kDvdPlusRw, 700000, 1},
      {simrec::Medium::kDvdMinusRw, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(simrec::MediumName(c.medium) + std::string(" of ") + std::to_string(c.capacity));
    Insert(c.medium, c.capacity);
    _DISC_EX* disc = nullptr;
    DWORD status = 0;
    ASSERT_EQ(Q9RE_GetDiscInfo(1, &disc, &status), 0u);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->discSize, c.size);
    EXPECT_STREQ(disc->barcode, "");
  }
}

TEST(DiscInfoWithoutRecorder, AnswersNoRecorder) {
  // Drops whatever selection an earlier test in the same process left behind.
  Q9RE_SelectRecorder(DWORD(-1));
  // A non-null marker, never dereferenced: the null expected below shows that the failing call
  // clears the pointer.
  _DISC_EX* disc = reinterpret_cast<_DISC_EX*>(1);
  DWORD error = 0;
  EXPECT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), RE_NO_RECORDER);
  EXPECT_EQ(error, RE_NO_RECORDER);
  EXPECT_EQ(disc, nullptr);
  EXPECT_EQ(Q9RE_GetLastErr(), RE_NO_RECORDER);
}

// A drive whose answers are changed on the way: READ DISC INFORMATION may claim another last track and
// lead-out, and
// every READ TRACK INFORMATION of a numbered track answers as track 1 with the start, size, next
// writable address and free blocks set here (where not negative).
class HostileBus : public aspi::ScsiBus {
 public:
  explicit HostileBus(std::shared_ptr<aspi::ScsiBus> inner) : inner_(std::move(inner)) {}
  int lastTrack = -1;
  // Wider than the 32-bit fields they fill, so that 0xFFFFFF00 can be sent as a value while -1
  // still means "leave the drive's answer".
  int64_t leadOut = -1, start = -1, size = -1, next = -1, free = -1;
  int trackQueries = 0;

  std::string Identifier() const override { return inner_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return inner_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return inner_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    std::vector<BYTE> asked(cdb, cdb + cdbLength);
    // READ TRACK INFORMATION asked by track number (address type 1). Number 0xFF means the
    // invisible track and is passed on unchanged.
    const bool trackInfo = asked[0] == 0x52 && (asked[1] & 3) == 1 && asked[5] != 0xFF;
    if (trackInfo) {
      ++trackQueries;
      // The number is big-endian in bytes 2 to 5. With 1 put there, the simulated drive, which
      // holds a single track, answers for any track number the engine asks about.
      asked[2] = asked[3] = asked[4] = 0;
      asked[5] = 1;
    }
    aspi::ExecOutcome out = inner_->Execute(target, lun, dir, asked.data(), cdbLength, data, length, timeoutMs);
    // Stores four bytes, most significant first, as the drive's answers have them: 0x7FFFFF00
    // becomes 7F FF FF 00. A negative value leaves the answer alone.
    auto put = [data](size_t at, int64_t v) {
      if (v < 0) return;
      for (int i = 0; i < 4; ++i) data[at + size_t(i)] = BYTE(uint64_t(v) >> (24 - 8 * i));
    };
    // READ DISC INFORMATION; 24 bytes are needed because the lead-out occupies bytes 20 to 23.
    if (asked[0] == 0x51 && length >= 24) {
      // The last track's number is split, low byte at 6 and high byte at 11: 100 gives 64h and 0,
      // 0xFFFF gives FFh in both.
      if (lastTrack >= 0) data[6] = BYTE(lastTrack), data[11] = BYTE(lastTrack >> 8);
      put(20, leadOut);
    }
    if (asked[0] == 0x52 && length >= 28) {
      // Start and size change only for numbered tracks; the next writable address and the free
      // blocks change in the other answers, such as the invisible track's.
      if (trackInfo) put(8, start), put(24, size);
      else put(12, next), put(16, free);
    }
    return out;
  }

 private:
  std::shared_ptr<aspi::ScsiBus> inner_;
};

class HostileDriveTest : public EngineFixture {
 protected:
  // A simulated recorder of the medium with one written track (left open for another session when
  // appendable), reached through a hostile bus.
  void Prepare(simrec::Medium medium, bool appendable) {
    // The disc is written and closed before the hostile bus goes in, so none of the altered
    // answers disturbs the preparation. The same recorder is then served again through that bus.
    auto recorder = InsertHeld(medium);
    ASSERT_EQ(Write(0, 100, 0x11), 0u);
    ASSERT_EQ(Close(appendable ? 2 : 3), 0u);
    bus = std::make_shared<HostileBus>(aspi::MakeSimulatedBus({recorder}));
    aspi::SetBuses({bus});
    // The buses were replaced, so the recorders are listed anew before one is selected.
    Q9RE_GetAvailRecorder(nullptr);
    device = Q9RE_SelectRecorder(0);
    ASSERT_NE(device, nullptr);
  }
  std::shared_ptr<HostileBus> bus;
};

TEST_F(HostileDriveTest, AnswersNoDiscCanHoldAreAnError) {
  struct Case {
    const char* what;
    simrec::Medium medium;
    bool appendable;
    int lastTrack;
    // -1 leaves a field as the drive gave it. In the rows below, 0x7FFFFF00 + 0x1000 and
    // 0x7FFFFFF0 + 0x100 both pass 0x7FFFFFFF, the largest LONG, and 0xFFFFFF00 read as a LONG is
    // -256.
    int64_t leadOut, start, size, next, free;
  } cases[] = {
      {"65535 tracks", simrec::Medium::kCdR, false, 0xFFFF, -1, -1, -1, -1, -1},
      {"100 tracks on a CD", simrec::Medium::kCdR, false, 100, -1, -1, -1, -1, -1},
      {"track end beyond 32 bits", simrec::Medium::kCdR, false, -1, -1, 0x7FFFFF00, 0x1000, -1, -1},
      {"negative start", simrec::Medium::kCdR, false, -1, -1, 0xFFFFFF00, 0x10, -1, -1},
      {"size beyond any disc", simrec::Medium::kDvdPlusR, false, -1, -1, 0, 0x7FFFFFFF, -1, -1},
      {"free blocks beyond 32 bits", simrec::Medium::kDvdMinusR, true, -1, 0, -1, -1, 0x7FFFFFF0, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(c.medium, c.appendable);
    // Set after Prepare, which makes a new bus for each case with every override at -1 and the
    // query count at 0.
    bus->lastTrack = c.lastTrack;
    bus->leadOut = c.leadOut;
    bus->start = c.start;
    bus->size = c.size;
    bus->next = c.next;
    bus->free = c.free;
    _DISC_EX* disc = nullptr;
    DWORD error = 0;
    EXPECT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), RE_INTERFACE);
    EXPECT_EQ(error, RE_INTERFACE);
    EXPECT_EQ(disc, nullptr);
    // However many tracks the drive claims, the engine may not ask about more than the 99 a CD can
    // number; a claim of 65535 must not turn into as many commands.
    EXPECT_LE(bus->trackQueries, 99);
    BYTE text[256] = {};
    WORD size = sizeof text;
    ASSERT_EQ(Q9RE_TranslateSCSIError(RE_INTERFACE, text, &size, 0, nullptr), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "The recorder's answer describes a disc that cannot exist.");
    // Called by hand because each case prepares its own recorder; the Prepare after the loop is
    // matched by googletest's own call.
    TearDown();
  }
  // The same drive telling the truth.
  Prepare(simrec::Medium::kDvdMinusR, true);
  // The control run: with no override set, the same bus yields a valid disc, so the errors above
  // come from the altered values and not from the wrapping.
  _DISC_EX* disc = nullptr;
  DWORD error = 1;
  ASSERT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), 0u);
  EXPECT_EQ(disc->tracks, 1);
  EXPECT_GT(disc->leadOut, disc->nextWritable);
}

}  // namespace
