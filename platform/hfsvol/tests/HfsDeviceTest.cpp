// Volumes on SCSI disks and CDs through the plain transport, served by a simulated disk that holds an image:
// the block size from MODE SENSE (or INQUIRY when no block descriptor comes), the partition map in 512- and
// 2048-byte blocks, and reads across device blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "HfsFixture.h"
#include "ScsiBus.h"
#include "SimDiskBus.h"
#include "aspi.h"
#include "hfsvol.h"

namespace {

class HfsDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Q9volInit(); }
  void TearDown() override {
    AspiClose();
    aspi::SetBuses({});
  }
  std::shared_ptr<SimDiskBus> Serve(const std::string& image, DWORD blockSize, bool descriptor) {
    auto bus = std::make_shared<SimDiskBus>(image, blockSize, descriptor);
    aspi::SetBuses({bus});
    HOST_ADAPTER* head = nullptr;
    EXPECT_EQ(AspiOpen(&head), 0u);
    return bus;
  }
  // A disc image: partition map, the volume at block 64 (512-byte blocks), padded to whole 2048-byte blocks.
  std::string MapAndVolume(const std::string& volume) {
    BYTE map[2048];
    BYTE name[32];
    CStrToPStr(name, "Dev Vol");
    Q9volBuildPartitionMap(DWORD(volume.size() / 512), 64, name, map);
    std::string disc(reinterpret_cast<const char*>(map), sizeof map);
    disc.resize(64 * 512, '\0');
    disc += volume;
    disc.resize((disc.size() + 2047) / 2048 * 2048, '\0');
    return disc;
  }
  HfsScratch s_;
};

TEST_F(HfsDeviceTest, DiskAndCdVolumesListAndReadAsTheImage) {
  if (!HaveHfsutils()) GTEST_SKIP() << "hfsutils (hformat, hcopy) not installed";
  ASSERT_TRUE(s_.Run("dd if=/dev/zero of=v.img bs=1k count=800 2>/dev/null && hformat -l \"Dev Vol\" v.img "
                     ">/dev/null && echo one > a && hmount v.img >/dev/null && hcopy -r a :one && humount >/dev/null"));
  const std::string volume = s_.ReadFile("v.img");
  const std::string disc = MapAndVolume(volume);
  struct Case {
    DWORD blockSize;
    bool descriptor;
  } cases[] = {{512, true}, {2048, true}, {2048, false}, {512, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blockSize << (c.descriptor ? " with" : " without") << " descriptor");
    auto bus = Serve(disc, c.blockSize, c.descriptor);
    HFS_PARTITION_INFO parts[2];
    int count = 2;
    ASSERT_EQ(Q9volGetPartitions(0, 1, 0, &count, parts), HFS_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(parts[0].volumeName, "Dev Vol");
    EXPECT_EQ(parts[0].startBlock, 64u);
    short ref = 0;
    ASSERT_EQ(Q9volMountDevice(0, 1, 1, nullptr, &ref), HFS_OK);
    BYTE name[32] = {};
    HFS_CATINFO info;
    info.vRefNum = ref;
    info.dirId = kHfsRootFolderId;
    info.index = 1;
    info.name = name;
    ASSERT_EQ(Q9volGetCatInfo(&info), HFS_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "one");
    EXPECT_EQ(info.dataLogicalLength, 4u);
    // 100 bytes at offset 700 of the volume, and 5 blocks from block 6: pieces of device blocks.
    BYTE bytes[2560];
    DWORD n = 100;
    ASSERT_EQ(Q9volRead(ref, HFS_AREA_VOLUME, &n, 700, bytes), HFS_OK);
    EXPECT_EQ(std::memcmp(bytes, volume.data() + 700, 100), 0);
    n = 2560;
    ASSERT_EQ(Q9volRead(ref, HFS_AREA_VOLUME, &n, 6 * 512, bytes), HFS_OK);
    EXPECT_EQ(std::memcmp(bytes, volume.data() + 6 * 512, 2560), 0);
    n = 4;
    EXPECT_EQ(Q9volWrite(ref, HFS_AREA_VOLUME, &n, 0, bytes), HFS_WRITE_PROTECTED);
    EXPECT_EQ(Q9volUnmount(ref), HFS_OK);
    EXPECT_EQ(Q9volGetPartitions(0, 8, 1, nullptr, parts), HFS_BAD_ARGUMENT);  // targets go to 7
    AspiClose();
  }
}

TEST_F(HfsDeviceTest, DiskWithoutAPartitionMapHasNoVolumes) {
  Serve(std::string(64 * 1024, '\0'), 512, true);
  HFS_PARTITION_INFO parts[1];
  int count = 1;
  EXPECT_EQ(Q9volGetPartitions(0, 1, 0, &count, parts), HFS_NO_PARTITION_MAP);
  EXPECT_EQ(count, 0);
  short ref = 0;
  EXPECT_EQ(Q9volMountDevice(0, 1, 1, nullptr, &ref), HFS_NO_PARTITION_MAP);
}

}  // namespace
