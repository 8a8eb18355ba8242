// The pipeline's image for plug-ins, the two image look-ups of the application core, and the
// extension library bridge.
#include "ImageServices.h"

#include <atomic>
#include <cstring>

#include "AppSettings.h"
#include "PathStrings.h"
#include "dynlib.h"

namespace {

// Atomic for the pointer alone: whoever sets it must keep the image alive until it is replaced or
// cleared.
std::atomic<CImageFile*> g_hostImage{nullptr};
// The callbacks take no context argument, so they find their image here; calls of CallImagePlugin
// must therefore not overlap.
CImageFile* g_bridgeImage = nullptr;  // set for the duration of one CallImagePlugin

BOOL BridgeWriteChunk(DWORD fourcc, DWORD offset, const void* data, DWORD bytes) {
  return g_bridgeImage ? g_bridgeImage->WriteChunk(fourcc, offset, data, bytes) : FALSE;
}
BOOL BridgeReadChunk(DWORD fourcc, DWORD offset, void* buffer, DWORD bytes) {
  return g_bridgeImage ? g_bridgeImage->ReadChunk(fourcc, offset, buffer, bytes) : FALSE;
}
BOOL BridgeOpenChunk(DWORD fourcc, DWORD parameter) {
  return g_bridgeImage ? g_bridgeImage->OpenChunk(fourcc, parameter) : FALSE;
}
BOOL BridgeCloseChunk(DWORD fourcc) { return g_bridgeImage ? g_bridgeImage->CloseChunk(fourcc) : FALSE; }
void BridgeGetImageInfo(DWORD fourcc, char* path, ULONGLONG* dataOffset) {
  if (!g_bridgeImage) return;
  if (path) {
    const CString& name = g_bridgeImage->GetWorkPath();
    // One byte is kept for the terminator: a 5000-byte name is cut to 4095 bytes plus the zero.
    const size_t n = std::min(name.size(), kQ9dPathBytes - 1);
    std::memcpy(path, name.data(), n);
    path[n] = 0;
  }
  ULONGLONG offset = 0;
  // Without such a chunk the caller's value stays untouched, so it should be set beforehand.
  if (dataOffset && g_bridgeImage->GetChunkDataOffset(fourcc, &offset)) *dataOffset = offset;
}

}  // namespace

void SetHostImageFile(CImageFile* image) { g_hostImage = image; }
CImageFile* GetHostImageFile() { return g_hostImage; }

BOOL ImageFileSectorIO(int track, DWORD sectorOffset, void* buffer, DWORD bytes, DWORD flags) {
  // Read once, so the null test and the call use the same pointer even if the global changes in
  // between.
  CImageFile* image = g_hostImage;
  if (!image) return FALSE;
  return (flags & 1) ? image->ReadSectors(track, sectorOffset, buffer, bytes)
                     : image->WriteSectors(track, sectorOffset, buffer, bytes);
}

// The title is cleared first, so a failed open can't leave the caller's old text in it.
BOOL GetImageFileTitle(const char* path, CString& title) {
  title.clear();
  CImageFile image;
  if (!path || !image.Open(path)) return FALSE;
  title = image.GetHeaderTitle();
  return TRUE;
}

BOOL ReadImageFileChunk(const char* path, DWORD fourcc, DWORD offset, void* buffer, DWORD bytes) {
  CImageFile image;
  if (!path || !image.Open(path)) return FALSE;
  return image.ReadChunk(fourcc, offset, buffer, bytes);
}

int CallImagePlugin(const char* library, CImageFile* image, BOOL write) {
  if (!library || !*library || !image) return 1;
  CString path = library;
  if (path.find('/') == CString::npos) {
    // Loaded from the program's folder only, never through the library search path.
    CString folder = GetAppSettings().m_programFolder;
    // A relative folder is refused, as the library would otherwise depend on the current
    // directory.
    if (folder.empty() || folder[0] != '/') return 1;
    path = AppendToPath(folder, library);
  }
  // Catches names with a folder that isn't absolute: "plugins/x.so" skips the branch above and
  // ends here.
  if (path[0] != '/') return 1;
  dynlib::Handle handle = dynlib::Load(path);
  if (!handle) return 1;
  // Lives on this stack frame, so the library may use the table only until its entry returns.
  ZEB_Q9DCALLBACKS callbacks{};
  callbacks.dwSize = sizeof(callbacks);
  callbacks.WriteChunk = BridgeWriteChunk;
  callbacks.ReadChunk = BridgeReadChunk;
  callbacks.OpenChunk = BridgeOpenChunk;
  callbacks.CloseChunk = BridgeCloseChunk;
  callbacks.GetImageInfo = BridgeGetImageInfo;
  // Must be set before the entry runs, or every callback would fail; it is cleared again before
  // the library is unloaded.
  g_bridgeImage = image;
  if (auto entry = reinterpret_cast<ZEB_Q9DENTRY>(dynlib::Symbol(handle, write ? "ZEB_Q9DWrite" : "ZEB_Q9DRead")))
    (void)entry(&callbacks);
  g_bridgeImage = nullptr;
  dynlib::Free(handle);
  return 1;
}
