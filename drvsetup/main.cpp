// drvsetup INF-FILE HARDWARE-ID: installs a driver; drvsetup HARDWARE-ID: removes the devices that have
// the id. The exit code is the result.
#include <string>
#include <vector>

#include "DriverInstaller.h"
#include "ResStrings.h"

int main(int argc, char** argv) {
  SetResourceLanguage("");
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
