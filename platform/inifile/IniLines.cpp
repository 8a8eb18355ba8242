#include "IniLines.h"

namespace ini {

TextLine NextLine(std::string_view text, size_t& pos) {
  const size_t start = pos;
  const size_t end = text.find_first_of("\r\n", start);
  if (end == std::string_view::npos) {
    pos = text.size();
    return {text.substr(start), {}};
  }
  const size_t eolLength = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
  pos = end + eolLength;
  return {text.substr(start, end - start), text.substr(end, eolLength)};
}

size_t WholeLinesLength(std::string_view text) {
  const size_t last = text.find_last_of("\r\n");
  return last == std::string_view::npos ? 0 : last + 1;
}

bool ReadTextLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = getc_unlocked(file)) != EOF) {  // no lock per character
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      const int next = getc_unlocked(file);
      if (next != '\n' && next != EOF) ungetc(next, file);
      break;
    }
    line += char(c);
  }
  return any;
}

}  // namespace ini
