// The program's bitmap resources by id, as packed DIBs. The splash picture (260) and the wait
// animation strip (283: frames of 100 x 100 pixels on magenta) are built in; modules may register more.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "wintypes.h"

constexpr UINT IDB_SPLASH = 260;
constexpr UINT IDB_WAIT_ANIMATION = 283;
constexpr int kWaitAnimationFrameSize = 100;

// The splash picture's size, and where and how large it writes the program's name: the largest font that
// shows the whole name right of the disc on one line, else wrapped at spaces.
inline constexpr QSize kSplashPictureSize{420, 240};
struct SplashNameLayout {
  QFont font;
  QRect rect;
  int flags;  // Qt::AlignmentFlag and Qt::TextFlag
};
SplashNameLayout LayOutSplashName(const QString& name);

void RegisterBitmapResource(UINT id, std::vector<uint8_t> packedDib);
// The packed DIB of a bitmap resource; empty when there is none.
std::vector<uint8_t> LoadBitmapResource(UINT id);
