// The extension library bridge and the sector access plug-ins get through the host callback table.
#include <dlfcn.h>
#include <gtest/gtest.h>


#include "ImageServices.h"
#include "ImageTestUtil.h"

using namespace imgtest;

namespace {

std::string StubPath() { return Q9D_BRIDGE_STUB; }

}  // namespace

TEST(ImageBridge, LibraryStoresAndFetchesItsChunkThroughTheCallbacks) {
  const std::string stub = StubPath();
  ASSERT_TRUE(Exists(stub)) << stub;
  void* keep = dlopen(stub.c_str(), RTLD_NOW);  // keeps the stub's memory between the calls
  ASSERT_NE(keep, nullptr);
  auto* seen = static_cast<char*>(dlsym(keep, "g_stubSeen"));
  ASSERT_NE(seen, nullptr);

  const std::string path = testsupport::MakeTempDir() + "/bridge.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  EXPECT_EQ(CallImagePlugin(stub.c_str(), &image, TRUE), 1);
  EXPECT_EQ(std::string(seen), image.GetWorkPath()) << "the file that holds the image now";
  ASSERT_TRUE(image.Finish());

  CImageFile reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_EQ(CallImagePlugin(stub.c_str(), &reader, FALSE), 1);
  EXPECT_EQ(std::string(seen), "layer data");
  // A library that is not there, or a bare name not beside the program, is skipped.
  EXPECT_EQ(CallImagePlugin("/nonexistent/VOVIDA.V9U", &reader, FALSE), 1);
  EXPECT_EQ(CallImagePlugin("VOVIDA.V9U", &reader, FALSE), 1);
  dlclose(keep);
}

TEST(ImageBridge, SectorAccessOfThePipelinesImage) {
  std::vector<uint8_t> sector = Pattern(2352, 3), back(2352);
  EXPECT_FALSE(ImageFileSectorIO(1, 0, sector.data(), 2352, 0)) << "no image being written";
  const std::string path = testsupport::MakeTempDir() + "/io.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO t = Track(TM_CDDA, 7, 1);
  ASSERT_TRUE(image.AddTrack(&t, 1));
  SetHostImageFile(&image);
  EXPECT_TRUE(ImageFileSectorIO(1, 0, sector.data(), 2352, 0));
  EXPECT_TRUE(ImageFileSectorIO(1, 0, back.data(), 2352, 1));
  SetHostImageFile(nullptr);
  EXPECT_EQ(back, sector);
}
