// A packet's time stamp belongs to the first picture that begins in it. A start code the multiplexer cut at a
// packet's end began in that packet: the next packet's stamp is the next picture's, and a picture that took it
// would be decoded a frame late, the buffer then holding a picture more than it does. The stream scan and
// the tests' walk read such streams as they read the same pictures cut whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DecoderBuffer.h"
#include "DecoderBufferWalk.h"
#include "StreamScan.h"
#include "TestEnv.h"

namespace {

constexpr double kFps = 25;
constexpr double kFirstDecode = 0.3;   // seconds
constexpr uint32_t kMuxBytesPerSecond = 2324 * 75;
constexpr size_t kPayload = 2296;      // video bytes of a packet where no cut is placed

// An MPEG-1 video stream of made-up pictures (no start code inside their bytes): where each picture begins
// (its first header) and where its picture start code stands.
struct Video {
  std::string bytes;
  std::vector<size_t> begins, pictureCodes;
};

void Put(std::string& s, std::initializer_list<int> bytes) {
  for (const int b : bytes) s.push_back(char(b));
}

// A sequence and group header before the pictures in `headed`, each picture `sizes[k]` bytes after its
// picture start code.
Video MakeVideo(const std::vector<size_t>& sizes, const std::vector<size_t>& headed) {
  Video v;
  for (size_t k = 0; k < sizes.size(); ++k) {
    v.begins.push_back(v.bytes.size());
    if (k == 0 || std::find(headed.begin(), headed.end(), k) != headed.end()) {
      Put(v.bytes, {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18});  // 352x288, 25 a second
      Put(v.bytes, {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00});
    }
    v.pictureCodes.push_back(v.bytes.size());
    Put(v.bytes, {0, 0, 1, 0x00});
    v.bytes.append(sizes[k], char(0x55));
  }
  return v;
}

void PutStamp(std::string& s, int prefix, double seconds) {
  const uint64_t v = uint64_t(std::llround(seconds * 90000));
  Put(s, {int((prefix << 4) | ((v >> 29) & 0x0E) | 1), int((v >> 22) & 0xFF), int(((v >> 14) & 0xFE) | 1),
          int((v >> 7) & 0xFF), int(((v << 1) & 0xFE) | 1)});
}

// The video in packets ending at `cuts` (then every kPayload bytes), each in a pack of its own whose clock
// runs at the multiplex rate. Each packet names the decoding time of the first picture that begins in it.
std::string Multiplex(const Video& v, std::vector<size_t> cuts) {
  for (size_t at = cuts.empty() ? 0 : cuts.back(); at + kPayload < v.bytes.size();) cuts.push_back(at += kPayload);
  cuts.push_back(v.bytes.size());
  std::string out;
  size_t from = 0, picture = 0;
  for (const size_t to : cuts) {
    const size_t packAt = out.size();
    Put(out, {0, 0, 1, 0xBA});
    PutStamp(out, 2, double(packAt + 8) / kMuxBytesPerSecond);
    const uint32_t rate = kMuxBytesPerSecond / 50;
    Put(out, {int(0x80 | (rate >> 15)), int((rate >> 7) & 0xFF), int(((rate << 1) & 0xFE) | 1)});
    while (picture < v.begins.size() && v.begins[picture] < from) ++picture;
    const bool stamped = picture < v.begins.size() && v.begins[picture] < to;
    const size_t length = (stamped ? 10 : 1) + (to - from);
    Put(out, {0, 0, 1, 0xE0, int(length >> 8), int(length & 0xFF)});
    if (stamped) {
      const double decode = kFirstDecode + double(picture) / kFps;
      PutStamp(out, 3, decode + 1 / kFps);  // presentation
      PutStamp(out, 1, decode);
    } else {
      Put(out, {0x0F});
    }
    out.append(v.bytes, from, to - from);
    from = to;
  }
  Put(out, {0, 0, 1, 0xB9});
  return out;
}

struct Read {
  video::StreamScan scan;
  vidora::testwalk::BufferWalk walk;
};

Read ReadBack(const std::string& stream, const std::string& name) {
  const std::string path = testsupport::MakeTempDir("split") + "/" + name;
  testsupport::WriteFile(path, stream);
  Read r;
  EXPECT_EQ(video::ScanProgramStream(path, 0xE0, r.scan), video::ScanResult::kDone);
  r.walk = vidora::testwalk::WalkVideoBuffer(path);
  return r;
}

// Pictures of about a frame's share of the multiplex; the few small ones let the packet that takes the end of
// a cut start code also begin the next picture, so that it is stamped with that picture's time.
TEST(SplitStartCode, AStampBelongsToThePictureThatBeginsInItsPacket) {
  std::vector<size_t> sizes(40, 6700);
  for (const size_t small : {12u, 24u}) sizes[small] = 600;
  const Video v = MakeVideo(sizes, {24});
  struct Case {
    const char* what;
    size_t cutAt;  // the cut inside the start code, and the cut before it begins whole
    size_t whole;
  } cases[] = {
      {"picture start code cut after 1 byte", v.pictureCodes[12] + 1, v.pictureCodes[12]},
      {"picture start code cut after 2 bytes", v.pictureCodes[12] + 2, v.pictureCodes[12]},
      {"picture start code cut after 3 bytes", v.pictureCodes[12] + 3, v.pictureCodes[12]},
      // The picture begins with its sequence header in one packet; its picture start code stands in the next.
      {"sequence header before the cut", v.pictureCodes[24] + 2, v.begins[24]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cuts before it every kPayload bytes, as the rest.
    std::vector<size_t> before;
    for (size_t at = kPayload; at + 64 < c.whole; at += kPayload) before.push_back(at);
    std::vector<size_t> split = before, whole = before;
    split.push_back(c.cutAt);
    whole.push_back(c.whole);
    const Read s = ReadBack(Multiplex(v, split), "split.mpg"), w = ReadBack(Multiplex(v, whole), "whole.mpg");

    ASSERT_EQ(s.scan.pictureBytes.size(), sizes.size());
    EXPECT_EQ(s.scan.pictureBytes, w.scan.pictureBytes);
    EXPECT_EQ(s.scan.latePictures, 0u);
    EXPECT_EQ(w.scan.latePictures, 0u);
    // A picture decoded a frame late would leave about 6,900 bytes more in the buffer.
    EXPECT_NEAR(double(s.scan.mostVideoHeld), double(w.scan.mostVideoHeld), 64);
    EXPECT_TRUE(s.scan.PlaysIn(w.scan.mostVideoHeld + 64, video::kVideoCdDeclaredBytes));

    ASSERT_TRUE(s.walk.read);
    EXPECT_EQ(s.walk.pictures, int(sizes.size()));
    EXPECT_EQ(s.walk.latePictures, 0);
    EXPECT_NEAR(double(s.walk.mostHeld), double(w.walk.mostHeld), 64);
    EXPECT_NEAR(double(s.walk.mostHeld), double(s.scan.mostVideoHeld), 64);
  }
}

}  // namespace
