// Reading blocks back from the disc in the selected recorder.
#include <vector>

#include "EngineFixture.h"

namespace {

class ReadBlocksTest : public EngineFixture {};

TEST_F(ReadBlocksTest, ReadsWrittenBlocksOnCdAndDvd) {
  for (simrec::Medium medium : {simrec::Medium::kCdR, simrec::Medium::kDvdPlusR}) {
    Insert(medium);
    ASSERT_EQ(Write(0, 10, 0x11), 0u);
    ASSERT_EQ(Write(10, 6, 0x22), 0u);
    _OPENREADPARAMS open{};
    open.kind = 2;
    ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
    std::vector<BYTE> buffer(16 * 2048);
    DWORD error = 1;
    ASSERT_EQ(Q9RE_ReadBlocks(buffer.data(), 8, 4, 4 * 2048, &error), 0u);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[2 * 2048 - 1], 0x11);
    EXPECT_EQ(buffer[2 * 2048], 0x22);
    EXPECT_EQ(buffer[4 * 2048 - 1], 0x22);
    EXPECT_EQ(Q9RE_CloseRead(nullptr), 0u);
  }
}

TEST_F(ReadBlocksTest, RefusesBadRequests) {
  Insert(simrec::Medium::kCdR);
  ASSERT_EQ(Write(0, 16, 0x11), 0u);
  std::vector<BYTE> buffer(17 * 2048);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 0, 1, 2048, nullptr), RE_NO_RECORDER);  // not opened
  _OPENREADPARAMS open{};
  EXPECT_EQ(Q9RE_OpenRead(&open, nullptr), RE_PARAMETER);  // kind 2 only
  open.kind = 2;
  ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 0, 17, 17 * 2048, nullptr), RE_PARAMETER);
  EXPECT_EQ(Q9RE_ReadBlocks(buffer.data(), 0, 2, 2048, nullptr), RE_PARAMETER);
  DWORD error = 0;
  EXPECT_NE(Q9RE_ReadBlocks(buffer.data(), 5000, 1, 2048, &error), 0u);  // nothing written there
  EXPECT_EQ(error >> 28, 7u);
  EXPECT_EQ(Q9RE_CloseRead(nullptr), 0u);
  EXPECT_EQ(Q9RE_CloseRead(nullptr), RE_PARAMETER);
}

}  // namespace
