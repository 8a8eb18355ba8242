#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <ctime>
#include <string>

#include "LocaleDateTime.h"
#include "proc.h"

namespace {

LocaleTimeInfo EnglishNames(const char* date, const char* time, const char* dateSep, const char* timeSep) {
  static const char* kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                  "August", "September", "October", "November", "December"};
  LocaleTimeInfo info;
  info.shortDate = date;
  info.timeFormat = time;
  info.dateSeparator = dateSep;
  info.timeSeparator = timeSep;
  for (int i = 0; i < 12; ++i) {
    info.monthNames[i] = kMonths[i];
    info.abbrevMonthNames[i] = CString(kMonths[i]).substr(0, 3);
  }
  return info;
}

TEST(LocaleDateTime, PatternsFromLetterForms) {
  struct Case {
    const char* date;
    const char* time;
    const char* datePattern;
    const char* timePattern;
  };
  const Case cases[] = {
      {"dd.MM.yyyy", "HH:mm:ss", "%1!02u!.%2!02u!.%3!04u!", "%1!02u!:%2!02u!:%3!02u!"},
      {"M/d/yyyy", "h:mm:ss tt", "%2!01u!.%1!01u!.%3!04u!", "%1!01u!:%2!02u!:%3!02u! %4!s!"},
      {"yyyy-MMM-dd", "HH:mm", "%3!04u!.%2!03u!.%1!02u!", "%1!02u!:%2!02u!:"},
      {"dd/MM/yy", "tt hh:mm:ss", "%1!02u!.%2!02u!.%3!02u!", "%4!s! %1!02u!:%2!02u!:%3!02u!"},
  };
  for (const Case& c : cases) {
    CLocaleDateTime f(EnglishNames(c.date, c.time, ".", ":"));
    EXPECT_EQ(f.DatePattern(), c.datePattern) << c.date;
    EXPECT_EQ(f.TimePattern(), c.timePattern) << c.time;
  }
  CLocaleDateTime threeLetters(EnglishNames("dd.MMM.yyyy", "HH:mm:ss", ".", ":"));
  EXPECT_EQ(threeLetters.FormatDate(COleDateTime(2002, 3, 5, 0, 0, 0)), "05.003.2002") << "numbers only";
}

TEST(LocaleDateTime, ParsesDatesOfTheLocaleOrder) {
  CLocaleDateTime f(EnglishNames("dd.MM.yyyy", "HH:mm:ss", ".", ":"));
  struct Case {
    const char* text;
    BOOL ok;
    int day, month, year;
  };
  const Case cases[] = {
      {"5.3.2002", 1, 5, 3, 2002},   {"5 Mar 02", 1, 5, 3, 2002}, {"5 MARCH 2002", 1, 5, 3, 2002},
      {"5.3.85", 1, 5, 3, 1985},     {"29.2.2004", 1, 29, 2, 2004},
      {"31.2.2002", 0, 0, 0, 0},     // impossible dates are refused
      {"29.2.2003", 0, 0, 0, 0},     {"1.1.1969", 0, 0, 0, 0}, {"5", 0, 0, 0, 0}, {"5.13.2002", 0, 0, 0, 0},
      {"5 Foo 2002", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int d = 0, m = 0, y = 0;
    EXPECT_EQ(f.ParseDate(c.text, &d, &m, &y), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ((std::vector<int>{d, m, y}), (std::vector<int>{c.day, c.month, c.year})) << c.text;
    }
  }
}

TEST(LocaleDateTime, TwelveHourClockBothWays) {
  CLocaleDateTime f(EnglishNames("M/d/yyyy", "h:mm:ss tt", "/", ":"));
  struct Format {
    int hour;
    const char* text;
  };
  const Format formats[] = {{0, "12:30:00 AM"}, {1, "1:30:00 AM"}, {12, "12:30:00 PM"}, {13, "1:30:00 PM"},
                            {23, "11:30:00 PM"}};
  for (const Format& c : formats) EXPECT_EQ(f.FormatTime(COleDateTime(2002, 3, 5, c.hour, 30, 0)), c.text);
  struct Parse {
    const char* text;
    BOOL ok;
    int hour;
  };
  const Parse parses[] = {{"12:30 PM", 1, 12}, {"12:30 AM", 1, 0}, {"0:30 PM", 1, 12}, {"1:15:20 pm", 1, 13},
                          {"11:59 AM", 1, 11}, {"14:30", 1, 14},   {"13:00 PM", 0, 0}, {"9:61", 0, 0},
                          {"9", 0, 0}};
  for (const Parse& c : parses) {
    int h = -1, m = -1, s = -1;
    EXPECT_EQ(f.ParseTime(c.text, &h, &m, &s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(h, c.hour) << c.text;
    }
  }
  EXPECT_EQ(f.FormatDate(COleDateTime(2002, 3, 5, 0, 0, 0)), "3/5/2002");
}

TEST(LocaleDateTime, PosixFormatsBecomeLetterForms) {
  struct Case {
    const char* posix;
    const char* letters;
  };
  const Case cases[] = {{"%d.%m.%Y", "dd.MM.yyyy"}, {"%m/%d/%Y", "MM/dd/yyyy"}, {"%r", "hh:mm:ss tt"},
                        {"%T", "HH:mm:ss"},          {"%Hh%M", "HH'h'mm"},     {"%a %d %b %Y", "dd MMM yyyy"},
                        {"%e.%-m.%y", "d.M.yy"}};
  for (const Case& c : cases) EXPECT_EQ(LetterFormOfPosixFormat(c.posix, "%I:%M:%S %p"), c.letters) << c.posix;
}

// The real locales: generated when missing (as root), else the test is skipped.
bool EnsureLocale(const std::string& name, const std::string& source) {
  locale_t loc = newlocale(LC_ALL_MASK, (name + ".UTF-8").c_str(), static_cast<locale_t>(nullptr));
  if (!loc) {
    proc::RunProgram({"localedef", "-i", source, "-f", "UTF-8", name + ".UTF-8"});
    loc = newlocale(LC_ALL_MASK, (name + ".UTF-8").c_str(), static_cast<locale_t>(nullptr));
  }
  if (loc) freelocale(loc);
  return loc != nullptr;
}

std::string Strftime(const std::string& locale, const char* format, const std::tm& tm) {
  locale_t loc = newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
  char out[128];
  strftime_l(out, sizeof(out), format, &tm, loc);
  freelocale(loc);
  return out;
}

class RealLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(RealLocale, FormatsLikeTheCLibraryAndParsesBack) {
  const std::string name = GetParam();
  if (!EnsureLocale(name, name)) GTEST_SKIP() << name << " cannot be generated here";
  const std::string locale = name + ".UTF-8";
  LocaleTimeInfo info;
  ASSERT_TRUE(ReadLocaleTimeInfo(locale.c_str(), info));
  CLocaleDateTime f(info);
  for (const COleDateTime& t : {COleDateTime(2002, 3, 5, 0, 7, 9), COleDateTime(1999, 12, 31, 12, 30, 0),
                                COleDateTime(2024, 11, 2, 23, 59, 58)}) {
    std::tm tm{};
    tm.tm_year = t.GetYear() - 1900;
    tm.tm_mon = t.GetMonth() - 1;
    tm.tm_mday = t.GetDay();
    tm.tm_hour = t.GetHour();
    tm.tm_min = t.GetMinute();
    tm.tm_sec = t.GetSecond();
    EXPECT_EQ(f.FormatDate(t), Strftime(locale, "%x", tm)) << locale;
    EXPECT_EQ(f.FormatTime(t), Strftime(locale, "%X", tm)) << locale;
    int d = 0, m = 0, y = 0, h = -1, mi = -1, s = -1;
    ASSERT_TRUE(f.ParseDate(f.FormatDate(t), &d, &m, &y)) << f.FormatDate(t);
    EXPECT_EQ((std::vector<int>{d, m, y}), (std::vector<int>{t.GetDay(), t.GetMonth(), t.GetYear()}));
    ASSERT_TRUE(f.ParseTime(f.FormatTime(t), &h, &mi, &s)) << f.FormatTime(t);
    EXPECT_EQ((std::vector<int>{h, mi, s}), (std::vector<int>{t.GetHour(), t.GetMinute(), t.GetSecond()}));
    // Month names of the locale are understood in place of the number.
    const std::string byName = f.FormatDate(t);
    std::tm named = tm;
    const std::string monthName = Strftime(locale, "%b", named);
    const std::string text = name == "en_US" ? monthName + " " + std::to_string(t.GetDay()) + " " +
                                                   std::to_string(t.GetYear())
                                             : std::to_string(t.GetDay()) + " " + monthName + " " +
                                                   std::to_string(t.GetYear());
    d = m = y = 0;
    EXPECT_TRUE(f.ParseDate(text, &d, &m, &y)) << text;
    EXPECT_EQ(m, t.GetMonth()) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, RealLocale, ::testing::Values("en_US", "de_DE", "fr_FR"));

TEST(LocaleDateTime, ProgramFormatterAndFreeFunctions) {
  ASSERT_TRUE(InitLocaleDateTime("C"));
  const COleDateTime t(2002, 3, 5, 14, 5, 6);
  CString out;
  EXPECT_EQ(FormatLocaleDate(&t, out), "03/05/2002") << "always the full year";
  EXPECT_EQ(FormatLocaleTime(&t, out), "14:05:06");
  EXPECT_EQ(FormatLocaleDateTime(&t, out), "03/05/2002 14:05:06");
  int d = 0, m = 0, y = 0, h = 0, mi = 0, s = 0;
  EXPECT_TRUE(ParseLocaleDate("03/05/02", &d, &m, &y));
  EXPECT_EQ(d * 10000 + m * 100 + (y - 2000), 50302);
  EXPECT_TRUE(ParseLocaleTime("14:05", &h, &mi, &s));
  EXPECT_EQ(h * 10000 + mi * 100 + s, 140500);
  EXPECT_FALSE(InitLocaleDateTime("xx_NOPE.UTF-8"));
  ReleaseLocaleDateTime();
}

}  // namespace
