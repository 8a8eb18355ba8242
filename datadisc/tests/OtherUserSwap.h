// Two users of a group folder (group-writable, no sticky bit): the other one (uid and gid 65534) swaps names
// of the folder for symbolic links between the user adding sources and the disc being written.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"

// The other user of a group folder (uid and gid 65534) puts a symbolic link to target in the place of each
// name of the folder, keeping what was there as name + ".old". Done in a child that opens the folder before
// it gives up root, so no folder above need be open to that user; only system calls after the fork.
inline bool SwapForLinksAsOtherUser(const std::string& folder,
                                    const std::vector<std::pair<std::string, std::string>>& swaps) {
  std::vector<std::string> kept;
  for (const auto& swap : swaps) kept.push_back(swap.first + ".old");
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    for (size_t i = 0; i < swaps.size(); ++i)
      if (renameat(fd, swaps[i].first.c_str(), fd, kept[i].c_str()) != 0 ||
          symlinkat(swaps[i].second.c_str(), fd, swaps[i].first.c_str()) != 0)
        _exit(3);
    _exit(0);
  }
  return child > 0 && testsupport::WaitChildWithin(child, std::chrono::minutes(1)) == 0;
}

// Undoes SwapForLinksAsOtherUser.
inline void UndoSwaps(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& swaps) {
  for (const auto& swap : swaps) {
    ASSERT_EQ(unlink((folder + "/" + swap.first).c_str()), 0);
    ASSERT_EQ(rename((folder + "/" + swap.first + ".old").c_str(), (folder + "/" + swap.first).c_str()), 0);
  }
}

// The other user of a group folder (uid and gid 65534) moves the name from over the name to.
inline bool MoveAsOtherUser(const std::string& folder, const std::string& from, const std::string& to) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? 0 : 3);
  }
  return child > 0 && testsupport::WaitChildWithin(child, std::chrono::minutes(1)) == 0;
}
