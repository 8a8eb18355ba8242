#include "SingleInstance.h"

#include <cstdlib>
#include <filesystem>

namespace {

bool UsableToken(const std::string& text) {
  if (text.empty() || text.size() > kMaxActivationToken) return false;
  for (char c : text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value && UsableToken(value) ? value : "";
}

constexpr const char* kXdgKey = "XDG_ACTIVATION_TOKEN=";
constexpr const char* kStartupKey = "DESKTOP_STARTUP_ID=";
constexpr const char* kFileKey = "FILE=";

// The lines of an activation message.
std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The endpoint's replies to an activation.
constexpr int64_t kActivationTaken = 1;
constexpr int64_t kActivationRefused = 2;  // the window is on its way out

enum class Handover { kTaken, kRefused, kNoAnswer };

Handover ActivateRunningInstance(const std::vector<std::string>& files) {
  ipc::Message message{kActivateMessage, 0, 0,
                       EncodeActivationToken(ActivationTokenFromEnvironment()) + EncodeActivationFiles(files)};
  auto reply = ipc::SendTo(ipc::SessionScopedName(kMainWindowEndpoint), message, 3000);
  if (!reply) return Handover::kNoAnswer;
  if (*reply == kActivationRefused) return Handover::kRefused;  // the tokens stay for this start's window
  // The tokens are the running window's now: a window of this start (the box about files left out) must
  // not take them first, or the running window could not come to the front.
  unsetenv("XDG_ACTIVATION_TOKEN");
  unsetenv("DESKTOP_STARTUP_ID");
  return Handover::kTaken;
}

}  // namespace

ActivationToken ActivationTokenFromEnvironment() {
  return ActivationToken{Env("XDG_ACTIVATION_TOKEN"), Env("DESKTOP_STARTUP_ID")};
}

std::string EncodeActivationToken(const ActivationToken& token) {
  std::string text;
  if (UsableToken(token.xdgActivation)) text += kXdgKey + token.xdgActivation + "\n";
  if (UsableToken(token.startupId)) text += kStartupKey + token.startupId + "\n";
  return text;
}

ActivationToken DecodeActivationToken(const std::string& text) {
  ActivationToken token;
  for (const std::string& line : MessageLines(text)) {
    for (auto [key, field] : {std::pair{kXdgKey, &token.xdgActivation}, std::pair{kStartupKey, &token.startupId}}) {
      const std::string prefix = key;
      if (line.rfind(prefix, 0) == 0 && UsableToken(line.substr(prefix.size()))) *field = line.substr(prefix.size());
    }
  }
  return token;
}

std::string EncodeActivationFiles(const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) {
    if (file.empty() || file.find('\n') != std::string::npos) continue;
    std::error_code error;
    const std::string path = std::filesystem::absolute(file, error).string();
    if (!error) text += kFileKey + path + "\n";
  }
  return text;
}

std::vector<std::string> DecodeActivationFiles(const std::string& text) {
  std::vector<std::string> files;
  const std::string prefix = kFileKey;
  for (const std::string& line : MessageLines(text)) {
    if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line[prefix.size()] == '/')
      files.push_back(line.substr(prefix.size()));
  }
  return files;
}

bool CheckSingleInstance(bool multiInstance, std::unique_ptr<ipc::NamedMutex>* mutex,
                         const std::vector<std::string>& files) {
  if (multiInstance) return true;
  bool existed = false;
  auto held = ipc::NamedMutex::Create(ipc::SessionScopedName(kInstanceMutexName), &existed);
  if (mutex) *mutex = std::move(held);
  if (existed) {
    // The running instance may still be starting: its window comes to the front once it serves. One on its
    // way out refuses, and this start runs in its place.
    return ActivateRunningInstance(files) == Handover::kRefused;
  }
  // An instance without the mutex (still starting or left over) that serves its window counts too.
  return !(ipc::EndpointExists(ipc::SessionScopedName(kMainWindowEndpoint)) &&
           ActivateRunningInstance(files) == Handover::kTaken);
}

std::unique_ptr<ipc::Endpoint> ServeMainWindowEndpoint(ActivateFn activate) {
  auto serve = [activate](const ipc::Message& message) -> int64_t {
    if (message.name != kActivateMessage) return 0;
    if (activate && !activate(DecodeActivationToken(message.text), DecodeActivationFiles(message.text)))
      return kActivationRefused;
    return kActivationTaken;
  };
  return ipc::Endpoint::Listen(ipc::SessionScopedName(kMainWindowEndpoint), serve);
}
