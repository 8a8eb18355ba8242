#include "ProjectTypeLayout.h"

namespace {

void Choices(ProjectTypeLayout& l, int a, int b, int c, UINT la, UINT lb, UINT lc) {
  l.panel.finalizeChoice[0] = a;
  l.panel.finalizeChoice[1] = b;
  l.panel.finalizeChoice[2] = c;
  l.panel.finalizeLabel[0] = la;
  l.panel.finalizeLabel[1] = lb;
  l.panel.finalizeLabel[2] = lc;
}

// Finalize labels: close the disc, leave it open, multisession, close the disc (multisession form).
enum : UINT { kClose = 926, kOpen = 927, kMulti = 928, kCloseMulti = 929 };

}  // namespace

ProjectTypeLayout LayoutForProjectType(int code, int trackImageCode, int imageCode, bool debugImageButton) {
  ProjectTypeLayout l;
  l.panel.testWriteOffered = TRUE;
  l.panel.imageButtonShown = TRUE;
  bool fromImage = false;
  if (code == 6) {
    code = trackImageCode;
    fromImage = true;
  }
  if (code == 23) {
    Choices(l, 0, -1, -1, kClose, 0, 0);
    l.panel.daoWithMultisession = FALSE;
    l.panel.imageButtonShown = FALSE;
    l.finalizeMode = 0;
    l.dao = 1;
    fromImage = true;
    code = imageCode;
  }
  l.panel.daoWithMultisession = FALSE;
  switch (code) {
    case 1: case 17:
      Choices(l, 1, 0, -1, kMulti, kCloseMulti, 0);
      l.finalizeMode = 1;
      break;
    case 2:
      Choices(l, 0, 2, -1, kClose, kOpen, 0);
      l.finalizeMode = 0;
      break;
    case 8:
      Choices(l, 1, 0, -1, kMulti, kCloseMulti, 0);
      if (!fromImage) l.source = SourceBrowserPreset::FirstHfsVolume;
      break;
    case 12: case 21:
      Choices(l, 1, 0, -1, kMulti, kCloseMulti, 0);
      break;
    case 10:
      Choices(l, 0, -1, -1, kClose, 0, 0);
      l.panel.testWriteOffered = FALSE;
      l.testWriteOff = true;
      break;
    case 9: case 26: case 20:
      Choices(l, 0, -1, -1, kClose, 0, 0);
      if (!fromImage) l.source = SourceBrowserPreset::DeviceView;
      if (code == 20) {
        l.dao = 1;
        l.panel.imageButtonShown = debugImageButton ? TRUE : FALSE;
      }
      break;
    case 3: case 5: case 11: case 24: case 25: case 27:
      Choices(l, 0, -1, -1, kClose, 0, 0);
      break;
    case 19:
      Choices(l, 0, -1, -1, kClose, 0, 0);
      l.dao = 1;
      break;
    case 22:
      Choices(l, 0, -1, -1, kClose, 0, 0);
      l.panel.imageButtonShown = FALSE;
      break;
    default:
      Choices(l, 1, 0, 2, kMulti, kClose, kOpen);
      l.panel.daoWithMultisession = TRUE;
      break;
  }
  return l;
}
