/*
 * Reads a list's selected rows, places a screen point against a window's client area, recolours
 * rich text fields and caps a window's size to its screen. The three point tests all measure
 * through ScreenClientRect.
 */
#include "WindowHelpers.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScreen>
#include <QItemSelectionModel>
#include <QPalette>
#include <QRect>
#include <QTextEdit>
#include <QTextOption>
#include <algorithm>

namespace {

// The client rectangle in screen co-ordinates, edges inclusive as the window system gives them.
QRect ScreenClientRect(const QWidget* window) {
  const QWidget* client = window;
  // A scroll area shows its content in the viewport; measuring the widget itself would count
  // scroll bars and frame as client area.
  if (auto* view = qobject_cast<const QAbstractScrollArea*>(window)) client = view->viewport();
  return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
}

}  // namespace

CSelectionArray::CSelectionArray(const QAbstractItemView* list) {
  if (!list || !list->selectionModel()) return;
  for (const QModelIndex& index : list->selectionModel()->selectedRows()) append(index.row());
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(begin(), end());
  erase(std::unique(begin(), end()), end());
}

bool IsPointAboveClient(const QPoint& p, const QWidget* window) {
  if (!window) return false;
  QRect r = ScreenClientRect(window);
  return p.x() >= r.left() && p.x() <= r.right() + 1 && p.y() < r.top();
}

bool IsPointBelowClient(const QPoint& p, const QWidget* window) {
  if (!window) return false;
  QRect r = ScreenClientRect(window);
  // QRect's bottom() is top + height - 1: a client 100 high from y 50 has bottom() 149, so y 151
  // is the first to count as below.
  return p.x() >= r.left() && p.x() <= r.right() + 1 && p.y() > r.bottom() + 1;
}

bool IsPointInClient(const QPoint& p, const QWidget* window) {
  return window && ScreenClientRect(window).contains(p);
}

void InitRichEditColors(QTextEdit* edit) {
  if (!edit) return;
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  palette.setColor(QPalette::Text, palette.color(QPalette::ButtonText));
  edit->setPalette(palette);
  edit->setTextColor(palette.color(QPalette::ButtonText));
  // Breaks at white space first; a path too long for the line breaks where it must.
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QSize SizeWithinScreen(const QWidget* window, QSize wanted) {
  QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return wanted;
  const QRect work = screen->availableGeometry();
  // Width and height are capped separately: an available area of 1920 x 1040 leaves 1888 x 972, so
  // a wanted 2000 x 600 becomes 1888 x 600.
  return wanted.boundedTo(QSize(std::max(1, work.width() - 2 * kWindowInset - kFrameRoomWidth),
                                std::max(1, work.height() - 2 * kWindowInset - kFrameRoomHeight)));
}
