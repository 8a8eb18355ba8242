// The Assistant protocol: an outside Assistant program drives the main window through requests
// "ZEB_WizardMessage" (code in wParam, number in lParam) sent to the main window's own endpoint, and
// is told of events through the same message sent to its endpoint. Only the process that the
// Assistant command started can be heard: every request carries the token that was put on its command
// line, first in the message text, followed by a line feed and the request's text argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wintypes.h"

namespace wizard {

inline constexpr const char* kMessageName = "ZEB_WizardMessage";
// The longest text argument (the name of a global atom).
inline constexpr size_t kMaxArgument = 256;
// Notifications to the Assistant (wParam 3): detached, properties closed.
inline constexpr int kNotifyCode = 3;
inline constexpr int kNotifyDetached = 1;
inline constexpr int kNotifyPropertiesClosed = 9;
// A window in a reply: an opaque id made of the pane code; 0 is no window.
inline constexpr int64_t kWindowIdBase = 0x10000;
inline int64_t WindowId(int paneCode) { return kWindowIdBase | paneCode; }

// The windows request 10 asks for, by pane code.
enum Pane : int {
  kPaneFolderTree = 1,     // the source browser's tree
  kPaneFileList = 2,       // its list of rows; the list box when that shows instead
  kPaneTrackList = 3,
  kPaneJobWindow = 4,      // the active job's window, while the project window shows it
  kPaneRecordPanel = 5,
  kPaneArtwork = 6,
  kPaneListBox = 7,        // the source browser's list box, in place of a media browser
  kPaneMediaBrowser = 10,
};

enum Request : int {
  kRegister = 0,
  kNewProject = 1,
  kLoadSettings = 2,
  kChangeCounter = 4,
  kRecordView = 5,
  kSelectTrack = 6,
  kEditTrack = 7,
  kArtwork = 8,
  kTrackProperties = 9,
  kPaneWindow = 10,
  kSourceWindow = 11,
  kOpenProject = 12,
  kSaveProject = 13,
  kSaveSettings = 14,
  kForget = 15,
  kRefresh = 17,
};

// A fresh token: 32 hexadecimal digits from the system's random source; empty when it has none.
std::string MakeToken();
// Compares in constant time; an empty expected token matches nothing.
bool TokenMatches(const std::string& expected, const std::string& given);
// The message text of a request or notification: token, line feed, argument.
std::string EncodeText(const std::string& token, const std::string& argument);
// Splits a message text; false when it has no line feed.
bool DecodeText(const std::string& text, std::string& token, std::string& argument);

// The Assistant's command line: the program, the main window's endpoint, "/R", "/U" and the token.
std::vector<std::string> AssistantCommandLine(const std::string& program, const std::string& endpoint,
                                              const std::string& token);
// What an Assistant reads from its command line; false when the endpoint or token is missing.
bool ParseAssistantCommandLine(const std::vector<std::string>& args, std::string& endpoint, std::string& token);
inline constexpr const char* kTokenOption = "/TOKEN=";

// What the requests act on: the main window, its document and panes. Window answers are pane codes
// (0: none), turned into ids by the dispatcher.
class IWizardTarget {
 public:
  virtual ~IWizardTarget() = default;
  virtual void RegisterWizard(const std::string& endpoint) = 0;
  virtual void ForgetWizard() = 0;
  virtual bool NewProject(const std::string& typeId) = 0;  // false: no such type
  virtual void LoadSettings(const std::string* iniFile) = 0;  // null: unreadable name (refresh only)
  virtual void SaveSettings(const std::string& iniFile) = 0;
  virtual DWORD ChangeCounter() = 0;
  virtual bool RecordView() = 0;                          // the record panel is visible afterwards
  virtual bool SelectTrack(WORD track, WORD disc, bool any) = 0;  // the track list is visible afterwards
  virtual int EditTrack(WORD track, WORD disc) = 0;       // 1: the active job's window is visible
  virtual bool Artwork() = 0;                             // the artwork job's window is visible
  // Runs the properties command; a dialog it opens answers the waiting Assistant itself.
  virtual void TrackProperties(WORD track, WORD disc, bool any) = 0;
  // The pane code of the shown window that answers for paneCode (code 2 may be answered by the list
  // box, 7); 0 when none is shown.
  virtual int PaneWindow(int paneCode) = 0;
  virtual void SetSourceWindow(bool maximized) = 0;       // only called when it differs
  virtual bool DestMaximized() = 0;
  virtual bool OpenProject(const std::string& file) = 0;
  virtual int SaveProject(const std::string& file) = 0;
  virtual void Refresh() = 0;
};

// One request: its action on the target and its reply. hasText tells whether the message carried a
// usable text argument (at most kMaxArgument characters).
int64_t DispatchWizardRequest(IWizardTarget& target, int code, int64_t arg, const std::string& text, bool hasText);

}  // namespace wizard
