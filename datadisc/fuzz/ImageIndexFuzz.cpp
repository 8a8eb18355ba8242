// libFuzzer target: any bytes as an image index file ("scSC") streamed by the on-the-fly reader through
// the data-disc source reader, as a write would stream it. The header's image data file name is replaced
// by a small image file of our own, so that the records behind it are reached; the source files the
// seeds name are this target's own copy (FuzzSources.h).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "FuzzSources.h"
#include "ImageIndexFormat.h"
#include "OnTheFlyReader.h"
#include "ResStrings.h"
#include "SourceReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = FuzzScratch() + "/track";
  static const std::string image = base + ".dat", index = base + ".idx";
  static const bool ready = [] {
    SetResourceLanguage("en");
    InstallSourceReaderAccess();
    std::string blocks(8 * 2048, '\0');
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = char(i * 7);
    return MakeFuzzSources() && WriteFuzzFile(image, blocks);
  }();
  if (!ready) return 0;
  const std::string rebased = WithFuzzSources(data, size);
  std::vector<uint8_t> bytes(rebased.begin(), rebased.end());
  if (bytes.size() >= 284) {
    std::memset(bytes.data() + 12, 0, 284 - 12);
    std::memcpy(bytes.data() + 12, image.c_str(), image.size());
  }
  if (!WriteFuzzFile(index, std::string(bytes.begin(), bytes.end()))) return 0;
  PrepareOnTheFly(nullptr, 0, nullptr);
  constexpr DWORD kChunk = 16 * 2048;
  if (FillOnTheFlyBuffer(index.c_str(), nullptr, kChunk) != 0) {
    static std::vector<char> buffer(kChunk);
    // At most 4 MiB of track: enough to pass every record of a small index.
    for (int i = 0; i < 128; ++i)
      if (FillOnTheFlyBuffer(index.c_str(), buffer.data(), kChunk) < kChunk) break;
  }
  FillOnTheFlyBuffer(index.c_str(), nullptr, 0);
  return 0;
}
