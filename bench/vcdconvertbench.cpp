// The Video CD plug-in's conversion against ffmpeg's own: each video converted by the plug-in (its encoder,
// the walk through the player's buffer and what that walk makes it encode again) and by
// `ffmpeg -target pal-vcd` (or pal-svcd / ntsc-…, by the plug-in's standard for it) on the same cores, wall
// times and their ratio; with --psnr SECONDS also the luma PSNR of the plug-in's first SECONDS against the
// source scaled to the disc's picture.
//   vcdconvertbench [--svcd] [--psnr SECONDS] OUT_DIR VIDEO…
// The exit status is 0 when every video was converted by both.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DecoderBuffer.h"
#include "StreamScan.h"
#include "VcdModule.h"
#include "VcdSource.h"
#include "support/ScopedRunFolder.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program; its standard error (where ffmpeg reports) into err when given. The exit status.
int Run(const std::vector<std::string>& argv, std::string* err = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (err && ::pipe(pipeFds) != 0) return -1;
  // Made before the fork: the child of a threaded program calls only async-signal-safe functions.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (err) {
      ::dup2(pipeFds[1], 2);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (err) {
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) err->append(buffer, size_t(n));
    ::close(pipeFds[0]);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Luma PSNR of the first seconds of a conversion against its source scaled to the conversion's picture and
// rate. The pictures are paired by their time from each stream's first picture: a program stream's video
// starts later than a source's (the player's start-up delay), and pairing by clock or by count compares
// pictures frames apart.
double LumaPsnr(const std::string& converted, const std::string& source, const video::TargetFormat& f,
                double seconds) {
  std::string err;
  const std::string rate = std::to_string(f.rateNum) + "/" + std::to_string(f.rateDen);
  Run({"ffmpeg", "-hide_banner", "-nostats", "-t", std::to_string(seconds), "-i", converted, "-t",
       std::to_string(seconds), "-i", source, "-lavfi",
       "[1:v]setpts=PTS-STARTPTS,fps=" + rate + ",scale=" + std::to_string(f.width) + ":" +
           std::to_string(f.height) + ":flags=bicubic,format=yuv420p[r];[0:v]setpts=PTS-STARTPTS,format=yuv420p[c];" +
           "[c][r]psnr",
       "-f", "null", "-"},
      &err);
  const size_t at = err.rfind("PSNR y:");
  return at == std::string::npos ? 0 : std::atof(err.c_str() + at + 7);
}

}  // namespace

int main(int argc, char** argv) {
  bool superVcd = false;
  double psnrSeconds = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "--svcd")
      superVcd = true;
    else if (option == "--psnr" && i + 1 < argc)
      psnrSeconds = std::atof(argv[++i]);
    else
      break;
  }
  if (argc - i < 2) {
    std::fprintf(stderr, "usage: vcdconvertbench [--svcd] [--psnr SECONDS] OUT_DIR VIDEO...\n");
    return 2;
  }
  const std::string out = argv[i++];
  ScopedRunFolder run("vcdconvertbench");
  run.Use();
  vidora::SetMessageHandler([](const std::string& text, UINT) {
    std::printf("message: %s\n", text.c_str());
    return IDOK;
  });
  vidora::TheModule().superVcd = superVcd;
  bool ok = true;
  for (; i < argc; ++i) {
    const std::string source = argv[i];
    vidora::CVcdInstance t;
    if (!vidora::SetSourceFile(t, source, superVcd)) {
      std::printf("%s: refused\n", source.c_str());
      ok = false;
      continue;
    }
    t.pal = t.sourceFrameRate < 26.0;
    const std::string mine = out + "/" + Name(source) + (superVcd ? ".svd" : ".mpg");
    const std::string theirs = out + "/" + Name(source) + ".ffmpeg.mpg";
    std::string error;
    double start = Now();
    const bool converted = vidora::ConvertTrack(t, superVcd, mine, {}, error) == video::ConvertResult::kDone;
    const double mySeconds = Now() - start;
    const std::string target = std::string(t.pal ? "pal-" : "ntsc-") + (superVcd ? "svcd" : "vcd");
    start = Now();
    const bool ffmpegDone = Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source, "-target", target,
                                 theirs}) == 0;
    const double theirSeconds = Now() - start;
    if (!converted || !ffmpegDone) {
      std::printf("%s: failed (%s)\n", source.c_str(), converted ? "ffmpeg" : error.c_str());
      ok = false;
      continue;
    }
    video::StreamScan scan;
    video::ScanProgramStream(mine, 0xE0, scan);
    // Whether the walk made it encode again with coarser steps anywhere (its log's note says so).
    std::ifstream logFile(mine + ".log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), {});
    const bool coarser = log.find(vidora::Text(vidora::IDS_VCD_NOTE_COARSER)) != std::string::npos;
    std::printf("%s: plug-in %.2f s, ffmpeg -target %s %.2f s, ratio %.2f; buffer at most %llu bytes, %u late, %s",
                source.c_str(), mySeconds, target.c_str(), theirSeconds, mySeconds / theirSeconds,
                static_cast<unsigned long long>(scan.mostVideoHeld), scan.latePictures,
                coarser ? "coarser steps in places" : "the standard's steps throughout");
    if (psnrSeconds > 0) {
      const video::TargetFormat f = video::GetTargetFormat(vidora::ParamsFor(t, superVcd));
      std::printf("; luma PSNR of the first %.0f s %.2f dB", psnrSeconds,
                  LumaPsnr(mine, source, f, psnrSeconds));
    }
    std::printf("\n");
  }
  return ok ? 0 : 1;
}
