// Cross-process primitives of one user's session:
// - named mutexes as lock files (a name exists while any process holds it);
// - message endpoints: a per-user Unix socket per endpoint name, accepting only peers of the same user.
// Everything lives in $XDG_RUNTIME_DIR/tessaro (or a private $TMPDIR/tessaro-<uid>, else /tmp/tessaro-<uid>,
// folder when that variable is unset); the folder is created with mode 0700 and refused when it belongs to
// someone else. A refused temporary folder gives way to the user's own fallback (privdir::PrivateFallback).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ipc {

// Folder of the lock files and sockets; empty when no safe folder can be made.
std::string RuntimeFolder();

// The name of something one per login session (the single-instance mutex and window endpoint): the name
// itself where the runtime folder is the session's own ($XDG_RUNTIME_DIR); in the fallback folder, which
// every session of the user shares, the name keyed by the session's display ("@" and WAYLAND_DISPLAY, else
// DISPLAY without its screen number), so two sessions on two displays never meet there.
std::string SessionScopedName(const std::string& name);

// Names of mutexes and endpoints may hold any characters: separators, "..", '%' and control characters
// are encoded, so a name always maps to one file inside the runtime folder.

// A named mutex lives while any holder (a process, or another NamedMutex of this one) keeps it open;
// it vanishes when the last holder is destroyed or its process dies (the lock is an flock, which the
// kernel drops with the process).
class NamedMutex {
 public:
  // Creates (or joins) the named mutex. *alreadyExisted (may be null) is set when the name was held
  // already, by another process or another NamedMutex of this one. Returns null only when there is no
  // safe runtime folder, the name is empty or the lock file cannot be made.
  static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* alreadyExisted);
  // True when some process (this one included) holds the name.
  static bool Exists(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  NamedMutex(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// One message: a name (a registered message such as "ZEB_WizardMessage"), two numbers and a text.
struct Message {
  std::string name;
  int64_t wParam = 0;
  int64_t lParam = 0;
  std::string text;
};

// Bounds of one message; larger ones are refused by both sides.
constexpr size_t kMaxMessageName = 256;
constexpr size_t kMaxMessageText = 64 * 1024;

// Serves one endpoint on a thread of its own. The handler runs on that thread, one message at a time,
// and returns the reply number; callers that need the GUI thread marshal themselves. Connections from
// another user are dropped unheard. A handler that throws sends no reply.
class Endpoint {
 public:
  using Handler = std::function<int64_t(const Message&)>;
  // Null when the endpoint is already served by a live process (this one included) or the socket cannot
  // be made. A socket file left behind by a dead server is replaced.
  static std::unique_ptr<Endpoint> Listen(const std::string& name, Handler handler);
  // Stops the thread (after the message in hand, if any) and removes the socket file. Never destroy an
  // endpoint from inside its own handler.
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

// True when a live process of this user serves the endpoint (it accepts connections).
bool EndpointExists(const std::string& name);
// Sends a message and waits for the reply (timeout in milliseconds, for the whole exchange). Empty when
// nobody answers in time, the server belongs to another user, or the message exceeds the bounds.
std::optional<int64_t> SendTo(const std::string& endpoint, const Message& message, int timeoutMs = 5000);

}  // namespace ipc
