// libFuzzer target: any bytes as a registry hive file. A hive that parses writes back into a text that
// parses into the same keys and values.
#include <cstdint>
#include <string>
#include <string_view>

#include "HiveFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<registry::HiveKey> root = registry::ParseHive(text);
  if (!root) return 0;
  const std::string written = registry::SerializeHive(*root);
  std::unique_ptr<registry::HiveKey> again = registry::ParseHive(written);
  if (!again || registry::SerializeHive(*again) != written) __builtin_trap();  // a saved hive must read back
  return 0;
}
