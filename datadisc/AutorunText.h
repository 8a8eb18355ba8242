// The text of a data disc's AUTORUN.INF as the autorun editor reads and writes it: the program with its
// parameters, the icon, the verbs of the disc's shortcut menu, and every line the editor does not know,
// kept apart by whether it stood inside the "[autorun]" section or outside it.
#pragma once

#include <functional>
#include <vector>

#include "wintypes.h"

struct AutorunVerb {
  CString name;
  CString command;
  CString menuText;  // "&" marks the shortcut key
};

// One icon of an icon file: its size and the bytes of a one-icon ICO file that holds it (for display).
struct AutorunIcon {
  int width = 0;
  int height = 0;
  std::vector<BYTE> ico;
};

struct CAutorunModel {
  CString program;     // at most 256 characters
  CString parameters;  // at most 256 characters
  CString iconFile;
  int iconIndex = 0;
  std::vector<AutorunIcon> iconImages;  // display only
  std::vector<AutorunVerb> verbs;
  CString retainedInside;   // unknown lines of the "[autorun]" section
  CString retainedOutside;  // lines outside that section
  CString text;             // the whole text last read
  // The program as read from an "open=" line without quotes: written back the same way, blanks and all.
  CString unquotedProgram;
  // The icons of a path on the disc; false leaves the images as they are. Unset: the images stay.
  std::function<bool(const CString& discPath, std::vector<AutorunIcon>& out)> iconSource;
};

// Replaces the program, parameters, icon file, verbs and retained lines by what the text holds.
void ParseAutorunText(const CString& text, CAutorunModel& model);
// The AUTORUN.INF text of the model (CR LF line ends; at least the "[autorun]" line).
CString BuildText(const CAutorunModel& model);

// The value rules of the three known keys (the text after "open=", "icon=" or "shell\"); each returns
// whether the value was taken.
bool TakeOpenValue(const CString& value, CAutorunModel& model);
bool TakeIconValue(const CString& value, CAutorunModel& model);
bool TakeShellValue(const CString& value, CAutorunModel& model);

// Renames the verb while another verb has its name (ignoring case): the digits at its end are counted
// up ("verb" → "verb0", a second "verb1" → "verb2"), then appends it.
void MakeVerbNameUnique(std::vector<AutorunVerb>& verbs, AutorunVerb verb);
