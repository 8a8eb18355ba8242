// The property dialogs of the image jobs live in the windows library; the jobs reach them through these
// hooks, installed at start-up. Without a hook a job shows nothing and answers 0.
#pragma once

#include <functional>

#include "CDJob.h"
#include "wintypes.h"

class CImageFile;
class CCDJobRAW;

// What the track image file properties dialog edits. On OK the dialog leaves its choices here.
struct TrackImageEdit {
  CString file;
  DWORD startBlock = 0;
  DWORD blockCount = 1;
  WORD trackMode = 0;
  WORD dataMode = 0;
  BOOL readOnly = FALSE;
};

struct ImageDialogHooks {
  // Disc properties of an image; the result is the dialog's.
  std::function<int(CWnd* parent, CImageFile& image)> discProperties;
  // Properties of one track of an image (its number in the image).
  std::function<int(CWnd* parent, CImageFile& image, int track)> trackProperties;
  // The track image file properties; IDOK when edit holds the accepted values.
  std::function<int(CWnd* parent, CCDJobRAW& job, TrackImageEdit& edit)> trackImage;
  // Appends a separator and an item (its command id as data) to a track-list context menu.
  std::function<void(void* menu, UINT id, const CString& text, bool enabled)> contextItem;
};

void SetImageDialogHooks(ImageDialogHooks hooks);
const ImageDialogHooks& GetImageDialogHooks();
