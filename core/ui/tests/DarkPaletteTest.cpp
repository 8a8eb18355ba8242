// Under a dark palette the Tip of the Day and the About box paint with the palette, not fixed light colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTextBrowser>

#include "AppMessages.h"
#include "CAboutDlg.h"
#include "CTipDlg.h"
#include "DialogDriver.h"
#include "TestEnv.h"

namespace {

// Swaps the palette of the whole application before a test builds its dialog and puts the old one
// back afterwards, so that later tests are not painted dark. IsDark's limit of 80 lies between the
// two sides: the background's lightness is 34, the text's 238.
class DarkPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = QApplication::palette();
    QPalette dark = old_;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
      dark.setColor(role, QColor(0x20, 0x20, 0x24));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      dark.setColor(role, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
  }
  void TearDown() override { QApplication::setPalette(old_); }
  static bool IsDark(QColor c) { return c.lightness() < 80; }
  QPalette old_;
};

TEST_F(DarkPalette, TipOfTheDayPaintsTheTipOnTheDarkPage) {
  ScopedLanguage english("en");
  const std::string path = testsupport::MakeTempDir("tips") + "/tips.txt";
  testsupport::WriteFile(path, "One\n");
  CTipDlg dialog(nullptr, path);
  dialog.resize(400, 260);
  QWidget* page = dialog.TipText()->parentWidget();
  // Grabbing the page renders it together with its child widgets. The pixel tested is centred and
  // 4 above the bottom edge, away from the start of the one-line tip.
  const QImage picture = page->grab().toImage();
  EXPECT_TRUE(IsDark(picture.pixelColor(picture.width() / 2, picture.height() - 4)))
      << picture.pixelColor(picture.width() / 2, picture.height() - 4).name().toStdString();
  // The text colour is checked too, since dark text on the dark page could not be read.
  EXPECT_FALSE(IsDark(dialog.TipText()->palette().color(QPalette::WindowText)));
}

TEST_F(DarkPalette, AboutBoxTextTakesThePalettesColour) {
  ScopedLanguage english("en");
  SetAppName("Tessaro");
  CAboutDlg dialog(nullptr);
  // toHtml() writes a colour set in the document as a hex value, so a fixed navy would show up in
  // this string.
  const QString html = dialog.Text()->document()->toHtml();
  EXPECT_FALSE(html.contains("#000080")) << "navy text on a dark page";
  EXPECT_TRUE(dialog.Text()->toPlainText().startsWith("Tessaro"));
}

}  // namespace
