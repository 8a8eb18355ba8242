#include "SingleInstance.h"

namespace {

bool ActivateRunningInstance() {
  auto reply = ipc::SendTo(kMainWindowEndpoint, ipc::Message{kActivateMessage, 0, 0, {}}, 3000);
  return reply.has_value();
}

}  // namespace

bool CheckSingleInstance(bool multiInstance, std::unique_ptr<ipc::NamedMutex>* mutex) {
  if (multiInstance) return true;
  bool existed = false;
  auto held = ipc::NamedMutex::Create(kInstanceMutexName, &existed);
  if (mutex) *mutex = std::move(held);
  if (existed) {
    // The running instance may still be starting: its window comes to the front once it serves.
    ActivateRunningInstance();
    return false;
  }
  // An instance without the mutex (still starting or left over) that serves its window counts too.
  return !(ipc::EndpointExists(kMainWindowEndpoint) && ActivateRunningInstance());
}

std::unique_ptr<ipc::Endpoint> ServeMainWindowEndpoint(std::function<void()> activate) {
  return ipc::Endpoint::Listen(kMainWindowEndpoint, [activate](const ipc::Message& message) -> int64_t {
    if (message.name != kActivateMessage) return 0;
    if (activate) activate();
    return 1;
  });
}
