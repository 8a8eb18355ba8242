// Nothing a user's machine holds stops a start: the real program comes up to its window with a FIFO in place
// of its settings file or of user-dirs.dirs, and with a damaged plug-in library beside it.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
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

std::string ReadBytes(const std::string& path) { return testsupport::ReadFile(path); }

bool WriteProgramFile(const std::string& path, const std::string& bytes) {
  return testsupport::WriteFile(path, bytes) && chmod(path.c_str(), 0755) == 0;
}

// The Video CD plug-in with its dynamic section overwritten (the file's size intact): the dynamic loader dies
// on it. The program beside it comes up without it and names it in its log.
TEST(StartSurvives, APluginWithItsDynamicSectionOverwritten) {
  testsupport::ScopedEnv cache("XDG_CACHE_HOME", "");
  programchild::FreshHome();
  const std::string built = std::string(TESSARO_BIN).substr(0, std::string(TESSARO_BIN).rfind('/'));
  std::string plugin = ReadBytes(built + "/vidora.Q9L");
  ASSERT_GT(plugin.size(), sizeof(ElfW(Ehdr)));
  ElfW(Ehdr) header;
  std::memcpy(&header, plugin.data(), sizeof header);
  bool overwritten = false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, plugin.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    std::fill_n(plugin.begin() + std::ptrdiff_t(segment.p_offset), segment.p_filesz, '\0');
    overwritten = true;
  }
  ASSERT_TRUE(overwritten);
  // The program folder: the program and its probe as the build lays them out, and the damaged plug-in.
  const std::string folder = testsupport::MakeTempDir("program");
  ASSERT_TRUE(WriteProgramFile(folder + "/tessaro", ReadBytes(TESSARO_BIN)));
  ASSERT_TRUE(WriteProgramFile(folder + "/libprobe", ReadBytes(built + "/libprobe")));
  ASSERT_TRUE(testsupport::WriteFile(folder + "/vidora.Q9L", plugin));
  std::string log;
  EXPECT_TRUE(programchild::ComesUpAndCloses(folder + "/tessaro", &log));
  EXPECT_NE(log.find("library " + folder + "/vidora.Q9L skipped: damaged library"), std::string::npos) << log;
}

}  // namespace
