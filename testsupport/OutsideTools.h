// Outside tools the tests check our formats with. A test that cannot run a tool it needs is reported as
// skipped with the tool's name, never as passed: scripts/deps installs every tool named here.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Whether a program is on the PATH (or, given with a '/', exists and may be run).
bool HaveTool(const std::string& name);
// The interpreter Debian's python3 packages (python3-pycdlib) are installed for; a python3 found first on
// the PATH (a virtual environment) may not see them.
inline constexpr const char* kSystemPython = "/usr/bin/python3";
// Whether the system python3 can import a module.
bool HavePythonModule(const std::string& module);

// For tests whose own checks run without tools and that add checks through tools where they can: each
// Have... names a tool; when one was missing, the test ends as skipped naming every missing one (a failure
// of the test's other checks still fails it).
class ToolChecks {
 public:
  ToolChecks() = default;
  ToolChecks(const ToolChecks&) = delete;
  ToolChecks& operator=(const ToolChecks&) = delete;
  ~ToolChecks();

  bool Have(const std::string& tool);
  bool HavePython(const std::string& module);

 private:
  bool Note(const std::string& what, bool available);
  std::vector<std::string> missing_;
};

}  // namespace testsupport

// Skips the running test, naming the tool, when the tool is not installed. (The switch keeps an else
// after the macro from binding to its if.)
#define TESSARO_REQUIRE_TOOL(name)                        \
  switch (0)                                              \
  case 0:                                                 \
  default:                                                \
    if (::testsupport::HaveTool(name)) {                  \
    } else                                                \
      GTEST_SKIP() << (name) << " is not installed"
// The same for a python3 module.
#define TESSARO_REQUIRE_PYTHON_MODULE(module)             \
  switch (0)                                              \
  case 0:                                                 \
  default:                                                \
    if (::testsupport::HavePythonModule(module)) {        \
    } else                                                \
      GTEST_SKIP() << "python3 module " << (module) << " is not installed"
