// libFuzzer target: any bytes as an icon file or an executable's icons (first byte even) or as an
// AUTORUN.INF text (first byte odd), which is read, written and read again.
#include <cstdint>
#include <string>
#include <vector>

#include "AutorunText.h"
#include "IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if ((data[0] & 1) == 0) {
    std::vector<AutorunIcon> icons;
    ReadIconData(data + 1, size - 1, icons);
    return 0;
  }
  CAutorunModel model;
  model.iconSource = [](const CString&, std::vector<AutorunIcon>& out) {
    out.resize(1);
    return true;
  };
  ParseAutorunText(std::string(reinterpret_cast<const char*>(data + 1), size - 1), model);
  const CString text = BuildText(model);
  ParseAutorunText(text, model);
  (void)BuildText(model);
  return 0;
}
