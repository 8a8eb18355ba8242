// drvsetup INF-FILE HARDWARE-ID: installs a driver; drvsetup HARDWARE-ID: removes the devices that have
// the id; --help and --version answer on the terminal. The exit code is the result.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "DriverInstaller.h"
#include "ResStrings.h"
#include "TerminalOptions.h"

int main(int argc, char** argv) {
  SetResourceLanguage("");
  if (const TerminalOption option = FindTerminalOption({argv + std::min(argc, 1), argv + argc});
      option != TerminalOption::None) {
    std::cout << (option == TerminalOption::Help ? drvsetup::UsageText() : VersionLine("drvsetup")) << std::endl;
    return 0;
  }
  // The arguments are the command line's tokens: at most four, the fourth holding the rest.
  std::vector<std::string> tokens;
  for (int i = 1; i < argc; ++i) {
    if (tokens.size() < 4)
      tokens.push_back(argv[i]);
    else
      tokens.back() += std::string(" ") + argv[i];
  }
  return drvsetup::Run(tokens);
}
