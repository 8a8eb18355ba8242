// How the builder shows its messages: a message box on the GUI thread by default; tests and programs
// without a person install their own (the box has only an OK button).
#pragma once

#include <functional>
#include <string>

namespace xtra {

using MessageHook = std::function<void(const std::string& text)>;
// Installs the hook (an empty one restores the default).
void SetMessageHook(MessageHook hook);
void ShowMessage(const std::string& text);

}  // namespace xtra
