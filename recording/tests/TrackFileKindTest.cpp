// What a track file is decides its track, on every road: the file's own header (a WAVE file is CD audio
// only as 16-bit integer PCM, two channels, 44.1 kHz), the project's lines only where they fit it, and a
// file swapped since it was added is not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "CDJobRAW.h"
#include "ImageDialogHooks.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "ResStrings.h"
#include "ToolRunner.h"
#include "TrackFileProbe.h"

using namespace imgtest;

namespace {

void Le16(std::string& s, uint16_t v) { s += char(v & 0xFF); s += char(v >> 8); }
void Le32(std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); }

// A WAVE file of the given format tag; extensible puts the tag into the subformat of a 0xFFFE header.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames,
                 bool extensible = false, uint16_t validBits = 0) {
  std::string fmt;
  Le16(fmt, extensible ? 0xFFFE : tag);
  Le16(fmt, channels);
  Le32(fmt, rate);
  Le32(fmt, rate * channels * bits / 8);
  Le16(fmt, uint16_t(channels * bits / 8));
  Le16(fmt, bits);
  if (extensible) {
    Le16(fmt, 22);
    Le16(fmt, validBits ? validBits : bits);
    Le32(fmt, 3);
    Le16(fmt, tag);
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string body = "WAVEfmt ";
  Le32(body, uint32_t(fmt.size()));
  body += fmt + "data";
  const uint32_t bytes = frames * channels * bits / 8;
  Le32(body, bytes);
  body += std::string(bytes, '\x11');
  std::string file = "RIFF";
  Le32(file, uint32_t(body.size()));
  return file + body;
}

std::string Section(const std::string& file, const std::string& lines = "Track Mode=0\r\n") {
  return "[RAW 1]\r\nFile=" + file + "\r\n" + lines;
}

}  // namespace

// The forms sox writes: only 16-bit integer PCM, stereo, 44.1 kHz is CD audio; every other is refused and
// its form named. Extensible headers count by their subformat.
TEST(TrackFileKind, WaveIsCdAudioOnlyAs16BitStereoPcmAt44100) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  struct Case {
    const char* name;
    std::string bytes;
    bool cdAudio;
    const char* named;  // in the refusal
  };
  const Case made[] = {
      {"pcm16.wav", Wave(1, 2, 44100, 16, 1000), true, ""},
      {"ext16.wav", Wave(1, 2, 44100, 16, 1000, true), true, ""},
      {"ext24.wav", Wave(1, 2, 44100, 24, 1000, true), false, "integer PCM, 24 bits, 2 channel(s), 44100 Hz"},
      {"ext20in24.wav", Wave(1, 2, 44100, 24, 1000, true, 20), false, "integer PCM, 20 bits"},
      {"extfloat.wav", Wave(3, 2, 44100, 32, 1000, true), false, "floating-point samples, 32 bits"},
      {"ext16in16of12.wav", Wave(1, 2, 44100, 16, 1000, true, 12), false, "integer PCM, 12 bits"},
      {"float16.wav", Wave(3, 2, 44100, 16, 1000), false, "floating-point samples"},
      {"adpcm.wav", Wave(0x11, 2, 44100, 16, 1000), false, "ADPCM"},
      {"other.wav", Wave(0x55, 2, 44100, 16, 1000), false, "sound of format 0x0055"},
  };
  for (const Case& c : made) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
    const TrackFileKind kind = ClassifyTrackFile(path.c_str());
    EXPECT_EQ(kind.ok(), c.cdAudio);
    EXPECT_EQ(bool(ProbeTrackFile(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)), c.cdAudio);
    if (c.cdAudio) {
      EXPECT_EQ(kind.trackMode, TM_CDDA);
      EXPECT_EQ(kind.blocks, 2u);
      continue;
    }
    EXPECT_EQ(kind.refusal, TrackFileRefusal::kWaveNotCdAudio);
    const CString text = TrackFileRefusalText(path, kind);
    EXPECT_NE(text.find(path), CString::npos) << text;
    EXPECT_NE(text.find(c.named), CString::npos) << text;
  }

  testsupport::ToolChecks tools;
  if (!tools.Have("sox")) return;
  struct SoxCase {
    const char* name;
    std::vector<std::string> format;
    bool cdAudio;
    const char* named;
  };
  const SoxCase sox[] = {
      {"s16.wav", {"-r", "44100", "-c", "2", "-b", "16"}, true, ""},
      {"s24.wav", {"-r", "44100", "-c", "2", "-b", "24"}, false, "integer PCM, 24 bits, 2 channel(s), 44100 Hz"},
      {"s32.wav", {"-r", "44100", "-c", "2", "-b", "32", "-e", "signed-integer"}, false, "integer PCM, 32 bits"},
      {"f32.wav", {"-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"}, false, "floating-point samples, 32 bits"},
      {"ulaw.wav", {"-r", "44100", "-c", "2", "-e", "mu-law"}, false, "mu-law, 8 bits"},
      {"alaw.wav", {"-r", "44100", "-c", "2", "-e", "a-law"}, false, "A-law, 8 bits"},
      {"adpcm.wav", {"-r", "44100", "-c", "2", "-e", "ima-adpcm"}, false, "ADPCM"},
      {"u8.wav", {"-r", "44100", "-c", "2", "-b", "8"}, false, "integer PCM, 8 bits"},
      {"r48k.wav", {"-r", "48000", "-c", "2", "-b", "16"}, false, "2 channel(s), 48000 Hz"},
      {"mono.wav", {"-r", "44100", "-c", "1", "-b", "16"}, false, "16 bits, 1 channel(s), 44100 Hz"},
      {"quad.wav", {"-r", "44100", "-c", "4", "-b", "16"}, false, "16 bits, 4 channel(s)"},
  };
  for (const SoxCase& c : sox) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), c.format.begin(), c.format.end());
    argv.insert(argv.end(), {path, "synth", "0.5", "sine", "300"});
    ASSERT_EQ(testsupport::RunTool(argv).status, 0);
    const TrackFileKind kind = ClassifyTrackFile(path.c_str());
    EXPECT_EQ(kind.ok(), c.cdAudio);
    if (!c.cdAudio) {
      EXPECT_NE(TrackFileRefusalText(path, kind).find(c.named), CString::npos) << TrackFileRefusalText(path, kind);
    }
  }
}

// Every road a file reaches a track by: the project's lines (a track mode line that says CD-DA), a drop and
// the properties dialog. The file decides: no ISO image, text file or sound of another form becomes CD-DA,
// and a refused file is named on each road and refused by the write.
TEST(TrackFileKind, EveryRoadMatchesTheRecordToItsFile) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  std::string raw1;
  for (int i = 0; i < 2; ++i) {
    std::string s(2352, '\0');
    for (int k = 1; k <= 10; ++k) s[size_t(k)] = char(0xFF);
    s[14] = char(i + 2);  // an address after the start: no pregap in the file
    s[15] = 1;
    raw1 += s;
  }
  // Data by what it holds: an ISO 9660 volume descriptor where the file system starts.
  const auto volume = [](size_t sectors) {
    std::string s(2048 * sectors, '\0');
    s.replace(16 * 2048, 6, std::string("\x01" "CD001", 6));
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* lines;
    bool refused;
    WORD tm, dm;
    DWORD length;
  };
  const Case cases[] = {
      {"cd.wav", Wave(1, 2, 44100, 16, 588 * 3), "Track Mode=0\r\n", false, TM_CDDA, 7, 3},
      {"w24.wav", Wave(1, 2, 44100, 24, 588 * 3, true), "Track Mode=0\r\n", true, 0, 0, 0},
      {"w48k.wav", Wave(1, 2, 48000, 16, 588 * 3), "Track Mode=0\r\n", true, 0, 0, 0},
      {"pcm.raw", std::string(2352 * 4, '\x21'), "Track Mode=0\r\n", false, TM_CDDA, 7, 4},
      {"disc.iso", volume(20), "Track Mode=0\r\n", false, TM_CDROM, 0, 20},
      {"disc.bin", volume(21), "Track Mode=0\r\nData Mode=7\r\n", false, TM_CDROM, 0, 21},
      // A volume whose size 2352 divides as well is data all the same (no sync pattern makes it sound).
      {"vol.bin", volume(147), "Track Mode=0\r\n", false, TM_CDROM, 0, 147},
      // Headerless sound keeps the kind the project gives it, whatever sector size divides its size; a part
      // sector at its end is counted, as the lines' length rule counts it (the rest filled with silence).
      {"pcm2048.raw", std::string(2048 * 6, '\x21'), "Track Mode=0\r\nData Mode=7\r\n", false, TM_CDDA, 7, 6},
      {"zeros.iso", std::string(2048 * 5, '\0'), "Track Mode=0\r\nData Mode=7\r\n", false, TM_CDDA, 7, 5},
      {"part.raw", std::string(2352 * 3 + 100, '\x21'), "Track Mode=0\r\nData Mode=7\r\n", false, TM_CDDA, 7, 4},
      {"odd.pcm", std::string(2352 + 3, '\x21'), "Track Mode=0\r\nData Mode=6\r\n", false, TM_CDDA, 6, 2},
      // Data the project names has whole sectors; a part sector makes it no track.
      {"part.bin", std::string(2048 * 3 + 100, '\x21'), "Track Mode=1\r\nData Mode=0\r\n", true, 0, 0, 0},
      {"mode1.bin", raw1, "Track Mode=0\r\nData Mode=7\r\n", false, TM_CDROM, 8, 2},
      {"notes.txt", "a text file, not a track\n", "Track Mode=0\r\n", true, 0, 0, 0},
      // Lines that fit the file stand: 2048-byte sectors read as CD-ROM/XA, sound as CD-DA data mode 6.
      {"xa.iso", std::string(2048 * 5, '\0'), "Track Mode=3\r\nData Mode=0\r\n", false, TM_CDXA, 0, 5},
      {"pcm6.raw", std::string(2352 * 2, '\x21'), "Track Mode=0\r\nData Mode=6\r\n", false, TM_CDDA, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
    const std::string project = dir + "/p.cpj";
    ASSERT_TRUE(testsupport::WriteFile(project, Section(path, c.lines)));
    ScopedScriptedMessages messages;
    CCDJobRAW job;
    ASSERT_TRUE(job.Load(project.c_str(), 1));
    ZEB_TRACKINFO r;
    InitTrackRecord(&r);
    ASSERT_EQ(job.GetTracks(&r, 1), 1);
    if (c.refused) {
      ASSERT_EQ(messages.Shown().size(), 1u);
      EXPECT_NE(messages.Shown()[0].text.find(path), CString::npos);
      EXPECT_EQ(r.dwFlags & TF_COLOR_MASK, DWORD(TF_RED));
      EXPECT_EQ(job.PrepareBuild(0), 1u);
      EXPECT_EQ(messages.Shown().size(), 2u);
      // Dropped on a track, it is named and the track keeps what it had.
      CCDJobRAW other;
      EXPECT_FALSE(other.TakeDroppedFile(path, 0));
      EXPECT_EQ(messages.Shown().size(), 3u);
      EXPECT_TRUE(other.GetPath().empty());
      continue;
    }
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
    EXPECT_EQ(r.wTrackMode, c.tm);
    EXPECT_EQ(r.wDataMode, c.dm);
    EXPECT_EQ(r.dwLength, c.length);
    EXPECT_EQ(job.PrepareBuild(0), 0u);
  }

  // The properties dialog: a file chosen there, or a track mode that does not fit the file, is matched too.
  const std::string iso = dir + "/disc.iso", w24 = dir + "/w24.wav";
  TrackImageEdit chosen;
  const ImageDialogHooks kept = GetImageDialogHooks();
  ImageDialogHooks hooks = kept;
  hooks.trackImage = [&](CWnd*, CCDJobRAW&, TrackImageEdit& edit) {
    edit = chosen;
    return IDOK;
  };
  SetImageDialogHooks(hooks);
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  job.TakeDroppedFile(dir + "/cd.wav", 0);  // no track table to check the place against: FALSE, but taken
  ASSERT_EQ(job.GetPath(), dir + "/cd.wav");
  chosen = {iso, 0, 5, TM_CDDA, 7, FALSE};
  job.ShowPropertiesDialog(nullptr, 1);
  EXPECT_EQ(job.GetRecord().wTrackMode, TM_CDROM);
  EXPECT_EQ(job.GetRecord().wDataMode, 0);
  EXPECT_EQ(job.PrepareBuild(0), 0u);
  chosen = {w24, 0, 3, TM_CDDA, 7, FALSE};
  messages.Clear();
  job.ShowPropertiesDialog(nullptr, 1);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("24 bits"), CString::npos);
  EXPECT_EQ(job.PrepareBuild(0), 1u);
  SetImageDialogHooks(kept);
}

// A track file is noted when it is added: another file moved into its place, or its name turned into a
// link to another file, is not read; the write is refused, naming it, before it starts and while it reads.
TEST(TrackFileKind, ASwappedTrackFileIsRefusedByName) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  const std::string other = dir + "/private.iso", shared = dir + "/shared.iso", link = dir + "/link.iso";
  ASSERT_TRUE(testsupport::WriteFile(other, std::string(2048 * 4, 'P')));
  const struct timespec older[2] = {{1000000000, 0}, {1000000000, 0}};  // the other user's file is older
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), older, 0), 0);
  for (bool asLink : {false, true}) {
    SCOPED_TRACE(asLink ? "link" : "file");
    ASSERT_TRUE(testsupport::WriteFile(shared, std::string(2048 * 4, 'S')));
    ScopedScriptedMessages messages;
    CCDJobRAW job;
    job.TakeDroppedFile(shared, 0);
    ASSERT_EQ(job.GetPath(), shared);
    ASSERT_EQ(job.PrepareBuild(0), 0u);
    ASSERT_EQ(job.FillBuffer(0, nullptr, 2048), 2048u);
    job.FillBuffer(0, nullptr, 0);
    // The other user's swap: her older file, or a link to it, in the added file's place.
    if (asLink) {
      ASSERT_EQ(::unlink(shared.c_str()), 0);
      ASSERT_EQ(::symlink(other.c_str(), shared.c_str()), 0);
    } else {
      ASSERT_EQ(::link(other.c_str(), link.c_str()), 0);
      ASSERT_EQ(::rename(link.c_str(), shared.c_str()), 0);
    }
    EXPECT_EQ(job.FillBuffer(0, nullptr, 2048), 0u) << "read while the write runs";
    EXPECT_TRUE(job.TakeSourceReadErrors());
    EXPECT_EQ(job.PrepareBuild(0), 1u);
    ASSERT_EQ(messages.Shown().size(), 1u);
    const CString text = messages.Shown()[0].text;
    EXPECT_NE(text.find(shared), CString::npos) << text;
    EXPECT_NE(text.find("another file than the one added to the project"), CString::npos) << text;
    ::unlink(shared.c_str());
  }
}
