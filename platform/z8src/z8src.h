// The skinned user-interface library's calls, as a thin layer over Qt: notifications, activation and
// caption hooks, system colours by index, the "middle window" registration and the toolbar functions
// with the state words that callers read and store. GUI thread only.
#pragma once

#include <functional>

#include "wintypes.h"

class QWidget;
class QIcon;
class QImage;

typedef DWORD COLORREF;  // 0x00bbggrr
#ifndef RGB
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#endif
inline BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
inline BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
inline BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

// System colour indices the program asks for.
enum : int {
  Z30_COLOR_WINDOWFRAME = 7,
  Z30_COLOR_BTNFACE = 15,
  Z30_COLOR_BTNSHADOW = 16,
  Z30_COLOR_BTNHIGHLIGHT = 20,
};

// Notification codes of Z30_Notify.
enum : int {
  Z30_NOTIFY_CLOSING = 1,  // the main window is about to close
  Z30_NOTIFY_POWER = 2,    // a power change is asked for; non-zero allows it
};

// Colour of a system colour index from the application palette (0 for indices without a colour).
COLORREF Z30_GetSysColor(int index);
// Notification to the library; the answer is that of the installed handler, else 1.
int Z30_Notify(int code, int arg);
// Messages from the host. Z30_MSG_HOSTINFO: data is the host information record, which the host keeps for
// the whole run; 1 when taken, 0 for an unknown message.
inline constexpr int Z30_MSG_HOSTINFO = 1;
int Z30_Message(int code, const void* data);
// The host information record given with Z30_MSG_HOSTINFO (null before).
const void* Z30_GetHostInfo();
// Tests and the library's owner install a handler for Z30_Notify (empty restores the default).
void Z30_SetNotifyHandler(std::function<int(int code, int arg)> handler);
void Z30_ActivateApp(WPARAM active, LPARAM threadId);
// Non-zero when the library drew the caption itself (never: the desktop draws it).
int Z30_NcActivate(BOOL active);
void Z30_NcPaint(QWidget* frame);
void Z30_RegisterMiddleWindow(QWidget* window);
void Z30_UpdateMiddleWindow();
// The window registered last (null when none or destroyed).
QWidget* Z30_GetMiddleWindow();

// Toolbars. A toolbar belongs to a view and shows in the view's main window; items are a group item
// (command 0) and its buttons. Handles are opaque; 0 means none.
using HTOOLBAR = void*;
using HTBITEM = void*;
// Item state bit: the item is hidden.
inline constexpr DWORD TBS_HIDDEN = 0x10;
// Bar state bit: the bar is hidden (kept as the caller stores it).
inline constexpr DWORD TBB_HIDDEN = 0x10;

// Where button presses go, and how buttons learn whether they are enabled (TB_Update asks).
void TB_SetCommandHandlers(std::function<void(UINT id)> run, std::function<bool(UINT id)> enabled);
void TB_Init(QWidget* view);
HTOOLBAR TB_Create(QWidget* view, DWORD barState);
// bitmap holds the images side by side; the large image is taken at largeX (size × size), the small one at
// smallX (16 × 16). With group 0 the item is the toolbar's group item; its state bit 0x10 hides it and its
// text names the bar.
HTBITEM TB_AddItem(HTOOLBAR toolbar, HTBITEM group, UINT commandId, QWidget* mainWnd, DWORD state,
                   const char* text, const QImage* largeBitmap, int largeX, int reserved,
                   const QImage* smallBitmap, int smallX, int size);
// A button's icon in place of its picture from the bitmap (a themed icon follows size and state).
void TB_SetItemIcon(HTBITEM item, const QIcon& icon);
void TB_Size(QWidget* view, int reserved);
void TB_ShowItem(HTOOLBAR toolbar, HTBITEM item, BOOL show);
DWORD TB_GetStatus(HTBITEM item);
DWORD TB_GetBarStatus(QWidget* view);
void TB_DelItem(HTOOLBAR toolbar, HTBITEM item);
void TB_Release(QWidget* view);
// Enables each button by its command's state; a null toolbar: every toolbar.
void TB_Update(HTOOLBAR toolbar);
// The Qt tool bar behind a handle (tests and screenshots).
QWidget* TB_GetWidget(HTOOLBAR toolbar);
