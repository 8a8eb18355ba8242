// An HTTP/1.0 proxy on the loopback address for the tests: it takes a request for an absolute
// "http://host[:port]/path" URL, opens the server it names (port 80 when none is given), sends the request
// on with the path alone and hands the reply back; a server it cannot reach is answered 502.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ForwardingProxy {
 public:
  ForwardingProxy();
  ~ForwardingProxy();
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  unsigned Port() const { return port_; }
  // The request lines received, in order.
  std::vector<std::string> Requests();

 private:
  void Serve();
  void Forward(int client);

  int fd_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread acceptor_;
};
