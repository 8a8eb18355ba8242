#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DeviceStore.h"
#include "ForeignFolder.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "setupapi.h"

namespace {

// Where the store and its driver copies are made, whatever stands at one of its folders' names.
TEST(DeviceStoreFolder, TheStoresFoldersAreTheUsersOwnOrNothingIsWritten) {
  struct Place {
    const char* planted;  // below the state folder
    bool named;           // the store named by TESSARO_DEVICE_STORE as <state>/devices
  };
  const Place places[] = {{"/varnu", false}, {"/varnu/devices", false}, {"/varnu/devices/drivers", false},
                          {"/devices", true}};
  for (const Place& place : places)
    for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
      SCOPED_TRACE(std::string(place.planted) + ": " + testsupport::ForeignFolderName(kind));
      const std::string state = testsupport::MakeTempDir("state");
      testsupport::ScopedEnv env("XDG_STATE_HOME", state);
      if (place.named)
        env.Set("TESSARO_DEVICE_STORE", state + "/devices");
      else
        env.Unset("TESSARO_DEVICE_STORE");
      const std::string at = state + place.planted;
      for (size_t slash = at.find('/', state.size() + 1); slash != std::string::npos; slash = at.find('/', slash + 1)) {
        ASSERT_EQ(::mkdir(at.substr(0, slash).c_str(), 0700), 0);  // the user's own folders above it
      }
      const testsupport::ForeignFolder planted(at, kind);
      ASSERT_TRUE(planted.Made());
      std::string stored;
      bool created = false;
      const bool driversOnly = std::string(place.planted).ends_with("/drivers");
      if (!driversOnly) {
        EXPECT_EQ(setupapi::WriteDeviceStore({}), setupapi::kWriteFault);
      }
      EXPECT_EQ(setupapi::StoreDriverFile("[Version]\n", stored, created), setupapi::kWriteFault);
      EXPECT_EQ(planted.Fault(), "");
    }
}

}  // namespace
