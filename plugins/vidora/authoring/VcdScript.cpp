/*
 * Writes a VcdScript as text and reads such text back. FormatScript emits the commands in a fixed
 * order and stops at the first field that fails its check. ParseScript splits the text into lines,
 * has Tokenize cut each into words and quoted fields, and lets the current block decide which
 * commands are allowed. Names are resolved only after ENDFILE, when all tracks and playlists are
 * known. Quoting has no escape, so both directions depend on a quoted field never containing a
 * quote or line break.
 */
#include "VcdScript.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

namespace vcdauthor {

// The explicit length of 4 brings the NUL into the search set; without it the literal would end
// before that character.
bool IsQuotableField(const std::string& text) { return text.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos; }

namespace {

struct LineWriter {
  std::string& out;
  void operator()(const std::string& line) { out += line + "\r\n"; }
};

// Sets result only on success. On failure the error joins the command's name and the offending
// field, and the caller returns at once.
bool Quoted(const std::string& field, const char* what, std::string& result, std::string& error) {
  if (!IsQuotableField(field)) {
    error = std::string(what) + ": " + field;
    return false;
  }
  result = "\"" + field + "\"";
  return true;
}

// A disc name goes unquoted: one word without quotes or control characters.
bool Word(const std::string& field, const char* what, std::string& error) {
  // The cast to unsigned lets bytes from 0x80 up pass, as in UTF-8 names; as negative chars they
  // would count as control characters.
  for (char c : field)
    if (uint8_t(c) <= ' ' || c == '"' || c == 0x7F) {
      error = std::string(what) + ": " + field;
      return false;
    }
  return true;
}

// A line's tokens: blank-separated words and one quoted field each.
bool Tokenize(const std::string& line, std::vector<std::string>& tokens, std::vector<bool>& quoted) {
  // The two vectors grow in step, so quoted[k] always describes tokens[k]. An empty pair of quotes
  // still yields a token, which is how an empty album survives the trip.
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      tokens.push_back(line.substr(i + 1, end - i - 1));
      quoted.push_back(true);
      i = end + 1;
      // A closing quote must be followed by a blank or the end of the line, so a field with a
      // quote inside it cannot pass as two tokens run together.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') return false;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '"') ++end;
    tokens.push_back(line.substr(i, end - i));
    quoted.push_back(false);
    i = end;
  }
  return true;
}

// Takes digits only, with no sign. The limit of six digits keeps the value at 999999 or less,
// within the range of int for atoi. On failure value is left as it was.
bool ToNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::atoi(text.c_str());
  return true;
}

}  // namespace

// On failure text holds the lines written so far and must not be used. A track's fd is not
// written, so a script read back opens its files by name.
bool FormatScript(const VcdScript& s, std::string& text, std::string& error) {
  text.clear();
  LineWriter line{text};
  std::string q;
  line(s.superVcd ? "VERSION 4.0" : "VERSION 2.0");
  line("VOLUME " + std::to_string(s.volume));
  line("ANZVOL " + std::to_string(s.volumeCount));
  if (!Quoted(s.album, "ALBUM", q, error)) return false;
  line("ALBUM " + q);
  // The two forms exclude each other: with fullOutput set the outputs are not written, and
  // ParseScript refuses a script that has both.
  if (s.fullOutput) {
    line("FULLOUTPUT");
  } else {
    line("OUTPUT");
    for (const auto& [number, file] : s.outputs) {
      if (!Quoted(file, "OUTPUT", q, error)) return false;
      line("    " + std::to_string(number) + " " + q);
    }
    line("ENDOUTPUT");
  }
  for (const ScriptMpegTrack& t : s.tracks) {
    if (!Quoted(t.file, "MPGTRACK", q, error)) return false;
    line("MPGTRACK " + t.name + " " + std::to_string(t.number) + " " + q);
  }
  for (const ScriptPlaylist& p : s.playlists) {
    line("PLAYLIST " + p.name);
    line(p.playTimeInfinite ? "    PLAYTIME INF" : "    PLAYTIME 0");
    line("    AUTOWAIT " + std::to_string(p.autoWait));
    line("    PLAY");
    for (const std::string& item : p.items) line("        " + item);
    line("    ENDPLAY");
    line("    PREVIOUS " + p.previous);
    line("    NEXT " + p.next);
    line("    RETURN " + p.ret);
    line("ENDPLAYLIST");
  }
  for (const ScriptFile& f : s.realTimeFiles) {
    if (!Word(f.discName, "RTF", error) || !Quoted(f.path, "RTF", q, error)) return false;
    line("RTF  " + f.discName + "  " + q);
  }
  for (const ScriptFile& f : s.cdiFiles) {
    if (!Word(f.discName, "FILE", error) || !Quoted(f.path, "FILE", q, error)) return false;
    line("FILE " + f.discName + "  " + q);
  }
  // An empty name leaves the command out altogether, as the reader wants exactly one word after
  // APP.
  if (!s.application.empty()) {
    if (!Word(s.application, "APP", error)) return false;
    line("APP " + s.application);
  }
  for (const ScriptFile& f : s.rootFiles) {
    if (!Word(f.discName, "ROOT", error) || !Quoted(f.path, "ROOT", q, error)) return false;
    line("ROOT " + f.discName + " " + q);
  }
  line("ENDFILE");
  return true;
}

// Starts from a fresh VcdScript, so nothing of the caller's earlier contents remains. After a
// failure it holds whatever was read up to that point.
bool ParseScript(const std::string& text, VcdScript& s, std::string& error) {
  s = VcdScript();
  // PLAY nests inside PLAYLIST and returns to it at ENDPLAY; OUTPUT and PLAYLIST return to the
  // top. ENDFILE is known only at the top, so a block left open ends in an error.
  enum class Block { kTop, kOutput, kPlaylist, kPlay } block = Block::kTop;
  bool ended = false, versionSeen = false, outputSeen = false;
  size_t start = 0;
  int lineNumber = 0;
  // Returns false so that callers can report and leave in one statement. Once the loop is over,
  // lineNumber still holds the last line read, which is the number the closing checks report.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  // Reading stops at ENDFILE; text after it is not looked at.
  while (start < text.size() && !ended) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Drops a single CR, so lines ending in LF alone are accepted too. A CR left after this is
    // refused below, because Tokenize would take it as part of a word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\r') != std::string::npos) return fail("stray carriage return");
    if (line.find('\0') != std::string::npos) return fail("NUL character");
    std::vector<std::string> t;
    std::vector<bool> quoted;
    if (!Tokenize(line, t, quoted)) return fail("unterminated or misplaced quote");
    if (t.empty()) continue;
    const std::string& cmd = t[0];
    if (quoted[0]) return fail("a command cannot be quoted");
    // Checks the token count and that only the token at quotedAt is quoted. Since the loop starts
    // at 1, a quotedAt of 0 means no argument may be quoted: want(4, 3) fits MPGTRACK with a name,
    // a number and a quoted file.
    auto want = [&](size_t count, size_t quotedAt) {
      if (t.size() != count) return false;
      for (size_t k = 1; k < count; ++k)
        if (quoted[k] != (k == quotedAt)) return false;
      return true;
    };
    switch (block) {
      case Block::kOutput: {
        int number = 0;
        if (cmd == "ENDOUTPUT" && t.size() == 1) {
          block = Block::kTop;
        } else if (t.size() == 2 && !quoted[0] && quoted[1] && ToNumber(cmd, number)) {
          s.outputs.emplace_back(number, t[1]);
        } else {
          return fail("bad OUTPUT entry");
        }
        continue;
      }
      case Block::kPlay:
        // ENDPLAY is tested first, so it can never be an item. Items are kept as plain names here
        // and matched to tracks after the loop.
        if (cmd == "ENDPLAY" && t.size() == 1) block = Block::kPlaylist;
        else if (t.size() == 1) s.playlists.back().items.push_back(cmd);
        else return fail("bad PLAY item");
        continue;
      case Block::kPlaylist: {
        // The list exists, because this block is entered only after PLAYLIST has added one. The
        // reference is taken anew for each line, so it does not outlive a later push_back. A
        // PLAYTIME other than INF reads as not infinite.
        ScriptPlaylist& p = s.playlists.back();
        if (cmd == "ENDPLAYLIST" && t.size() == 1) block = Block::kTop;
        else if (cmd == "PLAY" && t.size() == 1) block = Block::kPlay;
        else if (cmd == "PLAYTIME" && want(2, 0)) p.playTimeInfinite = t[1] == "INF";
        else if (cmd == "AUTOWAIT" && want(2, 0) && ToNumber(t[1], p.autoWait)) {}
        else if (cmd == "PREVIOUS" && want(2, 0)) p.previous = t[1];
        else if (cmd == "NEXT" && want(2, 0)) p.next = t[1];
        else if (cmd == "RETURN" && want(2, 0)) p.ret = t[1];
        else return fail("bad PLAYLIST command " + cmd);
        continue;
      }
      case Block::kTop:
        break;
    }
    // Only top-level lines get here, as the other blocks continue the loop. A command with a wrong
    // argument count, quoting or number fails its condition and falls through to the final error.
    if (cmd == "VERSION" && want(2, 0)) {
      if (t[1] != "2.0" && t[1] != "4.0") return fail("unknown version " + t[1]);
      s.superVcd = t[1] == "4.0";
      versionSeen = true;
    } else if (cmd == "VOLUME" && want(2, 0) && ToNumber(t[1], s.volume)) {
    } else if (cmd == "ANZVOL" && want(2, 0) && ToNumber(t[1], s.volumeCount)) {
    } else if (cmd == "ALBUM" && want(2, 1)) {
      s.album = t[1];
    } else if (cmd == "FULLOUTPUT" && t.size() == 1) {
      if (outputSeen) return fail("FULLOUTPUT and OUTPUT together");
      s.fullOutput = true;
    } else if (cmd == "OUTPUT" && t.size() == 1) {
      if (s.fullOutput) return fail("FULLOUTPUT and OUTPUT together");
      // A flag of its own is needed because an OUTPUT block may be empty, and s.outputs would then
      // not show that it was there.
      outputSeen = true;
      block = Block::kOutput;
    } else if (cmd == "MPGTRACK" && want(4, 3)) {
      ScriptMpegTrack track{t[1], 0, t[3]};
      if (!ToNumber(t[2], track.number)) return fail("bad track number");
      s.tracks.push_back(track);
    } else if (cmd == "PLAYLIST" && want(2, 0)) {
      // The links begin as NONE, so a playlist that omits PREVIOUS, NEXT or RETURN still passes
      // the reference check.
      s.playlists.push_back(ScriptPlaylist{t[1], {}, "NONE", "NONE", "NONE"});
      block = Block::kPlaylist;
    } else if ((cmd == "RTF" || cmd == "FILE" || cmd == "ROOT") && want(3, 2)) {
      auto& list = cmd == "RTF" ? s.realTimeFiles : cmd == "FILE" ? s.cdiFiles : s.rootFiles;
      list.push_back(ScriptFile{t[1], t[2]});
    } else if (cmd == "APP" && want(2, 0)) {
      s.application = t[1];
    } else if (cmd == "ENDFILE" && t.size() == 1) {
      ended = true;
    } else {
      return fail("unknown or malformed command " + cmd);
    }
  }
  if (!ended) return fail("the script ends without ENDFILE");
  if (!versionSeen) return fail("no VERSION");
  // References: every played item is a track, every link a playlist or NONE.
  std::set<std::string> trackNames, listNames;
  // Checked only now, so a playlist may link to one defined further down. Names must be unique
  // because items and links refer to them by name alone.
  for (const ScriptMpegTrack& t : s.tracks)
    if (!trackNames.insert(t.name).second) return fail("track " + t.name + " defined twice");
  for (const ScriptPlaylist& p : s.playlists)
    if (!listNames.insert(p.name).second) return fail("playlist " + p.name + " defined twice");
  for (const ScriptPlaylist& p : s.playlists) {
    for (const std::string& item : p.items)
      if (!trackNames.count(item)) return fail("playlist " + p.name + " plays unknown " + item);
    for (const std::string* link : {&p.previous, &p.next, &p.ret})
      if (*link != "NONE" && !listNames.count(*link)) return fail("playlist " + p.name + " links unknown " + *link);
  }
  // Playlists are optional, but a script without a track is refused.
  if (s.tracks.empty()) return fail("no MPEG track");
  return true;
}

}  // namespace vcdauthor
