#include "GuideHelp.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "AppMessages.h"
#include "HtmlHelp.h"
#include "ResStrings.h"
#include "proc.h"

namespace {

constexpr UINT kIdsNoHtmlHelp = 1039;
constexpr UINT kIdsNoHelpViewer = 1040;

// Waits for the click that names the context; removes itself after it or after a key.
class ContextHelpClick : public QObject {
 public:
  explicit ContextHelpClick(std::function<std::string()> mainWindowPage)
      : QObject(qApp), mainWindowPage_(std::move(mainWindowPage)) {
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    qApp->installEventFilter(this);
  }
  ~ContextHelpClick() override {
    if (waiting_) QApplication::restoreOverrideCursor();
  }
  // Still waiting for its click (a help pointer that was left may outlive its loop until it returns).
  bool Waiting() const { return waiting_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        Leave();
        return true;
      case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;  // the window system's window: its widget gets the press next
        const std::string page = PageOf(widget);
        Leave();
        ShowGuidePage(page);
        return true;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;  // the click is the help pointer's alone
      default:
        return false;
    }
  }

 private:
  std::string PageOf(QWidget* widget) const {
    const std::string named = GuidePageOf(widget);
    if (named != kGuideIndex) return named;
    const bool inMainWindow = !qobject_cast<QDialog*>(widget->window());
    if (inMainWindow && mainWindowPage_) {
      const std::string page = mainWindowPage_();
      if (!page.empty()) return page;
    }
    return kGuideIndex;
  }
  void Leave() {
    waiting_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    deleteLater();
  }

  std::function<std::string()> mainWindowPage_;
  bool waiting_ = true;
};

QPointer<ContextHelpClick>& ActiveContextHelp() {
  static QPointer<ContextHelpClick> active;
  return active;
}

}  // namespace

void EnterContextHelp(std::function<std::string()> mainWindowPage) {
  if (ActiveContextHelp() && ActiveContextHelp()->Waiting()) return;  // already waiting for its click
  ActiveContextHelp() = new ContextHelpClick(std::move(mainWindowPage));
}

void ShowGuidePage(const std::string& page) {
  const std::string help = UserGuidePage(UserGuideFolder(proc::ProgramFolder()), GetResourceLanguage(), page);
  const HtmlHelpResult result = OpenHtmlHelp(help);
  if (result == HtmlHelpResult::kOpened) return;
  const UINT id = result == HtmlHelpResult::kNoFile ? kIdsNoHtmlHelp : kIdsNoHelpViewer;
  AppMessageBox(FormatMessageText(LoadResString(id), {"Tessaro", help}).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

std::string GuidePageOf(QWidget* focus) {
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    const QVariant page = w->property(kHelpPageProperty);
    if (page.isValid() && !page.toString().isEmpty()) return page.toString().toStdString();
  }
  return kGuideIndex;
}

bool DialogHelpKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
    return QObject::eventFilter(watched, event);
  const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return QObject::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !qobject_cast<QDialog*>(widget->window())) return QObject::eventFilter(watched, event);
  if (modifiers == Qt::ShiftModifier)
    EnterContextHelp(nullptr);  // a modal dialog passes no key to the main window's table
  else
    ShowGuidePage(GuidePageOf(widget));
  return true;
}
