#include "TestEnv.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {
std::string g_scratch;
pid_t g_scratchOwner = 0;
int g_counter = 0;

// The test process's scratch folder goes when the process ends (not when a child it forked ends), so
// that runs do not pile folders up in the temporary folder. TESSARO_KEEP_SCRATCH keeps it for a look.
void RemoveScratch() {
  if (g_scratch.empty() || getpid() != g_scratchOwner || std::getenv("TESSARO_KEEP_SCRATCH")) return;
  std::error_code ignored;
  fs::remove_all(g_scratch, ignored);
}
}  // namespace

const std::string& ScratchDir() {
  if (g_scratch.empty()) {
    std::string pattern = (fs::temp_directory_path() / "tessaro-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
      g_scratch = made;
      g_scratchOwner = getpid();
      std::atexit(RemoveScratch);
    } else {
      g_scratch = fs::temp_directory_path().string();
    }
  }
  return g_scratch;
}

std::string MakeTempDir(const std::string& hint) {
  fs::path dir = fs::path(ScratchDir()) / (hint + std::to_string(++g_counter));
  fs::create_directories(dir);
  return dir.string();
}

void FreshConfig() {
  std::string home = MakeTempDir("home");
  std::string machine = MakeTempDir("etc");
  std::string runtime = MakeTempDir("run");
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", machine.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  setenv("HOME", home.c_str(), 1);
}

void FreshConfigForEachTest() {
  class FreshConfigListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { FreshConfig(); }
  };
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigListener);
}

std::string HelperDir() {
  const char* dir = std::getenv("TESSARO_TEST_HELPERS");
  if (dir && *dir) return dir;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return fs::path(buf).parent_path().string();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

}  // namespace testsupport
