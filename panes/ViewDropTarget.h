// The project window as a drop target: file lists and addresses dropped by other programs (a file
// manager's text/uri-list, a browser's text) and the source browser's own drags reach the project window's
// DragOver / Drop / DragLeave with one payload.
#pragma once

#include <QObject>

#include "DragInfo.h"

class CCDWindow;
class QMimeData;

class CViewDropTarget : public QObject {
  Q_OBJECT

 public:
  explicit CViewDropTarget(CCDWindow* window);
  // Makes the project window take drops; the target lives as long as the window.
  static CViewDropTarget* Register(CCDWindow* window);

  // Builds the payload from dropped data: the source browser's drag, local files, else an address.
  // FALSE (and an empty payload) when the data holds nothing the project can take.
  BOOL BuildPayload(const QMimeData* data);
  CDragInfo* CurrentPayload() { return external_ ? external_ : &payload_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndDrag();
  CCDWindow* window_;
  CDragInfo payload_;
  CDragInfo* external_ = nullptr;  // the source browser's payload during its drag
  bool active_ = false;
  DWORD lastKeys_ = 0;
};
