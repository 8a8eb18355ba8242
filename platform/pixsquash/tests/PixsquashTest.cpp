#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <fstream>
#include <iterator>
#include <string>

#include "TestEnv.h"
#include "pixsquash.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test writes into a fresh folder of its own.
void EnterFreshFolder() { ASSERT_EQ(chdir(testsupport::MakeTempDir("pix").c_str()), 0); }

void MakePicture(const char* path) {
  QImage image(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
  ASSERT_TRUE(image.save(path, "PNG"));
}

}  // namespace

// Each variant code gives a stream that starts with a sequence header of the variant's size and frame rate
// and ends with the sequence end code; the state counts the stills.
TEST(Pixsquash, VariantsGiveOneStillOfTheirSize) {
  EnterFreshFolder();
  MakePicture("in.png");
  struct Case {
    unsigned code;
    int width, height, rateCode;
    bool mpeg2;
  };
  const Case cases[] = {{PIXSQ_NTSC, 352, 240, 4, false},      {PIXSQ_PAL, 352, 288, 3, false},
                        {PIXSQ_NTSC_HIGH, 704, 480, 4, false}, {PIXSQ_PAL_HIGH, 704, 576, 3, false},
                        {PIXSQ_NTSC_SVCD, 480, 480, 4, true},  {PIXSQ_PAL_SVCD, 480, 576, 3, true}};
  uint32_t state = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(PixsquashEncode("in.png", "out.mpv", c.code, &state), PIXSQ_OK);
    const std::string s = ReadAll("out.mpv");
    ASSERT_GT(s.size(), 12u);
    EXPECT_EQ(s.substr(0, 4), std::string("\0\0\1\xB3", 4));
    const auto* h = reinterpret_cast<const uint8_t*>(s.data()) + 4;
    EXPECT_EQ((h[0] << 4) | (h[1] >> 4), c.width);
    EXPECT_EQ(((h[1] & 0x0F) << 8) | h[2], c.height);
    EXPECT_EQ(h[3] & 0x0F, c.rateCode);
    EXPECT_EQ(s.substr(s.size() - 4), std::string("\0\0\1\xB7", 4));
    EXPECT_EQ(s.find(std::string("\0\0\1\xB5", 4)) != std::string::npos, c.mpeg2);  // MPEG-2 extension
  }
  EXPECT_EQ(state, 6u);
}

TEST(Pixsquash, RefusesWhatIsNoPicture) {
  EnterFreshFolder();
  MakePicture("in.png");
  { std::ofstream("broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n garbage"; }
  uint32_t state = 0;
  EXPECT_EQ(PixsquashEncode("missing.png", "out.mpv", PIXSQ_PAL, &state), PIXSQ_BAD_PICTURE);
  EXPECT_EQ(PixsquashEncode("broken.png", "out.mpv", PIXSQ_PAL, &state), PIXSQ_BAD_PICTURE);
  EXPECT_EQ(PixsquashEncode(".", "out.mpv", PIXSQ_PAL, &state), PIXSQ_BAD_PICTURE);
  EXPECT_EQ(PixsquashEncode("in.png", "out.mpv", 0x42, &state), PIXSQ_BAD_CODE);
  EXPECT_EQ(PixsquashEncode("in.png", "nofolder/out.mpv", PIXSQ_PAL, &state), PIXSQ_WRITE);
  EXPECT_EQ(state, 0u);
}
