#include "TestTools.h"

#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumvol_test {

ToolResult RunTool(const std::vector<std::string>& argv) {
  testsupport::ToolOutput run = testsupport::RunTool(argv);
  ToolResult r;
  r.out = std::move(run.out);
  r.status = run.status;
  return r;
}

void WritePatternFile(const std::string& path, uint64_t size, unsigned seed) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  std::string chunk(65536, '\0');
  uint64_t x = seed * 2654435761u + 1;
  for (uint64_t done = 0; done < size;) {
    for (char& c : chunk) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      c = char(x >> 56);
    }
    uint64_t n = std::min<uint64_t>(chunk.size(), size - done);
    f.write(chunk.data(), std::streamsize(n));
    done += n;
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void AppendRunOut(const std::string& image, uint64_t volumeBlocks) {
  std::ofstream f(image, std::ios::binary | std::ios::app);
  const std::string zeros(size_t(volumeBlocks >= 150 ? 150 : 300) * 2048, '\0');
  f.write(zeros.data(), std::streamsize(zeros.size()));
}

std::string ReadBlocks(const std::string& image, uint64_t block, uint32_t count) {
  std::ifstream f(image, std::ios::binary);
  f.seekg(std::streamoff(block * 2048));
  std::string s(size_t(count) * 2048, '\0');
  f.read(s.data(), std::streamsize(s.size()));
  s.resize(size_t(f.gcount()));
  return s;
}

}  // namespace lumvol_test
