#include "NameRules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

#include <string_view>
#include <type_traits>

#include "AppSettings.h"
#include "DatadiscTextIds.h"
#include "JolietNameCheck.h"
#include "ResStrings.h"

namespace {

struct LevelLimits {
  const char* text;
  int maxFile;
  int maxFolder;
  int maxBase;
  int maxExt;
  bool keepsCase;
  bool oneDot;  // 8+3: one dot at most, the one before the extension
};

constexpr LevelLimits kLevels[] = {
    {"ISOL1", 12, 8, 8, 3, false, true},        {"MSDOS", 12, 12, 8, 3, false, true},
    {"WINNT", 128, 128, 128, 127, false, false}, {"MACISO", 31, 31, 31, 30, true, false},
    {"UNIX", 128, 128, 128, 127, true, false},
};

const LevelLimits& Limits(int level) { return kLevels[level >= 0 && level <= 4 ? level : 0]; }
const LevelLimits& Current() { return Limits(GetNameLevel()); }

// The code-page-1252 lower-case accented letters, as bytes.
constexpr BYTE kAccented[31] = {0xE4, 0xF6, 0xFC, 0xDF, 0xE1, 0xE0, 0xE2, 0xF3, 0xF2, 0xF4, 0xFA,
                                0xF9, 0xFB, 0xE9, 0xE8, 0xEA, 0xED, 0xEC, 0xEE, 0xE3, 0xE5, 0xE6,
                                0xE7, 0xEB, 0xEF, 0xF0, 0xF1, 0xF5, 0xFE, 0xFF, 0xFD};

bool IsControl(int b) { return (b >= 0x01 && b <= 0x1F) || b == 0x7F; }

using Table = std::array<BYTE, 256>;

Table Exactly(const char* chars) {
  Table t{};
  for (const char* p = chars; *p; ++p) t[BYTE(*p)] = 1;
  return t;
}

// Every byte but control characters and the listed ones.
Table AllBut(const char* chars, bool accented, bool lowerAscii) {
  Table t{};
  for (int b = 1; b < 256; ++b) t[b] = !IsControl(b);
  for (const char* p = chars; *p; ++p) t[BYTE(*p)] = 0;
  if (accented)
    for (BYTE b : kAccented) t[b] = 0;
  if (lowerAscii)
    for (int b = 'a'; b <= 'z'; ++b) t[b] = 0;
  return t;
}

// The six tables, built once before start-up.
struct Tables {
  Table level0Files = Exactly("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.");
  Table level0Folders = Exactly("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
  Table level1 = AllBut(":\\?*/<>|\"; ", true, true);
  Table level2 = AllBut(":\\?*/<>|\";", true, true);
  Table level3 = AllBut(":\\?*/;", false, false);
  Table level4 = AllBut(":\\?*/; !\"%&'()+,-<=>", true, false);
};
const Tables kTables;

// Raising of code page 850 bytes: the byte of the upper-case letter, or 0 when the byte is no lower-case
// letter with a capital in the code page.
const Table& OemUpper() {
  static const Table table = [] {
    Table t{};
    for (int b = 1; b < 256; ++b) {
      char32_t u = OemToUnicode(BYTE(b));
      char32_t up = UpperCodePoint(u);
      if (up != u) t[b] = UnicodeToOem(up);
    }
    return t;
  }();
  return table;
}

constexpr bool IsWhite(int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r'; }

constexpr bool JolietForbidden(char16_t c) {
  return (c >= 1 && c <= 0x1F) || c == 0x7F || c == ':' || c == '\\' || c == '?' || c == '*' || c == '/' ||
         c == ';' || c == '<' || c == '>' || c == '|' || c == '"';
}

bool AppendDotOn() { return GetAppSettings().m_appendDot != 0; }

// What the Joliet rules see in an ASCII unit, looked up once per unit (units from 0x80 up are neither).
enum : BYTE { kJolietForbidden = 1, kJolietWhite = 2 };
constexpr std::array<BYTE, 0x80> kJolietClasses = [] {
  std::array<BYTE, 0x80> t{};
  for (int c = 0; c < 0x80; ++c)
    t[c] = BYTE((JolietForbidden(char16_t(c)) ? kJolietForbidden : 0) | (IsWhite(c) ? kJolietWhite : 0));
  return t;
}();
BYTE JolietClass(char16_t c) { return c < 0x80 ? kJolietClasses[c] : 0; }

// The Joliet rules' bits of a name that is not empty, from the classes some of its units have (any) and
// those all have (every), its length and its last unit.
WORD JolietFaultsOf(BYTE any, BYTE every, size_t size, char16_t last) {
  WORD result = 0;
  if (any & kJolietForbidden) result |= NAME_BADCHARS;
  if (size > size_t(kMaxJolietName)) result |= NAME_TOOLONG;
  if (every & kJolietWhite) result |= NAME_BLANK;
  // Readers drop a final dot: "..." would be read as the parent folder, "a." as "a".
  if (last == '.') result |= NAME_BADCHARS;
  return result;
}

// What StandsInJolietAsItIs sees in a byte: printable ASCII that Joliet allows, and no blank.
enum : BYTE { kStandsAsItIs = 1, kNoBlank = 2 };
constexpr std::array<BYTE, 0x100> kAsItIsClasses = [] {
  std::array<BYTE, 0x100> t{};
  for (int c = 0x20; c <= 0x7E; ++c)
    t[c] = BYTE((JolietForbidden(char16_t(c)) ? 0 : kStandsAsItIs) | (c == ' ' ? 0 : kNoBlank));
  return t;
}();

}  // namespace

int GetNameLevel() { return GetAppSettings().m_isoNames; }

const char* NameLevelText(int level) { return level >= 0 && level <= 4 ? kLevels[level].text : ""; }
const char* GetNameLevelText() { return NameLevelText(GetNameLevel()); }

BOOL SetNameLevel(const char* text) {
  if (!text) return 0;
  for (int level = 0; level <= 4; ++level) {
    if (strcasecmp(text, kLevels[level].text) == 0) {
      GetAppSettings().m_isoNames = level;
      return 1;
    }
  }
  return 0;
}

int GetMaxNameLength(BOOL isFolder) { return isFolder ? Current().maxFolder : Current().maxFile; }
int GetMaxBaseLength() { return Current().maxBase; }
int GetMaxExtLength() { return Current().maxExt; }
BOOL KeepsCase() { return Current().keepsCase; }

const BYTE* AllowedTableOf(int level, BOOL isFolder) {
  switch (level) {
    case NAMES_MSDOS: return kTables.level1.data();
    case NAMES_WINNT: return kTables.level2.data();
    case NAMES_MACISO: return kTables.level3.data();
    case NAMES_UNIX: return kTables.level4.data();
    default: return isFolder ? kTables.level0Folders.data() : kTables.level0Files.data();
  }
}
const BYTE* GetAllowedTable(BOOL isFolder) { return AllowedTableOf(GetNameLevel(), isFolder); }

namespace {

// Bytes that stand in a name of the level as they are: allowed there, no letter to raise, no dot and no
// white space.
const Table& PlainBytes(int level, BOOL isFolder) {
  static const auto tables = [] {
    std::array<std::array<Table, 2>, 5> t{};
    for (int l = 0; l <= 4; ++l) {
      for (int folder = 0; folder <= 1; ++folder) {
        const BYTE* allowed = AllowedTableOf(l, folder);
        for (int b = 1; b < 256; ++b)
          t[l][folder][b] = allowed[b] && b != '.' && !IsWhite(b) && (kLevels[l].keepsCase || !OemUpper()[b]);
      }
    }
    return t;
  }();
  return tables[level >= 0 && level <= 4 ? level : 0][isFolder ? 1 : 0];
}

// The result bits of a plain name (see below) of the lengths: its base, its extension (after the one dot,
// if any) and the whole.
WORD PlainLengthFaults(size_t base, size_t ext, size_t length, const LevelLimits& lim, int maxName) {
  WORD result = 0;
  if (base > size_t(lim.maxBase)) result |= NAME_TOOLONG;  // a base byte, and the dot, beyond the longest base
  if (ext > size_t(lim.maxExt)) result |= NAME_EXTLONG;
  if (length > size_t(maxName)) result |= NAME_TOOLONG;
  return result;
}

// The result bits of a name of plain bytes around at most one dot (the common name, "BASE.EXT"), told by
// its lengths alone: the walk of MakeIsoName finds nothing else in it. False for any other name.
bool PlainIsoNameFaults(const char* name, const Table& plain, const LevelLimits& lim, const BYTE* allowed,
                        int maxName, WORD& result) {
  size_t base = 0;
  while (plain[BYTE(name[base])]) ++base;
  size_t length = base, ext = 0;
  if (name[base] == '.') {
    if (!allowed[BYTE('.')]) return false;
    size_t end = base + 1;
    while (plain[BYTE(name[end])]) ++end;
    if (name[end] || end == 1) return false;  // more than one dot, another byte, or "." alone
    ext = end - base - 1;
    length = end;
  } else if (name[base]) {
    return false;
  }
  result = PlainLengthFaults(base, ext, length, lim, maxName);
  return true;
}

}  // namespace

WORD MakeIsoName(const char* name, CString* out, BOOL isFolder) {
  if (!name) return NAME_NONE;
  if (!*name) {
    if (out) *out = "_";
    return NAME_BLANK;
  }
  const int level = GetNameLevel();
  const LevelLimits& lim = Limits(level);
  const BYTE* allowed = AllowedTableOf(level, isFolder);
  const Table& upper = OemUpper();
  const int maxName = isFolder ? lim.maxFolder : lim.maxFile;
  WORD plainResult = 0;
  if (!out && PlainIsoNameFaults(name, PlainBytes(level, isFolder), lim, allowed, maxName, plainResult))
    return plainResult;
  const char* lastDot = std::strrchr(name, '.');
  const bool inputHasDot = lastDot != nullptr;
  WORD result = 0;
  CString made;
  int baseLen = 0;
  int extLen = -1;
  bool allBlank = true;
  for (int pos = 0; name[pos]; ++pos) {
    BYTE c = BYTE(name[pos]);
    if (allBlank && !IsWhite(c)) allBlank = false;
    if (!lim.keepsCase && upper[c]) {
      c = upper[c];
      result |= NAME_RAISED;
    }
    bool keep = true;
    // At the 8+3 levels only the last dot separates the extension; any dot before it is no character of
    // the name either.
    const bool separator = c == '.' && allowed[c] && (!lim.oneDot || name + pos == lastDot);
    if (!separator) {
      if (!allowed[c] || c == '.') {
        c = '_';
        result |= NAME_BADCHARS;
      }
      if (extLen < 0) {
        // A base longer than the level's is cut from a made name; the name as it stands breaks the level.
        if (++baseLen > lim.maxBase) {
          result |= NAME_TOOLONG;
          keep = false;
        }
      } else if (++extLen > lim.maxExt + 1) {
        result |= NAME_EXTLONG;
        keep = false;
      }
    } else {
      if (pos > lim.maxBase) result |= NAME_TOOLONG;
      baseLen = 0;
      extLen = 1;
    }
    if (pos >= maxName) result |= NAME_TOOLONG;  // the byte at position maxName is one too many
    if (keep && out) made += char(c);
  }
  // A name of dots alone would be read as the folder itself or its parent.
  const bool dotsAlone = std::strspn(name, ".") == std::strlen(name);
  if (dotsAlone) result |= NAME_BADCHARS;
  if (allBlank) result |= NAME_BLANK;
  if (!out) return result;  // a check only: the result does not depend on the name made
  if (dotsAlone) std::replace(made.begin(), made.end(), '.', '_');
  if (!isFolder && made.find('.') == CString::npos && AppendDotOn()) made += '.';
  if (allBlank) {
    for (size_t i = made.size(); i-- > 0;) {
      if (IsWhite(BYTE(made[i]))) {
        made[i] = '_';
        break;
      }
    }
  }
  size_t dot = made.rfind('.');
  if (inputHasDot && dot != CString::npos) {
    CString ext = made.substr(dot).substr(0, size_t(lim.maxExt) + 1);
    CString base = made.substr(0, dot);
    if (base.size() + ext.size() > size_t(maxName)) {
      size_t room = ext.size() < size_t(maxName) ? size_t(maxName) - ext.size() : 0;
      base.resize(room);
    }
    made = base + ext;
  }
  *out = made;
  return result;
}

WORD CheckIsoName(const char* ansiName, CString* out, BOOL isFolder) {
  if (!ansiName) return NAME_NONE;
  return MakeIsoName(AnsiToOem(ansiName).c_str(), out, isFolder);
}

CString ReplaceColons(const char* name) {
  CString out = name ? name : "";
  if (out.size() > 254) {
    size_t len = 254;
    while (len > 0 && (BYTE(out[len]) & 0xC0) == 0x80) --len;
    out.resize(len);
  }
  if (!out.empty() && out.back() == ':') out.pop_back();
  for (size_t at = out.find(':'); at != CString::npos; at = out.find(':', at + 1)) out[at] = '_';
  return out;
}

WORD UpperIsoName(const char* name, CString& out, BOOL isFolder) {
  CString in = name ? name : "";
  WORD result = 0;
  if (KeepsCase()) {
    out = in;
  } else {
    out = UpperAnsi(in);
    if (out != in) result |= NAME_RAISED;
  }
  if (!isFolder && out.find('.') == CString::npos && AppendDotOn()) out += '.';
  return result;
}

namespace {

// What IsoNameFromSource makes of each ASCII byte: a colon becomes '_', letters are raised or kept.
using AsciiMap = std::array<char, 0x80>;
constexpr AsciiMap MakeAsciiMap(bool raise) {
  AsciiMap m{};
  for (int c = 0; c < 0x80; ++c) m[c] = c == ':' ? '_' : raise && c >= 'a' && c <= 'z' ? char(c - 0x20) : char(c);
  return m;
}
constexpr AsciiMap kRaisedAscii = MakeAsciiMap(true), kKeptAscii = MakeAsciiMap(false);

// IsoNameFromSource of plain ASCII in one pass over it: colons replaced (a final one dropped), letters
// raised when asked, a dot appended when asked and none is there; with colonsReplaced, ReplaceColons of it
// in the same pass. False (nothing set) for any other byte among those kept, which the whole road decodes.
// What that pass saw of the names it made, for their checks: the Joliet classes of the colons-replaced
// bytes, and of the ISO 9660 name whether a byte is neither plain at the level nor a dot, and its dots.
struct AsciiNamesSeen {
  explicit AsciiNamesSeen(const Table& plain) : isoPlain(plain) {}
  const Table& isoPlain;  // PlainBytes of the level
  BYTE jolietAny = 0, jolietEvery = kJolietWhite;
  bool isoOther = false;
  size_t dots = 0, lastDot = 0;
  bool colonDropped = false;  // the bytes seen end with one the names left out
};

bool AsciiIsoNameFromSource(const char* source, bool raise, bool appendDot, CString& out,
                            CString* colonsReplaced = nullptr, AsciiNamesSeen* seen = nullptr) {
  constexpr size_t kLongest = 254;  // ReplaceColons' limit: a longer ASCII name is cut there
  char made[kLongest + 1], kept[kLongest];
  const AsciiMap& map = raise ? kRaisedAscii : kKeptAscii;
  bool hasDot = false;
  size_t n = 0;
  for (; source[n]; ++n) {
    const BYTE c = BYTE(source[n]);
    // The first byte cut off is looked at too: ReplaceColons keeps no half of a character there.
    if (c >= 0x80) return false;
    if (n == kLongest) break;
    hasDot |= c == '.';
    made[n] = map[c];
    kept[n] = kKeptAscii[c];
    if (seen) {
      const BYTE classes = kJolietClasses[BYTE(kept[n])];
      seen->jolietAny |= classes;
      seen->jolietEvery &= classes;
      if (made[n] == '.') {
        ++seen->dots;
        seen->lastDot = n;
      } else if (!seen->isoPlain[BYTE(made[n])]) {
        seen->isoOther = true;
      }
    }
  }
  if (n > 0 && source[n - 1] == ':') {
    --n;
    if (seen) seen->colonDropped = true;
  }
  if (colonsReplaced) colonsReplaced->assign(kept, n);
  if (appendDot && !hasDot) made[n++] = '.';
  out.assign(made, n);
  return true;
}

}  // namespace

CString IsoNameFromSource(const char* longName, const char* shortName, BOOL isFolder) {
  const CAppSettings& settings = GetAppSettings();
  const int level = settings.m_isoNames;
  const char* source = longName ? longName : "";
  if ((level == NAMES_ISOL1 || level == NAMES_MSDOS) && shortName && *shortName) source = shortName;
  const bool raise = !Limits(level).keepsCase;
  const bool appendDot = !isFolder && settings.m_appendDot != 0;
  CString out;
  if (AsciiIsoNameFromSource(source, raise, appendDot, out)) return out;
  // As UpperIsoName makes it, without its copies.
  out = ReplaceColons(source);
  if (raise) out = UpperAnsi(out);
  if (appendDot && out.find('.') == CString::npos) out += '.';
  return out;
}

WORD CheckJolietName(const char* name) {
  if (!name || !*name) return NAME_NONE;
  return CheckJolietName(AnsiToWide(name));
}

namespace {

// The Joliet rules over the name's units (UTF-16, or bytes of ASCII text, which are the same units).
template <typename Units>
WORD JolietNameFaults(const Units& units) {
  if (units.empty()) return NAME_NONE;
  BYTE any = 0, every = kJolietWhite;  // the classes some unit has, and those every unit has
  for (const auto unit : units) {
    const BYTE classes = JolietClass(char16_t(static_cast<std::make_unsigned_t<decltype(unit)>>(unit)));
    any |= classes;
    every &= classes;
  }
  return JolietFaultsOf(any, every, units.size(), char16_t(units.back()));
}

}  // namespace

WORD CheckJolietName(const WString& wide) { return JolietNameFaults(wide); }

bool StandsInJolietAsItIs(std::string_view name) {
  // JolietNameFaults over printable ASCII, in one pass: no empty or blank name, none too long, no final dot.
  if (name.empty() || name.size() > size_t(kMaxJolietName) || name.back() == '.') return false;
  BYTE every = kStandsAsItIs, any = 0;  // the classes every byte has, and those some byte has
  for (const char c : name) {
    const BYTE classes = kAsItIsClasses[BYTE(c)];
    every &= classes;
    any |= classes;
  }
  return (every & kStandsAsItIs) && (any & kNoBlank);
}

void SourceNamesOf(const char* longName, const char* shortName, BOOL isFolder, CString& joliet, CString& iso,
                   WORD* checks) {
  const CAppSettings& settings = GetAppSettings();
  const int level = settings.m_isoNames;
  const LevelLimits& lim = Limits(level);
  const bool shortNameUsed = (level == NAMES_ISOL1 || level == NAMES_MSDOS) && shortName && *shortName;
  AsciiNamesSeen seen(PlainBytes(level, isFolder));
  if (!shortNameUsed && AsciiIsoNameFromSource(longName ? longName : "", !lim.keepsCase,
                                               !isFolder && settings.m_appendDot != 0, iso, &joliet,
                                               checks ? &seen : nullptr)) {
    if (checks) {
      // ASCII is its own UTF-16 and code page 850: the checks are those of the names as they stand, told
      // from what the pass saw where it saw all (a dropped colon was seen, not kept).
      if (joliet.empty())
        checks[0] = NAME_NONE;
      else if (seen.colonDropped)
        checks[0] = JolietNameFaults(std::string_view(joliet));
      else
        checks[0] = JolietFaultsOf(seen.jolietAny, seen.jolietEvery, joliet.size(), char16_t(joliet.back()));
      // A plain name around at most one dot (one appended counts) is told by its lengths, as MakeIsoName
      // tells it; the dot must be allowed, and "." alone is none.
      const bool dotAppended = iso.size() > joliet.size();
      const size_t dots = seen.dots + (dotAppended ? 1 : 0);
      const bool byLengths = !seen.isoOther && dots <= 1 && !iso.empty() && !(iso.size() == 1 && iso[0] == '.') &&
                             (dots == 0 || AllowedTableOf(level, isFolder)[BYTE('.')]);
      if (byLengths) {
        const size_t dot = dotAppended ? iso.size() - 1 : seen.dots ? seen.lastDot : iso.size();
        const size_t ext = dot < iso.size() ? iso.size() - dot - 1 : 0;
        checks[1] = PlainLengthFaults(dot, ext, iso.size(), lim, isFolder ? lim.maxFolder : lim.maxFile);
      } else {
        checks[1] = MakeIsoName(iso.c_str(), nullptr, isFolder);
      }
    }
    return;
  }
  joliet = ReplaceColons(longName);
  iso = IsoNameFromSource(longName, shortName, isFolder);
  if (checks) {
    checks[0] = CheckJolietName(joliet.c_str());
    checks[1] = CheckIsoName(iso.c_str(), nullptr, isFolder);
  }
}

namespace {

// Length of the first n units of s without splitting a surrogate pair.
size_t CutUnits(const WString& s, size_t n) {
  if (n >= s.size()) return s.size();
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return n;
}

}  // namespace

BOOL MakeJolietName(const char* name, CString& out) {
  WString wide = AnsiToWide(name ? name : "");
  WString ext;
  size_t take = kMaxJolietName;
  if (wide.size() > size_t(kMaxJolietName)) {
    size_t dot = wide.rfind(u'.');
    // An extension that leaves no room for the base is cut with the rest.
    if (dot != WString::npos && wide.size() - dot < size_t(kMaxJolietName)) {
      ext = wide.substr(dot);
      take = kMaxJolietName - ext.size();
    }
  }
  WString made = wide.substr(0, CutUnits(wide, take));
  bool allWhite = true;
  for (char16_t& c : made) {
    if (JolietForbidden(c)) c = u'_';
    if (!(c < 0x80 && IsWhite(c))) allWhite = false;
  }
  if (allWhite) made += u'_';
  for (char16_t& c : ext)
    if (JolietForbidden(c)) c = u'_';
  WString whole = made + ext;
  for (size_t i = whole.size(); i-- > 0 && whole[i] == u'.';) whole[i] = u'_';
  out = WideToAnsi(whole);
  return 1;
}

namespace {

template <typename Char>
WORD ParseVersionOf(Char* name) {
  if (!name) return 0;
  Char* semi = nullptr;
  for (Char* p = name; *p; ++p)
    if (*p == Char(';')) semi = p;
  if (!semi) return 0;
  *semi = 0;
  unsigned long long value = 0;
  bool any = false;
  for (Char* p = semi + 1; *p >= Char('0') && *p <= Char('9'); ++p) {
    any = true;
    value = (value * 10 + unsigned(*p - Char('0'))) & 0xFFFFFFFFull;
  }
  return any ? WORD(value) : 0;
}

}  // namespace

WORD ParseVersion(char* name) { return ParseVersionOf(name); }
WORD ParseVersionW(char16_t* name) { return ParseVersionOf(name); }

void ViolationText(const VIOLATION* violation, CString& out) {
  out.clear();
  if (!violation || violation->code <= 10000 || violation->code > 10007) return;
  out = LoadResString(UINT(violation->code - 9000));
}

BOOL FormatterErrorText(int code, CString& out, const char* sourceFile) {
  switch (code) {
    case 2: out = LoadResString(kIdsInternalError); return 1;
    case 3:
    case 4: out = LoadResString(kIdsBlockMismatch); return 1;
    case 7:
    case 8:
      out = LoadResString(kIdsFileReadError);
      if (sourceFile && *sourceFile) {
        out += ":\n";
        out += sourceFile;
      }
      return 1;
    default: return 0;
  }
}
