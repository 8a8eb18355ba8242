// layerlap: restores the split files of a spanned set. Started from a disc, it copies itself into a
// private temporary file and starts the copy, which waits for this process to end (through a pidfd it
// inherits), deletes its own file at once and shows the dialog, so that no program file of the disc stays
// in use and no copy is ever left behind. One dialog runs at a time per user.
//   layerlap                         the start from the disc
//   layerlap PIDFD "PROGRAM PATH"    the copy's start (the path of the program on the disc)
//   layerlap -h | --help | --version answered on the terminal
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "FilePlace.h"
#include "PrivateFolder.h"
#include "ResStrings.h"
#include "RestoreDlg.h"
#include "TerminalOptions.h"

extern char** environ;

namespace {

constexpr UINT kIdsUsage = 6170105;

std::string SelfPath() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

using fileplace::FolderOf;

// The user's runtime folder ($XDG_RUNTIME_DIR), empty when none is set.
std::string UserRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime ? runtime : "";
}

// Where the program's copy goes: the runtime folder, else the shared temporary folder.
std::string RuntimeFolder() {
  const std::string runtime = UserRuntimeFolder();
  return runtime.empty() ? privdir::TempRoot() : runtime;
}

// The folder of the one-dialog lock, the user's own: the runtime folder, else a private folder in the
// temporary folder (or the user's fallback when someone else took that); empty when none can be made.
std::string LockFolder() {
  if (const std::string runtime = UserRuntimeFolder(); !runtime.empty()) return runtime;
  const std::string folder = privdir::TempRoot() + "/layerlap-" + std::to_string(::getuid());
  return privdir::MakePrivateFolder(folder) ? folder : privdir::PrivateFallback(folder, "layerlap");
}

// A private executable copy of this program; its path, empty on failure.
std::string CopySelf(const std::string& self) {
  std::string path = RuntimeFolder() + "/DelXXXXXX";
  const int out = ::mkstemp(path.data());
  if (out < 0) return std::string();
  const int in = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0 && ::fchmod(out, 0700) == 0;
  char buffer[65536];
  for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) ok = n > 0 && ::write(out, buffer, size_t(n)) == n;
  if (in >= 0) ::close(in);
  ok = ::close(out) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok ? path : std::string();
}

// The first start: the copy runs the dialog; this process ends.
int StartCopy(const std::string& self) {
  const std::string copy = CopySelf(self);
  const int pidfd = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (copy.empty() || pidfd < 0) {
    if (!copy.empty()) ::unlink(copy.c_str());
    if (pidfd >= 0) ::close(pidfd);
    return 1;
  }
  ::fcntl(pidfd, F_SETFD, 0);  // inherited by the copy
  const std::string fd = std::to_string(pidfd);
  char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(fd.c_str()), const_cast<char*>(self.c_str()), nullptr};
  pid_t child = 0;
  const int started = ::posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv, environ);
  if (started != 0) ::unlink(copy.c_str());
  ::close(pidfd);
  return started == 0 ? 0 : 1;
}

// The descriptor is a pidfd (its fdinfo names a process).
bool IsPidFd(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("Pid:", 0) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // -h, --help and --version answer on the terminal before anything is copied or shown; any other option
  // is refused there too (the copy's own arguments are a number and a path).
  TerminalOption option = FindTerminalOption({argv + std::min(argc, 1), argv + argc});
  if (option == TerminalOption::None && argc > 1 && std::string(argv[1]) == "-h") option = TerminalOption::Help;
  if (option != TerminalOption::None) {
    SetResourceLanguage("");
    std::cout << (option == TerminalOption::Help ? LoadResString(kIdsUsage) : VersionLine("layerlap")) << std::endl;
    return 0;
  }
  if (argc > 1 && argv[1][0] == '-') {
    SetResourceLanguage("");
    std::cerr << LoadResString(kIdsUsage) << std::endl;
    return 2;
  }
  const std::string self = SelfPath();
  // A copy that cannot be started (a temporary folder that allows no programs) leaves the dialog to this
  // process.
  if (argc < 2 && StartCopy(self) == 0) return 0;

  // The copy: its file goes at once (it runs on), then it waits for the first process to end.
  if (FolderOf(self) == RuntimeFolder() && self.rfind(RuntimeFolder() + "/Del", 0) == 0) ::unlink(self.c_str());
  const int pidfd = argc > 1 ? std::atoi(argv[1]) : -1;
  if (pidfd > 2 && IsPidFd(pidfd)) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  }
  if (::chdir("/") != 0) return 1;
  const std::string program = argc > 2 ? std::string(argv[2]) : self;

  const std::string lockFolder = LockFolder();
  const int lock = lockFolder.empty() ? -1
                                      : ::open((lockFolder + "/VNLayerlapRun").c_str(),
                                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) return 0;  // another dialog of this user runs

  QApplication app(argc, argv);
  SetResourceLanguage("");
  CVNCDialog::SetProgramFolder(FolderOf(program));
  CRestoreDlg dlg([] { return ListMountedOpticalVolumes(); });
  dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP");
  dlg.InitDialog();
  if (const char* ms = std::getenv("LAYERLAP_AUTOCLOSE_MS"))  // runs without a person: closes as Cancel does
    QTimer::singleShot(std::atoi(ms), &dlg, [&dlg] { dlg.OnCancel(); });
  dlg.exec();
  return 0;
}
