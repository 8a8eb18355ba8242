/*
 * Drives ConflictPromptWith with a scripted dialog and checks both sides: what the dialog is
 * offered (message, proposed name, disabled choices) and what comes back as result, name and
 * apply-to-all flag. The fixture's Dialog builds the script, and shown keeps the requests in
 * order, so a count that does not grow means a remembered answer settled the call without asking.
 * The last test adds scripted message boxes and checks the level settings that ignoring deep
 * nesting can turn off.
 */
#include "MessageService.h"
#include "NameConflicts.h"
#include "NameRules.h"
#include "TreeFixture.h"

namespace {

class ConflictPromptTest : public TreeTest {
 protected:
  // A dialog that records what it was given and answers with code (and newName when given).
  ConflictDialogFn Dialog(int code, const char* newName = nullptr, BOOL applyAll = FALSE) {
    // Captures by value because the function runs after Dialog has returned; newName is copied as
    // a pointer only, so its text must outlive the call, as the literals here do.
    return [=, this](ConflictDlgData& d) {
      // Recorded before the answer is filled in, so newName in shown is the proposal and not the
      // reply.
      shown.push_back(d);
      if (newName) d.newName = newName;
      d.applyAll = applyAll;
      return code;
    };
  }
  std::vector<ConflictDlgData> shown;
};

TEST_F(ConflictPromptTest, ClashWithExistingFileOffersNoIgnoreAndKeepsTheName) {
  CString name = "A.TXT";
  int all = 0;
  // The final -1 stands for no remembered answer, so the dialog is asked. Passing &all is what
  // makes the apply-to-all box available; the null pointer in the next call hides it.
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_DISCARD), name, FSAS_FILE_ISO, FALSE, nullptr, FALSE, &all, -1),
            CONFLICT_DISCARD);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "A file with this name already exists");
  EXPECT_EQ(shown[0].newName, "A.TXT");
  EXPECT_TRUE(shown[0].ignoreDisabled);
  EXPECT_FALSE(shown[0].hideApplyAll);

  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_CHANGE, "B.TXT"), name, FSAS_DIR_ISO, FALSE, nullptr, TRUE, nullptr, -1),
            CONFLICT_CHANGE);
  EXPECT_EQ(name, "B.TXT");
  EXPECT_EQ(shown[1].message, "A folder with this name already exists");
  EXPECT_TRUE(shown[1].hideApplyAll);
}

TEST_F(ConflictPromptTest, LongJolietNameOffersNoIgnoreAndProposesSixtyFourCharacters) {
  CString name(70, 'j');
  // The Joliet limit is 64 characters, so 70 are cut to 64. Unlike an ISO name that is too long
  // for 8+3, this one cannot be ignored.
  ConflictPromptWith(Dialog(CONFLICT_DISCARD), name, FSAS_NAME | 0x08, TRUE, nullptr, FALSE, nullptr, -1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].newName, CString(64, 'j'));
  EXPECT_TRUE(shown[0].ignoreDisabled);
  EXPECT_EQ(shown[0].message, LoadResString(2000803));  // name too long
}

TEST_F(ConflictPromptTest, BadIsoNameMessagesAndIgnore) {
  struct Case {
    const char* name;
    const char* messageStart;
    bool ignoreDisabled;
  } cases[] = {
      {"A*B.TXT", "Invalid characters", false},
      {"ABCDEFGHIJ.TXT", "Name too long", false},
      {"A.TEXT", "File name extension too long", false},
      {"", "Name empty", false},
  };
  for (const Case& c : cases) {
    shown.clear();
    CString name = c.name;
    EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_IGNORE), name, FSAS_NAME | 0x04, FALSE, nullptr, FALSE, nullptr, -1),
              CONFLICT_IGNORE)
        << c.name;
    ASSERT_EQ(shown.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(shown[0].message.rfind(c.messageStart, 0), 0u) << c.name << ": " << shown[0].message;
    EXPECT_EQ(bool(shown[0].ignoreDisabled), c.ignoreDisabled) << c.name;
    CString proposal;
    CString expected;
    CheckIsoName(c.name, &proposal, FALSE);
    // CheckIsoName makes its proposal in code page 850, so it is converted back before comparing
    // with the dialog's text.
    EXPECT_EQ(shown[0].newName, OemToAnsi(proposal.c_str())) << c.name;
  }
  // Longer than 128 characters: no Ignore (a dialog that presses it anyway gets Abort).
  CString name(129, 'A');
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_IGNORE), name, FSAS_NAME, FALSE, nullptr, FALSE, nullptr, -1),
            CONFLICT_ABORT);
  // The last loop case left its entry in shown, hence back() and not index 0.
  EXPECT_TRUE(shown.back().ignoreDisabled);
}

TEST_F(ConflictPromptTest, RememberedAnswers) {
  int all = 0;
  CString name = "a*b.txt";
  // Change: the proposal without asking.
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_ABORT), name, FSAS_NAME, FALSE, nullptr, FALSE, &all, CONFLICT_CHANGE),
            CONFLICT_CHANGE);
  EXPECT_EQ(name, "A_B.TXT");
  EXPECT_EQ(all, 1);
  // Ignore where allowed: without asking.
  all = 0;
  // The Change above overwrote name with A_B.TXT, which has nothing left to settle.
  name = "a*b.txt";
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_ABORT), name, FSAS_NAME, FALSE, nullptr, FALSE, &all, CONFLICT_IGNORE),
            CONFLICT_IGNORE);
  EXPECT_EQ(all, 1);
  EXPECT_TRUE(shown.empty());
  // Ignore where not allowed (a clash): the dialog comes.
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_DISCARD), name, FSAS_FILE_ISO, FALSE, nullptr, FALSE, &all,
                               CONFLICT_IGNORE),
            CONFLICT_DISCARD);
  EXPECT_EQ(shown.size(), 1u);
  // It was 1 after the previous step; the dialog's unticked box has set it back to 0.
  EXPECT_EQ(all, 0);
  // Abort and Discard come back as they are.
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_IGNORE), name, FSAS_FILE_ISO, FALSE, nullptr, FALSE, &all,
                               CONFLICT_ABORT),
            CONFLICT_ABORT);
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_IGNORE), name, FSAS_FILE_ISO, FALSE, nullptr, FALSE, &all,
                               CONFLICT_DISCARD),
            CONFLICT_DISCARD);
  EXPECT_EQ(shown.size(), 1u);
  // Nothing to settle.
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_ABORT), name, FSAS_FILE_ISO & 0x0C, FALSE, nullptr, FALSE, &all, -1),
            CONFLICT_IGNORE);
}

TEST_F(ConflictPromptTest, IgnoringDeepNestingTurnsTheLevelCheckOffOnYes) {
  ScopedScriptedMessages messages;
  GetAppSettings().m_checkLevels = TRUE;
  volume->checkLevel = 1;
  CString name = "DEEP";
  // The answer must be queued before the call that opens the message box. No still returns Ignore
  // but leaves the level check on.
  messages.Answer(IDNO);
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_IGNORE), name, FSAS_NESTING, FALSE, nullptr, TRUE, nullptr, -1),
            CONFLICT_IGNORE);
  EXPECT_TRUE(shown[0].nesting);
  EXPECT_FALSE(shown[0].ignoreDisabled);
  EXPECT_EQ(shown[0].message, "Directory nested more than 8 levels");
  EXPECT_TRUE(GetAppSettings().m_checkLevels);
  messages.Answer(IDYES);
  EXPECT_EQ(ConflictPromptWith(Dialog(CONFLICT_IGNORE), name, FSAS_NESTING, FALSE, nullptr, TRUE, nullptr, -1),
            CONFLICT_IGNORE);
  EXPECT_FALSE(GetAppSettings().m_checkLevels);
  // Yes clears the check in two places, the application setting and the open volume.
  EXPECT_EQ(volume->checkLevel, 0);
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text.rfind("Ignoring this violation involves turning off the ISO directory level", 0),
            0u);
}

}  // namespace
