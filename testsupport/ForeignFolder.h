// What may stand where the program makes a folder of the user's own (settings, state, logs): a link to a
// folder of the user's elsewhere, another user's folder (uid 4242 where the test runs as root), or a folder of
// the user's that the group may write. The program must refuse each, leave it as it stands and put nothing
// into it or behind it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ForeignTarget.h"  // kOtherUser
#include "TestEnv.h"

namespace testsupport {

enum class ForeignFolderKind { kLink, kHers, kGroupWritable };
inline constexpr ForeignFolderKind kForeignFolderKinds[] = {ForeignFolderKind::kLink, ForeignFolderKind::kHers,
                                                            ForeignFolderKind::kGroupWritable};

inline const char* ForeignFolderName(ForeignFolderKind kind) {
  return kind == ForeignFolderKind::kLink   ? "a link to another folder"
         : kind == ForeignFolderKind::kHers ? "her folder"
                                            : "a folder the group may write";
}

class ForeignFolder {
 public:
  // Makes kind at path (its parent must exist).
  ForeignFolder(const std::string& path, ForeignFolderKind kind) : path_(path) {
    if (kind == ForeignFolderKind::kLink) {
      behind_ = MakeTempDir("behind");
      ok_ = ::symlink(behind_.c_str(), path.c_str()) == 0;
    } else {
      behind_ = path;
      ok_ = ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), kind == ForeignFolderKind::kHers ? 0755 : 0770) == 0;
      if (kind == ForeignFolderKind::kHers)
        ok_ = ok_ && (::geteuid() != 0 || ::chown(path.c_str(), kOtherUser, kOtherUser) == 0);
    }
    ::lstat(path.c_str(), &before_);
  }
  bool Made() const { return ok_; }

  // Empty when it stands as made with nothing inside or behind it; else what went wrong.
  std::string Fault() const {
    struct stat now {};
    if (::lstat(path_.c_str(), &now) != 0 || now.st_ino != before_.st_ino || now.st_mode != before_.st_mode ||
        now.st_uid != before_.st_uid)
      return "it was replaced or changed";
    if (!FolderEntries(behind_).empty()) return "something was put into it: " + FolderEntries(behind_).front();
    return "";
  }

 private:
  std::string path_, behind_;
  bool ok_ = false;
  struct stat before_ {};
};

}  // namespace testsupport
