// libFuzzer target: any bytes as rich text (About, notices): parsed into runs, turned into plain text and
// into HTML. Nothing but text formatting comes out: no tag of the input reaches the HTML.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CString text(reinterpret_cast<const char*>(data), size);
  IsRtfText(text);
  const std::vector<RtfRun> runs = ParseRtf(text);
  const CString plain = RtfToPlainText(text);
  for (bool colors : {true, false}) {
    const CString html = RtfToHtml(text, colors);
    if (html.find("<script") != CString::npos || html.find("<img") != CString::npos) std::abort();
  }
  (void)runs;
  (void)plain;
  return 0;
}
