// Quoting, script tokens, text lines, sizes, CD times, share names and the checksum.
#include "TextFormat.h"

#include <langinfo.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <initializer_list>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"

namespace {


bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void TrimLeft(CString& text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  text.erase(0, start);
}

void TrimRight(CString& text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
}


// Length in bytes of the UTF-8 character that starts the text.
size_t FirstCharacterLength(const char* text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  for (size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  return len;
}

// The text shown for a failed write; the file error table gives it once that is in the core.
CString FileWriteErrorText(int error, const CString& fileName) {
  CString text = GetFileErrorText(FileErrorCauseFromErrno(error ? error : EIO));
  if (!fileName.empty()) text = fileName + ":\n" + text;
  return text;
}

CString TwoDigits(DWORD value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u", static_cast<unsigned>(value));
  return buffer;
}

// "server" → "Server", "PUBLIC" → "Public" (ASCII letters only; other bytes stay as they are).
CString CapitalizeName(CString name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

std::array<DWORD, 256> MakeCrcTable() {
  std::array<DWORD, 256> table{};
  for (DWORD n = 0; n < 256; ++n) {
    DWORD c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

CString& QuoteString(const CString& in, CString& out) {
  CString result;
  result.reserve(in.size());
  for (char c : in) {
    result += c;
    if (c == '"') result += '"';
  }
  out = result;
  return out;
}

CString QuoteStringStatic(const char* in) {
  CString out;
  if (in) QuoteString(in, out);
  return out;
}

int GetNextToken(CString& line, CString& token) {
  token.clear();
  if (line.empty()) return 0;
  TrimLeft(line);
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        token += '"';
        i += 2;
        continue;
      }
      ++i;
      if (quoted) break;  // the closing quote ends the token
      quoted = true;
      continue;
    }
    if (!quoted && IsBlank(c)) break;  // the blank stays with the rest
    token += c;
    ++i;
  }
  line.erase(0, i);
  if (token == "\"" || token == "\" ") token.clear();  // an empty quoted string
  if (!quoted) TrimRight(token);  // blanks inside quotes belong to the text (a name may end in one)
  return token.empty() ? 0 : 1;
}

int CleanScriptLine(CString& line) {
  TrimLeft(line);
  if (line.empty()) return 0;
  if (line.back() == '\n') line.pop_back();
  TrimRight(line);
  if (line.empty()) return 0;
  if (line[0] == '#') {
    if (line.size() < 2 || line[1] != '!') return 0;
    line.erase(0, 2);
  }
  line += ' ';
  return 1;
}

int WriteFileLine(std::FILE* file, const CString& line, const CString& fileName) {
  int error = EBADF;
  if (file) {
    errno = 0;
    const bool written = line.empty() || std::fwrite(line.data(), 1, line.size(), file) == line.size();
    if (written && !std::ferror(file)) return 1;
    error = errno;
  }
  GetMessageService().Show(
      {FileWriteErrorText(error, fileName), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return 0;
}

CString UserDecimalSeparator() {
  const char* radix = nl_langinfo(RADIXCHAR);
  if (!radix || !*radix) {
    const std::lconv* conv = std::localeconv();
    radix = conv ? conv->decimal_point : nullptr;
  }
  if (!radix || !*radix) return ".";
  return CString(radix, FirstCharacterLength(radix));
}

const CString& FormatByteSize(ULONGLONG size, CString& out, UINT flags, const CString& decimalSeparator) {
  if (size == ~ULONGLONG(0)) {
    out.clear();
    return out;
  }
  const CString bytesText = FormatPercentS(LoadResString(IDS_SIZE_BYTES), {std::to_string(size)});

  UINT unitId = IDS_SIZE_BYTES;
  ULONGLONG unit = 1;
  if (!(flags & FBS_BYTES_ONLY)) {
    if (size >> 32) unitId = IDS_SIZE_GB, unit = 1073741824;
    else if (size <= 1000) unitId = IDS_SIZE_BYTES, unit = 1;
    else if (size < 1024000) unitId = IDS_SIZE_KB, unit = 1024;
    else if (size < 1048576000) unitId = IDS_SIZE_MB, unit = 1048576;
    else unitId = IDS_SIZE_GB, unit = 1073741824;
  }
  if (unit == 1) {
    out = bytesText;
    return out;
  }

  // Four decimals as printed, then as many kept as make three digits with the integer part, cut.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, double(size) / double(unit),
                                       std::chars_format::fixed, 4);
  const CString printed = ec == std::errc() ? CString(buffer, end) : CString("0.0000");
  const size_t dot = printed.find('.');
  CString number = printed.substr(0, dot);
  CString decimals = dot == CString::npos ? CString() : printed.substr(dot + 1);
  decimals.resize(number.size() >= 3 ? 0 : 3 - number.size());
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) {
    const CString sep = decimalSeparator.empty()
                            ? CString(".")
                            : decimalSeparator.substr(0, FirstCharacterLength(decimalSeparator.c_str()));
    number += sep + decimals;
  }
  out = FormatPercentS(LoadResString(unitId), {number});
  if (flags & FBS_WITH_BYTES) out = out + " (" + bytesText + ")";
  return out;
}

const CString& FormatByteSize(ULONGLONG size, CString& out, UINT flags) {
  return FormatByteSize(size, out, flags, UserDecimalSeparator());
}

const CString& FormatByteSize(DWORD low, DWORD high, CString& out, UINT flags) {
  return FormatByteSize((ULONGLONG(high) << 32) | low, out, flags);
}

const CString& FormatBlockTime(CString& out, DWORD blocks, BOOL frames) {
  const DWORD seconds = blocks % kBlocksPerMinute / kBlocksPerSecond;
  if (blocks < 91 * kBlocksPerMinute) {
    out = TwoDigits(blocks / kBlocksPerMinute) + ":" + TwoDigits(seconds);
  } else {
    out = TwoDigits(blocks / kBlocksPerHour) + ":" + TwoDigits(blocks % kBlocksPerHour / kBlocksPerMinute) +
          ":" + TwoDigits(seconds);
  }
  if (frames) out += ":" + TwoDigits(blocks % kBlocksPerSecond);
  return out;
}

int FormatShareName(CString& out, const char* path, char sep) {
  if (!path || path[0] != sep || path[1] != sep) return 0;
  const CString rest = path + 2;
  const size_t serverEnd = rest.find(sep);
  if (serverEnd == CString::npos) return 0;
  const CString server = rest.substr(0, serverEnd);
  const size_t shareEnd = rest.find(sep, serverEnd + 1);
  const CString share = rest.substr(serverEnd + 1, shareEnd == CString::npos ? CString::npos
                                                                              : shareEnd - serverEnd - 1);
  out = FormatPercentS(LoadResString(IDS_SHARE_ON_SERVER), {CapitalizeName(share), CapitalizeName(server)});
  return 1;
}

DWORD ComputeCrc32(const BYTE* data, int length) {
  static const std::array<DWORD, 256> table = MakeCrcTable();
  DWORD crc = 0;
  for (int i = 0; data && i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  return crc;
}

// Fills the "%s" of a text from the string table in order; "%%" gives "%". The table text is never used
// as a printf format.
CString FormatPercentS(const CString& pattern, std::initializer_list<CString> args) {
  CString out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      if (arg != args.end()) out += *arg++;
      ++i;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}
