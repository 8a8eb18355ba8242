// The program's command line: nothing (a new project), "/W" (a new project in wizard mode), "/Type=<id>"
// (a new project of that type) or a project or image file to open.
#pragma once

#include <string>
#include <vector>

struct StartCommand {
  enum Kind { kNew, kWizard, kNewOfType, kOpen };
  Kind kind = kNew;
  std::string text;  // the type id for kNewOfType, the file for kOpen
};

// The raw command line: the arguments after the program name joined by blanks.
std::string RawCommandLine(const std::vector<std::string>& args);
StartCommand ParseStartCommand(const std::string& raw);
// The start command of the program's arguments: each argument is one whole word or path, never joined
// with the next; the first one counts (a new project without any).
StartCommand ParseStartArguments(const std::vector<std::string>& args);
