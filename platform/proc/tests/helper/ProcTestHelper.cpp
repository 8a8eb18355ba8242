// Started by the proc tests.
//   proc_test_helper record <file> [args...]  writes its working folder, then each argument NUL-ended
//   proc_test_helper exit <code>              exits with that code
//   proc_test_helper kill                     dies by SIGKILL
//   proc_test_helper sleep <ms>               sleeps, then exits 0
//   proc_test_helper fds <file>               writes the numbers of its open descriptors above 2
//   xdg-open <arg>  (a link to this program)  records like "record" into $PROC_TEST_RECORD; so does a
//                                             link of any other name
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Writes atomically, so a test that polls for the file never sees half of it.
int WriteRecord(const std::string& file, const std::string& content) {
  std::string temp = file + ".part";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return 3;
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
  return std::rename(temp.c_str(), file.c_str()) == 0 ? 0 : 4;
}

int Record(const std::string& file, int argc, char** argv, int first) {
  char cwd[4096];
  std::string content = getcwd(cwd, sizeof cwd) ? cwd : "?";
  content += '\n';
  for (int i = first; i < argc; ++i) {
    content += argv[i];
    content += '\0';
  }
  return WriteRecord(file, content);
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  const std::string name = self.substr(self.rfind('/') + 1);
  if (name != "proc_test_helper") {
    const char* file = std::getenv("PROC_TEST_RECORD");
    return file ? Record(file, argc, argv, 1) : 2;
  }
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "record" && argc >= 3) return Record(argv[2], argc, argv, 3);
  if (mode == "exit" && argc >= 3) return std::atoi(argv[2]);
  if (mode == "kill") raise(SIGKILL);
  if (mode == "sleep" && argc >= 3) {
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == "fds" && argc >= 3) {
    std::string open;
    for (int fd = 3; fd < 256; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) open += std::to_string(fd) + " ";
    }
    return WriteRecord(argv[2], open);
  }
  return 2;
}
