// Code a test runs in a process of its own runs in the test program started again by exec, never in a forked
// copy of the threaded test process (whose child may call only async-signal-safe functions): a role,
// registered by name, that main() runs in place of the tests when the program is started for it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

using ChildRoleBody = int (*)(const std::vector<std::string>& args);

bool RegisterChildRole(const char* name, ChildRoleBody body);

// The argv that starts this test program for the role `name` with `args` (for ChildProcess::Start).
std::vector<std::string> ChildRoleArgv(const std::string& name, const std::vector<std::string>& args = {});

// For main(): when the program was started for a role, runs it and sets *exitCode to what it returned.
bool RunChildRole(int argc, char** argv, int* exitCode);

}  // namespace testsupport

// TESSARO_CHILD_ROLE(Name) { ... return code; }: the body sees its arguments as `args`.
#define TESSARO_CHILD_ROLE(name)                                                                         \
  static int name##ChildRole(const std::vector<std::string>& args);                                      \
  [[maybe_unused]] static const bool name##ChildRoleRegistered =                                         \
      testsupport::RegisterChildRole(#name, &name##ChildRole);                                           \
  static int name##ChildRole([[maybe_unused]] const std::vector<std::string>& args)
