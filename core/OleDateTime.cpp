/*
 * Keeps a date as separate calendar fields and calculates with it as a count of seconds. Serial
 * turns the fields into days through DaysFromCivil and adds the time of day; operator+ adds a span
 * to that count and goes back through CivilFromDays. The two day functions are inverses and must
 * keep the same 306-day offset. SetDateTime checks whatever is put into the fields, so results of
 * arithmetic pass the same limits as typed dates.
 */
#include "OleDateTime.h"

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 0001-01-01 to the date (proleptic calendar).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down, keeping yoe
  // within 0 to 399.
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 gives the days before the nth month after March: 0, 31, 61 and so on. For
  // 0001-01-01, n is 10 and doy 306, which the offset below brings to day 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 306;  // 306: days from 0000-03-01 to 0001-01-01
}

void CivilFromDays(LONGLONG z, int& y, int& m, int& d) {
  z += 306;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing. Day 1460, the leap day ending the fourth
  // year, gives 1459 / 365 = 3; uncorrected it would give 4 and fall into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

int COleDateTimeSpan::SetDateTimeSpan(LONGLONG days, int hours, int minutes, int seconds) {
  valid_ = days >= 0 && days < 3000000 && hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60 &&
           seconds >= 0 && seconds < 60;
  seconds_ = valid_ ? ((days * 24 + hours) * 60 + minutes) * 60 + seconds : 0;
  return valid_ ? 0 : 1;
}

// Skips the range checks of SetDateTimeSpan, so an earlier date minus a later one gives a valid
// negative span.
COleDateTimeSpan COleDateTimeSpan::FromSeconds(LONGLONG seconds) {
  COleDateTimeSpan span;
  span.seconds_ = seconds;
  span.valid_ = true;
  return span;
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  valid_ = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
           second >= 0 && second < 60;
  // Resets every field, so nothing of an earlier date remains after a refused one.
  if (!valid_) {
    *this = COleDateTime();
    return 1;
  }
  year_ = year, month_ = month, day_ = day, hour_ = hour, minute_ = minute, second_ = second;
  return 0;
}

COleDateTime COleDateTime::FromTimeT(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() { return FromTimeT(std::time(nullptr)); }

int COleDateTime::GetDayOfYear() const {
  if (!valid_) return 0;
  return static_cast<int>(DaysFromCivil(year_, static_cast<unsigned>(month_), static_cast<unsigned>(day_)) -
                          DaysFromCivil(year_, 1, 1)) + 1;
}

LONGLONG COleDateTime::Serial() const {
  // Valid dates start at the year 100 and have larger counts, so an invalid one sorts before them
  // all.
  if (!valid_) return 0;
  const LONGLONG days = DaysFromCivil(year_, static_cast<unsigned>(month_), static_cast<unsigned>(day_));
  return ((days * 24 + hour_) * 60 + minute_) * 60 + second_;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  if (!valid_ || !span.IsValid()) return COleDateTime();
  const LONGLONG total = Serial() + span.GetTotalSeconds();
  LONGLONG days = total / 86400;
  LONGLONG rest = total % 86400;
  // Division truncates toward zero: a total of -1 gives day 0 and rest -1, corrected here to day
  // -1 and 86399 seconds.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  // The constructor checks the range again, so a sum outside the years 100 to 9999 comes back
  // invalid.
  return COleDateTime(y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                      static_cast<int>(rest % 60));
}
