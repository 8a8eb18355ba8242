// The recording error question's texts: code messages, recovery choices, the explanation file, the engine
// error box.
#include <gtest/gtest.h>

#include <cstring>

#include "MessageService.h"
#include "RecError.h"
#include "ResStrings.h"
#include "TestEnv.h"

TEST(RecError, CodeMessagesAndChoices) {
  SetResourceLanguage("en");
  const struct { DWORD code; UINT id; } codes[] = {
      {0x00010001, 1111}, {0x00010002, 1112}, {0x00010000, 0}, {0x00010003, 0}, {0x200, 20031},
      {0x201, 20032},     {0x203, 0},         {0x204, 20034},  {0x20F, 20045}, {0x210, 0}};
  for (const auto& c : codes) EXPECT_EQ(EngineCodeMessage(c.code), c.id) << std::hex << c.code;

  const auto ids = [](const std::vector<std::pair<UINT, DWORD>>& choices) {
    std::vector<UINT> out;
    for (const auto& c : choices) out.push_back(c.first);
    return out;
  };
  EXPECT_EQ(ids(RecoveryChoices(0x00010007)), (std::vector<UINT>{969, 970, 972, 976, 971, 973, 974, 975}));
  EXPECT_EQ(ids(RecoveryChoices(0x1)), std::vector<UINT>{971});
  EXPECT_EQ(ids(BeyondCapacityChoices(0x4)), (std::vector<UINT>{969, 973, 970}));
  EXPECT_EQ(ids(BeyondCapacityChoices(0x10003)), (std::vector<UINT>{969, 971, 973, 970, 976}));

  RECJOB_ERROR e{};
  e.code = 0x00010001;
  std::strcpy(e.message, "Write stopped");
  std::strcpy(e.detail, "sense 3/0C/09");
  EXPECT_EQ(RecErrorMessage(e),
            "Buffer underrun. Writing stopped because the data was sent too slow.\r\nWrite stopped\r\n(sense 3/0C/09)");
  e.code2 = 0x72;
  EXPECT_EQ(ErrorCodesText(e), "00010001:00000072");
}

TEST(RecError, ExplanationFallsBackToTheLanguageWithoutCountry) {
  const std::string ini = testsupport::MakeTempDir("errinf") + "/Q9ERRINF.INI";
  ASSERT_TRUE(testsupport::WriteFile(ini, "[0407]\r\n00000201=other\r\n"
                                          "[0007]\r\n00000210=Erster Satz.$$Zweiter Satz\r\n00000210.1=.\r\n"
                                          "[Default]\r\n00000210=default\r\n00000202=Only default\r\n"));
  EXPECT_EQ(ReadErrorExplanation(ini, 0x210, "0407"), "Erster Satz.\r\nZweiter Satz.");
  EXPECT_EQ(ReadErrorExplanation(ini, 0x202, "0407"), "Only default");
  EXPECT_EQ(ReadErrorExplanation(ini, 0x205, "0407"), "");
}

TEST(RecError, EngineErrorBox) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  EXPECT_EQ(ReportEngineError(0x203, 94, MB_OK | MB_ICONEXCLAMATION, nullptr), 1);
  EXPECT_TRUE(messages.Shown().empty()) << "a user abort is no error";
  messages.Answer(IDNO);
  EXPECT_EQ(ReportEngineError(0x203, 94, MB_YESNO, nullptr), IDNO);
  ReportEngineError(0x200, 95, MB_OK, "extra");
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text,
            "Recording engine error!\r\nFunction \"Q9RE_BlankRW\" returns Code 00000200\nRecorder Interface Error.:\nextra");
}
