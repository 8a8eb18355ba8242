/*
 * Checks how the About box and the notice dialog turn marked-up text into formatted text, and how
 * the notice answers the pointer, a click and Escape. Each dialog test hands its checks to
 * WhenShown before it opens the modal dialog, because the opening call returns only after the
 * dialog has closed. The queued action therefore also has to close the dialog, and what must hold
 * afterwards is checked once the call is back.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFragment>

#include "AppMessages.h"
#include "CAboutDlg.h"
#include "CNoticeDlg.h"
#include "DialogDriver.h"
#include "MainFrame.h"

namespace {

// The formats of the document's fragments, by fragment text.
QTextCharFormat FormatOf(QTextBrowser* browser, const QString& text) {
  // The first fragment containing the text wins, so a search text must not occur earlier in
  // another format. Text that is split over two fragments is not found.
  for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(text)) return it.fragment().charFormat();
  ADD_FAILURE() << "no fragment " << text.toStdString();
  return {};
}

// The version placeholder stands twice, so replacing just its first occurrence would fail.
TEST(AboutBox, FillsBothPlaceholdersEverywhere) {
  EXPECT_EQ(FillAboutText("$ver$ / $ver$ of $appname$", "Version 5.05.862", "Tessaro"),
            "Version 5.05.862 / Version 5.05.862 of Tessaro");
}

TEST(AboutBox, HelpAboutShowsTheFormattedText) {
  ScopedLanguage english("en");
  SetAppName("Tessaro");
  CMainFrame frame;
  bool shown = false;
  WhenShown<CAboutDlg>([&](CAboutDlg* dialog) {
    shown = true;
    EXPECT_EQ(dialog->windowTitle(), "About Tessaro");
    const QString text = dialog->Text()->toPlainText();
    EXPECT_TRUE(text.startsWith("Tessaro\nVersion ")) << text.toStdString();
    EXPECT_FALSE(text.contains("$ver$") || text.contains("$appname$"));
    EXPECT_EQ(FormatOf(dialog->Text(), "Tessaro").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(dialog->Text(), "free to use").fontItalic());
    dialog->accept();
  });
  // Returns after accept() has ended the dialog's loop. The flag then proves that the action ran
  // at all.
  EXPECT_TRUE(frame.OnCommand(57664));
  EXPECT_TRUE(shown);
}

TEST(NoticeDialog, FormattedBodyPictureLinkAndNeverAgain) {
  ScopedLanguage english("en");
  // The test moves the real pointer, so its position is kept here and put back at the end.
  const QPoint pointer = QCursor::pos();
  CNoticeDlg dialog;
  // The space after a control word such as \b ends the word and is not text, while the one between
  // the groups is; hence "Update readyhere". The colour table's first entry is left empty, so \cf1
  // picks the red one.
  dialog.m_body = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}{\\b Update} {\\cf1 ready}{\\field{\\*\\fldinst HYPERLINK "
                  "\"file:///etc/passwd\"}{\\fldrslt here}}}";
  WhenShown<CNoticeDlg>([](CNoticeDlg* d) {
    EXPECT_EQ(d->Body()->toPlainText(), "Update readyhere");
    EXPECT_EQ(FormatOf(d->Body(), "Update").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(d->Body(), "ready").foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(FormatOf(d->Body(), "here").isAnchor()) << "no link is followed from a notice";
    QLabel* link = d->PictureLink();
    ASSERT_FALSE(link->pixmap().isNull()) << "the link shows a picture";
    ASSERT_GE(link->width(), 10);
    // Entering and leaving repaint the link; moving within it does not. The pointer starts outside
    // the dialog, wherever an earlier test left it.
    QCursor::setPos(d->frameGeometry().topLeft() - QPoint(40, 40));
    QApplication::processEvents();
    EXPECT_FALSE(d->LinkHovered());
    QTest::mouseMove(link, QPoint(5, 5));
    // The second move stays inside the link, so the count must still be 1 after it.
    QTest::mouseMove(link, QPoint(8, 8));
    EXPECT_TRUE(d->LinkHovered());
    EXPECT_EQ(d->LinkRepaints(), 1);
    QTest::mouseMove(d->Body(), QPoint(5, 5));
    EXPECT_FALSE(d->LinkHovered());
    EXPECT_EQ(d->LinkRepaints(), 2);
    QTest::mouseMove(link, QPoint(5, 5));
    EXPECT_TRUE(d->LinkHovered());
    EXPECT_EQ(d->LinkRepaints(), 3);
    EXPECT_EQ(d->PictureLink()->cursor().shape(), Qt::PointingHandCursor);
    d->findChild<QCheckBox*>("NoticeNeverAgain")->setChecked(true);
    QTest::mouseClick(d->PictureLink(), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.m_neverAgain);

  CNoticeDlg cancelled;
  // Without an RTF header the body is plain text, and the angle brackets must show instead of
  // being read as a tag.
  cancelled.m_body = "Plain <text>";
  WhenShown<CNoticeDlg>([](CNoticeDlg* d) {
    EXPECT_EQ(d->Body()->toPlainText(), "Plain <text>");
    d->findChild<QCheckBox*>("NoticeNeverAgain")->setChecked(true);
    PressKey(d, Qt::Key_Escape);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancelled.m_neverAgain) << "the box is read back when the notice is cancelled too";
  QCursor::setPos(pointer);
  QApplication::processEvents();
}

}  // namespace
