// xtraforge: the CD Extra builder. An audio plug-in hands it the project file of an Enhanced CD; it builds
// the data session (CDPLUS with INFO.CDP and the SUB_INFO files, PICTURES with each picture as JPEG and
// MPEG stills, AUDIO entries pointing into the audio tracks) in the host's data-disc tree and writes it as
// raw Mode 2 sectors into a data-track image file or the host's disc image. It works on the calling
// program's formatter, which the program exports (IsoFmt... entries); without it every build fails.
#pragma once

#include "wintypes.h"

struct ZEB_CALLBACKS;

// Flags of CDPlusBuilder.
enum : DWORD {
  CDP_FLAG_NO_EXTRA_GAP = 0x02,      // no 2-block gap between the audio tracks
  CDP_FLAG_SESSION_FROM_DISC = 0x08, // the session starts where the disc in the recorder can be written
  CDP_FLAG_TO_HOST = 0x40,           // sectors go to the host's disc image (also with an empty image path)
};

// The library's only exports; everything else in it is hidden.
#define CDP_EXPORT __attribute__((visibility("default")))

extern "C" {
// Keeps the host table for the following builds; 1.
CDP_EXPORT int CDPSetCallbacks(ZEB_CALLBACKS* callbacks);
// 1 when the data session was built, 0 after a failure (the reason was shown). One build at a time.
CDP_EXPORT int CDPlusBuilder(void* unused1, const CString* projectFile, const CString* imageFile, void* unused2, DWORD flags);
}
