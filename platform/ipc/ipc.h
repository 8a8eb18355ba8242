// Cross-process primitives of one user's session:
// - named mutexes as lock files (a name exists while any process holds it);
// - message endpoints: a per-user Unix socket per endpoint name, accepting only peers of the same user.
// Everything lives in $XDG_RUNTIME_DIR/tessaro (or a private /tmp/tessaro-<uid> folder when that variable
// is unset); the folder is created with mode 0700 and refused when it belongs to someone else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ipc {

// Folder of the lock files and sockets; empty when no safe folder can be made.
std::string RuntimeFolder();

class NamedMutex {
 public:
  // Creates (or joins) the named mutex. *alreadyExisted is set when another process held it already.
  // Returns null only when the lock file cannot be made.
  static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* alreadyExisted);
  // True when some process (this one included) holds the name.
  static bool Exists(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  explicit NamedMutex(int fd) : fd_(fd) {}
  int fd_;
};

// One message: a name (a registered message such as "ZEB_WizardMessage"), two numbers and a text.
struct Message {
  std::string name;
  int64_t wParam = 0;
  int64_t lParam = 0;
  std::string text;
};

// Serves one endpoint on a thread of its own. The handler runs on that thread and returns the reply
// number; callers that need the GUI thread marshal themselves.
class Endpoint {
 public:
  using Handler = std::function<int64_t(const Message&)>;
  // Null when the endpoint is already served by a live process or the socket cannot be made.
  static std::unique_ptr<Endpoint> Listen(const std::string& name, Handler handler);
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  const std::string& Name() const { return name_; }

 private:
  Endpoint() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string name_;
  friend struct EndpointAccess;
};

// True when a live process serves the endpoint.
bool EndpointExists(const std::string& name);
// Sends a message and waits for the reply (timeout in milliseconds). Empty when nobody answers.
std::optional<int64_t> SendTo(const std::string& endpoint, const Message& message, int timeoutMs = 5000);

}  // namespace ipc
