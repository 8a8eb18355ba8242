#include "AutorunText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

CString Trim(const CString& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

CString TrimRight(CString s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
  return s;
}

// Trims blanks and line ends (the retained blocks).
CString TrimLines(const CString& s) {
  auto space = [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; };
  size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

bool SameNoCase(const CString& a, const CString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsNoCase(const CString& s, const char* prefix) {
  const CString p(prefix);
  return s.size() >= p.size() && SameNoCase(s.substr(0, p.size()), p);
}

// A value that holds a double quote loses the blanks behind it and the quotes around it.
CString Unquote(CString text, bool quoted) {
  if (!quoted) return text;
  text = TrimRight(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

CString QuoteIfBlank(const CString& text) { return text.find(' ') != CString::npos ? "\"" + text + "\"" : text; }

}  // namespace

bool TakeOpenValue(const CString& raw, CAutorunModel& model) {
  const CString value = Trim(raw);
  CString program = value, parameters;
  const size_t close = value.size() > 1 && value[0] == '"' ? value.find('"', 1) : CString::npos;
  const bool quoted = value.find('"') != CString::npos;
  if (close != CString::npos && (close + 1 == value.size() || IsBlank(value[close + 1]))) {
    // A program in quotes: what follows it, however many switches, is the parameters.
    program = value.substr(1, close - 1);
    parameters = Trim(value.substr(close + 1));
  } else {
    const size_t blank = value.find_last_of(" \t");
    const size_t quote = value.rfind('"');
    if (blank != CString::npos && (quote == CString::npos || blank > quote)) {
      program = value.substr(0, blank);
      parameters = value.substr(blank + 1);
    }
    program = Unquote(program, quoted);
  }
  if (program.empty()) return false;
  model.program = program;
  model.parameters = parameters;
  model.unquotedProgram = quoted ? CString() : program;
  return true;
}

bool TakeIconValue(const CString& raw, CAutorunModel& model) {
  const CString value = Trim(raw);
  const size_t comma = value.rfind(',');
  const size_t quote = value.rfind('"');
  CString file = value;
  int index = 0;
  if (comma != CString::npos && (quote == CString::npos || comma > quote)) {
    file = value.substr(0, comma);
    const CString number = value.substr(comma + 1);
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    index = end != number.c_str() && n >= -65535 && n <= 65535 ? int(n) : 0;
  }
  // Blanks beside the comma are not part of the name.
  file = Unquote(TrimRight(file), value.find('"') != CString::npos);
  if (file.empty()) return false;
  model.iconFile = file;
  model.iconIndex = index;
  if (model.iconSource) {
    std::vector<AutorunIcon> icons;
    if (model.iconSource(file, icons)) model.iconImages = std::move(icons);
  }
  return true;
}

bool TakeShellValue(const CString& value, CAutorunModel& model) {
  const size_t eq = value.find('=');
  if (eq == CString::npos) return false;
  const size_t slash = value.find('\\');
  CString name, command, menuText;
  if (slash == CString::npos || eq < slash) {
    name = value.substr(0, eq);
    menuText = Trim(value.substr(eq + 1));
  } else {
    name = value.substr(0, slash);
    const CString rest = value.substr(slash + 1);
    if (!StartsNoCase(rest, "command=")) return false;
    command = Trim(rest.substr(8));
  }
  if (name.empty()) return false;
  for (AutorunVerb& v : model.verbs) {
    if (!SameNoCase(v.name, name)) continue;
    if (!command.empty()) v.command = command;
    if (!menuText.empty()) v.menuText = menuText;
    return true;
  }
  MakeVerbNameUnique(model.verbs, AutorunVerb{name, command, menuText});
  return true;
}

namespace {

// Where a comment begins: a ';' that starts the text or follows a blank, outside double quotes. One inside
// a value ("/dir=a;b") or in quotes is part of it.
size_t CommentStart(const CString& text) {
  bool inQuotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') inQuotes = !inQuotes;
    if (!inQuotes && text[i] == ';' && (i == 0 || IsBlank(text[i - 1]))) return i;
  }
  return CString::npos;
}

// Parameters as the "open=" line holds them: a word that would read as a comment (a ';' after a blank)
// goes in quotes, so the started program gets the same arguments and the text reads back whole.
CString ParametersForLine(const CString& parameters) {
  CString out;
  bool inQuotes = false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && c == ';' && (i == 0 || IsBlank(parameters[i - 1]))) {
      size_t end = i;
      while (end < parameters.size() && !IsBlank(parameters[end]) && parameters[end] != '"') ++end;
      out += "\"" + parameters.substr(i, end - i) + "\"";
      i = end - 1;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void ParseAutorunText(const CString& text, CAutorunModel& model) {
  model.program.clear();
  model.parameters.clear();
  model.unquotedProgram.clear();
  model.iconFile.clear();
  model.verbs.clear();
  model.retainedInside.clear();
  model.retainedOutside.clear();
  model.text = text;
  bool inside = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == CString::npos) end = text.size();
    CString line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the line end only: a CR inside stays
    CString look = Trim(line);
    look.erase(std::min(look.size(), CommentStart(look)));
    bool taken = false;
    if (!look.empty() && look[0] == '[') {
      inside = SameNoCase(look, "[autorun]");
      taken = inside;
    } else if (inside) {
      if (StartsNoCase(look, "open=")) taken = TakeOpenValue(look.substr(5), model);
      else if (StartsNoCase(look, "icon=")) taken = TakeIconValue(look.substr(5), model);
      else if (StartsNoCase(look, "shell\\")) taken = TakeShellValue(look.substr(6), model);
    }
    if (!taken) (inside ? model.retainedInside : model.retainedOutside) += line + "\r\n";
  }
  model.retainedInside = TrimLines(model.retainedInside);
  model.retainedOutside = TrimLines(model.retainedOutside);
}

CString BuildText(const CAutorunModel& m) {
  CString out = "[autorun]\r\n";
  if (!m.program.empty()) {
    const CString parameters = ParametersForLine(m.parameters);
    // A program read without quotes is written back so; any other goes in quotes where a blank in it, or
    // a blank or quote in the parameters, would move the line's split when it is read again.
    const bool asRead = m.program == m.unquotedProgram;
    const bool quote = parameters.find('"') != CString::npos ||
                       (!asRead && (m.program.find_first_of(" \t") != CString::npos ||
                                    parameters.find_first_of(" \t") != CString::npos));
    const CString program = quote ? "\"" + m.program + "\"" : m.program;
    out += "open=" + program + " " + parameters + "\r\n";
  }
  if (!m.iconFile.empty()) out += "icon=" + QuoteIfBlank(m.iconFile) + "," + std::to_string(m.iconIndex) + "\r\n";
  for (const AutorunVerb& v : m.verbs)
    out += "shell\\" + v.name + "=" + v.menuText + "\r\nshell\\" + v.name + "\\command=" + v.command + "\r\n";
  if (!m.retainedInside.empty()) out += "\r\n" + m.retainedInside + "\r\n";
  if (!m.retainedOutside.empty()) out += "\r\n" + m.retainedOutside + "\r\n";
  return out;
}

void MakeVerbNameUnique(std::vector<AutorunVerb>& verbs, AutorunVerb verb) {
  auto taken = [&verbs](const CString& name) {
    for (const AutorunVerb& v : verbs)
      if (SameNoCase(v.name, name)) return true;
    return false;
  };
  size_t digits = verb.name.size();
  while (digits > 1 && std::isdigit(static_cast<unsigned char>(verb.name[digits - 1]))) --digits;
  const CString base = verb.name.substr(0, digits);
  unsigned long long number = 0;
  for (size_t i = digits; i < verb.name.size() && number < 100000000ULL; ++i)
    number = number * 10 + unsigned(verb.name[i] - '0');
  while (taken(verb.name)) verb.name = base + std::to_string(number++);
  verbs.push_back(std::move(verb));
}
