// cddbid LEADOUT OFFSET...: the CD database disc id of a table of contents (logical block addresses as
// cd-info prints them, the first track usually at 0, lead-out first), printed as eight hexadecimal digits.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CddbEntry.h"

namespace {

bool ParseBlock(const char* text, uint32_t& out) {
  if (!*text || std::strlen(text) > 9) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  out = uint32_t(std::strtoul(text, nullptr, 10));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int tracks = argc - 2;
  if (tracks < 1 || tracks > q9cddb::kMaxTracks) {
    std::fprintf(stderr, "usage: cddbid LEADOUT OFFSET... (1 to 99 track offsets)\n");
    return 2;
  }
  uint32_t offsets[100] = {};
  for (int i = 0; i <= tracks; ++i) {
    const char* arg = argv[i + 1];
    uint32_t value;
    if (!ParseBlock(arg, value)) {
      std::fprintf(stderr, "cddbid: not a block address: %s\n", arg);
      return 2;
    }
    offsets[i == 0 ? tracks : i - 1] = value;
  }
  for (int i = 1; i <= tracks; ++i) {
    if (offsets[i] <= offsets[i - 1]) {
      std::fprintf(stderr, "cddbid: addresses must rise, lead-out last\n");
      return 2;
    }
  }
  // The id is computed from frame offsets, which count the two seconds of lead-in before block 0.
  for (int i = 0; i <= tracks; ++i) offsets[i] += 150;
  std::printf("%08x\n", q9cddb::ComputeDiscId(uint8_t(tracks), offsets));
  return 0;
}
