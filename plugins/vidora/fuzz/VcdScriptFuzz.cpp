// libFuzzer target: any bytes as an authoring script. A script the reader takes is written again and must
// read back the same; no quoted field it yields may hold a quote or a line break.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VcdScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vcdauthor;
  const std::string text(reinterpret_cast<const char*>(data), size);
  VcdScript script;
  std::string error;
  if (!ParseScript(text, script, error)) return 0;
  if (!IsQuotableField(script.album)) std::abort();
  for (const ScriptMpegTrack& t : script.tracks)
    if (!IsQuotableField(t.file)) std::abort();
  std::string again;
  if (!FormatScript(script, again, error)) return 0;  // a name token that a quoted field cannot hold
  VcdScript back;
  if (!ParseScript(again, back, error)) std::abort();
  if (back.tracks.size() != script.tracks.size() || back.playlists.size() != script.playlists.size() ||
      back.outputs != script.outputs || back.album != script.album)
    std::abort();
  return 0;
}
