#include "ImageDialogs.h"

#include <QMenu>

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
  hooks.contextItem = [](void* menu, UINT id, const CString& text, bool enabled) {
    auto* m = static_cast<QMenu*>(menu);
    m->addSeparator();
    QAction* action = m->addAction(QString::fromStdString(text));
    action->setData(uint(id));
    action->setEnabled(enabled);
  };
  SetImageDialogHooks(std::move(hooks));
}
