// The program's bitmap resources by id, as packed DIBs. The splash picture (260) and the wait
// animation strip (283: frames of 100 x 100 pixels on magenta) are built in; modules may register more.
#pragma once

#include <cstdint>
#include <vector>

#include "wintypes.h"

constexpr UINT IDB_SPLASH = 260;
constexpr UINT IDB_WAIT_ANIMATION = 283;
constexpr int kWaitAnimationFrameSize = 100;

void RegisterBitmapResource(UINT id, std::vector<uint8_t> packedDib);
// The packed DIB of a bitmap resource; empty when there is none.
std::vector<uint8_t> LoadBitmapResource(UINT id);
