// The look: command icons whatever the desktop's theme, the bars' context menu, Qt's own texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "AppLook.h"
#include "AppSettings.h"
#include "CTessaroView.h"
#include "CommandIcons.h"
#include "CommandRouter.h"
#include "DialogDriver.h"
#include "IconTheme.h"
#include "MainFrame.h"
#include "MainMenu.h"
#include "QtTranslations.h"
#include "z8src.h"

namespace {

struct ExpectedIcon {
  UINT id;
  const char* source;  // a freedesktop icon name, or our own drawing
};

// The main toolbar's buttons and what each one must show.
const ExpectedIcon kToolbarIcons[] = {
    {57600, "document-new"},   {57601, "document-open"},         {57603, "document-save"},
    {57635, "edit-cut"},       {57634, "edit-copy"},             {57637, "edit-paste"},
    {33012, "system-search"},  {32778, ":/icons/disc-burn.svg"}, {32807, ":/icons/disc-image.svg"},
    {32808, ":/icons/disc-info.svg"}, {32977, ":/icons/disc-erase.svg"}, {32921, ":/icons/assistant.svg"},
    {57607, "document-print"},
};
// Menu items with an icon of their own beyond the toolbar's.
const ExpectedIcon kMenuOnlyIcons[] = {
    {57604, "document-save-as"}, {57609, "document-print-preview"}, {57665, "application-exit"},
    {32818, "edit-delete"},      {32819, "list-add"},               {32805, "document-properties"},
    {57642, "edit-select-all"},  {57636, "edit-find"},              {32896, "view-refresh"},
    {32826, "go-up"},            {32827, "go-down"},                {32806, "preferences-system"},
    {32978, ":/icons/disc-close.svg"}, {57670, "help-contents"},    {32892, "dialog-information"},
    {57664, "help-about"},
};

bool FallbackThemeInstalled() {
  for (const QString& folder : QIcon::themeSearchPaths())
    if (QFileInfo::exists(folder + "/" + kFallbackIconTheme + "/index.theme")) return true;
  return false;
}

QImage Rendered(const QIcon& icon) { return icon.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32); }

int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

// A main window on a desktop whose icon theme has none of our icons.
class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldTheme_ = QIcon::themeName();
    QIcon::setThemeName("no-such-desktop-theme");
    SetUpIconTheme();
    GetCommandRouter().Clear();
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
  }
  void TearDown() override {
    frame_.reset();
    GetCommandRouter().Clear();
    QIcon::setThemeName(oldTheme_);
  }
  QAction* MenuItem(UINT id) { return frame_->menuBar()->findChild<QAction*>(QString("cmd%1").arg(id)); }
  QToolBar* Toolbar() { return qobject_cast<QToolBar*>(TB_GetWidget(frame_->View()->Toolbar())); }
  QAction* ToolButton(UINT id) { return Toolbar()->findChild<QAction*>(QString("tb%1").arg(id)); }
  // Opens the bars' context menu as a right click on `where` does.
  QMenu* ContextMenuOn(QWidget* where) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, where->rect().center(), where->mapToGlobal(where->rect().center()));
    QApplication::sendEvent(where, &event);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
  }

  QString oldTheme_;
  std::unique_ptr<CMainFrame> frame_;
};

void ExpectIcon(const QIcon& icon, const ExpectedIcon& expected, const char* where) {
  SCOPED_TRACE(std::string(where) + " " + std::to_string(expected.id) + " " + expected.source);
  ASSERT_FALSE(icon.isNull());
  const QImage image = Rendered(icon);
  EXPECT_GT(OpaquePixels(image), 20);
  if (expected.source[0] == ':') {
    EXPECT_EQ(image, Rendered(QIcon(expected.source)));
  } else {
    EXPECT_EQ(icon.name(), expected.source);
  }
}

}  // namespace

TEST_F(LookTest, EveryToolbarButtonAndMenuIconShowsItsCommand) {
  if (!FallbackThemeInstalled()) GTEST_SKIP() << "breeze-icon-theme is not installed";
  if (!QImageReader::supportedImageFormats().contains("svg")) GTEST_SKIP() << "libqt6svg6 is not installed";
  int buttons = 0;
  for (QAction* action : Toolbar()->actions()) buttons += !action->isSeparator();
  EXPECT_EQ(buttons, int(std::size(kToolbarIcons)));
  for (const ExpectedIcon& expected : kToolbarIcons) {
    ASSERT_NE(ToolButton(expected.id), nullptr) << expected.id;
    ExpectIcon(ToolButton(expected.id)->icon(), expected, "toolbar");
    ASSERT_NE(MenuItem(expected.id), nullptr) << expected.id;
    ExpectIcon(MenuItem(expected.id)->icon(), expected, "menu");
  }
  for (const ExpectedIcon& expected : kMenuOnlyIcons) {
    ASSERT_NE(MenuItem(expected.id), nullptr) << expected.id;
    ExpectIcon(MenuItem(expected.id)->icon(), expected, "menu");
  }
  // Without a desktop theme at all, Breeze is the theme.
  QIcon::setThemeName("");
  SetUpIconTheme();
  EXPECT_EQ(QIcon::themeName(), kFallbackIconTheme);
  ExpectIcon(CommandIcon(57635), {57635, "edit-cut"}, "no desktop theme");
  // Items that name a state or a place rather than an action carry no icon.
  EXPECT_TRUE(MenuItem(kToolbarCommand)->icon().isNull());
  EXPECT_TRUE(MenuItem(32780)->icon().isNull());
}

TEST_F(LookTest, BarsContextMenuIsTheViewMenusToolbarItem) {
  GetAppSettings().m_toolbar = TRUE;
  QMenu* menu = ContextMenuOn(Toolbar());
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_FALSE(action->text().isEmpty());
    texts << action->text();
  }
  EXPECT_EQ(texts, QStringList({Res(kMenuTextBase + kToolbarCommand), Res(kMenuTextBase + kStatusBarCommand)}));
  QAction* toolbarItem = menu->findChild<QAction*>(QString("cmd%1").arg(kToolbarCommand));
  ASSERT_NE(toolbarItem, nullptr);
  EXPECT_TRUE(toolbarItem->isChecked());

  // Hiding the toolbar here is hiding it through View → Toolbar: its check and the saved state follow.
  toolbarItem->trigger();
  menu->close();
  QApplication::processEvents();
  EXPECT_FALSE(Toolbar()->isVisible());
  EXPECT_FALSE(GetCommandRouter().Update(kToolbarCommand, true).checked);
  EXPECT_FALSE(GetAppSettings().m_toolbar);

  menu = ContextMenuOn(frame_->menuBar());
  ASSERT_NE(menu, nullptr);
  toolbarItem = menu->findChild<QAction*>(QString("cmd%1").arg(kToolbarCommand));
  EXPECT_FALSE(toolbarItem->isChecked());
  toolbarItem->trigger();
  menu->close();
  EXPECT_TRUE(Toolbar()->isVisible());
  EXPECT_TRUE(GetAppSettings().m_toolbar);
  EXPECT_TRUE(GetCommandRouter().Update(kToolbarCommand, true).checked);

  // The status bar's item follows the status bar the same way.
  menu = ContextMenuOn(Toolbar());
  ASSERT_NE(menu, nullptr);
  menu->findChild<QAction*>(QString("cmd%1").arg(kStatusBarCommand))->trigger();
  menu->close();
  frame_->SavePlacement();
  EXPECT_FALSE(GetAppSettings().m_statusBar);
  EXPECT_EQ(GetAppSettings().m_toolGroupStatus & TBS_HIDDEN, 0);
  GetAppSettings().m_statusBar = TRUE;
}

TEST(QtTexts, FollowTheChosenLanguage) {
  const std::string file = QtTranslationFile("de");
  if (!QFileInfo::exists(QString::fromStdString(file))) GTEST_SKIP() << "qt6-translations-l10n is not installed: " << file;
  auto cancelText = [] {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().toStdString();
  };
  struct BackToEnglish {
    ~BackToEnglish() { InstallQtTranslations("en"); }
  } backToEnglish;
  {
    ScopedLanguage german("de");
    SetUpLook();
    EXPECT_EQ(cancelText(), "Abbrechen");
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), "Abbrechen");
  }
  SetUpLook();
  EXPECT_EQ(cancelText(), "Cancel");
  // Every language we carry has Qt's texts too.
  for (const std::string& language : ResourceLanguages()) {
    if (language == "en") continue;
    EXPECT_TRUE(InstallQtTranslations(language)) << QtTranslationFile(language);
    EXPECT_NE(cancelText(), "Cancel") << language;
  }
  InstallQtTranslations("en");
  EXPECT_FALSE(InstallQtTranslations("xx"));
  EXPECT_EQ(cancelText(), "Cancel");
}
