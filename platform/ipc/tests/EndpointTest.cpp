/*
 * Tests the message endpoints from both ends, with servers and clients in this process and in
 * child processes. The child roles serve, race to serve or connect as another user, and report one
 * byte that the parent test reads before it goes on. Most tests go through the public calls, while
 * a small raw client builds its own addresses and frames to reach what SendTo() would refuse to
 * send. CheckingHandler and Sample share one text, so the reply number alone tells whether a
 * message arrived intact.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "RoleChild.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "ipc.h"

namespace {

// The length 21 is spelled out because the literal holds a zero byte: 9 bytes up to the line feed,
// 5 for "zwei ", 2 for the UTF-8 letter, the zero and "tail". Built without it, the string would
// end before the zero, and the test would miss texts cut at one.
const std::string kText = std::string("line one\nzwei \xC3\xA4\0tail", 21) + std::string(1000, 'z');

// Replies wParam * 1000 + lParam when the message arrived intact, -1 otherwise.
int64_t CheckingHandler(const ipc::Message& m) {
  // Sample(7, 3) gives 7 * 1000 + 3 = 7003, so swapped numbers show up as well as damaged text.
  return m.name == "ZEB_WizardMessage" && m.text == kText ? m.wParam * 1000 + m.lParam : -1;
}

ipc::Message Sample(int64_t w, int64_t l) { return {"ZEB_WizardMessage", w, l, kText}; }

// Holds only for names that need no encoding; the tests pass it plain letters and dots.
std::string SocketPath(const std::string& name) { return ipc::RuntimeFolder() + "/" + name + ".sock"; }

// The address of a socket file as a plain client makes it: a path longer than an address holds (a deep
// temporary folder) is named through its folder, kept open while the object lives.
class RawAddress {
 public:
  explicit RawAddress(const std::string& path) {
    address_.sun_family = AF_UNIX;
    std::string named = path;
    const size_t slash = path.rfind('/');
    // A path exactly as long as sun_path takes the detour too, since the last byte is kept for the
    // terminating zero.
    if (path.size() >= sizeof address_.sun_path && slash != std::string::npos) {
      folder_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      // substr(slash) keeps the slash, so descriptor 7 gives "/proc/self/fd/7/Tessaro.Main.sock".
      // The short name works only while folder_ stays open.
      named = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
    }
    // Copies at most size - 1 bytes into a zeroed array, so the name stays terminated.
    std::strncpy(address_.sun_path, named.c_str(), sizeof address_.sun_path - 1);
  }
  ~RawAddress() {
    if (folder_ >= 0) close(folder_);
  }
  // A copy would close the same descriptor twice.
  RawAddress(const RawAddress&) = delete;
  RawAddress& operator=(const RawAddress&) = delete;
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }

 private:
  sockaddr_un address_{};
  int folder_ = -1;
};

int RawConnect(const RawAddress& address) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, address.Get(), sizeof(sockaddr_un)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The temporary address lives until the whole expression ends, so its folder descriptor is still
// open during connect().
int RawConnect(const std::string& path) { return RawConnect(RawAddress(path)); }

// A raw client: connects and writes `bytes`; returns the socket (or -1).
int RawSend(const std::string& path, const std::string& bytes) {
  // Empty `bytes` only connects. The caller owns the returned socket and closes it.
  int fd = RawConnect(path);
  if (fd >= 0 && !bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Appends the low `bytes` bytes of the value, lowest first: 0x0101 in 4 bytes becomes 01 01 00 00.
void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds 28 bytes: the tag, two 4-byte lengths and two 8-byte numbers. The lengths are written as
// given, with no check against what follows, which lets a test announce more than it sends.
std::string RequestHeader(uint32_t nameLength, uint32_t textLength) {
  std::string out = "TSQ1";
  PutLE(out, nameLength, 4);
  PutLE(out, textLength, 4);
  PutLE(out, 1, 8);
  PutLE(out, 2, 8);
  return out;
}

// Serves the endpoint args[0] with the checking handler until released.
TESSARO_CHILD_ROLE(ServesEndpoint) {
  auto endpoint = ipc::Endpoint::Listen(args.at(0), CheckingHandler);
  // The endpoint is a local, so it goes on serving for as long as this call holds the child.
  return ReportReadyAndHold(endpoint ? 'y' : 'n');
}

// Connects to the socket args[0] as another user and sends a frame: 'y' when dropped unheard.
TESSARO_CHILD_ROLE(ConnectsAsAnotherUser) {
  const RawAddress address(args.at(0));  // a deep folder is opened while still the test's user
  // The group has to change first: once the process has given up root, setgid() is no longer
  // permitted.
  if (setgid(12345) != 0 || setuid(12345) != 0) return ReportReadyAndHold('n');
  // Changing the user id clears the dumpable flag, and /proc/self/fd then belongs to root, out of
  // reach for the new user.
  prctl(PR_SET_DUMPABLE, 1);  // the address may name the folder through /proc/self/fd
  int fd = RawConnect(address);
  // A failed connect gets a letter of its own, so the test cannot take it for a connection that
  // was accepted and then dropped.
  if (fd < 0) return ReportReadyAndHold('c');
  const std::string frame = RequestHeader(0, 0);
  (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);  // may fail: the server hangs up at once
  char byte;
  return ReportReadyAndHold(recv(fd, &byte, 1, 0) <= 0 ? 'y' : 'r');  // closed or reset, never a reply
}

// Waits for the go, then tries to serve "Race" answering args[0].
TESSARO_CHILD_ROLE(RacesToServe) {
  AwaitGo();
  const int i = std::stoi(args.at(0));
  // Each racer answers with its own number, which lets the parent check who really owns the
  // socket.
  auto endpoint = ipc::Endpoint::Listen("Race", [i](const ipc::Message&) { return int64_t(i); });
  // One digit fits in the single report byte, so this works for numbers 0 to 9.
  return ReportReadyAndHold(endpoint ? char('0' + i) : 'n');
}

}  // namespace

TEST(Endpoint, RoundTripAcrossProcesses) {
  RoleChild server("ServesEndpoint", {"Tessaro.Main"});
  ASSERT_EQ(server.Ready(), 'y');
  EXPECT_TRUE(ipc::EndpointExists("Tessaro.Main"));
  EXPECT_EQ(ipc::SendTo("Tessaro.Main", Sample(7, 3)), 7003);
  // A negative first number and one near the 64-bit limit show that sign and full width survive
  // the trip. The sum stays in range because the negative part is added first.
  EXPECT_EQ(ipc::SendTo("Tessaro.Main", Sample(-2, INT64_MAX - 5)), -2000 + INT64_MAX - 5);
  // The name is not the one the handler expects, so it answers -1. That is still a reply, unlike
  // the empty optional of a failed exchange.
  ipc::Message largest{"x", 0, 0, std::string(ipc::kMaxMessageText, 'a')};
  EXPECT_EQ(ipc::SendTo("Tessaro.Main", largest), -1) << "the largest text still arrives";
  EXPECT_FALSE(ipc::Endpoint::Listen("Tessaro.Main", CheckingHandler)) << "served by the child";
  EXPECT_FALSE(ipc::EndpointExists("Nobody"));
  EXPECT_EQ(ipc::SendTo("Nobody", Sample(1, 1), 200), std::nullopt);
}

// The user's folders may be deeper than a socket address holds: the endpoints work all the same, and a
// process of its own reaches them.
TEST(Endpoint, ServesBelowAFolderLongerThanASocketAddress) {
  std::string deep = testsupport::MakeTempDir("runtime");
  while (deep.size() < 2 * sizeof(sockaddr_un::sun_path)) deep += "/a-rather-long-folder-name";
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  // Sets the mode outright, so it does not depend on the umask.
  std::filesystem::permissions(deep, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", deep);
  // Guards the test itself: with a shorter path it would pass without touching the long-path case.
  ASSERT_GT(SocketPath("Tessaro.Main").size(), sizeof(sockaddr_un::sun_path));
  {
    auto endpoint = ipc::Endpoint::Listen("Tessaro.Main", CheckingHandler);
    ASSERT_TRUE(endpoint);
    EXPECT_TRUE(std::filesystem::exists(SocketPath("Tessaro.Main")));
    EXPECT_TRUE(ipc::EndpointExists("Tessaro.Main"));
    EXPECT_EQ(ipc::SendTo("Tessaro.Main", Sample(5, 6)), 5006);
    EXPECT_FALSE(ipc::Endpoint::Listen("Tessaro.Main", CheckingHandler));
  }
  EXPECT_FALSE(std::filesystem::exists(SocketPath("Tessaro.Main"))) << "the socket stays behind";
  // Started while XDG_RUNTIME_DIR still names the deep folder, so both processes have to work out
  // the same long path.
  RoleChild server("ServesEndpoint", {"Tessaro.Other"});
  ASSERT_EQ(server.Ready(), 'y');
  EXPECT_EQ(ipc::SendTo("Tessaro.Other", Sample(8, 1)), 8001);
}

TEST(Endpoint, StaleSocketOfADeadServerIsReplaced) {
  RoleChild server("ServesEndpoint", {"Tessaro.Main"});
  ASSERT_EQ(server.Ready(), 'y');
  server.Kill();
  // Waits for the process to be gone; until then its listening socket could still accept a
  // connection.
  server.Wait();
  ASSERT_TRUE(std::filesystem::exists(SocketPath("Tessaro.Main"))) << "the dead server left its socket";
  EXPECT_FALSE(ipc::EndpointExists("Tessaro.Main"));
  EXPECT_EQ(ipc::SendTo("Tessaro.Main", Sample(1, 1), 500), std::nullopt);

  auto endpoint = ipc::Endpoint::Listen("Tessaro.Main", CheckingHandler);
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(ipc::SendTo("Tessaro.Main", Sample(4, 2)), 4002);
}

TEST(Endpoint, OneServerPerNameAndCleanShutDown) {
  auto first = ipc::Endpoint::Listen("Single", [](const ipc::Message&) { return int64_t(1); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name(), "Single");
  EXPECT_FALSE(ipc::Endpoint::Listen("Single", [](const ipc::Message&) { return int64_t(2); }));
  // An empty name and text are within the bounds, so `{}` is a valid message.
  EXPECT_EQ(ipc::SendTo("Single", {}), 1) << "the first server still answers";
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(SocketPath("Single")));
  EXPECT_FALSE(ipc::EndpointExists("Single"));
  auto second = ipc::Endpoint::Listen("Single", [](const ipc::Message&) { return int64_t(2); });
  ASSERT_TRUE(second);
  EXPECT_EQ(ipc::SendTo("Single", {}), 2);
}

TEST(Endpoint, BadFramesAreDroppedAndTheServerGoesOn) {
  std::atomic<int> calls{0};
  auto endpoint = ipc::Endpoint::Listen("Guarded", [&](const ipc::Message&) {
    ++calls;
    return int64_t(5);
  });
  ASSERT_TRUE(endpoint);
  const std::string frames[] = {
      RequestHeader(0, ipc::kMaxMessageText + 1),
      RequestHeader(ipc::kMaxMessageName + 1, 0),
      RequestHeader(0xFFFFFFFF, 0xFFFFFFFF),
      "XXXX" + RequestHeader(0, 0).substr(4),
      RequestHeader(4, 4) + "ab",  // cut short: the client hangs up
  };
  for (const std::string& frame : frames) {
    int fd = RawSend(SocketPath("Guarded"), frame);
    ASSERT_GE(fd, 0);
    // Closing only the sending half gives the server an end of stream in the cut-short frame, 2
    // bytes where 8 were announced, while recv() below can still see a reply.
    shutdown(fd, SHUT_WR);
    char byte;
    EXPECT_LE(recv(fd, &byte, 1, 0), 0) << "dropped without a reply";
    close(fd);
  }
  EXPECT_EQ(calls.load(), 0);

  // One byte over the bound. Here SendTo() itself is tested, and the handler count below shows
  // that nothing got through.
  ipc::Message oversize{"x", 0, 0, std::string(ipc::kMaxMessageText + 1, 'a')};
  EXPECT_EQ(ipc::SendTo("Guarded", oversize), std::nullopt);
  EXPECT_EQ(ipc::SendTo("Guarded", {std::string(ipc::kMaxMessageName + 1, 'n'), 0, 0, ""}), std::nullopt);
  EXPECT_EQ(calls.load(), 0);

  // A client that stalls mid-frame holds the server only for a bounded time.
  int stalled = RawSend(SocketPath("Guarded"), RequestHeader(0, 10));
  ASSERT_GE(stalled, 0);
  // The stalled frame announced 10 text bytes that never come. One thread serves all clients, so
  // this message waits until the server gives the stalled one up; the long timeout leaves room for
  // that.
  EXPECT_EQ(ipc::SendTo("Guarded", {}, 10000), 5);
  close(stalled);
  EXPECT_EQ(calls.load(), 1);
}

TEST(Endpoint, SlowHandlerTimesOutTheSender) {
  auto endpoint = ipc::Endpoint::Listen("Slow", [](const ipc::Message& m) {
    std::this_thread::sleep_for(std::chrono::milliseconds(m.wParam));
    return int64_t(9);
  });
  ASSERT_TRUE(endpoint);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ipc::SendTo("Slow", {"", 600, 0, ""}, 100), std::nullopt);
  // The handler sleeps 600 ms, so returning within 500 ms shows that the sender gave up by its own
  // clock.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // The handler may still be asleep over the first message, so this timeout has to cover the rest
  // of that sleep.
  EXPECT_EQ(ipc::SendTo("Slow", {"", 0, 0, ""}, 5000), 9);
}

TEST(Endpoint, ThrowingHandlerSendsNoReply) {
  auto endpoint = ipc::Endpoint::Listen("Throws", [](const ipc::Message& m) -> int64_t {
    if (m.wParam) throw std::runtime_error("no");
    return 3;
  });
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(ipc::SendTo("Throws", {"", 1, 0, ""}, 1000), std::nullopt);
  // A reply here shows that the serving thread outlived the exception.
  EXPECT_EQ(ipc::SendTo("Throws", {"", 0, 0, ""}), 3);
}

TEST(Endpoint, PeersOfAnotherUserAreDropped) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  std::atomic<int> calls{0};
  auto endpoint = ipc::Endpoint::Listen("Private", [&](const ipc::Message&) {
    ++calls;
    return int64_t(1);
  });
  ASSERT_TRUE(endpoint);
  // Open the way on purpose (scratch folders included) so that another user can reach the socket.
  std::string folder = ipc::RuntimeFolder();
  // Taken while the folder is still private, since RuntimeFolder() returns an empty string for a
  // folder it finds open to others.
  std::string path = SocketPath("Private");
  // Connecting to a Unix socket needs write permission on its file.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  std::vector<std::string> opened;
  // Climbs from the runtime folder to the scratch folder, stopping once the path is shorter than
  // the scratch folder's. Mode 0711 lets others pass through without listing.
  for (auto dir = std::filesystem::path(folder); dir.string().size() >= testsupport::ScratchDir().size();
       dir = dir.parent_path()) {
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    opened.push_back(dir.string());
  }
  RoleChild intruder("ConnectsAsAnotherUser", {path});
  EXPECT_EQ(intruder.Ready(), 'y') << "connected, and dropped unheard";
  EXPECT_EQ(calls.load(), 0);
  // Later tests need the runtime folder private again.
  for (const std::string& dir : opened) chmod(dir.c_str(), 0700);
}

TEST(Endpoint, ExactlyOneOfManyRacingServersListens) {
  std::vector<std::unique_ptr<RoleChild>> children;
  for (int i = 0; i < 6; ++i) children.push_back(std::make_unique<RoleChild>("RacesToServe", std::vector<std::string>{std::to_string(i)}));
  // Released only after all six exist, so that their attempts overlap.
  for (auto& child : children) child->Go();
  int servers = 0;
  char winner = 0;
  for (auto& child : children) {
    char report = child->Ready();
    if (report != 'n') {
      ++servers;
      winner = report;
    }
  }
  ASSERT_EQ(servers, 1);
  // The winner is still held by `children`, so it can answer: report '3' must come with reply 3.
  EXPECT_EQ(ipc::SendTo("Race", {}), winner - '0') << "the one that listens is the one that answers";
}
