// libFuzzer target: any bytes as an icon file or an executable whose icons the autorun page shows. The
// icons kept never hold more bytes than the file and one image.
#include <cstdint>
#include <vector>

#include "IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<AutorunIcon> icons;
  ReadIconData(data, size, icons);
  size_t kept = 0;
  for (const AutorunIcon& icon : icons) kept += icon.ico.size() - 22;
  if (kept > size + (4u << 20)) __builtin_trap();
  return 0;
}
