/*
 * Builds the data disc as a temporary image and loads it into the disc emulator. The tree is
 * filtered and laid out, the job builds its image and index, and the finished track is read back
 * through the job's own reader into a registered temporary file. That file's path is kept in the
 * job after a successful load, so the next preview can remove it; on a later failure the file is
 * removed at once.
 */
#include "FSysPreview.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "EmulatorControl.h"
#include "FileOps.h"
#include "FsEntry.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TempFiles.h"

namespace {

constexpr UINT IDS_PV_LOADED = 211;
constexpr UINT IDS_PV_ERROR = 212;
constexpr UINT IDS_PV_NO_EMULATOR = 393;

int Show(const CString& text, UINT type) { return GetMessageService().Show({text, GetAppName(), type}); }

// The built track streamed through the job's on-the-fly reader into the file; false on any shortfall.
bool StreamTrack(CCDJobFSys& job, const char* path) {
  ZEB_TRACKINFO track{};
  if (job.GetTracks(&track, 1) != 1) return false;
  // There is no O_CREAT: the file must already exist, as RegisterTempFile leaves it.
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A null buffer makes this a control call: 1 opens the reading, 0 ends it. The closing call
  // below is made after a failure too.
  bool ok = job.FillBuffer(0, nullptr, 1) != 0;
  std::vector<char> buffer(32 * 2048);
  for (uint64_t left = uint64_t(track.dwLength) * 2048; ok && left > 0;) {
    // A track of 40 blocks is 81920 bytes and goes in two steps, 65536 and then 16384.
    const DWORD want = DWORD(std::min<uint64_t>(buffer.size(), left));
    const DWORD got = job.FillBuffer(0, buffer.data(), want);
    ok = got == want && ::write(fd, buffer.data(), got) == ssize_t(got);
    left -= want;
  }
  job.FillBuffer(0, nullptr, 0);
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

int PreviewDataDisc(CCDJobFSys& job) {
  if (!FindEmulator()) {
    Show(LoadResString(IDS_PV_NO_EMULATOR), MB_OK | MB_ICONEXCLAMATION);
    return PREVIEW_FAILED;
  }
  if (job.GetRoot()) job.GetRoot()->ApplyFilters(TRUE);
  if (job.ComputeLayout() != 0) return PREVIEW_LAYOUT_ERRORS;
  // The previous image goes only once the layout has succeeded, so layout errors leave it in
  // place.
  RemoveTempFile(job.m_szPreviewImageFile.c_str());
  job.m_szPreviewImageFile.clear();
  const CAppSettings& s = GetAppSettings();
  const CString folder = PrivateTempFolder(s.m_tempFolder);
  CString image;
  if (!RegisterTempFile(folder.c_str(), "EMU", 0, image, 0)) return PREVIEW_FAILED;
  // The build makes the data disc's image and index as a write does; the track read back is the image.
  if (job.Build(nullptr, 0, folder.c_str(), nullptr, 0) != 1 || !StreamTrack(job, image.c_str())) {
    RemoveTempFile(image.c_str());
    return PREVIEW_FAILED;
  }
  if (!PreviewInEmulator(image.c_str())) {
    char text[256];
    std::snprintf(text, sizeof text, LoadResString(IDS_PV_ERROR).c_str(), unsigned(GetEmulatorStatus()));
    Show(text, MB_OK | MB_ICONEXCLAMATION);
    RemoveTempFile(image.c_str());
    return PREVIEW_FAILED;
  }
  job.m_szPreviewImageFile = image;
  Show(LoadResString(IDS_PV_LOADED), MB_OK | MB_ICONINFORMATION);
  return PREVIEW_MOUNTED;
}
