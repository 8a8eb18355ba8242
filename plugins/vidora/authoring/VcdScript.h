// The authoring script: one command per CR LF line that names the album, the output files, the MPEG
// tracks, the playlists and the extra files of a Video CD or Super Video CD. Written by the plug-in and
// read by the authoring library. Quoted fields never hold a double quote, CR or LF: the writer refuses
// them and the reader rejects a line that has more than its fields.
#pragma once

#include <string>
#include <vector>

namespace vcdauthor {

struct ScriptMpegTrack {
  std::string name;   // "mpg3"
  int number = 0;     // output number
  std::string file;
  // The file as the plug-in opened and checked it (it stays the plug-in's): read from its start instead of
  // opening the name. -1: opened by its name. Not part of the script's text.
  int fd = -1;
};

struct ScriptPlaylist {
  std::string name;   // "START", "pl4"
  std::vector<std::string> items;  // track names
  std::string previous, next, ret;  // playlist names or "NONE"
  bool playTimeInfinite = true;
  int autoWait = 0;
};

struct ScriptFile {
  std::string discName;  // "CDI_VCD.RTF;1"
  std::string path;
};

struct VcdScript {
  bool superVcd = false;     // VERSION 4.0
  int volume = 1, volumeCount = 1;
  std::string album;
  bool fullOutput = false;
  std::vector<std::pair<int, std::string>> outputs;  // number, built file
  std::vector<ScriptMpegTrack> tracks;
  std::vector<ScriptPlaylist> playlists;
  std::vector<ScriptFile> realTimeFiles, cdiFiles, rootFiles;
  std::string application;
};

// A field may go between double quotes: no quote, CR, LF or NUL.
bool IsQuotableField(const std::string& text);

// The script text (CR LF lines). False with the offending field in error when a quoted field cannot be
// written.
bool FormatScript(const VcdScript& script, std::string& text, std::string& error);
// Parses a script. False with a line number and reason in error for an unknown command, a malformed
// field, a missing ENDFILE or references to undefined tracks and playlists.
bool ParseScript(const std::string& text, VcdScript& script, std::string& error);

}  // namespace vcdauthor
