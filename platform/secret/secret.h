// Secrets of the user (the CDDB proxy password): kept by the desktop's Secret Service when one is
// reachable, else not kept at all. A secret never goes to a file or a log of ours.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace secret {

// Where secrets go. The default reaches the Secret Service through "secret-tool".
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Store(const std::string& key, const std::string& label, const std::string& value) = 0;
  virtual std::optional<std::string> Lookup(const std::string& key) = 0;
  virtual bool Clear(const std::string& key) = 0;
};

// Stores the secret under key (attributes "application" "tessaro" and "key" key); false when no
// Secret Service took it.
bool Store(const std::string& key, const std::string& label, const std::string& value);
std::optional<std::string> Lookup(const std::string& key);
bool Clear(const std::string& key);

// Replaces the backend (null: the Secret Service again). For tests.
void SetBackend(std::shared_ptr<Backend> backend);

}  // namespace secret
