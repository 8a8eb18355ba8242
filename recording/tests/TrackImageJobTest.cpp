// Track image job: probing, its project section, the length rules, data delivery and the track-mode
// check against the neighbours.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "CDJobRAW.h"
#include "DropPayload.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "RecordingJobs.h"
#include "RecordingTextIds.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TrackFileProbe.h"

using namespace imgtest;

namespace {

void ImageLe16(std::string& s, uint16_t v) { s += char(v & 0xFF); s += char(v >> 8); }
void ImageLe32(std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); }

// A WAVE file: optional chunk before "fmt ", the sound, then a trailing "LIST" chunk.
std::string ImageWave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames, bool extraChunks) {
  std::string body = "WAVE";
  if (extraChunks) {
    body += "junk";
    ImageLe32(body, 3);
    body += std::string("abc") + '\0';  // odd size, padded
  }
  body += "fmt ";
  ImageLe32(body, 16);
  ImageLe16(body, 1);
  ImageLe16(body, channels);
  ImageLe32(body, rate);
  ImageLe32(body, rate * channels * bits / 8);
  ImageLe16(body, uint16_t(channels * bits / 8));
  ImageLe16(body, bits);
  body += "data";
  const uint32_t bytes = frames * channels * bits / 8;
  ImageLe32(body, bytes);
  body += std::string(bytes, '\x11');
  if (extraChunks) {
    body += "LIST";
    ImageLe32(body, 8);
    body += std::string(8, '\x7F');
  }
  std::string file = "RIFF";
  ImageLe32(file, uint32_t(body.size()));
  return file + body;
}

std::string RawSector(uint8_t mode, bool zeroAddress) {
  std::string s(2352, '\0');
  for (int i = 1; i <= 10; ++i) s[size_t(i)] = char(0xFF);
  if (!zeroAddress) s[14] = 0x02;
  s[15] = char(mode);
  return s;
}

struct ProbeCase {
  const char* name;
  std::string bytes;
  bool ok;
  WORD tm, dm;
  DWORD start, blocks;
};

}  // namespace

TEST(TrackImageProbe, ClassifiesByContentThenSize) {
  const std::string dir = testsupport::MakeTempDir();
  std::string raw1, raw2, scrambled, audio, raw2340;
  for (int i = 0; i < 3; ++i) raw1 += RawSector(1, i == 0);
  raw2 = RawSector(2, false);
  scrambled = RawSector(0x61, true);
  audio = std::string(2352 * 2, '\x05');
  raw2340 = std::string(2340, '\0');
  raw2340[3] = 2;
  const ProbeCase cases[] = {
      {"a.iso", std::string(2048 * 10, '\0'), true, TM_CDROM, 0, 0, 10},
      {"a.ISO", std::string(2048 * 3, '\0'), true, TM_CDROM, 0, 0, 3},
      {"a.img", std::string(2048 * 10, 'x'), true, TM_CDROM, 0, 0, 10},
      {"m1.bin", raw1, true, TM_CDROM, 8, 150, 3},
      {"m2.bin", raw2, true, TM_CDXA, 8, 0, 1},
      {"scr.bin", scrambled, true, TM_CDROM, 9, 150, 1},
      {"audio.bin", audio, true, TM_CDDA, 7, 0, 2},
      {"x.2340", raw2340, true, TM_CDXA, 5, 150, 1},
      {"x.2336", std::string(2336 * 2, 'a'), true, TM_CDXA, 4, 0, 2},
      {"x.2324", std::string(2324, 'a'), true, TM_CDXA, 2, 0, 1},
      {"x.2056", std::string(2056, 'a'), true, TM_CDXA, 1, 0, 1},
      {"odd.bin", std::string(1000, 'a'), false, 0, 0, 0, 0},
      {"empty.bin", "", false, 0, 0, 0, 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
    WORD tm = 9, dm = 9;
    DWORD start = 9, blocks = 9;
    EXPECT_EQ(bool(ProbeTrackFile(path.c_str(), &tm, &dm, &start, &blocks, nullptr, nullptr, nullptr)), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(tm, c.tm);
    EXPECT_EQ(dm, c.dm);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(blocks, c.blocks);
  }
  EXPECT_FALSE(ProbeTrackFile((dir + "/missing.bin").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr));
}

TEST(TrackImageProbe, WaveFilesByTheirChunks) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string cd = dir + "/cd.wav";
  ASSERT_TRUE(testsupport::WriteFile(cd, ImageWave(44100, 2, 16, 1000003, true)));
  WORD tm = 9, dm = 9;
  DWORD start = 9, blocks = 0, offset = 0, frames = 0;
  BOOL wave = FALSE;
  ASSERT_TRUE(ProbeTrackFile(cd.c_str(), &tm, &dm, &start, &blocks, &offset, &wave, &frames));
  EXPECT_EQ(tm, TM_CDDA);
  EXPECT_EQ(dm, 7);
  EXPECT_EQ(frames, 1000003u) << "every sample frame of the file";
  EXPECT_EQ(blocks, 1701u);
  EXPECT_EQ(offset, 12u + 8 + 4 + 8 + 16 + 8);
  EXPECT_TRUE(wave);
  // Sound that is not CD audio is no track of any kind, also when its size is whole 2048-byte sectors
  // (1013 frames of 48 kHz: 4096 bytes, header included).
  for (auto bytes : {ImageWave(22050, 2, 16, 1001, false), ImageWave(44100, 1, 16, 1001, false), ImageWave(44100, 2, 8, 1001, false),
                     ImageWave(48000, 2, 16, 1013, false), ImageWave(44100, 1, 8, 4052, false)}) {
    const std::string other = dir + "/other.wav";
    ASSERT_TRUE(testsupport::WriteFile(other, bytes));
    BOOL isWave = TRUE;
    EXPECT_FALSE(ProbeTrackFile(other.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &isWave, nullptr))
        << bytes.size();
    EXPECT_FALSE(isWave);
  }
  // Sizes in the chunks that point past the file stay inside it.
  std::string cut = ImageWave(44100, 2, 16, 100, false);
  cut[40] = char(0xFF), cut[41] = char(0xFF), cut[42] = char(0xFF), cut[43] = char(0x7F);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/cut.wav", cut));
  EXPECT_EQ(ParseWaveFile((dir + "/cut.wav").c_str(), nullptr, nullptr, nullptr, nullptr), 100u);
  std::string looping = ImageWave(44100, 2, 16, 100, false);
  looping[16] = char(0xF0), looping[17] = char(0xFF), looping[18] = char(0xFF), looping[19] = char(0xFF);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/bad.wav", looping));
  EXPECT_EQ(ParseWaveFile((dir + "/bad.wav").c_str(), nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(TrackImageJob, SectionRoundTripKeepsEverySetting) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string track = dir + "/t.iso";
  ASSERT_TRUE(testsupport::WriteFile(track, std::string(2048 * 1000, '\0')));
  ZEB_TRACKINFO t = Track(TM_CDROM, 0, 1000, TF_PREGAP | TF_COPYPR | TF_WRPRE | TF_SESSION | TF_DAORAW | TF_WRPOS);
  t.dwPregap = 0x96;
  DWORD table[] = {300, 700};
  t.wIndexCount = 2;
  t.pIndices = table;
  std::strcpy(t.szISRC, "GBAYE0000351");
  ZEB_TRACKOPTION settings{}, position{};
  settings.dwKind = TOK_WRITE_SETTINGS;
  settings.write.dwSettings = 0x801;
  settings.write.dwMask = 0x800;
  position.dwKind = TOK_WRITE_POSITION;
  position.position.dwPosition = 0x1234;
  position.position.dwLeadOut = 0xabcd;
  settings.pNext = &position;
  t.pOptions = &settings;
  const std::string project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\nWrite Mode=dao\r\n"));
  ASSERT_TRUE(WriteRawSection(0x1a2b, project.c_str(), track.c_str(), 0, 1000, &t, TRUE, 0x55));
  const std::string text = testsupport::ReadFile(project);
  for (const char* line : {"\r\n[RAW 1a2b]\r\n", "ReadOnly=1\r\n", "Block Count=3e8\r\n", "Pregap=96\r\n",
                           "Index00=12c\r\n", "Index01=2bc\r\n", "OLO=1234\r\n", "Write Position=55\r\n",
                           "Write Position=1234\r\n", "Write Settings=801 800\r\n", "ISRC=GBAYE0000351\r\n",
                           "Open Session=1\r\n", "Raw Mode=1\r\n", "CopyProt=1\r\n", "Write Pregap=1\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  CCDJobRAW job;
  ASSERT_TRUE(job.Load(project.c_str(), 0x1a2b));
  const ZEB_TRACKINFO& r = job.GetRecord();
  EXPECT_EQ(job.GetPath(), track);
  EXPECT_EQ(r.dwLength, 1000u);
  EXPECT_EQ(r.wIndexCount, 2);
  EXPECT_EQ(r.pIndices[0], 300u);
  EXPECT_EQ(r.pIndices[1], 700u);
  EXPECT_EQ(r.dwPregap, 0x96u);
  EXPECT_EQ(std::string(r.szISRC), "GBAYE0000351");
  EXPECT_EQ(r.dwFlags & (TF_PREGAP | TF_COPYPR | TF_WRPRE | TF_SESSION | TF_DAORAW),
            DWORD(TF_PREGAP | TF_COPYPR | TF_WRPRE | TF_SESSION | TF_DAORAW));
  ASSERT_NE(r.pOptions, nullptr);
  const ZEB_TRACKOPTION* s = r.pOptions->pNext;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->dwKind, DWORD(TOK_WRITE_SETTINGS));
  EXPECT_EQ(s->write.dwSettings, 0x801u);  // 1 from "Write Mode=DAO", OR-ed with 801
  EXPECT_EQ(s->write.dwMask, 0x801u);
  ASSERT_NE(s->pNext, nullptr);
  EXPECT_EQ(s->pNext->position.dwPosition, 0x1234u);
  EXPECT_NE(s->pNext->position.dwLeadOut, 0u) << "the OLO flag";
  EXPECT_EQ(text.find("OLO=abcd"), std::string::npos) << "the line holds the position, not the second value";

  CCDJobRAW upper;
  EXPECT_FALSE(upper.Load(project.c_str(), 0x1A2C)) << "another id";
  ScopedScriptedMessages messages;
  EXPECT_FALSE(upper.Load((dir + "/none.cpj").c_str(), 1));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Could not open project file");
}

TEST(TrackImageJob, LengthFromTheFileClampedAtZeroAndAtTheBlockCount) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string track = dir + "/t.bin";
  ASSERT_TRUE(testsupport::WriteFile(track, std::string(2048 * 10 + 5, 'a')));  // 11 sectors, partly
  struct Case { const char* lines; DWORD length; };
  const Case cases[] = {
      {"Start Block=2\r\nData Mode=0\r\n", 9},
      {"Start Block=2\r\nBlock Count=4\r\nData Mode=0\r\n", 4},
      {"Start Block=20\r\nData Mode=0\r\n", 0},  // past the file: 0, not 4 G blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string project = dir + "/p.cpj";
    ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 7]\r\nFile=" + track + "\r\n" + c.lines + "[Next]\r\nFile=x\r\n"));
    CCDJobRAW job;
    ASSERT_TRUE(job.Load(project.c_str(), 7));
    EXPECT_EQ(job.GetRecord().dwLength, c.length);
  }
}

// A track's kind comes from its file: a WAVE file of another form in a project (track mode 0, no data
// mode) is named when the project loads and refused when the disc is written; CD audio in a WAVE file is
// read as audio whatever modes the project's lines give.
TEST(TrackImageJob, TheFileDecidesTheTracksKind) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string project = dir + "/p.cpj";
  const std::string wide = dir + "/48k.wav", cd = dir + "/cd.wav";
  ASSERT_TRUE(testsupport::WriteFile(wide, ImageWave(48000, 2, 16, 1013, false)));
  ASSERT_TRUE(testsupport::WriteFile(cd, ImageWave(44100, 2, 16, 588 * 2, false)));
  const CString refusal = TrackFileRefusalText(wide, ClassifyTrackFile(wide.c_str()));
  EXPECT_NE(refusal.find("48000 Hz"), CString::npos) << refusal;
  {
    ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 1]\r\nFile=" + wide + "\r\nTrack Mode=0\r\n"));
    ScopedScriptedMessages messages;
    CCDJobRAW job;
    ASSERT_TRUE(job.Load(project.c_str(), 1));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, refusal);
    ZEB_TRACKINFO r;
    InitTrackRecord(&r);
    ASSERT_EQ(job.GetTracks(&r, 1), 1);
    EXPECT_EQ(r.dwFlags & TF_COLOR_MASK, DWORD(TF_RED));
    EXPECT_EQ(job.PrepareBuild(0), 1u);
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[1].text, refusal);
    // Dropped on a track, it is named and the track keeps what it had.
    EXPECT_FALSE(job.TakeDroppedFile(wide, 0));
    EXPECT_EQ(messages.Shown().size(), 3u);
  }
  {
    ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 1]\r\nFile=" + cd + "\r\nTrack Mode=1\r\nData Mode=0\r\n"));
    ScopedScriptedMessages messages;
    CCDJobRAW job;
    ASSERT_TRUE(job.Load(project.c_str(), 1));
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(job.GetRecord().wTrackMode, TM_CDDA);
    EXPECT_EQ(job.GetRecord().wDataMode, 7);
    EXPECT_EQ(job.GetRecord().dwLength, 2u);
    EXPECT_EQ(job.PrepareBuild(0), 0u);
  }
}

TEST(TrackImageJob, WaveDataEndsBeforeTheChunksThatFollowIt) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string wav = dir + "/w.wav";
  ASSERT_TRUE(testsupport::WriteFile(wav, ImageWave(44100, 2, 16, 588 + 7, true)));
  CCDJobRAW job;
  job.TakeDroppedFile(wav, 0);
  ASSERT_EQ(job.GetPath(), wav);
  ASSERT_EQ(job.GetRecord().dwLength, 2u);
  ASSERT_EQ(job.FillBuffer(0, nullptr, 2352), 2352u);
  std::vector<uint8_t> buffer(2352, 0xEE);
  EXPECT_EQ(job.FillBuffer(0, buffer.data(), 2352), 2352u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(2352, 0x11));
  EXPECT_EQ(job.FillBuffer(0, buffer.data(), 2352), 2352u);
  // All 7 frames of sound, then silence: never the LIST chunk's bytes, no frame left out.
  for (size_t i = 0; i < 28; ++i) EXPECT_EQ(buffer[i], 0x11) << i;
  for (size_t i = 28; i < 2352; ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(job.FillBuffer(0, nullptr, 0), 0u);
}

TEST(TrackImageJob, TrackModeMustFitTheNeighbours) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string audio = dir + "/a.bin", data = dir + "/d.iso";
  ASSERT_TRUE(testsupport::WriteFile(audio, std::string(2352 * 4, '\x01')));
  ASSERT_TRUE(testsupport::WriteFile(data, std::string(2048 * 4, '\0')));
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  auto* first = new CCDJobRAW;
  auto* second = new CCDJobRAW;
  doc.Jobs() = {first, second};
  // Before the first track table exists the check cannot run, but the file is taken.
  EXPECT_FALSE(first->TakeDroppedFile(audio, 0));
  second->TakeDroppedFile(data, 0);
  EXPECT_EQ(first->GetPath(), audio);
  ZEB_TRACKINFO* table = nullptr;
  ASSERT_EQ(doc.GetTracks(&table, TRUE, 0), 2);
  // A CD-ROM track directly after CD-DA in the same session: only CD-DA is allowed.
  messages.Clear();
  EXPECT_FALSE(second->CheckTrackFormat(FALSE));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "The selected track mode is not valid at this track position.");
  EXPECT_EQ(second->GetRecord().wTrackMode, TM_CDROM);
  EXPECT_TRUE(second->CheckTrackFormat(TRUE));
  EXPECT_EQ(second->GetRecord().wTrackMode, TM_CDDA);
  EXPECT_EQ(second->GetRecord().wDataMode, 7);
  // Against the old table the first track (CD-DA) is followed by CD-ROM: refused; once the table is
  // rebuilt its neighbour is CD-DA, which sets no rule.
  EXPECT_FALSE(first->CheckTrackFormat(FALSE));
  ASSERT_EQ(doc.GetTracks(&table, TRUE, 0), 2);
  EXPECT_TRUE(first->CheckTrackFormat(FALSE));
}

// A file dropped on a track marks the project changed; one the track's place refuses changes nothing; a
// layout the track's own check calls invalid (CD-DA, CD-ROM, CD-DA in one session) is said before the write.
TEST(TrackImageJob, DropsChangeTheProjectOrNothingAndAnInvalidLayoutIsNotWritten) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string audio = dir + "/a.bin", audio2 = dir + "/b.bin", data = dir + "/d.iso";
  ASSERT_TRUE(testsupport::WriteFile(audio, std::string(2352 * 4, '\x01')));
  ASSERT_TRUE(testsupport::WriteFile(audio2, std::string(2352 * 5, '\x02')));
  ASSERT_TRUE(testsupport::WriteFile(data, std::string(2048 * 4, '\0')));
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  auto* first = new CCDJobRAW;
  auto* second = new CCDJobRAW;
  auto* third = new CCDJobRAW;
  doc.Jobs() = {first, second, third};
  first->TakeDroppedFile(audio, 0);
  second->TakeDroppedFile(audio, 0);
  third->TakeDroppedFile(audio, 0);
  ZEB_TRACKINFO* table = nullptr;
  ASSERT_EQ(doc.GetTracks(&table, TRUE, 0), 3);
  doc.SetModifiedFlag(FALSE);
  messages.Clear();

  // Another sound file on the middle track: taken, and the project is changed.
  messages.Answer(IDYES);
  EXPECT_TRUE(second->TakeDroppedFile(audio2, 1));
  EXPECT_EQ(second->GetPath(), audio2);
  EXPECT_EQ(second->GetRecord().dwLength, 5u);
  EXPECT_TRUE(doc.IsModified());

  // A data file there is refused by the place (after CD-DA only CD-DA): the track keeps its file.
  doc.SetModifiedFlag(FALSE);
  messages.Clear();
  messages.Answer(IDYES);
  EXPECT_FALSE(second->TakeDroppedFile(data, 1));
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text, "The selected track mode is not valid at this track position.");
  EXPECT_EQ(second->GetPath(), audio2);
  EXPECT_EQ(second->GetRecord().wTrackMode, TM_CDDA);
  EXPECT_EQ(second->GetRecord().dwLength, 5u);
  EXPECT_FALSE(doc.IsModified());

  // The same layout read from lines: the write refuses it before anything is written, naming the file of
  // the first track the rules refuse (the sound before CD-ROM: the following track's rule wins).
  const std::string project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 1]\r\nFile=" + data + "\r\nTrack Mode=1\r\nData Mode=0\r\n"));
  ASSERT_TRUE(second->Load(project.c_str(), 1));
  ASSERT_EQ(second->GetRecord().wTrackMode, TM_CDROM);
  messages.Clear();
  DWORD status = 0;
  EXPECT_EQ(doc.PrepareBuildJobs(0, &status), first);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, audio + "\n\nThe selected track mode is not valid at this track position.");
  // In a session of its own after the sound the same track is written.
  ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 1]\r\nFile=" + data +
                                                  "\r\nTrack Mode=1\r\nData Mode=0\r\nOpen Session=1\r\n"));
  ASSERT_TRUE(second->Load(project.c_str(), 1));
  ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 1]\r\nFile=" + audio + "\r\nTrack Mode=0\r\nOpen Session=1\r\n"));
  ASSERT_TRUE(third->Load(project.c_str(), 1));
  messages.Clear();
  EXPECT_EQ(doc.PrepareBuildJobs(0, &status), nullptr) << (messages.Shown().empty() ? "" : messages.Shown()[0].text);
}

// Raw sound the project names as such, its last sector a part one: delivered whole, silence after it.
TEST(TrackImageJob, HeaderlessSoundWithAPartSectorEndsInSilence) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string pcm = dir + "/song.pcm", project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(pcm, std::string(2352 + 100, '\x11')));
  ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 1]\r\nFile=" + pcm + "\r\nTrack Mode=0\r\nData Mode=7\r\n"));
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  ASSERT_TRUE(job.Load(project.c_str(), 1));
  EXPECT_TRUE(messages.Shown().empty());
  ASSERT_EQ(job.GetRecord().wTrackMode, TM_CDDA);
  ASSERT_EQ(job.GetRecord().dwLength, 2u);
  ASSERT_EQ(job.PrepareBuild(0), 0u);
  ASSERT_EQ(job.FillBuffer(0, nullptr, 2352), 2352u);
  std::vector<uint8_t> buffer(2 * 2352, 0xEE);
  EXPECT_EQ(job.FillBuffer(0, buffer.data(), DWORD(buffer.size())), DWORD(buffer.size()));
  EXPECT_EQ(job.FillBuffer(0, nullptr, 0), 0u);
  for (size_t i = 0; i < 2352 + 100; ++i) ASSERT_EQ(buffer[i], 0x11) << i;
  for (size_t i = 2352 + 100; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_FALSE(job.TakeSourceReadErrors());
  // Dropped, with no kind given, it cannot be told from anything else: refused with the reason.
  CCDJobRAW other;
  EXPECT_FALSE(other.TakeDroppedFile(pcm, 0));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("This file cannot be a track"), CString::npos);
}

TEST(TrackImageJob, TakesOneDroppedTrackFileFromAPayload) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string raw = dir + "/t.raw";
  ASSERT_TRUE(testsupport::WriteFile(raw, std::string(2352 * 3, '\x11')));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/song.wav", ImageWave(44100, 2, 16, 588, false)));
  CCDJobRAW job;
  CDragInfo payload;
  struct Case {
    std::vector<CString> files;
    BOOL accepted;
  } cases[] = {{{raw}, TRUE}, {{dir + "/song.wav"}, FALSE}, {{dir}, FALSE}, {{raw, dir + "/song.wav"}, FALSE}};
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildFileDropPayload(c.files, payload));
    EXPECT_EQ(job.DragQuery(&payload, 0, 0, 0, 0), c.accepted) << c.files[0];
  }
  ASSERT_TRUE(BuildFileDropPayload({raw}, payload));
  job.DragDrop(&payload, 0, 0, 0, 0);
  EXPECT_EQ(job.GetPath(), raw);
  EXPECT_EQ(job.GetRecord().dwLength, 3u);
}

// A lead-in asked for longer than its file (as long as the recorder's lead-in) repeats its blocks.
TEST(TrackImageJob, LeadInRepeatsItsBlocksUntilItIsFull) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string packs = dir + "/lead.bin";
  std::string data;
  for (char b : {'\1', '\2', '\3'}) data += std::string(96, b);
  ASSERT_TRUE(testsupport::WriteFile(packs, data));
  const std::string project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 7]\r\nFile=" + packs + "\r\nData Mode=10\r\nLeadin=1\r\n[Next]\r\nFile=x\r\n"));
  CCDJobRAW job;
  ASSERT_TRUE(job.Load(project.c_str(), 7));
  ASSERT_TRUE(job.GetRecord().dwFlags & TF_LEADIN);
  ASSERT_EQ(job.FillBuffer(0, nullptr, 96 * 4), 96u * 4);
  std::string out;
  std::vector<uint8_t> buffer(96 * 4);
  for (int i = 0; i < 2; ++i) {  // requests that run across the end of the file
    ASSERT_EQ(job.FillBuffer(0, buffer.data(), DWORD(buffer.size())), buffer.size());
    out.append(buffer.begin(), buffer.end());
  }
  EXPECT_EQ(out, data + data + data.substr(0, 96 * 2));
  EXPECT_EQ(job.FillBuffer(0, nullptr, 0), 0u);
}

// A project of many track-image jobs is read once when it opens, not once per job: the number of times the
// file is opened does not grow with the jobs.
TEST(TrackImageJob, ProjectOfManyJobsIsOpenedOnce) {
  SetResourceLanguage("en");
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir();
  const std::string track = dir + "/t.iso";
  ASSERT_TRUE(testsupport::WriteFile(track, std::string(2048 * 4, '\0')));
  constexpr int kJobs = 40;
  std::string jobs;
  for (int n = 1; n <= kJobs; ++n) jobs += "Job" + std::to_string(n) + "=RAW " + std::to_string(n) + "\r\n";
  const std::string project = dir + "/many.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\nPlugin=RAW\r\n" + jobs));
  for (int n = 1; n <= kJobs; ++n) {
    ZEB_TRACKINFO t = Track(TM_CDROM, 0, 4);
    ASSERT_TRUE(WriteRawSection(DWORD(n), project.c_str(), track.c_str(), 0, 4, &t, TRUE, 0));
  }

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too, so that the opens are not merged into one event.
  ASSERT_GE(inotify_add_watch(watch, project.c_str(), IN_OPEN | IN_CLOSE), 0);
  CTessaroDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(project.c_str()));
  EXPECT_EQ(doc.Jobs().size(), size_t(kJobs));
  int opens = 0;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_OPEN) ++opens;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  close(watch);
  EXPECT_LE(opens, 5) << "the project file was opened once per job";
}

// A project that names its track file relative to its folder, saved into another folder, opens there with the
// same file.
TEST(TrackImageJob, RelativeTrackFileSurvivesSaveAsIntoAnotherFolder) {
  SetResourceLanguage("en");
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_EQ(mkdir((dir + "/first").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/second").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/first/t.iso", std::string(2048 * 10, '\0')));
  const std::string project = dir + "/first/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\nPlugin=RAW\r\nJob1=RAW 1\r\n"));
  ZEB_TRACKINFO t = Track(TM_CDROM, 0, 10);
  ASSERT_TRUE(WriteRawSection(1, project.c_str(), "t.iso", 0, 10, &t, TRUE, 0));
  ScopedScriptedMessages messages;
  {
    CTessaroDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.c_str()));
    ASSERT_TRUE(doc.OnSaveDocument((dir + "/second/p.cpj").c_str()));
  }
  CTessaroDoc again;
  ASSERT_TRUE(again.OnOpenDocument((dir + "/second/p.cpj").c_str()));
  ASSERT_EQ(again.Jobs().size(), 1u);
  const auto* job = dynamic_cast<const CCDJobRAW*>(again.Jobs()[0]);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->GetPath(), dir + "/first/t.iso");
  EXPECT_EQ(job->GetRecord().dwLength, 10u);
  EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
}
