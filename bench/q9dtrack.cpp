// q9dtrack IMAGE.q9d TRACK OUT: writes the user data of a data track of a disc image (2048 bytes a block)
// to OUT, so outside tools (isoinfo, osirrox) can read it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageFileBinCue.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: q9dtrack IMAGE.q9d TRACK OUT\n");
    return 2;
  }
  std::string error;
  int blocks = 0;
  if (!ExportDataTrackUserData(argv[1], std::atoi(argv[2]), argv[3], error, &blocks)) {
    std::fprintf(stderr, "q9dtrack: %s\n", error.c_str());
    return 1;
  }
  std::printf("track %s: %d blocks\n", argv[2], blocks);
  return 0;
}
