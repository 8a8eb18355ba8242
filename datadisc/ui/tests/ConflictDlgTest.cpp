/*
 * Drives the dialog that settles name conflicts, first by itself through its accessors, then
 * through the prompt functions that open it while entries are added to the tree. Settings go in
 * through ConflictDlgData and the global application settings, both filled before a dialog is
 * built; the answer comes back as the result code and in the same data. Tests that open a modal
 * dialog queue a timer callback first, because the call that opens it blocks until the callback
 * closes it. The prompt handlers are process-wide, so the tests that install them take them out
 * again.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <cstring>

#include "../../tests/TreeFixture.h"
#include "CFilterEdit.h"
#include "ConflictDlg.h"
#include "NameRules.h"

namespace {

using ConflictDlgTest = TreeTest;

// Sends the text as single key events, so it passes through the field's handling of typed input.
// The dialog is neither shown nor ended; only what the field kept is returned.
QString Typed(ConflictDlgData& data, const char* keys) {
  CConflictDlg dlg(data);
  dlg.NewNameField()->clear();
  QTest::keyClicks(dlg.NewNameField(), keys);
  return dlg.NewNameField()->text();
}

TEST_F(ConflictDlgTest, NameFieldFollowsTheLevel) {
  struct Case {
    int level;
    BOOL joliet;
    BOOL isFolder;
    const char* typed;
    const char* kept;
  } cases[] = {
      {NAMES_ISOL1, FALSE, TRUE, "ab c.d_1", "ABCD_1"},     // no lower case, blanks or dots in folders
      {NAMES_ISOL1, FALSE, FALSE, "ab c.d_1", "ABC.D_1"},   // files keep the dot
      {NAMES_MSDOS, FALSE, FALSE, "a*b?.txt", "AB.TXT"},
      {NAMES_UNIX, FALSE, FALSE, "a*b:c", "a*b:c"},         // no filter, case kept
      {NAMES_MACISO, FALSE, FALSE, "a:b;c*", "abc"},
      {NAMES_ISOL1, TRUE, FALSE, "a<b>|\"c:d e", "abcd e"},  // Joliet: its own forbidden set, case kept
  };
  for (const Case& c : cases) {
    // Has to be set before Typed builds its dialog. The last case, for instance, loses < > | " and
    // : but keeps the blank, giving "abcd e".
    GetAppSettings().m_isoNames = c.level;
    ConflictDlgData data;
    data.joliet = c.joliet;
    data.isFolder = c.isFolder;
    EXPECT_EQ(Typed(data, c.typed).toStdString(), c.kept) << c.level << " " << c.typed;
  }
  GetAppSettings().m_isoNames = NAMES_ISOL1;
  ConflictDlgData data;
  data.isFolder = FALSE;
  CConflictDlg iso(data);
  // The ISO 9660 limit is compared with the name rules at the level just set, while Joliet is held
  // to a fixed 64 characters.
  EXPECT_EQ(iso.NewNameField()->maxLength(), GetMaxNameLength(FALSE));
  EXPECT_EQ(iso.Group()->title().toStdString(), "ISO 9660 violation");
  data.joliet = TRUE;
  CConflictDlg joliet(data);
  EXPECT_EQ(joliet.NewNameField()->maxLength(), 64);
  EXPECT_EQ(joliet.Group()->title().toStdString(), "Joliet violation");
}

TEST_F(ConflictDlgTest, ButtonsEndWithTheirCodesAndReadTheBox) {
  ConflictDlgData data;
  data.message = "A file with this name already exists";
  data.newName = "NEW.TXT";
  data.oldName = "OLD.TXT";
  {
    CConflictDlg dlg(data);
    EXPECT_EQ(dlg.MessageText()->text().toStdString(), data.message);
    EXPECT_EQ(dlg.NewNameField()->text().toStdString(), "NEW.TXT");
    dlg.NewNameField()->setText("OTHER.TXT");
    dlg.ApplyAllBox()->setChecked(true);
    dlg.ChangeButton()->click();
    EXPECT_EQ(dlg.result(), CONFLICT_CHANGE);
  }
  EXPECT_EQ(data.newName, "OTHER.TXT");
  EXPECT_TRUE(data.applyAll);
  // The first number of each pair indexes the button array below. The Discard round starts with
  // applyAll still set by Change above, so it shows that a button other than Change also writes a
  // cleared box back.
  for (auto [button, code] : {std::pair{0, CONFLICT_DISCARD}, {1, CONFLICT_IGNORE}, {2, CONFLICT_ABORT}}) {
    CConflictDlg dlg(data);
    dlg.ApplyAllBox()->setChecked(false);
    QPushButton* b[] = {dlg.DiscardButton(), dlg.IgnoreButton(), dlg.AbortButton()};
    b[button]->click();
    EXPECT_EQ(dlg.result(), code);
    EXPECT_FALSE(data.applyAll);
  }
  // Escape and the window's close button end a QDialog through reject(), so leaving without an
  // answer has to count as Abort.
  CConflictDlg closed(data);
  closed.reject();
  EXPECT_EQ(closed.result(), CONFLICT_ABORT);
}

TEST_F(ConflictDlgTest, SettingsDisableAndHide) {
  ConflictDlgData data;
  data.hideApplyAll = TRUE;
  data.ignoreDisabled = TRUE;
  data.nesting = TRUE;
  CConflictDlg dlg(data);
  // The dialog is never shown, so isVisible() would be false for every control; isHidden() tells
  // an explicitly hidden box apart.
  EXPECT_TRUE(dlg.ApplyAllBox()->isHidden());
  EXPECT_FALSE(dlg.IgnoreButton()->isEnabled());
  EXPECT_FALSE(dlg.NewNameField()->isEnabled());
  EXPECT_FALSE(dlg.ChangeButton()->isEnabled());
}

// Return on the nesting question takes a button that works: Ignore, or Discard where Ignore is off.
TEST_F(ConflictDlgTest, ReturnOnTheNestingQuestionAnswersIt) {
  for (const BOOL ignoreDisabled : {FALSE, TRUE}) {
    ConflictDlgData data;
    data.nesting = TRUE;
    data.ignoreDisabled = ignoreDisabled;
    CConflictDlg dlg(data);
    QTimer::singleShot(0, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Return); });
    // Ends exec() with a code the check does not expect, so a dead Return key fails the test
    // instead of hanging it. With the dialog as context, the timer dies with it and cannot fire in
    // the next round.
    QTimer::singleShot(2000, &dlg, [&dlg] { dlg.done(-1); });  // Return did nothing
    EXPECT_EQ(dlg.exec(), ignoreDisabled ? CONFLICT_DISCARD : CONFLICT_IGNORE);
  }
}

TEST_F(ConflictDlgTest, ApplyToAllChangeThroughThePrompt) {
  // The first answer (Change, apply to all) stands for the next invalid names; a clash still asks.
  int dialogs = 0;
  // Stands in for the window and counts how often it is asked. It leaves the proposed name alone,
  // so a changed name comes from the prompt's own correction.
  ConflictDialogFn dialog = [&](ConflictDlgData& d) {
    ++dialogs;
    d.applyAll = TRUE;
    return CONFLICT_CHANGE;
  };
  int all = 0;
  CString name = "a*b.txt";
  int remembered = ConflictPromptWith(dialog, name, FSAS_NAME, FALSE, nullptr, FALSE, &all, -1);
  EXPECT_EQ(remembered, CONFLICT_CHANGE);
  EXPECT_EQ(all, 1);
  CString next = "c?d.txt";
  // With all at 1 and Change remembered, no dialog opens: the question mark becomes an underscore
  // and the letters are raised, so c?d.txt turns into C_D.TXT.
  EXPECT_EQ(ConflictPromptWith(dialog, next, FSAS_NAME, FALSE, nullptr, FALSE, &all, remembered), CONFLICT_CHANGE);
  EXPECT_EQ(next, "C_D.TXT");
  EXPECT_EQ(dialogs, 1);
  CString clash = "E.TXT";
  // Ignore is passed as the remembered answer on purpose: getting Change back proves that the
  // dialog was asked and the memory not used.
  EXPECT_EQ(ConflictPromptWith(dialog, clash, FSAS_FILE_ISO, FALSE, nullptr, FALSE, &all, CONFLICT_IGNORE),
            CONFLICT_CHANGE);
  EXPECT_EQ(dialogs, 2);
}

}  // namespace

#include "DataDiscDialogs.h"

namespace {
TEST(DataDiscDialogsStep, InstallsTheConflictPrompt) {
  CString name = "A.TXT";
  // Starts from no handler whatever ran before, since the first check depends on the fallback
  // answer, Discard.
  SetConflictPromptHandler(nullptr);
  EXPECT_EQ(ConflictPrompt(name, 0, FALSE, nullptr, FALSE, nullptr, -1), CONFLICT_DISCARD);  // no handler
  RegisterDataDiscDialogsStep();
  EXPECT_EQ(ConflictPrompt(name, 0, FALSE, nullptr, FALSE, nullptr, -1), CONFLICT_IGNORE);  // nothing to settle
  SetConflictPromptHandler(nullptr);
}
}  // namespace

#include <QApplication>
#include <QTimer>

#include "COldVersionsDlg.h"

namespace {
TEST_F(ConflictDlgTest, OldVersionsQuestionThroughTheDialog) {
  // A previous-session README.TXT and Multisession File Handling 4: the dialog asks, with the file named.
  RegisterDataDiscDialogsStep();
  GetAppSettings().m_multisessionFileHandling = 4;
  GetAppSettings().m_appendVersion = TRUE;
  // A minimal ISO 9660 directory record: 33 fixed bytes and the 12 of "README.TXT;1" make 45,
  // padded to an even 46. Byte 0 holds that length and byte 32 the length of the name.
  std::vector<BYTE> rec(34 + 12, 0);
  rec[0] = BYTE(rec.size());
  rec[32] = 12;
  std::memcpy(&rec[33], "README.TXT;1", 12);
  auto* old = new CFsFileEntry(rec.data(), rec.size(), root, TRUE, FSR_ISO | FSR_JOLIET);
  old->SetIsoVersion(1);
  old->SetJolietVersion(1);
  root->AddFile(old, FALSE);
  CString file;
  int preset = -2;
  // Queued before AddFromSource, which blocks in the dialog; the callback runs in the dialog's own
  // event loop. It copies the values out because the dialog may be gone once the call returns.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<COldVersionsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    file = dlg->m_strFile;
    preset = dlg->m_nChoice;
    dlg->reject();  // Abort
  });
  WORD status = 0;
  FsFindData data = Find("README.TXT", 10);
  root->AddFromSource(&data, "/src", FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, FALSE, nullptr);
  EXPECT_EQ(file, "README.TXT");
  EXPECT_EQ(preset, COldVersionsDlg::kReplaceOutdated);
  // Rejecting the question has to reach the caller as a cancelled add.
  EXPECT_TRUE(status & FSAS_CANCELLED);
  SetConflictPromptHandler(nullptr);
  SetOldVersionsPromptHandler(nullptr);
}

// At the MS-DOS level a file named with several dots brings up the dialog, whose proposal keeps the last dot.
TEST_F(ConflictDlgTest, SeveralDotsAskInTheDialog) {
  RegisterDataDiscDialogsStep();
  GetAppSettings().m_isoNames = NAMES_MSDOS;
  QString message, proposal, title;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CConflictDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    message = dlg->MessageText()->text();
    proposal = dlg->NewNameField()->text();
    title = dlg->Group()->title();
    dlg->ChangeButton()->click();
  });
  WORD status = 0;
  FsFindData data = Find("x.tar.gz", 10);
  CFsEntry* made =
      root->AddFromSource(&data, "/src", FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, FALSE, nullptr);
  // Taken out before the assertion below, which would leave the test at once and keep the handlers
  // installed for later tests.
  SetConflictPromptHandler(nullptr);
  SetOldVersionsPromptHandler(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(title.toStdString(), "ISO 9660 violation");
  EXPECT_TRUE(message.startsWith("Invalid characters in name.")) << message.toStdString();
  // The first dot of x.tar.gz becomes an underscore and the last stays as the extension's; the
  // Joliet name keeps both dots.
  EXPECT_EQ(proposal.toStdString(), "X_TAR.GZ");
  EXPECT_EQ(made->GetIsoName(), "X_TAR.GZ");
  EXPECT_EQ(made->GetJolietName(), "x.tar.gz");
}
}  // namespace

#include "SplashThread.h"

namespace {
// A folder nested too deep met while a project opens at start-up: the Conflict question comes up in front,
// the start-up splash closed, not behind it.
TEST(ConflictAtStartup, TheQuestionClosesTheSplash) {
  SetResourceLanguage("en");
  RegisterDataDiscDialogsStep();
  EnableSplash(TRUE);
  ASSERT_TRUE(SplashThread::Start());
  // Starts as true, so the test also fails if the callback never finds the dialog.
  bool splashUp = true;
  QString text;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CConflictDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    // Read while the question is still open; after the call it would not show that the splash had
    // closed before the answer.
    splashUp = SplashThread::IsRunning();
    for (QLabel* label : dlg->findChildren<QLabel*>()) text += label->text();
    dlg->DiscardButton()->click();
  });
  CString name = "LEVEL9";
  EXPECT_EQ(ConflictPrompt(name, FSAS_NESTING, FALSE, nullptr, TRUE, nullptr, -1), CONFLICT_DISCARD);
  EXPECT_FALSE(splashUp);
  EXPECT_TRUE(text.contains("Directory nested more than 8 levels")) << text.toStdString();
  WaitSplash(2000);
  SetConflictPromptHandler(nullptr);
}
}  // namespace
