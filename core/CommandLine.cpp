/*
 * Sorts the start text by testing it in a fixed order: empty, wizard switch, type prefix, then
 * file name. Text that matches nothing earlier, an unknown switch included, therefore becomes a
 * file to open.
 */
#include "CommandLine.h"

#include <strings.h>

std::string RawCommandLine(const std::vector<std::string>& args) {
  std::string raw;
  for (const std::string& arg : args) {
    if (!raw.empty()) raw += ' ';
    raw += arg;
  }
  return raw;
}

StartCommand ParseStartCommand(const std::string& raw) {
  static const std::string kType = "/Type=";
  if (raw.empty()) return {StartCommand::kNew, {}};
  if (strcasecmp(raw.c_str(), "/W") == 0) return {StartCommand::kWizard, {}};
  if (raw.size() >= kType.size() && strncasecmp(raw.c_str(), kType.c_str(), kType.size()) == 0) {
    return {StartCommand::kNewOfType, raw.substr(kType.size())};
  }
  std::string file = raw;
  // The size test keeps a lone quote from counting as both ends.
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  return {StartCommand::kOpen, file};
}

StartCommand ParseStartArguments(const std::vector<std::string>& args) {
  return args.empty() ? StartCommand{} : ParseStartCommand(args.front());
}
