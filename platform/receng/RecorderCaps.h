// A recorder's capabilities as Q9RE_GetRecorderInfo answers them, read without the engine's lock.
#pragma once

#include "receng.h"

namespace receng {

DWORD ReadRecorderInfo(const _q9recengdevice& device, _RECORDER_EX& info);

}  // namespace receng
