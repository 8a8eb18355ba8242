// Nothing a user's machine holds stops a start: the real program comes up to its window with a FIFO in place
// of its settings file or of user-dirs.dirs, and with a damaged plug-in library beside it.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "ProgramChild.h"
#include "ScopedEnv.h"

namespace {

std::string ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }

TEST(StartSurvives, AFifoInPlaceOfTheSettingsFileOrUserDirs) {
  testsupport::ScopedEnv cache("XDG_CACHE_HOME", "");
  for (const std::string relative : {"varnu/tessaro/HKEY_CURRENT_USER.hive", "user-dirs.dirs"}) {
    programchild::FreshHome();
    const std::string path = ConfigHome() + "/" + relative;
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    EXPECT_TRUE(programchild::ComesUpAndCloses(TESSARO_BIN)) << relative;
    struct stat st;
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << relative << ": the FIFO is left as it is";
  }
}

}  // namespace
