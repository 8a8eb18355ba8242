#include "PrintAnswered.h"

#include <cstdio>

void PrintAnswered(const ScriptedMessageService& messages, const char* program) {
  for (const MessageRequest& shown : messages.Shown())
    std::printf("%s: answered with the default button: %s\n", program, shown.text.c_str());
}
