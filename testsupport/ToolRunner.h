// Running outside tools from tests: an argv (never a shell), standard input from /dev/null.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ToolOutput {
  std::string out;  // standard output, with standard error when merged
  int status = -1;  // exit code; -1 when the program could not run or was killed
};

ToolOutput RunTool(const std::vector<std::string>& argv, bool mergeStderr = true);

}  // namespace testsupport
