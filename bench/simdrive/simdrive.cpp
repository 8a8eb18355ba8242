// simdrive: disc files of the simulated recorder.
//   simdrive new DISC MEDIUM     a blank medium: cdr, cdrw, dvd-r, dvd+r, dvd-rw, dvd+rw
//   simdrive info DISC           what a drive reports of the disc
//   simdrive export DISC OUT     OUT.bin with OUT.cue and OUT.toc, and OUT-NN.iso for each data track NN
//   simdrive load ISO DISC       a closed disc holding the image as its one data track
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DiscExport.h"
#include "SimDisc.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: simdrive new DISC MEDIUM   (MEDIUM: cdr, cdrw, dvd-r, dvd+r, dvd-rw, dvd+rw)\n"
          "       simdrive info DISC\n"
          "       simdrive export DISC OUT\n"
          "       simdrive load ISO DISC\n");
  return 2;
}

int Fail(const std::string& error) {
  fprintf(stderr, "simdrive: %s\n", error.c_str());
  return 1;
}

// A disc file is never replaced by a new one.
bool Exists(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string error;
  if (command == "new" && argc == 4) {
    simrec::Medium medium;
    if (!simrec::ParseMedium(argv[3], medium)) return Fail(std::string("unknown medium: ") + argv[3]);
    if (Exists(argv[2])) return Fail(std::string(argv[2]) + ": exists already; nothing was changed");
    if (!simrec::DiscFile::Create(argv[2], simrec::MakeBlankDisc(medium), error)) return Fail(error);
    return 0;
  }
  if (command == "info" && argc == 3) {
    simrec::DiscFile file;
    if (!file.Open(argv[2], error, true)) return Fail(error);
    fputs(simdrive::DescribeDisc(file.Disc(), file.WrittenBlocks()).c_str(), stdout);
    return 0;
  }
  if (command == "export" && argc == 4) {
    simrec::DiscFile file;
    if (!file.Open(argv[2], error, true)) return Fail(error);
    std::string report;
    if (!simdrive::ExportDisc(file, argv[3], report, error)) return Fail(error);
    fputs(report.c_str(), stdout);
    return 0;
  }
  if (command == "load" && argc == 4) {
    if (Exists(argv[3])) return Fail(std::string(argv[3]) + ": exists already; nothing was changed");
    if (!simdrive::LoadImage(argv[2], argv[3], error)) return Fail(error);
    return 0;
  }
  return Usage();
}
