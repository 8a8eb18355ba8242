#include "DiscVerifyCommand.h"

namespace {
DiscVerifyCommand g_command;
}  // namespace

void SetDiscVerifyCommand(DiscVerifyCommand command) { g_command = std::move(command); }
bool HasDiscVerifyCommand() { return bool(g_command); }
void RunDiscVerifyCommand(CCDJob& dataDiscJob) {
  if (g_command) g_command(dataDiscJob);
}
