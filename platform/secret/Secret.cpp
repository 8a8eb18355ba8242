/*
 * Stores, looks up and clears secrets through one process-wide backend. The free functions fetch
 * it from Current, which creates the secret-tool backend on first use, and forward the call to it.
 * SetBackend swaps it under the same mutex.
 */
#include <cstdlib>
#include <mutex>

#include "proc.h"
#include "secret.h"

namespace secret {

namespace {

constexpr size_t kMaxSecret = 4096;

// The Secret Service through its command-line client; without a session bus every call fails at once.
class SecretToolBackend : public Backend {
 public:
  bool Store(const std::string& key, const std::string& label, const std::string& value) override {
    if (!Reachable()) return false;
    std::string out;
    // The value is passed as the program's input and not as an argument, because a command line
    // can be read by other processes.
    return proc::RunProgramWithInput({"secret-tool", "store", "--label=" + label, "application", "tessaro", "key", key},
                                     value, out, 1024) == 0;
  }
  std::optional<std::string> Lookup(const std::string& key) override {
    if (!Reachable()) return std::nullopt;
    std::string out;
    // A non-zero exit, as for a key that is not stored, gives no value rather than an empty one.
    if (proc::RunProgramWithInput({"secret-tool", "lookup", "application", "tessaro", "key", key}, {}, out,
                                  kMaxSecret) != 0)
      return std::nullopt;
    return out;
  }
  bool Clear(const std::string& key) override {
    if (!Reachable()) return false;
    std::string out;
    return proc::RunProgramWithInput({"secret-tool", "clear", "application", "tessaro", "key", key}, {}, out, 1024) ==
           0;
  }

 private:
  static bool Reachable() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as no bus.
    return bus && *bus;
  }
};

std::mutex g_lock;
std::shared_ptr<Backend> g_backend;

// Returns a shared pointer so that the backend runs outside the lock and lives until its call
// ends, even if SetBackend replaces it meanwhile.
std::shared_ptr<Backend> Current() {
  std::lock_guard guard(g_lock);
  if (!g_backend) g_backend = std::make_shared<SecretToolBackend>();
  return g_backend;
}

}  // namespace

bool Store(const std::string& key, const std::string& label, const std::string& value) {
  return Current()->Store(key, label, value);
}

std::optional<std::string> Lookup(const std::string& key) { return Current()->Lookup(key); }

bool Clear(const std::string& key) { return Current()->Clear(key); }

void SetBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard guard(g_lock);
  g_backend = std::move(backend);
}

}  // namespace secret
