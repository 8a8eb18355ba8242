// Help from the user guide: a page opened in the user's language, and F1 in the dialogs.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QWidget;

// Opens the guide's page in the language of the program's texts; says so when it cannot be shown.
void ShowGuidePage(const std::string& page);

// The page F1 opens in a dialog: the page the focused widget or the nearest window above it names
// (kHelpPageProperty), else the guide's index.
std::string GuidePageOf(QWidget* focus);

// Sees every key first: F1 in a dialog opens the dialog's page, Shift+F1 there enters context help. The main
// window's key table answers both there itself.
class DialogHelpKeys : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Context help (Shift+F1): the pointer becomes the help pointer until the next click, which opens the page
// of what was clicked: the page its window names (kHelpPageProperty), else mainWindowPage() in the main
// window, else the guide's index. Escape (or any key) leaves the mode without a page.
void EnterContextHelp(std::function<std::string()> mainWindowPage);
