#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ChildRoles.h"
#include "TestEnv.h"
#include "ToolRunner.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;

namespace {

// Starts a program that outlives everything, prints its pid and waits to be killed.
TESSARO_CHILD_ROLE(StartsASleeper) {
  ChildProcess sleeper;
  if (!sleeper.Start({"sleep", "600"})) return 1;
  std::printf("%d\n", int(sleeper.Pid()));
  std::fflush(stdout);
  pause();
  return 0;
}

TESSARO_CHILD_ROLE(EchoesItsArguments) {
  for (const std::string& arg : args) std::printf("[%s]", arg.c_str());
  return int(args.size());
}

bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

TEST(ChildProcessTest, ARoleRunsInTheProgramStartedAgainWithItsArguments) {
  const testsupport::ToolOutput out = testsupport::RunTool(testsupport::ChildRoleArgv("EchoesItsArguments", {"a b", ""}));
  EXPECT_EQ(out.out, "[a b][]");
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(testsupport::RunTool(testsupport::ChildRoleArgv("NoSuchRole")).status, 125);
}

TEST(ChildProcessTest, WhatAChildStartedEndsWithIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ChildProcess starter;
  testsupport::ChildOptions options;
  options.stdoutFd = fds[1];
  ASSERT_TRUE(starter.Start(testsupport::ChildRoleArgv("StartsASleeper"), options));
  close(fds[1]);
  char line[32] = {};
  pollfd ready{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 60000), 1);
  ASSERT_GT(read(fds[0], line, sizeof line - 1), 0);
  close(fds[0]);
  const pid_t sleeper = std::atoi(line);
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(GoneWithin(sleeper, 0s));
  starter.Signal(SIGKILL);
  EXPECT_EQ(starter.Wait(10s), 128 + SIGKILL);
  EXPECT_TRUE(GoneWithin(sleeper, 30s)) << "the sleeper outlived the process that started it";
}

TEST(ChildProcessTest, WaitsAreBoundedAndKillWhatDidNotEnd) {
  ChildProcess sleeper;
  ASSERT_TRUE(sleeper.Start({"sleep", "600"}));
  EXPECT_FALSE(sleeper.Poll().has_value());
  const pid_t pid = sleeper.Pid();
  EXPECT_EQ(sleeper.Wait(50ms), -1);
  EXPECT_EQ(sleeper.EndingSignal(), SIGKILL);
  EXPECT_TRUE(GoneWithin(pid, 0s));
  EXPECT_FALSE(ChildProcess().Start({"tessaro-no-such-program"}));
}

TEST(ToolRunnerTest, ReadsOutputAndStatusAndEndsATooLongRun) {
  testsupport::ToolOutput out = testsupport::RunTool({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(out.out, "out\nerr\n");
  EXPECT_EQ(out.status, 3);
  EXPECT_EQ(testsupport::RunTool({"sh", "-c", "echo out; echo err >&2"}, false).out, "out\n");
  // A program left behind that holds the output open ends the read at the limit as a hanging tool does.
  const auto start = std::chrono::steady_clock::now();
  out = testsupport::RunTool({"sh", "-c", "echo begun; sleep 600 & exit 0"}, true, 500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(out.out.rfind("begun\n", 0), 0u) << out.out;
  out = testsupport::RunTool({"sleep", "600"}, true, 200ms);
  EXPECT_EQ(out.status, -1);
}

// The child of a threaded program calls nothing that takes a lock another thread may hold at the fork (an
// allocator's lock under the sanitizers): starts go on while other threads allocate.
TEST(ToolRunnerTest, StartsWhileOtherThreadsAllocate) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> allocators;
  for (int t = 0; t < 3; ++t)
    allocators.emplace_back([&] {
      while (!stop) {
        std::vector<std::unique_ptr<std::string>> held;
        for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<std::string>(size_t(100 + i * 37), 'x'));
      }
    });
  int failures = 0;
  for (int i = 0; i < 50; ++i) failures += testsupport::RunTool({"true"}, true, 30s).status != 0;
  stop = true;
  for (std::thread& t : allocators) t.join();
  EXPECT_EQ(failures, 0);
}

// xorriso's crash in its own end (it reports "UNIX-SIGNAL:") is run again where the run only made an image file
// or read one, never where it wrote to a drive. The stand-in crashes on its first run and counts its runs.
TEST(ToolRunnerTest, AnImageMakersCrashInItsEndIsRunAgainButNotADrivesWrite) {
  const std::string dir = testsupport::MakeTempDir("crashingtool");
  const std::string tool = dir + "/xorriso", runs = dir + "/runs";
  ASSERT_TRUE(testsupport::WriteFile(tool, "#!/bin/sh\necho run >> '" + runs + "'\n"
                                           "[ $(wc -l < '" + runs + "') -gt 1 ] && { echo done; exit 0; }\n"
                                           "echo 'UNIX-SIGNAL:  SIGSEGV  errno= 0' >&2; exit 1\n"));
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  const struct {
    std::vector<std::string> argv;
    int status, runs;
  } cases[] = {
      {{tool, "-as", "mkisofs", "-o", dir + "/x.iso", dir}, 0, 2},
      {{tool, "-indev", dir + "/x.iso", "-toc"}, 0, 2},
      {{tool, "-dev", "/dev/sr9", "-commit"}, 1, 1},
      {{tool, "-as", "cdrecord", "dev=/dev/sr9", dir + "/x.iso"}, 1, 1},
  };
  for (const auto& c : cases) {
    std::remove(runs.c_str());
    const testsupport::ToolOutput out = testsupport::RunTool(c.argv);
    EXPECT_EQ(out.status, c.status) << c.argv[1] << ": " << out.out;
    const std::string counted = testsupport::ReadFile(runs);
    EXPECT_EQ(int(std::count(counted.begin(), counted.end(), '\n')), c.runs) << c.argv[1];
  }
}
