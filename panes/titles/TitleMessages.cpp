/*
 * Takes the text of a message box from the string table and shows it through the message service
 * with an OK button and the caller's icon.
 */
#include "TitleMessages.h"

#include <cstdio>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"

namespace {
void Show(const std::string& text, unsigned icon) { GetMessageService().Show({text, GetAppName(), MB_OK | icon}); }
}  // namespace

void ShowTitleMessage(unsigned id, unsigned icon) { Show(LoadResString(id), icon); }

void ShowTitleMessage(unsigned id, unsigned icon, const std::string& argument) {
  std::string text = LoadResString(id);
  // Replaced as plain text, not by printf: a percent sign in the argument stays as it is.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  Show(text, icon);
}

void ShowTitleMessage(unsigned id, unsigned icon, int argument) {
  std::string text = LoadResString(id);
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(argument));
  Show(text, icon);
}
