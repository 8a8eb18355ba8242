// Packed-DIB decoder: pixels against ImageMagick for every depth and header kind, and refusal of
// truncated, oversized and malformed blocks.
//
// Built with -DTESSARO_DIB_FUZZER this file is a libFuzzer target instead:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -DTESSARO_DIB_FUZZER -Icore
//     core/tests/DibDecoderTest.cpp core/DibDecoder.cpp -o dibfuzz
//   ./dibfuzz -max_total_time=60
#include "DibDecoder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Decodes and, when that succeeds, touches every pixel and the colour table.
int DecodeAndTouch(const uint8_t* data, size_t size) {
  DibImage image;
  int sum = 0;
  if (DecodePackedDib(data, size, image)) {
    for (uint8_t v : image.rgba) sum += v;
  }
  for (const DibColor& c : DibPalette(data, size)) sum += c.red;
  return sum;
}

}  // namespace

#ifdef TESSARO_DIB_FUZZER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);  // exact-size heap block, so reads past it are caught
  DecodeAndTouch(copy.data(), copy.size());
  return 0;
}

#else

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a program with an argv and returns its standard output; false when it cannot run or fails.
bool RunCapture(const std::vector<std::string>& argv, std::string& out) {
  testsupport::ToolOutput run = testsupport::RunTool(argv, false);
  out = std::move(run.out);
  return run.status == 0;
}

bool HaveImageMagick() {
  std::string out;
  return RunCapture({"convert", "-version"}, out) && out.find("ImageMagick") != std::string::npos;
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A deterministic colourful picture as a binary PPM.
std::string MakePpm(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int i = 0; i < w * h * 3; ++i) ppm.push_back(char(rng() & 0xFF));
  return ppm;
}

struct ConvertCase {
  const char* name;
  std::vector<std::string> options;  // between the source and the output
  const char* format;                // output prefix
  int bitCount;
  uint32_t headerSize;
};

const ConvertCase kCases[] = {
    {"info1", {"-colors", "2", "-type", "palette", "-compress", "none"}, "BMP3", 1, 40},
    {"info4", {"-colors", "16", "-type", "palette", "-compress", "none"}, "BMP3", 4, 40},
    {"info8", {"-colors", "200", "-type", "palette", "-compress", "none"}, "BMP3", 8, 40},
    {"info24", {"-type", "truecolor"}, "BMP3", 24, 40},
    {"core1", {"-colors", "2", "-type", "palette"}, "BMP2", 1, 12},
    {"core4", {"-colors", "16", "-type", "palette"}, "BMP2", 4, 12},
    {"core8", {"-colors", "200", "-type", "palette"}, "BMP2", 8, 12},
    {"core24", {"-type", "truecolor"}, "BMP2", 24, 12},
    {"v5pal4", {"-colors", "16", "-type", "palette", "-compress", "none"}, "BMP", 4, 124},
    {"v5rgb24", {"-type", "truecolor"}, "BMP", 24, 124},
    {"v5rgb565", {"-define", "bmp:subtype=RGB565"}, "BMP", 16, 124},
    {"v5rgb555", {"-define", "bmp:subtype=RGB555"}, "BMP", 16, 124},
    {"v5argb32", {"-alpha", "set", "-type", "truecoloralpha"}, "BMP", 32, 124},
};

class DibAgainstImageMagick : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick convert not installed";
    dir_ = testsupport::MakeTempDir("dib");
  }

  // Writes a BMP with convert; returns the whole file.
  Bytes MakeBmp(const ConvertCase& c, int w, int h) {
    const std::string src = dir_ + "/src.ppm";
    EXPECT_TRUE(testsupport::WriteFile(src, MakePpm(w, h, unsigned(w * 31 + h))));
    const std::string bmp = dir_ + "/" + c.name + ".bmp";
    std::vector<std::string> argv = {"convert", src};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(std::string(c.format) + ":" + bmp);
    std::string ignored;
    EXPECT_TRUE(RunCapture(argv, ignored)) << c.name;
    return ToBytes(testsupport::ReadFile(bmp));
  }

  // ImageMagick's reading of a BMP file as RGBA bytes, alpha forced opaque.
  Bytes Reference(const Bytes& file, int w, int h) {
    const std::string path = dir_ + "/ref.bmp";
    EXPECT_TRUE(testsupport::WriteFile(path, std::string(file.begin(), file.end())));
    std::string out;
    EXPECT_TRUE(RunCapture({"convert", path, "-alpha", "off", "-depth", "8", "rgba:-"}, out));
    EXPECT_EQ(out.size(), size_t(w) * size_t(h) * 4);
    Bytes rgba = ToBytes(out);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
  }

  std::string dir_;
};

TEST_F(DibAgainstImageMagick, EveryDepthAndHeaderKindGivesTheSamePixels) {
  const int sizes[][2] = {{13, 7}, {1, 1}, {33, 4}};
  for (const ConvertCase& c : kCases) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      const Bytes file = MakeBmp(c, w, h);
      ASSERT_GE(file.size(), 30u);
      // The case must really produce the depth and header it names.
      ASSERT_EQ(Get32(file, 14), c.headerSize);
      const int bits = c.headerSize == 12 ? (file[24] | file[25] << 8) : (file[28] | file[29] << 8);
      if (w * h > 1) {
        ASSERT_EQ(bits, c.bitCount);  // one pixel may take a smaller depth
      }

      const size_t offset = PackedDibOffset(file.data(), file.size(), "BM");
      ASSERT_EQ(offset, 14u);
      DibImage image;
      std::string error;
      ASSERT_TRUE(DecodePackedDib(file.data() + offset, file.size() - offset, image, &error)) << error;
      EXPECT_EQ(image.width, w);
      EXPECT_EQ(image.height, h);
      EXPECT_EQ(image.bitCount, bits);
      EXPECT_EQ(image.rgba, Reference(file, w, h));
    }
  }
}

// The same picture stored top row first (negative height) and with the three masks after a plain
// info header decodes to the same pixels.
TEST_F(DibAgainstImageMagick, TopDownRowsAndMasksAfterThePlainHeader) {
  const int w = 13, h = 7;
  for (const ConvertCase& c : kCases) {
    if (c.headerSize != 124 || c.bitCount == 4) continue;
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c, w, h);
    const Bytes expected = Reference(file, w, h);
    const Bytes dib(file.begin() + 14, file.end());
    const size_t stride = ((size_t(w) * c.bitCount + 31) / 32) * 4;
    const size_t bits = 124;

    Bytes topDown = dib;
    Put32(topDown, 8, uint32_t(-h));
    for (int y = 0; y < h; ++y)
      std::memcpy(&topDown[bits + y * stride], &dib[bits + (h - 1 - y) * stride], stride);
    DibImage image;
    ASSERT_TRUE(DecodePackedDib(topDown.data(), topDown.size(), image));
    EXPECT_EQ(image.rgba, expected);

    if (Get32(dib, 16) != 3) continue;  // no masks
    Bytes plain(dib.begin(), dib.begin() + 40);
    Put32(plain, 0, 40);
    plain.insert(plain.end(), dib.begin() + 40, dib.begin() + 52);  // red, green, blue masks
    plain.insert(plain.end(), dib.begin() + bits, dib.end());
    ASSERT_TRUE(DecodePackedDib(plain.data(), plain.size(), image));
    EXPECT_EQ(image.rgba, expected);
  }
}

TEST_F(DibAgainstImageMagick, EveryShorterBlockIsRefused) {
  for (const ConvertCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c, 13, 7);
    const Bytes dib(file.begin() + 14, file.end());
    for (size_t n = 0; n < dib.size(); ++n) {
      Bytes cut(dib.begin(), dib.begin() + n);  // exact-size block
      DibImage image;
      EXPECT_FALSE(DecodePackedDib(cut.data(), cut.size(), image)) << "length " << n;
    }
  }
}

// A hand-made 8-bit info-header DIB: w × h, `colors` table entries, every pixel index = x % colors.
Bytes MakeDib8(int w, int h, uint32_t colors, uint32_t colorsUsed) {
  const size_t stride = ((size_t(w) * 8 + 31) / 32) * 4;
  Bytes b(40 + colors * 4 + stride * h, 0);
  Put32(b, 0, 40);
  Put32(b, 4, uint32_t(w));
  Put32(b, 8, uint32_t(h));
  Put16(b, 12, 1);
  Put16(b, 14, 8);
  Put32(b, 32, colorsUsed);
  for (uint32_t i = 0; i < colors; ++i) {
    b[40 + i * 4] = uint8_t(i);            // blue
    b[40 + i * 4 + 1] = uint8_t(255 - i);  // green
    b[40 + i * 4 + 2] = uint8_t(i * 3);    // red
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      b[40 + colors * 4 + y * stride + x] = uint8_t(x % colors);
    }
  return b;
}

TEST(DibDecoder, PaletteFollowsTheColourCountRules) {
  Bytes dib = MakeDib8(5, 2, 256, 0);
  std::vector<DibColor> palette = DibPalette(dib.data(), dib.size());
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[7], (DibColor{21, 248, 7}));

  dib = MakeDib8(5, 2, 3, 3);  // colours-used field wins
  EXPECT_EQ(DibPalette(dib.data(), dib.size()).size(), 3u);

  Put32(dib, 32, 300);  // more than 256 entries: no palette, no picture
  EXPECT_TRUE(DibPalette(dib.data(), dib.size()).empty());
  DibImage image;
  EXPECT_FALSE(DecodePackedDib(dib.data(), dib.size(), image));

  Bytes rgb(40 + 4 * 2, 0);  // 24 bits: no palette
  Put32(rgb, 0, 40);
  Put32(rgb, 4, 1);
  Put32(rgb, 8, 2);
  Put16(rgb, 12, 1);
  Put16(rgb, 14, 24);
  EXPECT_TRUE(DibPalette(rgb.data(), rgb.size()).empty());
  ASSERT_TRUE(DecodePackedDib(rgb.data(), rgb.size(), image));
  EXPECT_EQ(image.width, 1);
  EXPECT_TRUE(image.colorTable.empty());
}

TEST(DibDecoder, ColourSwapChangesOnlyMatchingTableEntries) {
  Bytes dib = MakeDib8(4, 1, 4, 4);
  dib[40 + 2 * 4] = 255, dib[40 + 2 * 4 + 1] = 0, dib[40 + 2 * 4 + 2] = 255;  // entry 2 magenta
  const DibColorSwap swap{{255, 0, 255}, {192, 192, 192}};
  DibImage image;
  ASSERT_TRUE(DecodePackedDib(dib.data(), dib.size(), image, nullptr, &swap));
  EXPECT_EQ(image.colorTable[2], (DibColor{192, 192, 192}));
  EXPECT_EQ(image.rgba[2 * 4], 192);
  EXPECT_EQ(image.rgba[1 * 4], 3);  // entry 1 untouched
}

TEST(DibDecoder, MalformedHeadersAreRefused) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;  // 16 or 32 bits field
  };
  const Case cases[] = {
      {"unknown header size", 0, 64, 32},
      {"zero width", 4, 0, 32},
      {"negative width", 4, uint32_t(-5), 32},
      {"zero height", 8, 0, 32},
      {"most negative height", 8, 0x80000000u, 32},
      {"huge picture", 4, 100000, 32},
      {"two planes", 12, 2, 16},
      {"2 bits per pixel", 14, 2, 16},
      {"run-length compression", 16, 1, 32},
      {"masks on an 8-bit picture", 16, 3, 32},
      {"colours used overflow", 32, 0xFFFFFFFFu, 32},
  };
  for (const Case& c : cases) {
    Bytes dib = MakeDib8(5, 3, 256, 0);
    if (c.width == 16) {
      Put16(dib, c.at, uint16_t(c.value));
    } else {
      Put32(dib, c.at, c.value);
    }
    if (std::string(c.what) == "huge picture") Put32(dib, 8, 100000);
    DibImage image;
    std::string error;
    EXPECT_FALSE(DecodePackedDib(dib.data(), dib.size(), image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }

  // Bit-field masks that are empty, not contiguous or wider than a 16-bit pixel.
  const uint32_t badMasks[][3] = {{0, 0x3E0, 0x1F}, {0x7C01, 0x3E0, 0x1E}, {0x1F0000, 0x3E0, 0x1F}};
  for (const auto& masks : badMasks) {
    Bytes dib(40 + 12 + 4 * 2, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, 2);
    Put32(dib, 8, 2);
    Put16(dib, 12, 1);
    Put16(dib, 14, 16);
    Put32(dib, 16, 3);
    for (int i = 0; i < 3; ++i) Put32(dib, 40 + 4 * i, masks[i]);
    DibImage image;
    EXPECT_FALSE(DecodePackedDib(dib.data(), dib.size(), image)) << std::hex << masks[0];
  }
}

TEST(DibDecoder, FileMagicAndLength) {
  Bytes file(14, 0);
  file[0] = 'Q', file[1] = 'R';
  const Bytes dib = MakeDib8(2, 2, 2, 2);
  file.insert(file.end(), dib.begin(), dib.end());
  EXPECT_EQ(PackedDibOffset(file.data(), file.size(), "QR"), 14u);
  EXPECT_EQ(PackedDibOffset(file.data(), file.size(), "BM"), 0u);
  EXPECT_EQ(PackedDibOffset(file.data(), 14, "QR"), 0u);
  EXPECT_EQ(PackedDibOffset(nullptr, 0, "QR"), 0u);
}

// Mutated headers and lengths, bounded in count: nothing is read outside the block (the sanitiser
// and valgrind runs catch what the asserts cannot).
TEST(DibDecoder, MutatedBlocksNeverReadOutside) {
  std::vector<Bytes> seeds = {MakeDib8(7, 3, 256, 0), MakeDib8(3, 5, 16, 16)};
  {
    Bytes core(12 + 2 * 3 + 4 * 2, 0);  // 1-bit core header
    Put32(core, 0, 12);
    Put16(core, 4, 3);
    Put16(core, 6, 2);
    Put16(core, 8, 1);
    Put16(core, 10, 1);
    seeds.push_back(core);
    Bytes v5(124 + 2 * 4 * 3, 0);  // 32-bit bit fields in a version 5 header
    Put32(v5, 0, 124);
    Put32(v5, 4, 2);
    Put32(v5, 8, uint32_t(-3));
    Put16(v5, 12, 1);
    Put16(v5, 14, 32);
    Put32(v5, 16, 3);
    Put32(v5, 40, 0xFF0000);
    Put32(v5, 44, 0xFF00);
    Put32(v5, 48, 0xFF);
    seeds.push_back(v5);
  }
  std::mt19937 rng(12345);
  const uint32_t interesting[] = {0, 1, 2, 3, 4, 8, 12, 16, 24, 32, 40, 124, 255, 256, 257,
                                  0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF, 0x10000};
  int decoded = 0;
  for (int i = 0; i < 6000; ++i) {
    Bytes b = seeds[size_t(i) % seeds.size()];
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % std::min<size_t>(b.size(), 60);
      if (rng() % 2 && at + 4 <= b.size()) {
        Put32(b, at & ~size_t(1), interesting[rng() % std::size(interesting)]);
      } else {
        b[at] = uint8_t(rng());
      }
    }
    if (rng() % 3 == 0) b.resize(rng() % (b.size() + 1));
    Bytes exact(b);  // exact-size heap block
    DibImage image;
    if (DecodePackedDib(exact.data(), exact.size(), image)) {
      ++decoded;
      EXPECT_EQ(image.rgba.size(), size_t(image.width) * size_t(image.height) * 4);
    }
    DecodeAndTouch(exact.data(), exact.size());
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace

#endif
