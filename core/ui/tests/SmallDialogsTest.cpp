// Select Track Type, Find, Old Versions and the SCSI error box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "AppMessages.h"
#include "CFindDlg.h"
#include "COldVersionsDlg.h"
#include "CSelectTrackTypeDlg.h"
#include "DialogDriver.h"
#include "DialogTextIds.h"
#include "MessageService.h"
#include "ScsiErrorMessage.h"

namespace {

// Runs the track type, find and old versions dialogs modally, and the SCSI error message without a
// real box. A dialog test sets public members as input, registers a WhenShown callback that checks
// and operates the widgets, and calls DoModal, which blocks until the callback ends the dialog;
// results are read from the same members. Buttons are found by object name, so one callback works
// in every language. For the error message, scripted messages supply the answer and record the
// text, caption and type.
QPushButton* DialogButton(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

const char* const kLanguages[] = {"en", "de", "fr", "it", "es"};

TEST(SelectTrackTypeDlg, FirstRowSelectedOkTakesTheFocusedRow) {
  for (const char* lang : kLanguages) {
    ScopedLanguage language(lang);
    CSelectTrackTypeDlg dlg;
    dlg.m_rows = {{"Data Disc", {}}, {"Video CD", {}}, {"Disc Image", {}}};
    dlg.m_nRow = 2;  // preset, then overridden by the first row
    WhenShown<CSelectTrackTypeDlg>([&](CSelectTrackTypeDlg* d) {
      EXPECT_EQ(d->windowTitle(), Res(kIdsSelectTrackTypeCaption));
      EXPECT_EQ(DialogButton(d, "ok")->text(), Res(kIdsButtonOk));
      // Guards the next line, since QListWidget::item gives null for a row that does not exist.
      ASSERT_EQ(d->List()->count(), 3);
      EXPECT_EQ(d->List()->item(1)->text(), "Video CD");
      EXPECT_EQ(d->List()->currentRow(), 0);
      d->List()->setCurrentRow(1);
      DialogButton(d, "ok")->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Row 1 was chosen in the callback, so neither the preset 2 nor the opening row 0 may come
    // back.
    EXPECT_EQ(dlg.m_nRow, 1);
  }
  EXPECT_EQ(LoadResStringIn("en", kIdsSelectTrackTypeCaption), "Select Track Type");
}

TEST(SelectTrackTypeDlg, DoubleClickOnARowIsOkEmptyListKeepsTheDialogOpen) {
  CSelectTrackTypeDlg dlg;
  dlg.m_rows = {{"Data Disc", {}}, {"Audio", {}}};
  WhenShown<CSelectTrackTypeDlg>([](CSelectTrackTypeDlg* d) {
    d->List()->setCurrentRow(1);
    // Emitting the list's signal stands in for the mouse. Nothing else is pressed, so the double
    // click alone has to end the dialog with OK.
    emit d->List()->itemDoubleClicked(d->List()->item(1));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nRow, 1);

  CSelectTrackTypeDlg empty;
  WhenShown<CSelectTrackTypeDlg>([](CSelectTrackTypeDlg* d) {
    EXPECT_EQ(d->List()->count(), 0);
    // With no row to take, OK leaves the dialog open, and Escape is needed afterwards to let
    // DoModal return.
    DialogButton(d, "ok")->click();
    EXPECT_TRUE(d->isVisible());
    PressKey(d, Qt::Key_Escape);
  });
  EXPECT_EQ(empty.DoModal(), IDCANCEL);
}

TEST(FindDlg, FindNextFollowsTheFieldAfterAChange) {
  for (const char* lang : kLanguages) {
    ScopedLanguage language(lang);
    CFindDlg dlg;
    WhenShown<CFindDlg>([](CFindDlg* d) {
      EXPECT_EQ(d->windowTitle(), Res(kIdsFindCaption));
      EXPECT_EQ(d->FindNextButton()->text(), Res(kIdsFindNext));
      EXPECT_TRUE(d->FindNextButton()->isEnabled());  // empty, but no change yet
      d->Field()->setText("readme");
      EXPECT_TRUE(d->FindNextButton()->isEnabled());
      // Emptying the field after "readme" is a change, so the button goes off, unlike the empty
      // field at opening. Text is set again before the click because a disabled button ignores it.
      d->Field()->clear();
      EXPECT_FALSE(d->FindNextButton()->isEnabled());
      d->Field()->setText("*.txt");
      d->FindNextButton()->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strFind, "*.txt");
  }
  CFindDlg cancelled;
  cancelled.m_strFind = "old";
  WhenShown<CFindDlg>([](CFindDlg* d) {
    EXPECT_EQ(d->Field()->text(), "old");
    d->Field()->setText("new");
    PressKey(d, Qt::Key_Escape);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // The field already said "new"; the member is written on OK only, so a cancelled search keeps
  // the old text.
  EXPECT_EQ(cancelled.m_strFind, "old");
}

TEST(OldVersionsDlg, ChoicesCheckAndAbort) {
  for (const char* lang : kLanguages) {
    ScopedLanguage language(lang);
    COldVersionsDlg dlg;
    dlg.m_strFile = "README.TXT";
    dlg.m_nChoice = 1;
    WhenShown<COldVersionsDlg>([](COldVersionsDlg* d) {
      EXPECT_EQ(d->windowTitle(), Res(kIdsOldVersionsCaption));
      EXPECT_TRUE(d->findChild<QLabel*>("text")->text().contains("README.TXT"));
      for (int i = 0; i < 4; ++i) {
        auto* radio = d->findChild<QRadioButton*>(QString("choice%1").arg(i));
        // The labels have consecutive ids, so the index gives both name and text: i = 2 reads
        // "choice2" and compares it with the first id plus 2.
        EXPECT_EQ(radio->text(), Res(kIdsOldVersionsChoice0 + UINT(i)));
        EXPECT_EQ(radio->isChecked(), i == 1);
      }
      EXPECT_EQ(DialogButton(d, "abort")->text(), Res(kIdsOldVersionsAbort));
      d->findChild<QRadioButton*>("choice3")->click();
      d->findChild<QCheckBox*>("dontAsk")->setChecked(true);
      DialogButton(d, "ok")->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The button's index is the stored choice: "choice3" replaces the preset 1 and comes back as
    // kDoNotAdd.
    EXPECT_EQ(dlg.m_nChoice, COldVersionsDlg::kDoNotAdd);
    EXPECT_TRUE(dlg.m_bDontAsk);
  }
  ScopedLanguage en("en");
  EXPECT_EQ(Res(kIdsOldVersionsChoice0 + 1),
            "R&eplace previous versions of this file, if they are outdated (recommended)");

  COldVersionsDlg aborted;  // no preset: nothing checked; Abort gives IDCANCEL
  WhenShown<COldVersionsDlg>([](COldVersionsDlg* d) {
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(d->findChild<QRadioButton*>(QString("choice%1").arg(i))->isChecked());
    DialogButton(d, "abort")->click();
  });
  EXPECT_EQ(aborted.DoModal(), IDCANCEL);
  // Without a preset the choice is -1, which matches no button, and Abort leaves it so.
  EXPECT_EQ(aborted.m_nChoice, -1);
}

TEST(ScsiErrorMessage, UnknownTextAloneOrInTheMessage) {
  ScopedScriptedMessages messages;
  messages.Answer(IDRETRY);
  SetAppName("Tessaro");
  // No translator is installed yet, so the code gives the general text, and with 0 as second
  // argument that text stands alone. The scripted IDRETRY must come back as the result.
  EXPECT_EQ(ShowScsiErrorMessage(0x0A052400, 0, MB_RETRYCANCEL | MB_ICONHAND, 0), IDRETRY);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Unknown SCSI/IDE Error occured");
  EXPECT_EQ(messages.Shown()[0].caption, "Tessaro");
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_RETRYCANCEL | MB_ICONHAND));

  // A message with "%1" gets the error text there; a translator, once installed, gives the text.
  EXPECT_EQ(ScsiErrorMessageText(1, kIdsOldVersionsText).find("Unknown SCSI/IDE Error occured"),
            LoadResString(kIdsOldVersionsText).find("%1"));
  // Returning false means the code is not known here and the general text is used: 0x0A052400 gets
  // its own text, while 7 falls back.
  SetScsiErrorTranslator([](DWORD code, CString& text) {
    if (code != 0x0A052400) return false;
    text = "Invalid command operation code";
    return true;
  });
  EXPECT_EQ(ScsiErrorMessageText(0x0A052400, 0), "Invalid command operation code");
  EXPECT_EQ(ScsiErrorMessageText(7, 0), "Unknown SCSI/IDE Error occured");
  // The translator stays installed beyond the calls above; an empty one removes it, so later tests
  // get the general text again.
  SetScsiErrorTranslator({});
}

}  // namespace
