// libFuzzer target: any bytes as CD-Text as a disc hands it over (READ TOC form), as packs and as lead-in
// subchannel data, through the parser and the disc image code's entry points.
#include <cstdint>
#include <vector>

#include "cdtext.h"
#include "q9cdtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cdtext::ParseReport report;
  cdtext::ParsePacks(data, size, &report);

  const std::vector<uint8_t> packs = cdtext::SubchannelToPacks(data, size);
  cdtext::ParsePacks(packs.data(), packs.size());

  if (CDTEXT_ENTRY* entries = Q9CDTEXT_ParsePacks(data, DWORD(size))) Q9CDTEXT_FreeEntries(entries);

  const uint8_t* inner = nullptr;
  size_t innerBytes = 0;
  if (!cdtext::StripReadTocPrefix(data, size, &inner, &innerBytes)) innerBytes = 0;
  cdtext::ParsePacks(inner, innerBytes);
  // The caller states the packs size in symbols; here the size the prefix gives, which the block holds.
  DWORD dataBytes = 0;
  const DWORD symbols = DWORD(innerBytes * 4 / 3);
  if (inner && innerBytes % 3 == 0) if (BYTE* leadIn = Q9CDTEXT_PacksToData(symbols, &dataBytes, data)) {
    DWORD packBytes = 0;
    if (BYTE* back = Q9CDTEXT_DataToPacks(leadIn, dataBytes, &packBytes)) Q9CDTEXT_FreeBlock(back);
    Q9CDTEXT_FreeBlock(leadIn);
  }
  DWORD packBytes = 0;
  if (BYTE* back = Q9CDTEXT_DataToPacks(data, DWORD(size), &packBytes)) Q9CDTEXT_FreeBlock(back);
  return 0;
}
