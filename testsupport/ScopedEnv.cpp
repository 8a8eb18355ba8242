#include "ScopedEnv.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace testsupport {

ScopedEnv::~ScopedEnv() {
  bool zone = false;
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else ::unsetenv(it->first.c_str());
    zone = zone || it->first == "TZ";
  }
  if (zone) ::tzset();  // the C library reads TZ again only when asked
}

void ScopedEnv::Remember(const char* name) {
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::Set(const char* name, const std::string& value) {
  Remember(name);
  ::setenv(name, value.c_str(), 1);
}

void ScopedEnv::Unset(const char* name) {
  Remember(name);
  ::unsetenv(name);
}

ScopedLocale::ScopedLocale(int category) : category_(category) {
  const char* now = std::setlocale(category, nullptr);
  saved_ = now ? now : "C";
}

ScopedLocale::~ScopedLocale() { std::setlocale(category_, saved_.c_str()); }

bool ScopedLocale::Set(const char* name) { return std::setlocale(category_, name) != nullptr; }

}  // namespace testsupport
