// libFuzzer target: any bytes as a disc's "$LYRLAP$.INF": read as layerlap reads it, every part checked,
// and a part that passes the checks never names a path that leaves the disc's folders.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LayerlapInfoFile.h"
#include "LayerlapLabels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LayerlapInfo info = ParseLayerlapInfo(std::string_view(reinterpret_cast<const char*>(data), size));
  if (info.chunks.size() > 2) std::abort();
  for (const LayerlapChunkInfo& c : info.chunks) {
    if (CheckLayerlapChunk(c)) continue;
    std::vector<std::string> parts;
    if (!SplitLayerlapPath(c.cdPath, parts) || !IsSafeLayerlapName(c.cdFile)) std::abort();
    for (const std::string& p : parts)
      if (p == ".." || p == "." || p.find('/') != std::string::npos) std::abort();
    if (c.chunkSize >= (uint64_t(1) << 32) || c.lastDisc > 99) std::abort();
    (void)NextLayerlapLabel(c.firstVolume, int(c.part));
  }
  return 0;
}
