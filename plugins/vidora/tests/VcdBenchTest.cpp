// The whole road: vcdbench makes a project through vidora.Q9L in the program's plug-in host from three
// test videos (one compliant, one to re-encode, one without audio), writes it by Make Disc Image File and
// exports BIN/CUE; the outside readers check the disc. A file that is no video is named and fails the run.
#include <gtest/gtest.h>

#include <cstdio>

#include "DecoderBufferWalk.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "proc.h"

namespace {

using testsupport::RunTool;

// The -y lets a rerun overwrite an output without a prompt, and the "error" log level keeps normal
// runs quiet. Only exit status 0 counts as success, so callers can assert on the result before
// using the file made.
bool BenchFfmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv).status == 0;
}

// Makes three sources that each need a different treatment, writes them onto one disc and checks
// the disc with outside readers. An ASSERT here leaves only this helper, which is enough because
// the tests that call it do nothing afterwards.
void CheckDisc(bool superVcd) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("bench");
  const char* size = superVcd ? "480x576" : "352x288";
  // Already in the disc's own form, so the run has to take this one unchanged.
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=") + size + ":rate=25:duration=0.5", "-f", "lavfi",
                      "-i", "sine=sample_rate=44100:duration=0.5", "-target", superVcd ? "pal-svcd" : "pal-vcd",
                      dir + "/ready.mpg"}));
  // Wrong in picture size, frame rate, both codecs and container, so nothing of it can be kept.
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=0.4", "-f", "lavfi", "-i",
                      "sine=sample_rate=48000:duration=0.4", "-c:v", "mpeg4", "-c:a", "aac", dir + "/other.mkv"}));
  // Has no audio stream, yet the checks below expect an MP2 stream in each ripped track, so the
  // run has to supply one.
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24:duration=0.4", "-c:v", "mpeg4",
                      dir + "/silent.avi"}));
  std::vector<std::string> argv = {VCDBENCH};
  if (superVcd) argv.push_back("--svcd");
  // The output folder comes first, then the videos in disc order.
  argv.insert(argv.end(), {dir + "/out", dir + "/ready.mpg", dir + "/other.mkv", dir + "/silent.avi"});
  const testsupport::ToolOutput bench = RunTool(argv);
  ASSERT_EQ(bench.status, 0) << bench.out;
  // The format each video was converted to (the encode dialog's defaults), or none.
  const std::string format = superVcd ? "Super Video CD, PAL high resolution" : "Video CD, PAL";
  EXPECT_NE(bench.out.find("as it is: " + dir + "/ready.mpg\n"), std::string::npos) << bench.out;
  // The " (" after the format name ends the match, so a longer name such as "Video CD, PAL,
  // something" would not pass for "Video CD, PAL".
  for (const char* video : {"/other.mkv", "/silent.avi"})
    EXPECT_NE(bench.out.find("converted: " + dir + video + " to " + format + " ("), std::string::npos) << bench.out;

  const std::string cue = dir + "/out/vcd.cue";
  const std::string info = RunTool({"vcd-info", "--no-banner", "--cue-file", cue}).out;
  EXPECT_NE(info.find(superVcd ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos) << info;
  // A disc can be recognised and still break a rule of its format; vcd-info says so in warnings,
  // so the text must hold none.
  EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
  EXPECT_NE(info.find("entries: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("maximum lid: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("4: "), std::string::npos) << info;  // data track and three MPEG tracks

  // Run inside the output folder so that the avseqNN.mpg files land there, where the probes below
  // look for them.
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=" + cue}, dir + "/out"), 0);
  // The compact writer puts a stream's fields on one line with "|" between them, so one search
  // checks codec, size and rate together. The rate is 25/1 for all three tracks although two
  // sources run at 30 and 24 pictures a second.
  const std::string video = superVcd ? "codec_name=mpeg2video|width=480|height=576|r_frame_rate=25/1"
                                     : "codec_name=mpeg1video|width=352|height=288|r_frame_rate=25/1";
  for (const char* stream : {"avseq01.mpg", "avseq02.mpg", "avseq03.mpg"}) {
    const std::string probe = RunTool({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=codec_name,width,height,r_frame_rate,sample_rate,channels", "-of",
                                       "compact", dir + "/out/" + stream},
                                      false)
                                  .out;
    EXPECT_NE(probe.find(video), std::string::npos) << stream << "\n" << probe;
    // The text stops after "channels=", so the codec and sample rate are fixed here and the number
    // of channels is left open.
    EXPECT_NE(probe.find("codec_name=mp2|sample_rate=44100|channels="), std::string::npos) << stream << "\n" << probe;
  }
  // An extra reader where it is installed; the test is complete without it.
  if (testsupport::HaveTool("cd-info")) {
    const std::string cd = RunTool({"cd-info", "--no-header", "--no-device-info", "--cue-file", cue}).out;
    EXPECT_NE(cd.find(superVcd ? "Super Video CD" : "Video CD"), std::string::npos) << cd;
  }
}

TEST(VcdBench, VideoCdFromThreeVideos) { CheckDisc(false); }

TEST(VcdBench, RefusedFileIsNamedAndFailsTheRun) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("bench");
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=0.2", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=0.2", "-target", "pal-vcd", dir + "/ready.mpg"}));
  // Plain text under a name of its own, so that the messages can be matched to this file and not
  // to the good video.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/notes.txt", "no video\n"));
  // The run's own folder in the temporary folder, settings and all, is gone when it ends.
  const std::string temp = testsupport::MakeTempDir("runtmp");
  // Set only after the folders above exist and just before the run, so that whatever is found in
  // the new folder afterwards was left there by the run.
  testsupport::ScopedEnv tmpdir("TMPDIR", temp);
  // The refused file stands before the good one, which shows that the run goes on past a refusal.
  const testsupport::ToolOutput bench = RunTool({VCDBENCH, dir + "/out", dir + "/notes.txt", dir + "/ready.mpg"});
  EXPECT_EQ(testsupport::FolderEntries(temp), std::vector<std::string>{});
  // The status is 1 although a disc is written: one refused file is enough to fail the run.
  EXPECT_EQ(bench.status, 1) << bench.out;
  EXPECT_NE(bench.out.find("Invalid MPEG stream: \"" + dir + "/notes.txt\""), std::string::npos) << bench.out;
  EXPECT_NE(bench.out.find("refused: " + dir + "/notes.txt"), std::string::npos) << bench.out;
  EXPECT_EQ(bench.out.find("as it is: " + dir + "/notes.txt"), std::string::npos) << bench.out;
  EXPECT_NE(bench.out.find("as it is: " + dir + "/ready.mpg"), std::string::npos) << bench.out;
  // The videos it took are written all the same.
  EXPECT_GT(testsupport::ReadFile(dir + "/out/vcd.bin").size(), 0u) << bench.out;
  // Track 1 is the data track, so the one accepted video has to be track 2; the refused file ahead
  // of it takes no number.
  EXPECT_NE(testsupport::ReadFile(dir + "/out/vcd.cue").find("TRACK 02 MODE2/2352"), std::string::npos);
}
TEST(VcdBench, SuperVideoCdFromThreeVideos) { CheckDisc(true); }

// A Video CD stream goes onto a Super Video CD re-multiplexed, its MPEG-1 picture kept: the run names it so.
TEST(VcdBench, MpegOneOnASuperVideoCdIsNamedAsItIs) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("svcd");
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=0.5", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=0.5", "-target", "pal-vcd", dir + "/vcd.mpg"}));
  // The source is a finished Video CD stream, but the disc asked for is a Super Video CD, so it
  // cannot simply be copied.
  const testsupport::ToolOutput bench = RunTool({VCDBENCH, "--svcd", dir + "/out", dir + "/vcd.mpg"});
  ASSERT_EQ(bench.status, 0) << bench.out;
  EXPECT_NE(bench.out.find("converted: " + dir + "/vcd.mpg to Super Video CD, PAL, MPEG-1 at 352x288 ("),
            std::string::npos)
      << bench.out;
  // "high resolution" belongs to the format name of a full conversion, as CheckDisc expects it for
  // other sources. Its absence shows that the picture was not sent that way.
  EXPECT_EQ(bench.out.find("high resolution"), std::string::npos) << bench.out;
}

// ffmpeg's default MPEG-1 (its sequence header names a "variable" rate, mono MP2 at 384 kbit/s) in Video CD
// packs goes onto a single-speed Video CD at the single rate, its video kept and its audio made stereo.
TEST(VcdBench, DefaultMpeg1GoesOnAtTheSingleRate) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("ffprobe");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("default");
  // No -target here: the codecs run with their own defaults and only the container is set to Video
  // CD packs, which gives a stream that looks close to ready but is not.
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=2", "-c:v", "mpeg1video", "-c:a", "mp2", "-f", "vcd",
                      "-packetsize", "2324", dir + "/default.mpg"}));
  const testsupport::ToolOutput bench = RunTool({VCDBENCH, dir + "/out", dir + "/default.mpg"});
  ASSERT_EQ(bench.status, 0) << bench.out;
  // The source is reported as converted, not "as it is", even though its video is kept, because
  // its audio and multiplex change.
  EXPECT_NE(bench.out.find("converted: " + dir + "/default.mpg to Video CD, PAL ("), std::string::npos) << bench.out;
  const std::string info = RunTool({"vcd-info", "--no-banner", "--cue-file", dir + "/out/vcd.cue"}).out;
  EXPECT_NE(info.find("VCD 2.0 detected"), std::string::npos) << info;
  EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=vcd.cue"}, dir + "/out"), 0);
  const std::string track = testsupport::ReadFile(dir + "/out/avseq01.mpg");
  // An MPEG-1 pack header is 12 bytes long: start code, clock reference, then the rate in bytes 9
  // to 11. The size is checked first so that those reads stay inside the file.
  ASSERT_GE(track.size(), 12u);
  const auto* p = reinterpret_cast<const unsigned char*>(track.data());
  // The multiplex rate is 22 bits between two marker bits, which the mask and the last shift
  // remove. It counts units of 50 bytes a second, hence 400 bits. Bytes 80 1B 91 (hex) give 27 *
  // 128 + 72 = 3528, and 3528 * 400 = 1411200.
  EXPECT_EQ(((uint32_t(p[9] & 0x7F) << 15) | (uint32_t(p[10]) << 7) | (p[11] >> 1)) * 400, 1411200u);
  const std::string audio = RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                     "stream=codec_name,channels,bit_rate", "-of", "compact", dir + "/out/avseq01.mpg"},
                                    false)
                                .out;
  // One match proves both changes to the sound: two channels where the source had one, and 224
  // kbit/s in place of 384.
  EXPECT_NE(audio.find("codec_name=mp2|channels=2|bit_rate=224000"), std::string::npos) << audio;
}

// A burst above the format's rate and a disc stream whose own multiplex is late go onto the disc so that a
// player of the format plays them: the tracks ripped from the disc, walked through its decoder buffer.
void CheckBurstsPlay(bool superVcd) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcd-info");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("bursts");
  const std::string size = superVcd ? "480x576" : "352x288";
  // Two seconds of flat grey followed by one second of moving noise. The fixed quantiser (-q:v)
  // holds no rate, so the grey costs next to nothing and the noise makes a sudden peak at the end.
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i",
                      "color=c=gray:size=" + size + ":rate=25:duration=2[a];testsrc=size=" + size +
                          ":rate=25:duration=1,noise=alls=" + (superVcd ? "20" : "10") +
                          ":allf=t[b];[a][b]concat=n=2:v=1:a=0",
                      "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=3", "-c:v",
                      superVcd ? "mpeg2video" : "mpeg1video", "-q:v", superVcd ? "3" : "2", "-c:a", "mp2", "-ac", "2",
                      "-b:a", "224k", "-f", "mpeg", dir + "/burst.mpg"}));
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=2", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=2", "-target", superVcd ? "pal-svcd" : "pal-vcd",
                      dir + "/ready.mpg"}));
  // The same coded pictures, only multiplexed again at the disc's rate with no preload and no
  // delay. The data then has no head start on the clock, which is what makes the stream late.
  ASSERT_TRUE(BenchFfmpeg({"-i", dir + "/ready.mpg", "-c", "copy", "-f", superVcd ? "svcd" : "vcd", "-packetsize", "2324",
                      "-muxrate", superVcd ? "2822400" : "1411200", "-muxpreload", "0", "-muxdelay", "0",
                      dir + "/late.mpg"}));
  std::vector<std::string> argv = {VCDBENCH};
  if (superVcd) argv.push_back("--svcd");
  argv.insert(argv.end(), {dir + "/out", dir + "/burst.mpg", dir + "/late.mpg"});
  const testsupport::ToolOutput bench = RunTool(argv);
  ASSERT_EQ(bench.status, 0) << bench.out;
  // Neither file may be passed through unchanged, since both would fail the buffer walk below as
  // they stand.
  EXPECT_EQ(bench.out.find("as it is:"), std::string::npos) << bench.out;
  const std::string info = RunTool({"vcd-info", "--no-banner", "--cue-file", dir + "/out/vcd.cue"}).out;
  EXPECT_NE(info.find(superVcd ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos) << info;
  EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=vcd.cue"}, dir + "/out"), 0);
  // Two separate limits: bound is for the bytes the walk finds held at once, declared for the
  // buffer size the stream itself states.
  const uint32_t bound = superVcd ? vidora::testwalk::kSuperVideoCdStdBytes : vidora::testwalk::kVideoCdStdBytes;
  const uint32_t declared =
      superVcd ? vidora::testwalk::kSuperVideoCdDeclaredBytes : vidora::testwalk::kVideoCdDeclaredBytes;
  for (const char* track : {"avseq01.mpg", "avseq02.mpg"}) {
    SCOPED_TRACE(track);
    const vidora::testwalk::BufferWalk w = vidora::testwalk::WalkVideoBuffer(dir + "/out/" + track);
    // Without a track that could be read the figures below would mean nothing, so this one stops
    // the check.
    ASSERT_TRUE(w.read);
    // The sources have 75 and 50 pictures at 25 a second; more than 40 shows that the walk covered
    // a real part of the track and did not pass for lack of pictures.
    EXPECT_GT(w.pictures, 40);
    // Zero would satisfy the upper limit on the next line without the stream having declared
    // anything.
    EXPECT_GT(w.declaredBound, 0u);
    EXPECT_LE(w.declaredBound, declared);
    EXPECT_LE(w.mostHeld, bound);
    EXPECT_EQ(w.latePictures, 0) << "the latest by " << w.latest << " s";
  }
}

TEST(VcdBench, BurstsAndLateStreamsPlayFromAVideoCd) { CheckBurstsPlay(false); }
TEST(VcdBench, BurstsAndLateStreamsPlayFromASuperVideoCd) { CheckBurstsPlay(true); }

// Noise at the disc's own picture size, which the encoder's coarsest quantiser with the standard's matrices
// cannot bring down to the rate, goes onto the disc encoded coarser so that every picture comes in time: a
// video of noise only, and (on a Video CD) three short bursts in clean video followed by a long stretch of
// noise, each of whose stretches needs coarser steps of its own.
std::string Noise(const std::string& size, int seconds) {
  // Luma is a new random value for each pixel of each picture, while both chroma planes stay at
  // the neutral 128. Neighbouring pixels and pictures have nothing in common, so prediction saves
  // the encoder no bits.
  return "nullsrc=size=" + size + ":rate=25:duration=" + std::to_string(seconds) + ",geq=random(1)*255:128:128";
}
// Takes the same size and rate as Noise, because concat joins only pieces whose picture sizes
// agree.
std::string Clean(const std::string& size, int seconds) {
  return "testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(seconds);
}

// Encodes noise sources at the disc's picture size, puts them all on one disc and walks each
// ripped track through the decoder buffer. The Super Video CD run has the plain noise case only.
void CheckNoisePlays(bool superVcd) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL("vcdxrip");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("noise");
  const std::string size = superVcd ? "480x576" : "352x288";
  // video is a lavfi filter graph and seconds its length. The two must agree, since the audio's
  // length and the expected number of pictures are both taken from seconds.
  struct Case {
    std::string name, video;
    int seconds;
  };
  std::vector<Case> cases = {{"noise", Noise(size, 3), 3}};
  // The eight pieces last 1 + 1 + 2 + 1 + 2 + 1 + 2 + 8 = 18 seconds, the number given at the end
  // of the case. Changing a piece means changing that sum too.
  if (!superVcd)
    cases.push_back({"stretches",
                     Clean(size, 1) + "[a];" + Noise(size, 1) + "[b];" + Clean(size, 2) + "[c];" + Noise(size, 1) +
                         "[d];" + Clean(size, 2) + "[e];" + Noise(size, 1) + "[f];" + Clean(size, 2) + "[g];" +
                         Noise(size, 8) + "[h];[a][b][c][d][e][f][g][h]concat=n=8",
                     18});
  std::vector<std::string> argv = {VCDBENCH};
  if (superVcd) argv.push_back("--svcd");
  argv.push_back(dir + "/out");
  for (const Case& c : cases) {
    // MPEG-4 at a fine fixed quantiser keeps the noise nearly whole in the source, and being no
    // codec of these discs it forces a full encode.
    ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", c.video, "-f", "lavfi", "-i",
                        "sine=sample_rate=44100:duration=" + std::to_string(c.seconds), "-c:v", "mpeg4", "-q:v", "2",
                        "-c:a", "mp2", dir + "/" + c.name + ".avi"}));
    argv.push_back(dir + "/" + c.name + ".avi");
  }
  const testsupport::ToolOutput bench = RunTool(argv);
  ASSERT_EQ(bench.status, 0) << bench.out;
  ASSERT_EQ(proc::RunProgram({"vcdxrip", "--quiet", "--cue-file=vcd.cue"}, dir + "/out"), 0);
  const uint32_t bound = superVcd ? vidora::testwalk::kSuperVideoCdStdBytes : vidora::testwalk::kVideoCdStdBytes;
  // Tracks are numbered from 1 in the order the files were passed, so cases[0] is avseq01.mpg.
  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(cases[n].name);
    char track[32];
    std::snprintf(track, sizeof track, "avseq%02u.mpg", unsigned(n + 1));
    const vidora::testwalk::BufferWalk w = vidora::testwalk::WalkVideoBuffer(dir + "/out/" + track);
    ASSERT_TRUE(w.read);
    // Noise alone gives 3 * 25 = 75 pictures and the stretches 18 * 25 = 450, with one more or
    // less allowed. Coarser coding must not be replaced by dropping pictures to save bits.
    EXPECT_NEAR(w.pictures, cases[n].seconds * 25, 1);  // the last picture stays up to the end of the audio
    EXPECT_LE(w.mostHeld, bound);
    EXPECT_EQ(w.latePictures, 0) << "the latest by " << w.latest << " s";
  }
}

TEST(VcdBench, NoiseComesInTimeFromAVideoCd) { CheckNoisePlays(false); }
TEST(VcdBench, NoiseComesInTimeFromASuperVideoCd) { CheckNoisePlays(true); }

// The stream checks alone: what each source needs before it goes onto the disc.
TEST(VcdBench, CheckNamesWhatEachSourceNeeds) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  TESSARO_REQUIRE_TOOL(VCDBENCH);
  const std::string dir = testsupport::MakeTempDir("check");
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=0.5", "-f", "lavfi", "-i",
                      "sine=sample_rate=44100:duration=0.5", "-target", "pal-vcd", dir + "/ready.mpg"}));
  // Both streams are copied, so only the pack layout differs from ready.mpg and a new multiplex
  // must be enough.
  ASSERT_TRUE(BenchFfmpeg({"-i", dir + "/ready.mpg", "-c", "copy", "-f", "mpeg", "-packetsize", "2048", dir + "/packs.mpg"}));
  // The video is copied and the container is the disc's own, so the MP3 sound is the one thing
  // left to change.
  ASSERT_TRUE(BenchFfmpeg({"-i", dir + "/ready.mpg", "-c:v", "copy", "-c:a", "libmp3lame", "-f", "vcd", dir + "/mp3.mpg"}));
  ASSERT_TRUE(BenchFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24:duration=0.4", "-c:v", "mpeg4",
                      dir + "/silent.avi"}));
  // With --check there is no output folder: every argument after it is a source.
  const testsupport::ToolOutput out = RunTool(
      {VCDBENCH, "--check", dir + "/ready.mpg", dir + "/packs.mpg", dir + "/mp3.mpg", dir + "/silent.avi"});
  // A source that needs work is no failure here; three of the four do, and the status is still 0.
  EXPECT_EQ(out.status, 0) << out.out;
  // The newline closes each expected line, so a verdict with anything added to it would not match.
  // Size and rate are those of the source, not of the disc: the silent video shows 160x120 at
  // 24.00.
  for (const char* line : {"/ready.mpg: 352x288 25.00 fps, as is\n", "/packs.mpg: 352x288 25.00 fps, re-multiplex\n",
                           "/mp3.mpg: 352x288 25.00 fps, audio\n", "/silent.avi: 160x120 24.00 fps, full conversion\n"})
    EXPECT_NE(out.out.find(dir + line), std::string::npos) << line << "\n" << out.out;
}

}  // namespace
