#include "PaneScroll.h"

#include <algorithm>

int NextScrollPosition(int code, int position, int page, int maximum, int thumb) {
  int next = position;
  switch (code) {
    case SCROLL_LINEUP:
      if (position > 0) next = position - 1;
      break;
    case SCROLL_LINEDOWN:
      if (position + page < maximum) next = position + 1;
      break;
    case SCROLL_PAGEUP:
      next = std::max(0, position - page);
      break;
    case SCROLL_PAGEDOWN:
      next = std::min(maximum, position + page);
      break;
    case SCROLL_THUMBPOSITION:
    case SCROLL_THUMBTRACK:
      next = thumb;
      break;
    case SCROLL_TOP:
      next = 0;
      break;
    case SCROLL_BOTTOM:
      next = maximum;
      break;
    default:
      break;
  }
  return std::clamp(next, 0, std::max(0, maximum - page));
}

int ScrolledChildOffset(int clientExtent, int childExtent, int position) {
  return childExtent < clientExtent ? (clientExtent - childExtent) / 2 : -position;
}
