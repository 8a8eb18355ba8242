// Running outside tools from tests: an argv (never a shell), standard input from /dev/null, within a time
// limit (a tool still running then is killed and counts as killed).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ToolOutput {
  std::string out;  // standard output, with standard error when merged
  int status = -1;  // exit code; -1 when the program could not run or was killed
};

inline constexpr std::chrono::seconds kToolTimeLimit{240};

ToolOutput RunTool(const std::vector<std::string>& argv, bool mergeStderr = true,
                   std::chrono::milliseconds limit = kToolTimeLimit);

}  // namespace testsupport
