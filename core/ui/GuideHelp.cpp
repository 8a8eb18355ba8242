#include "GuideHelp.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include "AppMessages.h"
#include "HtmlHelp.h"
#include "ResStrings.h"
#include "proc.h"

namespace {

constexpr UINT kIdsNoHtmlHelp = 1039;
constexpr UINT kIdsNoHelpViewer = 1040;

}  // namespace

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
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
      static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
    return QObject::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !qobject_cast<QDialog*>(widget->window())) return QObject::eventFilter(watched, event);
  ShowGuidePage(GuidePageOf(widget));
  return true;
}
