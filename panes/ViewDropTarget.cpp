/*
 * An event filter that turns Qt's drag events on the project window into calls of its DragOver,
 * Drop and DragLeave. DragEnter builds the payloads once; the moves and the drop reuse them until
 * EndDrag lets them go. They are either built here and owned by payloads_, or borrowed from the
 * source browser through external_.
 */
#include "ViewDropTarget.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "CCDWindow.h"
#include "CSourceBrowserWnd.h"
#include "DropPayload.h"

namespace {

// The Windows key state bits, the form in which DragOver and Drop are given buttons and modifiers.
enum : DWORD { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_ALT = 0x20 };

DWORD KeyState(const QDropEvent* event) {
  DWORD keys = 0;
  if (event->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
  if (event->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
  if (event->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (event->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
  if (event->modifiers() & Qt::AltModifier) keys |= MK_ALT;
  return keys;
}

}  // namespace

CViewDropTarget::CViewDropTarget(CCDWindow* window) : QObject(window), window_(window) {}

CViewDropTarget* CViewDropTarget::Register(CCDWindow* window) {
  auto* target = new CViewDropTarget(window);
  // Qt sends a widget no drag events until it accepts drops, so the filter alone would see none.
  window->setAcceptDrops(true);
  window->installEventFilter(target);
  return target;
}

// The pointers are borrowed and hold only until the next BuildPayload or EndDrag.
std::vector<CDragInfo*> CViewDropTarget::Payloads() const {
  if (external_) return {external_};
  std::vector<CDragInfo*> out;
  for (const auto& payload : payloads_) out.push_back(payload.get());
  return out;
}

BOOL CViewDropTarget::BuildPayload(const QMimeData* data) {
  payloads_.clear();
  external_ = nullptr;
  if (!data) return FALSE;
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  // The data must name the live browser's address in decimal. It is only compared: the pointer
  // used is the one from Get().
  if (data->hasFormat(kSourceDragMime) && browser &&
      data->data(kSourceDragMime) == QByteArray::number(qulonglong(reinterpret_cast<quintptr>(browser)))) {
    external_ = &browser->Payload();
    return external_->Remaining() > 0;
  }
  if (data->hasUrls()) {
    std::vector<CString> paths;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    // With no local file among the URLs, as with a web link, the text below gets its turn.
    if (!paths.empty()) {
      payloads_ = BuildFileDropPayloads(paths);
      return !payloads_.empty();
    }
  }
  if (data->hasText()) {
    auto text = std::make_unique<CDragInfo>();
    if (!BuildTextDropPayload(data->text().toStdString(), *text)) return FALSE;
    payloads_.push_back(std::move(text));
    return TRUE;
  }
  return FALSE;
}

void CViewDropTarget::EndDrag() {
  active_ = false;
  payloads_.clear();
  external_ = nullptr;
}

bool CViewDropTarget::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets the event go on to its receiver; true, as in the drag cases below, keeps
  // it from the window's own handlers.
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      active_ = BuildPayload(e->mimeData());
      lastKeys_ = KeyState(e);
      if (active_) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      // Kept for the drop, which passes on the keys of the last enter or move instead of reading
      // its own event.
      lastKeys_ = KeyState(e);
      const QPoint global = window_->mapToGlobal(e->position().toPoint());
      if (active_ && window_->rect().contains(e->position().toPoint()) &&
          window_->DragOver(Payloads(), global.x(), global.y(), lastKeys_, 0)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QPoint global = window_->mapToGlobal(e->position().toPoint());
      const BOOL taken = active_ && window_->Drop(Payloads(), global.x(), global.y(), lastKeys_, 0);
      // Only after Drop, since the pointers it was given point into the payloads freed here.
      EndDrag();
      if (taken) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      // A drag that was refused on entering never reached the window, so it is not told of the
      // leaving either.
      if (active_) {
        EndDrag();
        window_->DragLeave();
      }
      return true;
    default: return false;
  }
}
