// The plug-in's settings: the CD-i player is put on a disc by default only when its files are there;
// converted videos go to the program's temporary folder, never to no folder at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "TestEnv.h"
#include "VcdModule.h"
#include "VcdSource.h"
#include "q9prof.h"

namespace {

using namespace vidora;

// Each test writes settings into a folder of its own, gone for the tests after it.
class VidoraSettings : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::FreshConfig(); }
  void TearDown() override { testsupport::FreshConfig(); }
};

TEST_F(VidoraSettings, CdiPlayerIsOnByDefaultOnlyWithItsFiles) {
  const std::string folder = testsupport::MakeTempDir("vidorasettings");
  VcdSettings s;
  LoadSettings(s, folder, "");
  EXPECT_FALSE(s.cdiPlayer) << "no player files beside the plug-in";
  EXPECT_EQ(s.application.path, folder + "/cdi/CDI_VCD.APP");

  ::mkdir((folder + "/cdi").c_str(), 0755);
  std::ofstream(folder + "/cdi/CDI_VCD.APP") << "app";
  LoadSettings(s, folder, "");
  EXPECT_TRUE(s.cdiPlayer);

  // A stored choice holds either way.
  ::unlink((folder + "/cdi/CDI_VCD.APP").c_str());
  s.cdiPlayer = true;
  SaveSettings(s);
  LoadSettings(s, folder, "");
  EXPECT_TRUE(s.cdiPlayer);
}

TEST_F(VidoraSettings, ConversionsGoToTheTemporaryFolder) {
  const std::string temp = testsupport::MakeTempDir("vidoratemp");
  EXPECT_EQ(ChosenConversionFolder("/work"), "/work");
  const char* system = std::getenv("TMPDIR");
  EXPECT_EQ(ChosenConversionFolder(""), system && system[0] == '/' ? std::string(system) : std::string("/tmp"));
  Q9_WriteRegistryString("Directories", "Temporary Files", (temp + "/").c_str(), 1);
  EXPECT_EQ(ChosenConversionFolder("/work"), temp);
  Q9_WriteRegistryString("Directories", "Temporary Files", (temp + "/gone").c_str(), 1);
  EXPECT_EQ(ChosenConversionFolder("/work"), "/work");
}

}  // namespace
