#include "ImageDialogs.h"

#include "ImageDialogHooks.h"
#include "ImagePropertiesDlg.h"
#include "ImageTrackPropertiesDlg.h"
#include "TrackImageDlg.h"

void RegisterImageDialogsStep() {
  ImageDialogHooks hooks;
  hooks.discProperties = [](CWnd* parent, CImageFile& image) {
    CImagePropertiesDlg dlg(image, parent);
    return dlg.DoModal();
  };
  hooks.trackProperties = [](CWnd* parent, CImageFile& image, int track) {
    CImageTrackPropertiesDlg dlg(image, track, parent);
    return dlg.DoModal();
  };
  hooks.trackImage = [](CWnd* parent, CCDJobRAW& job, TrackImageEdit& edit) {
    CTrackImageDlg dlg(job, edit, parent);
    return dlg.DoModal();
  };
  SetImageDialogHooks(std::move(hooks));
}
