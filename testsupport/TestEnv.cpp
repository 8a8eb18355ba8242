#include "TestEnv.h"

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
int g_counter = 0;
}  // namespace

const std::string& ScratchDir() {
  if (g_scratch.empty()) {
    std::string pattern = (fs::temp_directory_path() / "tessaro-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    g_scratch = made ? made : fs::temp_directory_path().string();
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
  setenv("HOME", home.c_str(), 1);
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

}  // namespace testsupport
