// Long operations sent with their immediate bit (closing, finalizing): the drive takes the command at
// once and tells through REQUEST SENSE how far it has come.
#pragma once

#include <functional>

#include "MmcDriver.h"

namespace receng {

// Polls REQUEST SENSE while the drive reports the operation in progress, handing on its progress
// indication (done of total, total 65536) when it gives one. 0 when the operation ended well, else its
// status word.
DWORD FollowImmediate(const MmcDriver& mmc, const std::function<void(int done, unsigned total)>& progress);

}  // namespace receng
