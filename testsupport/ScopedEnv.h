// Environment variables and the C locale set for one test and put back when it ends, also when an assertion
// ends it early.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char* name, const std::string& value) { Set(name, value); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

  void Set(const char* name, const std::string& value);
  void Unset(const char* name);

 private:
  void Remember(const char* name);
  // Earliest value first; restored in reverse order.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One category of the C library's locale (setlocale), put back at the end of the scope.
class ScopedLocale {
 public:
  explicit ScopedLocale(int category);
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  ~ScopedLocale();

  // Switches to the named locale; false (and nothing changed) when it is not installed.
  bool Set(const char* name);

 private:
  int category_;
  std::string saved_;
};

}  // namespace testsupport
