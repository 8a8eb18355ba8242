#include "OutsideTools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "ToolRunner.h"

namespace testsupport {

bool HaveTool(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

bool HavePythonModule(const std::string& module) {
  static std::map<std::string, bool> known;
  auto it = known.find(module);
  if (it != known.end()) return it->second;
  const bool have = HaveTool(kSystemPython) && RunTool({kSystemPython, "-c", "import " + module}).status == 0;
  known[module] = have;
  return have;
}

namespace {
void SkipNaming(const std::string& what) { GTEST_SKIP() << what; }
}  // namespace

ToolChecks::~ToolChecks() {
  if (missing_.empty()) return;
  std::string names;
  for (const std::string& m : missing_) names += (names.empty() ? "" : ", ") + m;
  SkipNaming("not installed: " + names + " (the checks through them did not run)");
}

bool ToolChecks::Have(const std::string& tool) { return Note(tool, HaveTool(tool)); }

bool ToolChecks::HavePython(const std::string& module) {
  return Note("python3 module " + module, HavePythonModule(module));
}

bool ToolChecks::Note(const std::string& what, bool available) {
  if (!available && std::find(missing_.begin(), missing_.end(), what) == missing_.end()) missing_.push_back(what);
  return available;
}

}  // namespace testsupport
