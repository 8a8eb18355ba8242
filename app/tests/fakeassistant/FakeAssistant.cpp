// A stand-in for the Assistant program in tests: reads the main window's endpoint and token from its
// command line, registers its own endpoint, sends the requests of $FAKE_ASSISTANT_SCRIPT (lines "code
// number [text]") and writes each reply to $FAKE_ASSISTANT_LOG ("code reply", "code none" when nothing
// answered), then "done" (and stays $FAKE_ASSISTANT_LINGER_MS milliseconds). Notifications that reach it are logged as "notify value".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "WizardProtocol.h"
#include "ipc.h"

int main(int argc, char** argv) {
  const char* logPath = std::getenv("FAKE_ASSISTANT_LOG");
  const char* script = std::getenv("FAKE_ASSISTANT_SCRIPT");
  if (!logPath || !script) return 2;
  std::mutex lock;
  std::ofstream log(logPath, std::ios::app);
  auto write = [&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    log << line << "\n" << std::flush;
  };
  std::string endpoint, token;
  if (!wizard::ParseAssistantCommandLine(std::vector<std::string>(argv, argv + argc), endpoint, token)) {
    write("bad command line");
    return 3;
  }
  const std::string own = "FakeAssistant." + std::to_string(getpid());
  auto listener = ipc::Endpoint::Listen(own, [&](const ipc::Message& m) -> int64_t {
    write("notify " + std::to_string(m.lParam));
    return 1;
  });
  auto send = [&](int code, int64_t number, const std::string& text) {
    auto reply = ipc::SendTo(endpoint, ipc::Message{wizard::kMessageName, code, number, wizard::EncodeText(token, text)},
                             20000);
    write(std::to_string(code) + " " + (reply ? std::to_string(*reply) : "none"));
  };
  send(wizard::kRegister, 0, own);
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int code = 0;
    long long number = 0;
    std::string text;
    if (!(fields >> code >> number)) continue;
    std::getline(fields >> std::ws, text);
    send(code, number, text);
  }
  write("done");
  // Stays to hear notifications for $FAKE_ASSISTANT_LINGER_MS when set.
  if (const char* linger = std::getenv("FAKE_ASSISTANT_LINGER_MS")) usleep(useconds_t(std::atoi(linger)) * 1000);
  return 0;
}
