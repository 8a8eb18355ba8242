// Services around the disc image file: the image the write pipeline is making (reached by plug-ins
// through the host callback table's ImageSectorIO entry) and the bridge to the extension library.
#pragma once

#include "ImageFile.h"
#include "wintypes.h"

// The write pipeline's image while it writes one (null otherwise). Not owned.
void SetHostImageFile(CImageFile* image);
CImageFile* GetHostImageFile();

// What ZEB_CALLBACKS.ImageSectorIO does (the plug-in host's HostImageSectorIO forwards here): with flag
// bit 0 reads, else writes, sectors of track n of the image the write pipeline is making, from sector
// offset on. FALSE without such an image.
BOOL ImageFileSectorIO(int track, DWORD sectorOffset, void* buffer, DWORD bytes, DWORD flags);

// The record handed to the extension library's "ZEB_Q9DWrite" / "ZEB_Q9DRead". Every entry returns 0
// when no image is current. GetImageInfo copies the image's file name into path, truncated to fit
// kQ9dPathBytes bytes with its terminator, and the data offset of the first chunk of that fourcc.
inline constexpr size_t kQ9dPathBytes = 4096;
extern "C" {
struct ZEB_Q9DCALLBACKS {
  DWORD dwSize;  // sizeof(ZEB_Q9DCALLBACKS)
  BOOL (*WriteChunk)(DWORD fourcc, DWORD offset, const void* data, DWORD bytes);
  BOOL (*ReadChunk)(DWORD fourcc, DWORD offset, void* buffer, DWORD bytes);
  BOOL (*OpenChunk)(DWORD fourcc, DWORD parameter);
  BOOL (*CloseChunk)(DWORD fourcc);
  void (*GetImageInfo)(DWORD fourcc, char* path, ULONGLONG* dataOffset);
};
typedef BOOL (*ZEB_Q9DENTRY)(ZEB_Q9DCALLBACKS* callbacks);
}

// Runs the extension library's write or read entry on the image. A library name without a folder is
// looked for in the program's folder only; a missing library or entry is skipped. Always 1.
int CallImagePlugin(const char* library, CImageFile* image, BOOL write);
