// libFuzzer target: any bytes as the CD-Text packs of a disc, read and written back as a copy of the disc
// writes them. Blocks that the builder takes must read back as the same texts, track range and character
// code; a block the builder refuses leaves its output untouched.
#include <cstdint>
#include <vector>

#include "cdtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cdtext;
  const std::vector<Block> read = ParsePacks(data, size);
  std::vector<uint8_t> written{1, 2, 3};
  if (BuildPacks(read, written) != BuildError::kNone) {
    if (written != std::vector<uint8_t>{1, 2, 3}) __builtin_trap();
    return 0;
  }
  const std::vector<Block> again = ParsePacks(written.data(), written.size());
  if (again.size() != read.size()) __builtin_trap();
  for (size_t b = 0; b < read.size(); ++b) {
    if (again[b].items != read[b].items || again[b].firstTrack != read[b].firstTrack ||
        again[b].lastTrack != read[b].lastTrack || again[b].characterCode != read[b].characterCode)
      __builtin_trap();
  }
  return 0;
}
