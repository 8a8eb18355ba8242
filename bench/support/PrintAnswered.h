// Runs without a person: every box the scripted message service answered, printed so nothing goes unsaid.
#pragma once

#include "MessageService.h"

// One line per answered box: "<program>: answered with the default button: <text>".
void PrintAnswered(const ScriptedMessageService& messages, const char* program);
