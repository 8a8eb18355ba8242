#include <gtest/gtest.h>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "ScopedEnv.h"

namespace {

TEST(ResStrings, EveryLanguageHasEveryText) {
  const std::vector<UINT> english = ResStringIds("en");
  ASSERT_FALSE(english.empty());
  for (const std::string& lang : ResourceLanguages()) {
    std::vector<UINT> ids = ResStringIds(lang);
    EXPECT_EQ(ids, english) << "language " << lang;
    for (UINT id : ids) EXPECT_FALSE(LoadResStringIn(lang, id).empty()) << lang << " " << id;
    EXPECT_EQ(ConflictingResStringIds(lang), std::vector<UINT>{}) << "one id, two texts, language " << lang;
  }
}

TEST(ResStrings, LanguageChoiceAndFallback) {
  SetResourceLanguage("de");
  EXPECT_EQ(LoadResString(172), "Datei");
  SetResourceLanguage("en");
  EXPECT_EQ(LoadResString(172), "File");
  EXPECT_EQ(LoadResString(999999), "");
  testsupport::ScopedEnv env;
  env.Set("LANG", "fr_FR.UTF-8");
  env.Unset("LC_ALL");
  env.Unset("LC_MESSAGES");
  SetResourceLanguage("");
  EXPECT_EQ(GetResourceLanguage(), "fr");
  env.Set("LANG", "pt_BR.UTF-8");
  SetResourceLanguage("xx");
  EXPECT_EQ(GetResourceLanguage(), "en");
}

TEST(ResStrings, MessageFormatting) {
  EXPECT_EQ(FormatMessageText("from the %1 CD, %2!03u! left, 100%%", {"Tessaro", "7"}),
            "from the Tessaro CD, 007 left, 100%");
  EXPECT_EQ(FormatMessageText("%3 missing", {"a"}), " missing");
  // Only the forms the texts use reach the formatter; any other spec gives the argument as it stands.
  const std::pair<const char*, const char*> specs[] = {
      {"[%1!*d!]", "[42]"},   {"[%1!.*s!]", "[42]"}, {"[%1!n!]", "[42]"},     {"[%1!-5d!]", "[42]"},
      {"[%1!lld!]", "[42]"},  {"[%1!p!]", "[42]"},   {"[%1!123u!]", "[42]"},  {"[%1!04x!]", "[002a]"},
      {"[%1!2X!]", "[2A]"},   {"[%1!s!]", "[42]"},   {"[%1!05i!]", "[00042]"}};
  for (const auto& [pattern, expected] : specs) EXPECT_EQ(FormatMessageText(pattern, {"42"}), expected) << pattern;
}

TEST(AppMessages, ErrorTextsAndCodeBox) {
  SetResourceLanguage("en");
  EXPECT_EQ(GetFileErrorText(kFileErrDiskFull), "The disk is full.");
  EXPECT_EQ(GetFileErrorText(kFileErrNone), "No error occurred");
  EXPECT_EQ(GetFileErrorText(15), "");
  EXPECT_EQ(GetFileErrorText(-1), "");
  EXPECT_EQ(FileErrorCauseFromErrno(ENOSPC), kFileErrDiskFull);
  EXPECT_EQ(GetSystemErrorText(0), "");
  errno = ENOENT;
  EXPECT_EQ(GetSystemErrorText(), GetSystemErrorText(ENOENT));
  EXPECT_FALSE(GetSystemErrorText(ENOENT).empty());

  EXPECT_EQ(FormatErrorCodeText("Failed", 5, 255, nullptr), "Failed\n(5 - ff)");
  EXPECT_EQ(FormatErrorCodeText("Failed", 5, 255, "detail"), "Failed\n(5 - ff)\r\ndetail");

  ScopedScriptedMessages messages;
  SetAppName("Tessaro");
  messages.Answer(IDNO);
  EXPECT_EQ(AppMessageBoxId(172, MB_YESNO), IDNO);
  ShowErrorCodeBox(541, -2, 0x1c, "x");
  auto shown = messages.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Tessaro");
  EXPECT_EQ(shown[1].text, "The end of file was reached.\n(-2 - 1c)\r\nx");
  EXPECT_EQ(shown[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));
}

TEST(MessageService, DefaultAnswersFollowTheDefaultButton) {
  EXPECT_EQ(DefaultAnswer(MB_OK), IDOK);
  EXPECT_EQ(DefaultAnswer(MB_YESNO), IDYES);
  EXPECT_EQ(DefaultAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(DefaultAnswer(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
  EXPECT_EQ(DefaultAnswer(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
}

}  // namespace
