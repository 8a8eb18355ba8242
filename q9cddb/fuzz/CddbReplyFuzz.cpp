// libFuzzer target: any bytes as a CD database reply: read as an xmcd entry into a disc record (title split,
// texts freed again), and every line as an inexact match, a site and a reply to a submission. The track
// count never passes 99.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CddbEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CddbDisc disc{};
  disc.size = sizeof disc;
  bool sawDiscId = false;
  q9cddb::ParseXmcdEntry(&disc, text, sawDiscId);
  if (disc.tracks > q9cddb::kMaxTracks) std::abort();
  q9cddb::SplitDiscTitle(&disc);
  q9cddb::FreeDiscTexts(&disc);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    CddbCandidate candidate;
    q9cddb::ParseCandidateLine(line, candidate);
    q9cddb::CddbSite site;
    q9cddb::ParseSiteLine(line, site);
    q9cddb::GetSubmitErrorText(line);
  }
  return 0;
}
