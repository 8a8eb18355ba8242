// The formatter's C entry points the builder calls. They are the host program's own (the one volume its
// data-disc tree and AddTreeEntry work on), looked up by name in the running process: the builder carries
// no formatter of its own.
#pragma once

#include "lumvol.h"

namespace xtra {

struct FormatterLink {
  decltype(&IsoFmtGetVolume) getVolume = nullptr;
  decltype(&IsoFmtSetFileAccess) setFileAccess = nullptr;
  decltype(&IsoFmtGetResult) getResult = nullptr;
  decltype(&IsoFmtSetSessionStart) setSessionStart = nullptr;
  decltype(&IsoFmtSetOption) setOption = nullptr;
  decltype(&IsoFmtSetVolumeLabel) setVolumeLabel = nullptr;
  decltype(&IsoFmtClearResult) clearResult = nullptr;
  decltype(&IsoFmtEnableJoliet) enableJoliet = nullptr;
  decltype(&IsoFmtLayout) layout = nullptr;
  decltype(&IsoFmtWriteVolume) writeVolume = nullptr;
};

// The program's formatter; null when the process exports none (or not every entry above).
const FormatterLink* Formatter();

}  // namespace xtra
