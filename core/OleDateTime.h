// Calendar date and time of day (local time, seconds resolution) and a span between two of them.
// A date is valid for the years 100 to 9999 with real month lengths; impossible dates are refused.
#pragma once

#include <ctime>

#include "wintypes.h"

class COleDateTimeSpan {
 public:
  COleDateTimeSpan() = default;
  COleDateTimeSpan(LONGLONG days, int hours, int minutes, int seconds) {
    SetDateTimeSpan(days, hours, minutes, seconds);
  }
  // 0 on success; hours 0-23, minutes and seconds 0-59 and days >= 0 form a valid span.
  int SetDateTimeSpan(LONGLONG days, int hours, int minutes, int seconds);
  static COleDateTimeSpan FromSeconds(LONGLONG seconds);
  bool IsValid() const { return valid_; }
  LONGLONG GetTotalSeconds() const { return seconds_; }

 private:
  LONGLONG seconds_ = 0;
  bool valid_ = false;
};

class COleDateTime {
 public:
  COleDateTime() = default;  // invalid
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  // 0 on success; an impossible date or time leaves the object invalid and gives 1.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  static COleDateTime FromTimeT(time_t t);  // local time
  static COleDateTime GetCurrentTime();

  bool IsValid() const { return valid_; }
  int GetYear() const { return year_; }
  int GetMonth() const { return month_; }
  int GetDay() const { return day_; }
  int GetHour() const { return hour_; }
  int GetMinute() const { return minute_; }
  int GetSecond() const { return second_; }
  // 1 for the first of January.
  int GetDayOfYear() const;
  // Seconds since 0001-01-01 00:00:00 of the proleptic calendar (for comparisons and spans).
  LONGLONG Serial() const;

  bool operator<(const COleDateTime& o) const { return Serial() < o.Serial(); }
  bool operator>(const COleDateTime& o) const { return Serial() > o.Serial(); }
  bool operator==(const COleDateTime& o) const {
    return valid_ == o.valid_ && (!valid_ || Serial() == o.Serial());
  }
  COleDateTimeSpan operator-(const COleDateTime& o) const {
    return COleDateTimeSpan::FromSeconds(Serial() - o.Serial());
  }
  COleDateTime operator+(const COleDateTimeSpan& span) const;

 private:
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
  bool valid_ = false;
};

// Days of the month in the year (0 for a month outside 1-12).
int DaysInMonth(int year, int month);
