// Dates of tree entries: the 7-byte node date (years since 1900, month, day, hour, minute, second, GMT
// offset in 15-minute units) and calendar values in local time.
#pragma once

#include "wintypes.h"

struct FsDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool valid = false;
  // Seconds since 1970-01-01 00:00:00 of the same calendar (for comparisons).
  long long Serial() const;
  static FsDateTime FromSerial(long long seconds);
  bool SameDay(const FsDateTime& o) const { return year == o.year && month == o.month && day == o.day; }
};

// Days since 1970-01-01 of a civil date, and back.
long long DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);

// Local time (UTC + the settings object's time-zone offset) of a UTC moment.
FsDateTime LocalFromUnix(long long utcSeconds);
// The 7 node bytes of a UTC moment in local time with the local GMT offset.
void NodeDateFromUnix(long long utcSeconds, BYTE date[7]);
// The node date in local time: the node's GMT offset taken away, the local one added. Invalid for an
// impossible date.
FsDateTime LocalFromNodeDate(const BYTE date[7]);
// Today in local time (00:00:00).
FsDateTime LocalToday();
