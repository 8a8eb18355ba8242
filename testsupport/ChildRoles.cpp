#include "ChildRoles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace testsupport {

namespace {

constexpr char kRoleOption[] = "--tessaro-child-role=";

std::map<std::string, ChildRoleBody>& Roles() {
  static std::map<std::string, ChildRoleBody> roles;
  return roles;
}

std::string OwnProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string("/proc/self/exe");
}

}  // namespace

bool RegisterChildRole(const char* name, ChildRoleBody body) {
  if (!Roles().emplace(name, body).second) {
    std::fprintf(stderr, "child role registered twice: %s\n", name);
    std::abort();
  }
  return true;
}

std::vector<std::string> ChildRoleArgv(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {OwnProgram(), kRoleOption + name};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool RunChildRole(int argc, char** argv, int* exitCode) {
  if (argc < 2 || std::strncmp(argv[1], kRoleOption, sizeof kRoleOption - 1) != 0) return false;
  const auto role = Roles().find(argv[1] + sizeof kRoleOption - 1);
  if (role == Roles().end()) {
    std::fprintf(stderr, "no such child role: %s\n", argv[1]);
    *exitCode = 125;
    return true;
  }
  *exitCode = role->second(std::vector<std::string>(argv + 2, argv + argc));
  return true;
}

}  // namespace testsupport
