/*
 * Formats and parses dates and times by the rules of a locale. ReadLocaleTimeInfo turns the C
 * library's formats into letter forms, and the CLocaleDateTime constructor reduces those to field
 * positions, letter counts and insert patterns. Formatting fills the patterns; parsing splits the
 * text and picks tokens by the same positions. The free functions share one formatter, built by
 * the start-up step or on first use. A reference from GetLocaleDateTime ends with the next
 * InitLocaleDateTime or ReleaseLocaleDateTime, since both destroy the object it refers to.
 */
#include "LocaleDateTime.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "ResStrings.h"
#include "StartupSequence.h"

namespace {

// Accepted when parsing in addition to the locale's own separator, so 31/12/2024 is also read
// under "dd.MM.yyyy".
const char kSeparatorSet[] = " ,.-:/\t'";

bool IsFieldLetter(char c) { return std::strchr("dMyhHmst", c) != nullptr; }

// Appends literal text, quoted when it holds letters that would read as fields.
void AppendLiteral(CString& out, const CString& text) {
  bool letters = false;
  for (char c : text) letters = letters || IsFieldLetter(c) || c == '\'';
  if (!letters) {
    out += text;
    return;
  }
  // Apostrophes inside the text are dropped, as one would end the quoted stretch early: " o'clock"
  // is written as ' oclock' with the quotes around it.
  out += '\'';
  for (char c : text) {
    if (c != '\'') out += c;
  }
  out += '\'';
}

// The first character (a whole UTF-8 sequence) after the first run of field letters, outside quotes.
CString SeparatorOf(const CString& form, const CString& fallback) {
  bool seenField = false;
  bool quoted = false;
  for (size_t i = 0; i < form.size(); ++i) {
    const char c = form[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsFieldLetter(c)) {
      seenField = true;
      continue;
    }
    if (!seenField) continue;
    size_t len = 1;
    // The lead byte tells the length of the UTF-8 sequence, so a separator such as 年 (lead byte
    // E5) is returned with its three bytes together.
    const unsigned char lead = static_cast<unsigned char>(c);
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    return form.substr(i, len);
  }
  return fallback;
}

// Lower-case form of UTF-8 text for comparisons without regard to case.
std::wstring Folded(const CString& text) {
  // Created once and kept for the whole run, so that folding does not depend on the process
  // locale; without it, towlower follows the current locale.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    wchar_t code = c;
    size_t len = 1;
    // Each branch first checks that the whole sequence is there; a cut-off one at the end of the
    // text is taken as a single byte. É is C3 89, which decodes to C9 and folds to E9, the same as
    // é.
    if (c >= 0xF0 && i + 3 < text.size()) {
      code = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
    } else if (c >= 0xE0 && i + 2 < text.size()) {
      code = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      code = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    }
    out += utf8 ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(code), utf8))
                : static_cast<wchar_t>(towlower(static_cast<wint_t>(code)));
    i += len;
  }
  return out;
}

// Reads a leading number and ignores what follows, so "31st" gives 31. When there is none, *out
// keeps its value, which the parsers rely on for fields the text leaves out.
bool ScanInt(const CString& token, int* out) { return std::sscanf(token.c_str(), "%d", out) == 1; }

CString Number(int value) { return std::to_string(value); }

std::unique_ptr<CLocaleDateTime> g_formatter;
std::mutex g_formatterLock;

}  // namespace

CString LetterFormOfPosixFormat(const char* posix, const char* ampmFormat) {
  CString out;
  CString literal;
  // Literal text is held back until the next field or the end, so that AppendLiteral can quote a
  // whole stretch at once.
  auto field = [&](const char* letters) {
    AppendLiteral(out, literal);
    literal.clear();
    out += letters;
  };
  for (const char* p = posix ? posix : ""; *p; ++p) {
    if (*p != '%') {
      literal += *p;
      continue;
    }
    ++p;
    bool unpadded = false;
    // Skips the flags and the E and O modifiers between % and the letter. Only the minus sign has
    // an effect: "%-d" gives "d" where "%d" gives "dd".
    while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') {
      unpadded = unpadded || *p == '-';
      ++p;
    }
    // A lone % at the end stops here; otherwise the loop's own step would move past the ending
    // zero.
    if (!*p) break;
    switch (*p) {
      case 'd': field(unpadded ? "d" : "dd"); break;
      case 'e': field("d"); break;
      case 'm': field(unpadded ? "M" : "MM"); break;
      case 'y': field("yy"); break;
      case 'Y': field("yyyy"); break;
      case 'b': case 'h': field("MMM"); break;
      case 'B': field("MMMM"); break;
      case 'H': field(unpadded ? "H" : "HH"); break;
      case 'k': field("H"); break;
      case 'I': field(unpadded ? "h" : "hh"); break;
      case 'l': field("h"); break;
      case 'M': field(unpadded ? "m" : "mm"); break;
      case 'S': field(unpadded ? "s" : "ss"); break;
      case 'p': case 'P': field("tt"); break;
      case 'T': field("HH:mm:ss"); break;
      case 'R': field("HH:mm"); break;
      case 'D': field("MM/dd/yy"); break;
      case 'F': field("yyyy-MM-dd"); break;
      // The inner call gets no AM/PM format of its own, so a %r inside ampmFormat takes the
      // built-in form and the recursion ends. That form gives "hh:mm:ss tt".
      case 'r': field(LetterFormOfPosixFormat(ampmFormat && *ampmFormat ? ampmFormat : "%I:%M:%S %p").c_str()); break;
      case 'n': case 't': literal += ' '; break;
      case '%': literal += '%'; break;
      default: break;  // week days, zones and the like have no number form here
    }
  }
  AppendLiteral(out, literal);
  // Text left over from dropped fields at either end is of no use.
  const size_t first = out.find_first_not_of(" ,");
  // "%H:%M:%S %Z" shows why: the zone is dropped and its blank stays behind, so "HH:mm:ss " is cut
  // to "HH:mm:ss".
  const size_t last = out.find_last_not_of(" ,");
  // Text of nothing but blanks and commas comes back empty, which ReadLocaleTimeInfo replaces with
  // a default form.
  return first == CString::npos ? CString() : out.substr(first, last - first + 1);
}

bool ReadLocaleTimeInfo(const char* localeName, LocaleTimeInfo& info) {
  locale_t loc = newlocale(LC_ALL_MASK, localeName ? localeName : "", static_cast<locale_t>(nullptr));
  if (!loc) {
    // A locale asked for by name must exist. The user's own falls back to "C", so a wrong
    // environment setting still yields a usable formatter. On false, info is untouched.
    if (localeName && *localeName) return false;
    loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc) return false;
  }
  // Copied at once, because a later nl_langinfo_l call may overwrite the text it returned.
  const CString ampmFormat = nl_langinfo_l(T_FMT_AMPM, loc);
  info.shortDate = LetterFormOfPosixFormat(nl_langinfo_l(D_FMT, loc));
  info.timeFormat = LetterFormOfPosixFormat(nl_langinfo_l(T_FMT, loc), ampmFormat.c_str());
  if (info.shortDate.empty()) info.shortDate = "MM/dd/yy";
  if (info.timeFormat.empty()) info.timeFormat = "HH:mm:ss";
  // Must follow the defaults above, as the separators are taken from the final letter forms.
  info.dateSeparator = SeparatorOf(info.shortDate, "/");
  info.timeSeparator = SeparatorOf(info.timeFormat, ":");
  for (int i = 0; i < 12; ++i) {
    info.monthNames[i] = nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc);
    info.abbrevMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc);
  }
  // The thirteenth entry is for calendars with an extra month; left empty, it makes the
  // constructor count twelve.
  info.monthNames[12].clear();
  info.abbrevMonthNames[12].clear();
  info.am = nl_langinfo_l(AM_STR, loc);
  info.pm = nl_langinfo_l(PM_STR, loc);
  freelocale(loc);
  return true;
}

CLocaleDateTime::CLocaleDateTime(const LocaleTimeInfo& info) {
  dateSep_ = info.dateSeparator.empty() ? CString("/") : info.dateSeparator;
  timeSep_ = info.timeSeparator.empty() ? CString(":") : info.timeSeparator;
  dateSeparators_ = kSeparatorSet + dateSep_;
  timeSeparators_ = kSeparatorSet + timeSep_;
  for (int i = 0; i < 13; ++i) {
    // The cut is in bytes: 44 of them hold eleven characters of up to four bytes each.
    months_[i] = info.monthNames[i].substr(0, 11 * 4);
    abbrevMonths_[i] = info.abbrevMonthNames[i].substr(0, 11 * 4);
  }
  monthCount_ = abbrevMonths_[12].empty() ? 12 : 13;
  am_ = info.am;
  pm_ = info.pm;

  // Positions in order of first appearance and letter counts, letters without regard to case.
  auto scan = [](const CString& form, std::vector<std::pair<char, Field*>> kinds) {
    // Positions count from 1 over the fields present, not over the letters. "dd.MM.yyyy" gives the
    // day position 1 with two letters, the month 2 with two and the year 3 with four.
    int next = 1;
    bool quoted = false;
    for (char c : form) {
      if (c == '\'') {
        quoted = !quoted;
        continue;
      }
      if (quoted) continue;
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (auto& [letter, field] : kinds) {
        if (lower != letter) continue;
        if (field->position < 0) field->position = next++;
        ++field->letters;
      }
    }
  };
  // Month and minute share the letter m once case is dropped; they are told apart by being scanned
  // from different forms.
  scan(info.shortDate, {{'d', &day_}, {'m', &month_}, {'y', &year_}});
  scan(info.timeFormat, {{'h', &hour_}, {'m', &minute_}, {'s', &second_}, {'t', &ampm_}});

  auto numberInsert = [](const char* insert, const Field& f) {
    // Builds a FormatMessage insert: two letters for the day give "%1!02u!", a number filled with
    // zeros to two digits.
    return CString(insert) + "!0" + Number(f.letters) + "u!";
  };
  // The insert number names the argument and the loop sets the order, so FormatDate can pass day,
  // month and year in one fixed order. "MM/dd/yyyy" becomes "%2!02u!/%1!02u!/%3!04u!".
  for (int pos = 1; pos <= 3; ++pos) {
    if (day_.position == pos) datePattern_ += numberInsert("%1", day_);
    if (month_.position == pos) datePattern_ += numberInsert("%2", month_);
    if (year_.position == pos) datePattern_ += numberInsert("%3", year_);
    if (pos < 3) datePattern_ += dateSep_;
  }
  // A marker in front of the clock stands alone, followed by a blank; the fields keep their order.
  const bool markerFirst = ampm_.position == 1;
  if (markerFirst) timePattern_ = "%4!s! ";
  // With the marker in front, the clock fields hold positions 2 to 4, and pos is moved by one to
  // match: "tt hh:mm:ss" becomes "%4!s! %1!02u!:%2!02u!:%3!02u!". Otherwise the marker is placed
  // in its turn, with a blank before it.
  for (int j = 1; j <= 4; ++j) {
    const int pos = markerFirst ? j + 1 : j;
    if (hour_.position == pos) timePattern_ += numberInsert("%1", hour_);
    if (minute_.position == pos) timePattern_ += numberInsert("%2", minute_);
    if (second_.position == pos) timePattern_ += numberInsert("%3", second_);
    if (!markerFirst && ampm_.position == pos) timePattern_ += CString(j > 1 ? " " : "") + "%4!s!";
    if (j < 3) timePattern_ += timeSep_;
  }
}

CString CLocaleDateTime::FormatDate(const COleDateTime& date) const {
  return FormatMessageText(datePattern_, {Number(date.GetDay()), Number(date.GetMonth()), Number(date.GetYear())});
}

CString CLocaleDateTime::FormatTime(const COleDateTime& time) const {
  // A form without a marker means a 24-hour clock, and the hour goes in unchanged.
  if (ampm_.position < 0) {
    return FormatMessageText(timePattern_,
                             {Number(time.GetHour()), Number(time.GetMinute()), Number(time.GetSecond())});
  }
  // Hours 0 and 12 both show as 12, and 13 shows as 1; the marker, chosen from the original hour,
  // tells them apart.
  const int hour12 = time.GetHour() % 12 == 0 ? 12 : time.GetHour() % 12;
  return FormatMessageText(timePattern_, {Number(hour12), Number(time.GetMinute()), Number(time.GetSecond()),
                                          time.GetHour() < 12 ? am_ : pm_});
}

std::vector<CString> CLocaleDateTime::Split(const CString& text, const CString& separators) {
  // ASCII separators are single bytes; a non-ASCII separator counts as its whole sequence.
  CString ascii, wide;
  for (char c : separators) (static_cast<unsigned char>(c) < 0x80 ? ascii : wide) += c;
  std::vector<CString> tokens;
  CString current;
  for (size_t i = 0; i < text.size();) {
    size_t skip = 0;
    if (ascii.find(text[i]) != CString::npos) skip = 1;
    else if (!wide.empty() && text.compare(i, wide.size(), wide) == 0) skip = wide.size();
    if (skip) {
      // Empty tokens are not stored, so neighbouring separators act as one: "31. 12. 2024" gives
      // three tokens.
      if (!current.empty()) tokens.push_back(current);
      current.clear();
      i += skip;
    } else {
      current += text[i++];
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

int CLocaleDateTime::MonthFromName(const CString& token) const {
  const std::wstring folded = Folded(token);
  auto matches = [&](const CString& name) {
    // Unused entries, such as an empty thirteenth month, must not match.
    if (name.empty()) return false;
    // The full stop is one of the separators, so Split has already taken it from the typed token;
    // the locale's name has to lose it too before the two can be equal.
    std::wstring n = Folded(name);
    if (n == folded) return true;
    while (!n.empty() && n.back() == L'.') n.pop_back();  // "févr." written as "févr"
    return !n.empty() && n == folded;
  };
  for (int i = 0; i < 13; ++i) {
    // The result counts from 1; 0 means that no name matched.
    if (matches(months_[i]) || matches(abbrevMonths_[i])) return i + 1;
  }
  return 0;
}

// The three values are both input and output: a field without a token keeps what the caller
// passed. "24.12" under "dd.MM.yyyy" therefore uses the caller's year, so set all three before the
// call. They may have changed even when the result is FALSE.
BOOL CLocaleDateTime::ParseDate(const CString& text, int* day, int* month, int* year) const {
  const std::vector<CString> tokens = Split(text, dateSeparators_);
  auto token = [&](const Field& f) -> const CString* {
    return f.position >= 1 && static_cast<size_t>(f.position) <= tokens.size() ? &tokens[f.position - 1] : nullptr;
  };
  if (const CString* t = token(day_)) ScanInt(*t, day);
  if (const CString* t = token(year_)) ScanInt(*t, year);
  if (const CString* t = token(month_)) {
    // A number is tried first, and the name lookup runs only when the token does not start with
    // one.
    if (!ScanInt(*t, month)) {
      if (const int byName = MonthFromName(*t)) *month = byName;
    }
  }
  // Two-digit years fall between 1970 and 2069: 69 becomes 2069 and 70 becomes 1970. This has to
  // come before the range check below.
  if (*year >= 0 && *year < 70) *year += 2000;
  else if (*year >= 70 && *year < 100) *year += 1900;
  if (tokens.size() < 2) return FALSE;
  if (*month < 1 || *month > monthCount_ || *year < 1970 || *year > 9999) return FALSE;
  // Impossible dates (the 31st of February) are refused.
  const int lastDay = *month <= 12 ? DaysInMonth(*year, *month) : 31;
  return *day >= 1 && *day <= lastDay ? TRUE : FALSE;
}

BOOL CLocaleDateTime::ParseTime(const CString& text, int* hour, int* minute, int* second) const {
  *second = 0;
  // As with dates, an hour or minute that the text lacks keeps the caller's value; only the
  // seconds start from 0.
  const std::vector<CString> tokens = Split(text, timeSeparators_);
  auto token = [&](const Field& f) -> const CString* {
    return f.position >= 1 && static_cast<size_t>(f.position) <= tokens.size() ? &tokens[f.position - 1] : nullptr;
  };
  if (const CString* t = token(hour_)) ScanInt(*t, hour);
  if (const CString* t = token(minute_)) ScanInt(*t, minute);
  // For "12:30 PM" under "h:mm:ss tt" the third token is the marker; ScanInt finds no number in it
  // and the seconds stay 0.
  if (const CString* t = token(second_)) ScanInt(*t, second);
  // The marker counts where the format has it and also where the text puts it when seconds are left
  // out ("12:30 PM" against "h:mm:ss tt").
  bool pm = false, am = false;
  if (ampm_.position >= 1) {
    for (const CString& t : tokens) {
      // An empty marker text, as in locales without one, is never matched. Case does not matter.
      pm = pm || (!pm_.empty() && Folded(t) == Folded(pm_));
      am = am || (!am_.empty() && Folded(t) == Folded(am_));
    }
  }
  if (am || pm) {
    // A 12-hour clock: 12 AM is midnight, 12 PM is noon.
    if (*hour < 0 || *hour > 12) return FALSE;
    // 1 PM becomes 13 and 12 PM stays 12. Without a marker in the text, the hour is taken as given
    // on the 24-hour clock.
    if (pm && *hour < 12) *hour += 12;
    if (am && *hour == 12) *hour = 0;
  }
  if (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 || *second < 0 || *second > 59) return FALSE;
  // One token is enough only when the form has the seconds in third place: "9" passes under
  // "HH:mm:ss" with the caller's minute, but not under "HH:mm".
  return tokens.size() >= 2 || second_.position == 3 ? TRUE : FALSE;
}

CLocaleDateTime& GetLocaleDateTime() {
  std::lock_guard<std::mutex> lock(g_formatterLock);
  if (!g_formatter) {
    LocaleTimeInfo info;
    // The result can be ignored: if even the "C" locale fails, info still holds the defaults of
    // its type.
    ReadLocaleTimeInfo(nullptr, info);
    g_formatter = std::make_unique<CLocaleDateTime>(info);
  }
  return *g_formatter;
}

bool InitLocaleDateTime(const char* localeName) {
  LocaleTimeInfo info;
  // Read before the lock is taken, so a locale that does not exist leaves the present formatter in
  // place.
  if (!ReadLocaleTimeInfo(localeName, info)) return false;
  std::lock_guard<std::mutex> lock(g_formatterLock);
  g_formatter = std::make_unique<CLocaleDateTime>(info);
  return true;
}

void ReleaseLocaleDateTime() {
  std::lock_guard<std::mutex> lock(g_formatterLock);
  // A later GetLocaleDateTime builds a new formatter from the user's locale, even if the released
  // one was made for a named locale.
  g_formatter.reset();
}

const CString& FormatLocaleDate(const COleDateTime* date, CString& out) {
  // The date must not be null; it is dereferenced without a check, as in the two functions below.
  out = GetLocaleDateTime().FormatDate(*date);
  return out;
}

const CString& FormatLocaleTime(const COleDateTime* time, CString& out) {
  out = GetLocaleDateTime().FormatTime(*time);
  return out;
}

const CString& FormatLocaleDateTime(const COleDateTime* dateTime, CString& out) {
  out = GetLocaleDateTime().FormatDate(*dateTime) + " " + GetLocaleDateTime().FormatTime(*dateTime);
  return out;
}

BOOL ParseLocaleDate(const CString& text, int* day, int* month, int* year) {
  // The rules of ParseDate hold here too: fill the three values before the call.
  return GetLocaleDateTime().ParseDate(text, day, month, year);
}

BOOL ParseLocaleTime(const CString& text, int* hour, int* minute, int* second) {
  return GetLocaleDateTime().ParseTime(text, hour, minute, second);
}

void RegisterLocaleDateTimeStep() {
  // Keeps a repeated call from adding the step twice.
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add({"locale date and time", kRankLocaleDateTime, [] { InitLocaleDateTime(); },
                                   [] { ReleaseLocaleDateTime(); }});
}
