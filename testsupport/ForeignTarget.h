// What another user may leave at an output's name in a folder she may write: her symbolic link to a file of
// the user's own, her FIFO, or her folder (uid 4242 where the test runs as root) with a file inside. A writer
// must write through none of them and leave each as it stands, with nothing beside it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestEnv.h"

namespace testsupport {

enum class Foreign { kLink, kFifo, kFolder };
inline constexpr Foreign kForeignKinds[] = {Foreign::kLink, Foreign::kFifo, Foreign::kFolder};
inline constexpr uid_t kOtherUser = 4242;

inline const char* ForeignName(Foreign kind) {
  return kind == Foreign::kLink ? "her link" : kind == Foreign::kFifo ? "her FIFO" : "her folder";
}

class ForeignTarget {
 public:
  // Makes kind at path; the user's own file the link leads to lies in a folder of its own beside path's.
  ForeignTarget(const std::string& path, Foreign kind) : path_(path), kind_(kind) {
    const std::string home = MakeTempDir("home");
    own_ = home + "/private";
    ok_ = WriteFile(own_, kOwnText);
    if (kind == Foreign::kLink)
      ok_ = ok_ && ::symlink(own_.c_str(), path.c_str()) == 0;
    else if (kind == Foreign::kFifo)
      ok_ = ok_ && ::mkfifo(path.c_str(), 0666) == 0;
    else
      ok_ = ok_ && ::mkdir(path.c_str(), 0777) == 0 && WriteFile(path + "/hers", kHerText) &&
            ::chmod(path.c_str(), 0777) == 0;
    if (::geteuid() == 0) ok_ = ok_ && ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0;  // hers
    const std::string folder = path.substr(0, path.rfind('/'));
    before_ = FolderEntries(folder);
  }
  bool Made() const { return ok_; }

  // Nothing was written through it: the user's file holds its text, her FIFO and folder stand as made (a
  // link itself may have been replaced by the new file), and nothing new lies beside the name.
  std::string Fault() const {
    struct stat st {};
    if (ReadFile(own_) != kOwnText) return "the user's own file behind the link was written";
    if (kind_ == Foreign::kFifo && (::lstat(path_.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)))
      return "the FIFO was replaced";
    if (kind_ == Foreign::kFolder) {
      if (::lstat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the folder was replaced";
      if (FolderEntries(path_) != std::vector<std::string>{"hers"} || ReadFile(path_ + "/hers") != kHerText)
        return "something was written into her folder";
    }
    std::vector<std::string> now = FolderEntries(path_.substr(0, path_.rfind('/')));
    for (const std::string& name : now) {
      bool known = false;
      for (const std::string& was : before_) known = known || was == name;
      if (!known) return "left beside it: " + name;
    }
    return "";
  }

 private:
  static constexpr const char* kOwnText = "the user's own private text";
  static constexpr const char* kHerText = "hers";
  std::string path_, own_;
  Foreign kind_;
  bool ok_ = false;
  std::vector<std::string> before_;
};

}  // namespace testsupport
