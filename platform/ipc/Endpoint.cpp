// Message endpoints: a Unix stream socket "<name>.sock" in the runtime folder, one message and one reply
// per connection. The server holds an exclusive flock on "<name>.srv" for as long as it serves, so a
// socket file without a locked ".srv" beside it belongs to a dead server and may be replaced.
#include "Frame.h"
#include "RuntimePaths.h"
#include "SocketIo.h"
#include "ipc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ipc {

namespace {

// How long a client may take to deliver its message, and the server its reply.
constexpr auto kServerIoLimit = std::chrono::seconds(2);

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

struct Endpoint::Impl {
  Handler handler;
  std::string socketPath;
  int lockFd = -1;
  int listenFd = -1;
  int wakeFd = -1;
  std::thread thread;

  ~Impl() {
    if (thread.joinable()) {
      uint64_t one = 1;
      while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
      }
      thread.join();
    }
    if (listenFd >= 0) unlink(socketPath.c_str());  // ours: the ".srv" lock is still held
    CloseIfOpen(listenFd);
    CloseIfOpen(wakeFd);
    CloseIfOpen(lockFd);
  }

  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int connection = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (connection < 0) continue;
      if (detail::PeerIsSameUser(connection)) Answer(connection);
      close(connection);
    }
  }

  void Answer(int connection) {
    auto deadline = detail::Clock::now() + kServerIoLimit;
    unsigned char head[detail::kRequestHeaderSize];
    if (!detail::ReadFull(connection, head, sizeof head, deadline)) return;
    auto header = detail::DecodeRequestHeader(head);
    if (!header) return;  // wrong tag or beyond the bounds: dropped without reading on
    Message message;
    message.wParam = header->wParam;
    message.lParam = header->lParam;
    message.name.resize(header->nameLength);
    message.text.resize(header->textLength);
    if (!detail::ReadFull(connection, message.name.data(), message.name.size(), deadline)) return;
    if (!detail::ReadFull(connection, message.text.data(), message.text.size(), deadline)) return;
    int64_t result = 0;
    try {
      result = handler(message);
    } catch (...) {
      return;
    }
    detail::WriteFull(connection, detail::EncodeReply(result), detail::Clock::now() + kServerIoLimit);
  }
};

std::unique_ptr<Endpoint> Endpoint::Listen(const std::string& name, Handler handler) {
  if (!handler) return nullptr;
  std::string socketPath = detail::PathInRuntimeFolder(name, ".sock");
  std::string lockPath = detail::PathInRuntimeFolder(name, ".srv");
  const detail::SocketAddress address(socketPath);
  if (!address.Valid() || lockPath.empty()) return nullptr;

  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->socketPath = socketPath;
  impl->lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (impl->lockFd < 0) return nullptr;
  struct stat st {};
  if (fstat(impl->lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) return nullptr;
  if (flock(impl->lockFd, LOCK_EX | LOCK_NB) != 0) return nullptr;  // a live server has it

  // Whatever is left at the socket path belongs to a server that is gone.
  if (unlink(socketPath.c_str()) != 0 && errno != ENOENT) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (bind(fd, address.Get(), address.Size()) != 0) {
    close(fd);
    return nullptr;
  }
  impl->listenFd = fd;
  if (chmod(socketPath.c_str(), 0600) != 0 || listen(fd, 16) != 0) return nullptr;
  impl->wakeFd = eventfd(0, EFD_CLOEXEC);
  if (impl->wakeFd < 0) return nullptr;
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Serve(); });

  std::unique_ptr<Endpoint> endpoint(new Endpoint());
  endpoint->impl_ = std::move(impl);
  endpoint->name_ = name;
  return endpoint;
}

Endpoint::~Endpoint() = default;

bool EndpointExists(const std::string& name) {
  std::string path = detail::PathInRuntimeFolder(name, ".sock");
  if (path.empty()) return false;
  int fd = detail::ConnectUnix(path, detail::Clock::now() + std::chrono::milliseconds(500));
  if (fd < 0) return false;
  bool ours = detail::PeerIsSameUser(fd);
  close(fd);
  return ours;
}

std::optional<int64_t> SendTo(const std::string& endpoint, const Message& message, int timeoutMs) {
  auto request = detail::EncodeRequest(message);
  if (!request) return std::nullopt;
  std::string path = detail::PathInRuntimeFolder(endpoint, ".sock");
  if (path.empty()) return std::nullopt;
  auto deadline = detail::Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int fd = detail::ConnectUnix(path, deadline);
  if (fd < 0) return std::nullopt;
  std::optional<int64_t> result;
  unsigned char reply[detail::kReplySize];
  if (detail::PeerIsSameUser(fd) && detail::WriteFull(fd, *request, deadline) &&
      detail::ReadFull(fd, reply, sizeof reply, deadline)) {
    result = detail::DecodeReply(reply);
  }
  close(fd);
  return result;
}

}  // namespace ipc
