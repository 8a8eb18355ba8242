// The "[Tessaro Project]" part of a project file: read in one pass over the file, and the forms in which
// the document writes its values so that every line stays one line and reads back as the same text.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "RegularFile.h"
#include "wintypes.h"

// Most job lines an open reads ("Job1" to "Job999"); a project never needs more.
inline constexpr int kMaxJobLines = 999;
// The description and the type names of the project section are read up to this many bytes; a path is
// read whole.
inline constexpr size_t kProjectValueBytes = 99;

struct ProjectFrame {
  bool empty = true;              // the file has no bytes
  bool beginsWithSection = false; // its first line is the section line of "Tessaro Project"
  // The value of a key of the first "Tessaro Project" section (names without regard to case, the first
  // of duplicate keys), trimmed, without enclosing quotes, cut to maxBytes on a character boundary;
  // empty when missing.
  CString Value(const char* key, size_t maxBytes = CString::npos) const;
  // "Job%d" for n from 1 to kMaxJobLines + 1.
  CString JobLine(int n) const;

  std::unordered_map<std::string, std::string> values;  // lower-case key names
  // Lines of the section that are neither a key, a comment nor blank, as "<line number>: <text>".
  std::vector<std::string> unreadLines;
};

// Reads the project file at path once (up to the size the settings layer reads). Only regular files
// are read; kTooLarge never comes back (the frame is at the head of the file).
RegularFileStatus ReadProjectFrame(const char* path, ProjectFrame& frame);

// The text with every control character (line breaks among them) turned into a blank.
CString OneLineText(const CString& text);
// The first lines of every project file the program writes: the section line and the mark that makes the
// file read byte for byte whatever bytes its names hold (IniEncoding.h).
CString ProjectFileHead();
// True when the text holds no control character.
bool IsOneLine(const CString& text);
// The form in which a value is written so that reading it gives back *readBack: one line, cut to
// maxBytes on a character boundary, and quoted when blanks or quotes at its ends would be lost.
CString FrameValue(const CString& text, size_t maxBytes, CString* readBack = nullptr);
