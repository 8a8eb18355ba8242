// Dates and times in the order and with the separators of the user's locale. Fields always print as
// numbers; month names are understood when parsing. The locale's formats are read from the C library
// (D_FMT, T_FMT, T_FMT_AMPM, AM_STR, PM_STR, month names) and turned into the letter form
// ("dd.MM.yyyy", "hh:mm:ss tt") the formatter is built from.
// 12-hour clocks: 12 AM is hour 0 and 12 PM is hour 12, in both directions.
#pragma once

#include <vector>

#include "OleDateTime.h"
#include "wintypes.h"

// What the formatter is built from (letter forms: d M y, h H m s, t for the AM/PM marker).
struct LocaleTimeInfo {
  CString shortDate = "MM/dd/yyyy";
  CString timeFormat = "HH:mm:ss";
  CString dateSeparator = "/";
  CString timeSeparator = ":";
  CString monthNames[13];
  CString abbrevMonthNames[13];
  CString am = "AM";
  CString pm = "PM";
};

// The letter form of a C library date or time format ("%d.%m.%Y" gives "dd.MM.yyyy").
CString LetterFormOfPosixFormat(const char* posix, const char* ampmFormat = "");
// The locale's information; localeName null or "" takes the user's locale from the environment.
// false when the locale does not exist.
bool ReadLocaleTimeInfo(const char* localeName, LocaleTimeInfo& info);

class CLocaleDateTime {
 public:
  explicit CLocaleDateTime(const LocaleTimeInfo& info);

  CString FormatDate(const COleDateTime& date) const;
  CString FormatTime(const COleDateTime& time) const;
  BOOL ParseDate(const CString& text, int* day, int* month, int* year) const;
  BOOL ParseTime(const CString& text, int* hour, int* minute, int* second) const;

  const CString& DatePattern() const { return datePattern_; }
  const CString& TimePattern() const { return timePattern_; }

 private:
  struct Field {
    int position = -1;  // 1-based order in the format, -1 when absent
    int letters = 0;
  };
  static std::vector<CString> Split(const CString& text, const CString& separators);
  int MonthFromName(const CString& token) const;

  CString dateSeparators_, timeSeparators_;
  CString dateSep_ = "/", timeSep_ = ":";
  Field day_, month_, year_, hour_, minute_, second_, ampm_;
  CString months_[13], abbrevMonths_[13];
  int monthCount_ = 12;
  CString am_, pm_;
  CString datePattern_, timePattern_;
};

// The program's formatter, built from the user's locale by the start-up (or on first use).
CLocaleDateTime& GetLocaleDateTime();
// Rebuilds it from a locale (null: the user's); false when the locale does not exist (nothing changes).
bool InitLocaleDateTime(const char* localeName = nullptr);
void ReleaseLocaleDateTime();
// Adds the build from the user's locale at its place in the start-up order.
void RegisterLocaleDateTimeStep();

// Through the program's formatter. The format functions return out's text.
const CString& FormatLocaleDate(const COleDateTime* date, CString& out);
const CString& FormatLocaleTime(const COleDateTime* time, CString& out);
const CString& FormatLocaleDateTime(const COleDateTime* dateTime, CString& out);
BOOL ParseLocaleDate(const CString& text, int* day, int* month, int* year);
BOOL ParseLocaleTime(const CString& text, int* hour, int* minute, int* second);
