#include "TestTools.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumvol_test {

ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[65536];
  ssize_t k;
  while ((k = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(k));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (r.status == 127) r.status = -1;
  return r;
}

bool HaveTool(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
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

std::string ReadBlocks(const std::string& image, uint64_t block, uint32_t count) {
  std::ifstream f(image, std::ios::binary);
  f.seekg(std::streamoff(block * 2048));
  std::string s(size_t(count) * 2048, '\0');
  f.read(s.data(), std::streamsize(s.size()));
  s.resize(size_t(f.gcount()));
  return s;
}

}  // namespace lumvol_test
