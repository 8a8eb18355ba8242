// Data-disc image benchmark: makes an ISO 9660 data project with Joliet from the contents of SRC_DIR and
// writes its complete track (volume and run-out) to OUT.ISO through the data-disc job: build of the image
// data file and index, then the track streamed through the job's FillBuffer in the write pipeline's
// chunks (16 blocks; MKDATAIMAGE_CHUNK=n blocks to try another size). Prints the time of each step. The
// settings live in a folder beside OUT.ISO for the run.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "FsEntry.h"
#include "MessageService.h"
#include "ProjectTypes.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdataimage SRC_DIR OUT.ISO\n");
    return 2;
  }
  std::string src = argv[1];
  while (src.size() > 1 && src.back() == '/') src.pop_back();
  const std::string out = argv[2];
  const std::string work = Folder(out);
  const std::string config = work + "/mkdataimage-config";
  mkdir(config.c_str(), 0700);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
  setenv("TMPDIR", config.c_str(), 1);  // the build's report log
  GetAppState().startingUp = false;
  AppSettingKeys();
  CAppSettings& settings = GetAppSettings();
  settings.m_isoNames = 2;
  settings.m_generateJoliet = TRUE;
  ScopedScriptedMessages messages;

  auto start = std::chrono::steady_clock::now();
  CCDJobFSys* job = new CCDJobFSys();
  job->Create("mkdataimage");
  job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_NEW);
  job->New();
  DIR* dir = opendir(src.c_str());
  if (!dir) {
    std::fprintf(stderr, "mkdataimage: cannot read %s\n", src.c_str());
    return 1;
  }
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FsFindData find;
    if (!FsFindDataFromPath(src + "/" + name, find)) continue;
    root->AddFromSource(&find, src.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr,
                        (find.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, nullptr);
  }
  closedir(dir);
  const double tree = Seconds(start);

  auto buildStart = std::chrono::steady_clock::now();
  if (job->Build(nullptr, 0, work.c_str(), nullptr, 0) != 1) {
    std::fprintf(stderr, "mkdataimage: the build failed\n");
    return 1;
  }
  ZEB_TRACKINFO track{};
  job->GetTracks(&track, 1);
  const double build = Seconds(buildStart);

  auto streamStart = std::chrono::steady_clock::now();
  int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0 || job->FillBuffer(0, nullptr, 1) == 0) {
    std::fprintf(stderr, "mkdataimage: cannot write %s\n", out.c_str());
    return 1;
  }
  const uint64_t total = uint64_t(track.dwLength) * 2048;
  const size_t chunkBlocks = getenv("MKDATAIMAGE_CHUNK") ? size_t(atoi(getenv("MKDATAIMAGE_CHUNK"))) : 16;
  std::vector<char> buffer(chunkBlocks * 2048);  // the write pipeline copies 16 blocks at a time
  uint64_t done = 0;
  while (done < total) {
    DWORD want = DWORD(std::min<uint64_t>(buffer.size(), total - done));
    DWORD got = job->FillBuffer(0, buffer.data(), want);
    if (got != want || write(fd, buffer.data(), got) != ssize_t(got)) {
      std::fprintf(stderr, "mkdataimage: the track ended early\n");
      return 1;
    }
    done += got;
  }
  job->FillBuffer(0, nullptr, 0);
  if (close(fd) != 0) return 1;
  const double stream = Seconds(streamStart);
  messages.Answer(IDNO);
  job->Discard();
  delete job;
  std::printf("tree %.2f s, build %.2f s, stream %.2f s, total %.2f s, %llu blocks, %.1f MB/s\n", tree, build,
              stream, Seconds(start), static_cast<unsigned long long>(track.dwLength),
              double(total) / 1e6 / Seconds(start));
  return 0;
}
