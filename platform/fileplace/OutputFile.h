// The one writer of outputs (images, exports, reports, converted files, projects) for the program and its
// tools. The bytes go into a new work file beside the target, which is renamed over the target once whole,
// so a failed write leaves the old file as it was and no half file behind. What stands at the name is looked
// at before anything is written: a missing name, a regular file or a symbolic link (the link itself is
// replaced, never followed) is written so; a folder, device, FIFO or socket is refused with errno EISDIR or
// ENOTSUP and stays as it is (a rename would put a plain file in a device's place). The work file is made
// exclusively, no link followed, in the folder opened at the start; the rename happens in that same folder,
// only while the work file is still the one written and the name still holds what was looked at (else
// ESTALE, and nothing is replaced).
#pragma once

#include <sys/types.h>
#include <time.h>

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

  // Looks at the target and makes the work file (mode less the umask), open for reading and writing;
  // false with errno set.
  bool Begin();
  // The work file: its open descriptor, and its path for writers that record or name it.
  int Descriptor() const { return fd_; }
  const std::string& WorkPath() const { return workPath_; }
  const std::string& Target() const { return target_; }
  // Syncs and closes the work file and renames it over the target; false with errno set, the work file
  // then removed.
  bool Commit();
  // Removes the work file.
  void Discard();

 private:
  std::string target_;
  mode_t mode_;
  std::string leaf_;      // the target's name in its folder
  std::string work_;      // the work file's name in that folder
  std::string workPath_;  // the work file's path
  int folder_ = -1;
  int fd_ = -1;
  // What stood at the name when it was looked at.
  bool seenMissing_ = true;
  dev_t seenDev_ = 0;
  ino_t seenIno_ = 0;
  struct timespec seenChange_ {};  // a name made anew on a reused inode has a new change time
};

// Why an output was refused or failed, for a message: "<target>: <reason>" naming a device, FIFO or
// socket as such, and a name changed during the write.
std::string OutputError(const std::string& target, int error);

// Writes target through an OutputFile with a stdio stream open for reading and writing (a writer may read
// back what it wrote): body fills it, false ends the write with nothing replaced. On failure error holds
// OutputError (unless body set its own).
bool WriteOutput(const std::string& target, const std::function<bool(std::FILE*)>& body, std::string& error);

}  // namespace fileplace
