// The project window as a drop target: file lists and addresses dropped by other programs (a file
// manager's text/uri-list, a browser's text) and the source browser's own drags reach the project window's
// DragOver / Drop / DragLeave with one payload.
#pragma once

#include <QObject>

#include <vector>

#include "DragInfo.h"
#include "DropPayload.h"

class CCDWindow;
class QMimeData;

class CViewDropTarget : public QObject {
  Q_OBJECT

 public:
  explicit CViewDropTarget(CCDWindow* window);
  // Makes the project window take drops; the target lives as long as the window.
  static CViewDropTarget* Register(CCDWindow* window);

  // Builds the payloads from dropped data: the source browser's drag, local files (one payload per folder
  // they come from), else an address. FALSE (and no payload) when the data holds nothing the project can take.
  BOOL BuildPayload(const QMimeData* data);
  // The first payload (an empty one when there is none), and all of them in the order they are dropped.
  CDragInfo* CurrentPayload() { return Payloads().empty() ? &empty_ : Payloads().front(); }
  std::vector<CDragInfo*> Payloads() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndDrag();
  CCDWindow* window_;
  DropPayloads payloads_;
  CDragInfo empty_;
  CDragInfo* external_ = nullptr;  // the source browser's payload during its drag
  bool active_ = false;
  DWORD lastKeys_ = 0;
};
