/*
 * Converts between calendar dates, counts of days or seconds since 1970, and the 7-byte node date.
 * The calendar work rests on DaysFromCivil and CivilFromDays; time zones are applied by adding
 * quarter hours to a count of seconds.
 */
#include "FsDate.h"

#include <cstring>
#include <ctime>

#include "AppSettings.h"
#include "TextConvert.h"

long long DaysFromCivil(int y, int m, int d) {
  // The year is counted from March, so the leap day falls at its end. 1970-01-01 becomes year 1969
  // with day 306, which gives 719468 days in all and, after the final subtraction, 0.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first: -1 gives era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int((long long)yoe + era * 400 + (month <= 2));
}

long long FsDateTime::Serial() const {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

FsDateTime FsDateTime::FromSerial(long long s) {
  FsDateTime t;
  // Rounds down for times before 1970: -1 gives day -1 with 86399 seconds left, 1969-12-31
  // 23:59:59.
  long long days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  long long rest = s - days * 86400;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
  t.valid = true;
  return t;
}

FsDateTime LocalFromUnix(long long utcSeconds) {
  return FsDateTime::FromSerial(utcSeconds + (long long)LocalGmtQuarterHours() * 15 * 60);
}

void NodeDateFromUnix(long long utcSeconds, BYTE date[7]) {
  // The files of a folder mostly share their second: the last date made is made once.
  struct LastDate {
    bool valid = false;
    long long seconds = 0;
    int quarterHours = 0;
    BYTE date[7] = {};
  };
  // One record per thread needs no lock. The offset is compared as well, as it may change between
  // calls.
  thread_local LastDate last;
  const int quarterHours = LocalGmtQuarterHours();
  if (!last.valid || last.seconds != utcSeconds || last.quarterHours != quarterHours) {
    const FsDateTime t = FsDateTime::FromSerial(utcSeconds + (long long)quarterHours * 15 * 60);
    const int years = t.year - 1900;
    // The year has one byte, so years outside 1900 to 2155 are held at the nearer limit.
    last.date[0] = BYTE(years < 0 ? 0 : years > 255 ? 255 : years);
    last.date[1] = BYTE(t.month);
    last.date[2] = BYTE(t.day);
    last.date[3] = BYTE(t.hour);
    last.date[4] = BYTE(t.minute);
    last.date[5] = BYTE(t.second);
    last.date[6] = BYTE(static_cast<signed char>(quarterHours));
    last.valid = true;
    last.seconds = utcSeconds;
    last.quarterHours = quarterHours;
  }
  std::memcpy(date, last.date, 7);
}

FsDateTime LocalFromNodeDate(const BYTE date[7]) {
  FsDateTime t;
  int month = date[1], day = date[2];
  if (month < 1 || month > 12 || day < 1 || day > 31 || date[3] > 23 || date[4] > 59 || date[5] > 59)
    return t;
  t.year = 1900 + date[0];
  t.month = month;
  t.day = day;
  t.hour = date[3];
  t.minute = date[4];
  t.second = date[5];
  int y2, m2, d2;
  // The round trip exposes days that do not exist: 31 April comes back as 1 May, and the month
  // differs.
  CivilFromDays(DaysFromCivil(t.year, month, day), y2, m2, d2);
  if (m2 != month) return FsDateTime{};  // the 31st of a shorter month
  // The offset byte is signed. With 8 (two hours ahead) in the node and 4 locally, 14:00 becomes
  // 13:00.
  long long s = t.Serial() - (long long)static_cast<signed char>(date[6]) * 15 * 60 +
                (long long)LocalGmtQuarterHours() * 15 * 60;
  return FsDateTime::FromSerial(s);
}

FsDateTime LocalToday() {
  FsDateTime t = LocalFromUnix(static_cast<long long>(std::time(nullptr)));
  t.hour = t.minute = t.second = 0;
  return t;
}
