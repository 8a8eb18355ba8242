// A stand-in extension library for the image bridge tests: its write entry stores a chunk of its own
// and notes the image's name; its read entry reads the chunk back into g_stubSeen.
#include <cstring>

#include "ImageServices.h"

extern "C" {

__attribute__((visibility("default"))) char g_stubSeen[kQ9dPathBytes + 64];

__attribute__((visibility("default"))) BOOL ZEB_Q9DWrite(ZEB_Q9DCALLBACKS* cb) {
  const DWORD fourcc = 'V' | 'O' << 8 | 'V' << 16 | 'D' << 24;
  if (!cb || cb->dwSize != sizeof(ZEB_Q9DCALLBACKS)) return FALSE;
  if (!cb->OpenChunk(fourcc, 5) || !cb->WriteChunk(fourcc, 0, "layer data", 10) || !cb->CloseChunk(fourcc))
    return FALSE;
  ULONGLONG offset = 0;
  cb->GetImageInfo(fourcc, g_stubSeen, &offset);
  return TRUE;
}

__attribute__((visibility("default"))) BOOL ZEB_Q9DRead(ZEB_Q9DCALLBACKS* cb) {
  const DWORD fourcc = 'V' | 'O' << 8 | 'V' << 16 | 'D' << 24;
  std::memset(g_stubSeen, 0, sizeof(g_stubSeen));
  return cb->ReadChunk(fourcc, 0, g_stubSeen, 10);
}
}
