// The one writer of outputs (images, exports, reports, converted files) for the program and its tools. The
// bytes go into a new work file beside the target, which is renamed over the target once whole, so a failed
// write leaves the old file as it was and no half file behind. What stands at the name is looked at before
// anything is written and again before the rename: a missing name, a regular file or a symbolic link (the
// link itself is replaced, never followed) is written so; a folder, device, FIFO or socket is refused with
// errno EISDIR or ENOTSUP and stays as it is (a rename would put a plain file in a device's place).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace fileplace {

class OutputFile {
 public:
  explicit OutputFile(std::string target, mode_t mode = 0666);
  ~OutputFile();  // a work file not committed is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Looks at the target and makes the work file (mode less the umask); false with errno set.
  bool Begin();
  // The work file: its open descriptor, and its path for writers that open it by name.
  int Descriptor() const { return fd_; }
  const std::string& WorkPath() const { return work_; }
  const std::string& Target() const { return target_; }
  // Closes the work file (after syncing it) and renames it over the target when the target may still be
  // replaced; false with errno set, the work file then removed.
  bool Commit();
  // Removes the work file.
  void Discard();

 private:
  std::string target_;
  mode_t mode_;
  std::string work_;
  int fd_ = -1;
};

// Why an output was refused or failed, for a message: "<target>: <reason>" naming a device, FIFO or
// socket as such.
std::string OutputError(const std::string& target, int error);

// Writes target through an OutputFile with a stdio stream: body fills it, false ends the write with nothing
// replaced. On failure error holds OutputError (unless body set its own).
bool WriteOutput(const std::string& target, const std::function<bool(std::FILE*)>& body, std::string& error);

}  // namespace fileplace
