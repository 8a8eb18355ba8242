// Hive files on disk. Reads open the file and take it whole: writers only ever rename a finished file
// over it, so a read sees one complete version. The parsed tree is reused only while the file's bytes
// are the same, so no other process's write is ever missed. Writes are read-modify-write under an
// exclusive flock on "<hive>.lock": the new text goes to a work file beside it (fileplace::OutputFile), is
// synced, and renamed over.
// A file that is not a whole hive of our format reads as empty (one line on stderr); the first write
// moves it aside to "<hive>.damaged" before writing a fresh one.
#pragma once

#include <functional>
#include <memory>
#include <cstddef>
#include <string>
#include <vector>

#include "HiveModel.h"

namespace registry {

// A hive of settings stays far below this: a larger file is not ours and reads as damaged, and a write
// that would make the hive larger is refused (the file stays as it was).
inline constexpr size_t kMaxHiveBytes = size_t(8) << 20;

// The hive's tree; an empty tree when the file is missing, unreadable or damaged. Never null.
std::shared_ptr<const HiveKey> LoadHive(const std::string& path);

// Runs edit on the current tree under the hive's lock; edit returns a Win32 code and sets *changed when
// the tree must be written. The hive's folders below base are the user's own (privdir::MakeOwnFolder):
// made when missing, and one that is a link, another user's or one others may write is refused. Returns
// edit's code, or ERROR_CANTWRITE when the hive could not be written (the old file is then left as it was).
LONG UpdateHive(const std::string& base, const std::string& path,
                const std::function<LONG(HiveKey& root, bool* changed)>& edit);
// The same with the hive's folder's parent as the base.
LONG UpdateHive(const std::string& path, const std::function<LONG(HiveKey& root, bool* changed)>& edit);

// A hive file that could not be read (damaged, foreign or too large) and was moved aside by a write.
struct SetAsideHive {
  std::string path;   // the hive's own name, now a fresh hive
  std::string aside;  // where the old file is now
};
// The hives set aside since the last call, each reported once, so the program can tell the user.
std::vector<SetAsideHive> TakeSetAsideHives();

// Test hook: when the environment variable TESSARO_REGISTRY_PAUSE_AFTER_TEMP names a file, a writer
// creates that file after its work file is written and synced, then stops until it is killed.
inline constexpr const char* kPauseAfterTempEnv = "TESSARO_REGISTRY_PAUSE_AFTER_TEMP";

}  // namespace registry
