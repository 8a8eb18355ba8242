// The extension library bridge and the sector access plug-ins get through the host callback table.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "AppSettings.h"
#include "ImageServices.h"
#include "ImageTestUtil.h"

using namespace imgtest;

namespace {

std::string StubPath() { return Q9D_BRIDGE_STUB; }

// Folder of a path, with its trailing separator.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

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

  // A bare name is loaded from the program's folder and from nowhere else: the stub carries the soname
  // "VOVIDA.V9U" and is loaded already, so a search by the bare name would find it. A missing library is
  // skipped.
  const CString savedFolder = GetAppSettings().m_programFolder;
  const std::string empty = testsupport::MakeTempDir("program") + "/";
  struct Case {
    const char* what;
    std::string folder;
    std::string library;
    bool reached;
  } cases[] = {
      {"beside the program", FolderOf(stub), "VOVIDA.V9U", true},
      {"not beside the program", empty, "VOVIDA.V9U", false},
      {"relative program folder", "tests/bridge/", "VOVIDA.V9U", false},
      {"no program folder", "", "VOVIDA.V9U", false},
      {"missing library", FolderOf(stub), "/nonexistent/VOVIDA.V9U", false},
  };
  for (const Case& c : cases) {
    GetAppSettings().m_programFolder = c.folder;
    std::memset(seen, 0, 16);
    EXPECT_EQ(CallImagePlugin(c.library.c_str(), &reader, FALSE), 1) << c.what;
    EXPECT_EQ(std::string(seen), c.reached ? "layer data" : "") << c.what;
  }
  GetAppSettings().m_programFolder = savedFolder;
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
