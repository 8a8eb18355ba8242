// The identities the image index keeps of its source paths: found by path, the later of one path's two
// identities wins, and paths added after a look-up are found too.
#include <gtest/gtest.h>

#include <string>

#include "SourceIdentities.h"

TEST(SourceIdentities, LaterIdentityOfAPathWinsAndLateAdditionsAreFound) {
  SourceIdentities ids;
  for (int i = 0; i < 1000; ++i) ids.Add("/src/file" + std::to_string(i), 7, uint64_t(i));
  ids.Add("/src/file5", 8, 500);  // the same path added again, its file replaced meanwhile
  uint64_t device = 0, inode = 0;
  ASSERT_TRUE(ids.Find("/src/file5", device, inode));
  EXPECT_EQ(device, 8u);
  EXPECT_EQ(inode, 500u);
  ASSERT_TRUE(ids.Find("/src/file999", device, inode));
  EXPECT_EQ(inode, 999u);
  EXPECT_FALSE(ids.Find("/src/file1000", device, inode));
  EXPECT_FALSE(ids.Find("/src/file", device, inode));

  ids.Add("/src/file1000", 9, 1000);  // a later disc of a spanned set
  ids.Add("/src/file6", 9, 600);
  ASSERT_TRUE(ids.Find("/src/file1000", device, inode));
  EXPECT_EQ(inode, 1000u);
  ASSERT_TRUE(ids.Find("/src/file6", device, inode));
  EXPECT_EQ(inode, 600u);
  ASSERT_TRUE(ids.Find("/src/file5", device, inode));
  EXPECT_EQ(inode, 500u);

  ids.Clear();
  EXPECT_FALSE(ids.Find("/src/file5", device, inode));
}
