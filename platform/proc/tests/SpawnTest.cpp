/*
 * Runs real programs through the proc functions and checks what they received, returned or left
 * behind. The main probe is the helper program, which records its working folder and arguments in
 * a file or ends in a chosen way; a few tests use shell tools instead. Waitable starts are judged
 * by exit code, detached ones by polling for a file or for the process to end. The tests share one
 * process, so a child that one of them leaves unreaped, or a changed PATH, can affect the others.
 */
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ScopedEnv.h"
#include "TestEnv.h"
#include "proc.h"

namespace fs = std::filesystem;

namespace {

std::string Helper() { return testsupport::HelperDir() + "/proc_test_helper"; }

// Waits for a file that a detached program writes.
std::string AwaitFile(const std::string& path) {
  // Polls for at most 500 × 10 ms, about 5 seconds. The helper renames a finished file into place,
  // so once the path exists its content is complete.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return testsupport::ReadFile(path);
}

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  // Ends every argument with a NUL, as the helper's record does, so an empty argument still shows
  // up as a lone NUL and "a b" differs from "a", "b".
  for (const std::string& arg : args) out += arg + '\0';
  return out;
}

}  // namespace

TEST(Spawn, ArgumentsReachTheProgramVerbatim) {
  std::string dir = testsupport::MakeTempDir("args");
  std::string record = dir + "/record";
  // Each entry would be split, expanded, dropped or run if a shell or a joined command line came
  // between; the empty string and "-n" catch arguments that get lost or taken as options.
  const std::vector<std::string> args = {
      "two words", "\"double\"", "'single'", "a;b", "$(touch pwned)", "`touch pwned`", "*", "", "-n",
      "back\\slash", "x > out", "a|b&c", "\xC3\xBCtf-8", "$HOME"};
  std::vector<std::string> argv = {Helper(), "record", record};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(proc::RunProgram(argv, dir), 0);
  // The helper reports getcwd, which has symbolic links resolved, hence the canonical form of dir.
  EXPECT_EQ(testsupport::ReadFile(record), fs::canonical(dir).string() + "\n" + Joined(args));
  EXPECT_FALSE(fs::exists(dir + "/pwned"));
  EXPECT_FALSE(fs::exists(dir + "/out"));

  // The same through a detached start.
  fs::remove(record);
  // The default mode is Detached. The old record had to be removed first, or AwaitFile would
  // return the earlier run's file at once.
  proc::StartResult started = proc::StartProgram(argv, dir);
  ASSERT_TRUE(started.started);
  EXPECT_EQ(AwaitFile(record), fs::canonical(dir).string() + "\n" + Joined(args));
}

TEST(Spawn, WorkingFolder) {
  std::string dir = testsupport::MakeTempDir("work dir; $(x)");
  std::string record = dir + "/record";
  ASSERT_EQ(proc::RunProgram({Helper(), "record", record}, dir), 0);
  EXPECT_EQ(testsupport::ReadFile(record), fs::canonical(dir).string() + "\n");

  // The helper itself exists, so ENOENT can only come from the folder. In detached mode the error
  // arises in the intermediate process and has to travel back through its pipe.
  for (auto mode : {proc::StartMode::Waitable, proc::StartMode::Detached}) {
    proc::StartResult missing = proc::StartProgram({Helper(), "exit", "0"}, dir + "/missing", mode);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);
  }
  EXPECT_EQ(proc::RunProgram({Helper(), "exit", "0"}, dir + "/missing"), -1);
}

TEST(Spawn, ExitCodes) {
  // 255 is the largest code that fits the eight bits of an exit status.
  for (int code : {0, 1, 42, 255}) {
    EXPECT_EQ(proc::RunProgram({Helper(), "exit", std::to_string(code)}), code) << code;
  }
  EXPECT_EQ(proc::RunProgram({Helper(), "kill"}), -1) << "killed by a signal";
}

TEST(Spawn, MissingOrMalformedProgramsAreReported) {
  struct Case {
    std::vector<std::string> argv;
    int error;
  };
  // The explicit length 9 keeps the NUL inside the last argument (3 + 1 + 5 characters); without
  // it the string would end at "cut" and be valid. EINVAL comes from the argv check, before any
  // process is made, and ENOENT from the start itself.
  const Case cases[] = {
      {{"/nonexistent/program"}, ENOENT},
      {{"tessaro-no-such-program-anywhere"}, ENOENT},
      {{}, EINVAL},
      {{""}, EINVAL},
      {{Helper(), std::string("cut\0short", 9)}, EINVAL},
  };
  for (const Case& c : cases) {
    for (auto mode : {proc::StartMode::Waitable, proc::StartMode::Detached}) {
      proc::StartResult result = proc::StartProgram(c.argv, {}, mode);
      EXPECT_FALSE(result.started) << (c.argv.empty() ? "" : c.argv[0]);
      EXPECT_EQ(result.error, c.error) << (c.argv.empty() ? "" : c.argv[0]);
      EXPECT_EQ(result.pid, -1);
    }
    EXPECT_EQ(proc::RunProgram(c.argv), -1);
  }
}

TEST(Spawn, ProgramIsSearchedOnPath) {
  // A bare name has no slash, so it is looked up in PATH, which here holds just the helper's
  // folder.
  testsupport::ScopedEnv path("PATH", testsupport::HelperDir());
  EXPECT_EQ(proc::RunProgram({"proc_test_helper", "exit", "7"}), 7);
}

TEST(Spawn, DetachedStartLeavesNoChildBehind) {
  proc::StartResult started = proc::StartProgram({Helper(), "sleep", "200"});
  ASSERT_TRUE(started.started);
  ASSERT_GT(started.pid, 0);
  EXPECT_TRUE(proc::ProcessAlive(started.pid));
  for (int i = 0; i < 500 && proc::ProcessAlive(started.pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(proc::ProcessAlive(started.pid));
  errno = 0;
  // waitpid gives 0 while a child is still running and -1 with ECHILD only when there are no
  // children at all. This also covers the intermediate process, and it fails if an earlier test
  // left a child unreaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "nothing of ours left to reap";
  EXPECT_EQ(errno, ECHILD);
}

// A detached program that lives on holds nothing of ours: its output and errors go nowhere, so a reader of
// our output (ctest, a pipe) sees its end as soon as we are done.
TEST(Spawn, DetachedProgramHoldsNotTheCallersOutput) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Empties the stdio buffers first; text still held there could otherwise be flushed into the
  // pipe and be mistaken for the program's output.
  std::fflush(nullptr);
  const int savedOut = dup(1), savedErr = dup(2);
  ASSERT_GE(savedOut, 0);
  ASSERT_GE(savedErr, 0);
  dup2(fds[1], 1);
  dup2(fds[1], 2);
  // The exec turns the shell into sleep under the same pid, so the kill below ends the process
  // that lives on.
  const proc::StartResult started = proc::StartProgram({"sh", "-c", "echo out; echo err >&2; exec sleep 120"});
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  // Drops this process's last write end. The read below can report the end only when nobody holds
  // one.
  close(fds[1]);
  // Must come before the kill below: a failed start leaves pid at -1, and kill with -1 signals
  // every process this user may signal.
  ASSERT_TRUE(started.started);
  std::string read;
  bool ended = false;
  // Waits for at most about 30 seconds, well short of the 120 the program sleeps, so an end seen
  // here cannot be due to the program having exited.
  for (int i = 0; i < 3000 && !ended; ++i) {
    pollfd ready{fds[0], POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) read.append(buffer, size_t(n));
    ended = n == 0;
  }
  close(fds[0]);
  kill(started.pid, SIGKILL);
  EXPECT_TRUE(ended) << "the detached program holds our output";
  EXPECT_EQ(read, "");
}

TEST(Spawn, WaitableStartEndsAsAChildToWaitFor) {
  proc::StartResult started = proc::StartProgram({Helper(), "exit", "5"}, {}, proc::StartMode::Waitable);
  ASSERT_TRUE(started.started);
  for (int i = 0; i < 500 && proc::ProcessAlive(started.pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(proc::ProcessAlive(started.pid)) << "ended, though not yet waited for";
  EXPECT_EQ(proc::WaitProgram(started.pid), 5);
  // The first wait removed the zombie, so waitpid now fails and WaitProgram turns that into -1.
  EXPECT_EQ(proc::WaitProgram(started.pid), -1) << "already reaped";
}

TEST(Spawn, OpenDescriptorsAreNotPassedOn) {
  std::string dir = testsupport::MakeTempDir("fds");
  int inherited = open((dir + "/held").c_str(), O_CREAT | O_RDWR, 0600);  // no O_CLOEXEC on purpose
  // The helper scans descriptors from 3 upwards, so a lower number would go unnoticed. It finishes
  // the scan before opening its list file, which therefore never lists itself.
  ASSERT_GE(inherited, 3);
  ASSERT_EQ(proc::RunProgram({Helper(), "fds", dir + "/list"}), 0);
  close(inherited);
  EXPECT_EQ(testsupport::ReadFile(dir + "/list"), "");
}

TEST(Spawn, OpenWithDesktopUsesXdgOpen) {
  std::string bin = testsupport::MakeTempDir("bin");
  testsupport::ScopedEnv env("PATH", bin);
  EXPECT_FALSE(proc::OpenWithDesktop("/tmp/file.txt")) << "no opener on PATH";

  // The helper looks at the name it was started under; any name but its own makes it record its
  // arguments into PROC_TEST_RECORD.
  fs::create_symlink(Helper(), bin + "/xdg-open");
  std::string record = testsupport::MakeTempDir("rec") + "/record";
  env.Set("PROC_TEST_RECORD", record);
  const std::string target = "/tmp/a file; $(rm -rf x) 'q'.pdf";
  ASSERT_TRUE(proc::OpenWithDesktop(target));
  std::string recorded = AwaitFile(record);
  // Skips the first line, the working folder, which is whatever the test runs in. The rest must be
  // the target as one single argument.
  EXPECT_EQ(recorded.substr(recorded.find('\n') + 1), target + '\0');
  EXPECT_FALSE(proc::OpenWithDesktop(""));
}

TEST(Spawn, SearchStartsTheFirstInstalledSearchProgramOnTheFolder) {
  std::string bin = testsupport::MakeTempDir("bin");
  testsupport::ScopedEnv env("PATH", bin);
  const std::string folder = testsupport::MakeTempDir("look in");
  EXPECT_FALSE(proc::SearchInFolder(folder)) << "no search program on PATH";

  std::string record = testsupport::MakeTempDir("rec") + "/record";
  env.Set("PROC_TEST_RECORD", record);
  fs::create_symlink(Helper(), bin + "/gnome-search-tool");
  fs::create_symlink(Helper(), bin + "/kfind");  // found before the other
  ASSERT_TRUE(proc::SearchInFolder(folder));
  // The argument tells which program ran: kfind gets the bare folder, while gnome-search-tool
  // would get it behind "--path=".
  EXPECT_EQ(AwaitFile(record), folder + "\n" + folder + '\0') << "in the folder, with the folder as its argument";
  EXPECT_FALSE(proc::SearchInFolder(""));
}

TEST(ProcessInfo, ProgramPathAndAliveness) {
  std::string path = proc::ProgramPath();
  EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
  // Tied to the name of the test binary, so renaming that target means changing this line.
  EXPECT_EQ(fs::path(path).filename(), "platform_proc_tests");
  EXPECT_EQ(proc::ProgramFolder(), fs::path(path).parent_path().string());
  EXPECT_TRUE(proc::ProcessAlive(getpid()));
  EXPECT_FALSE(proc::ProcessAlive(0));
  EXPECT_FALSE(proc::ProcessAlive(-1));
  EXPECT_TRUE(proc::ProcessAlive(1)) << "init exists even when we may not signal it";
}

TEST(Spawn, OutputIsCollectedUpToItsBound) {
  std::string out;
  EXPECT_EQ(proc::RunProgramOutput({"printf", "true\nsecond"}, out, 4096), 0);
  EXPECT_EQ(out, "true\nsecond");
  // Of the 8 bytes printed, 3 are kept and the other 5 are read and dropped, so the program still
  // ends normally with 0.
  EXPECT_EQ(proc::RunProgramOutput({"printf", "abcdefgh"}, out, 3), 0);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(proc::RunProgramOutput({"sh", "-c", "printf x; exit 3"}, out, 16), 3);
  EXPECT_EQ(out, "x");
  EXPECT_EQ(proc::RunProgramOutput({"/nonexistent/program"}, out, 16), -1);
  // The output is cleared before the start is tried, so the "x" of the previous call does not
  // remain.
  EXPECT_EQ(out, "");
}
