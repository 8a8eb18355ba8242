#include <gtest/gtest.h>

#include "CddbEntry.h"

namespace {

using q9cddb::ComputeDiscId;

TEST(DiscId, PublishedValuesAndLeadIn) {
  uint32_t two[100] = {150, 20150, 40150};
  EXPECT_EQ(ComputeDiscId(2, two), 0x12021502u);

  // Offsets from 0: the lead-in is added in the caller's table, lead-out included.
  uint32_t fromZero[100] = {0, 8850, 19850, 30000};
  uint32_t withLeadIn[100] = {150, 9000, 20000, 30150};
  EXPECT_EQ(ComputeDiscId(3, fromZero), ComputeDiscId(3, withLeadIn));
  EXPECT_EQ(fromZero[0], 150u);
  EXPECT_EQ(fromZero[3], 30150u);

  EXPECT_EQ(q9cddb::DigitSum(0), 0);
  EXPECT_EQ(q9cddb::DigitSum(-5), 0);
  EXPECT_EQ(q9cddb::DigitSum(268), 16);
}

}  // namespace
