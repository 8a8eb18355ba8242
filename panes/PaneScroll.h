// Scroll bar arithmetic of the pane container: where a bar request moves the position, and where a
// scrolled child sits in one direction. Plain C++.
#pragma once

// Bar requests, in the order of the platform's scroll codes.
enum ScrollCode : int {
  SCROLL_LINEUP = 0,
  SCROLL_LINEDOWN = 1,
  SCROLL_PAGEUP = 2,
  SCROLL_PAGEDOWN = 3,
  SCROLL_THUMBPOSITION = 4,
  SCROLL_THUMBTRACK = 5,
  SCROLL_TOP = 6,
  SCROLL_BOTTOM = 7,
};

// The new position for a request; maximum is the child's extent and page the client extent. A position
// never passes the point where the child's far edge meets the client's.
int NextScrollPosition(int code, int position, int page, int maximum, int thumb);

// The child's offset in one direction: centred when it is smaller than the client, else minus the
// scroll position.
int ScrolledChildOffset(int clientExtent, int childExtent, int position);
