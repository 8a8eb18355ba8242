// The plug-in's settings: the CD-i player is put on a disc by default only when its files are there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TestEnv.h"
#include "VcdModule.h"
#include "q9prof.h"

namespace {

using namespace vidora;

TEST(VidoraSettings, CdiPlayerIsOnByDefaultOnlyWithItsFiles) {
  const std::string folder = testsupport::MakeTempDir("vidorasettings");
  testsupport::FreshConfig();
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

}  // namespace
