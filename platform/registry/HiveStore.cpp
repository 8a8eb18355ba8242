#include "HiveStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "HiveFormat.h"
#include "OutputFile.h"
#include "PrivateFolder.h"
#include "RegularFile.h"
#include "registry.h"

namespace registry {

namespace {

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

// The hive through the bounded reader of the user's small files: a FIFO, device or folder in its place is
// refused without waiting on it, and a file past the bound is not read further.
ReadStatus ReadWhole(const std::string& path, std::string& out) {
  switch (ReadRegularFile(path.c_str(), kMaxHiveBytes, out)) {
    case RegularFileStatus::kOk: return ReadStatus::Ok;
    case RegularFileStatus::kMissing: return ReadStatus::Missing;
    case RegularFileStatus::kTooLarge: return ReadStatus::TooLarge;
    case RegularFileStatus::kNotRegular:
    case RegularFileStatus::kReadError: break;
  }
  return ReadStatus::Failed;
}

struct CacheEntry {
  std::string bytes;
  std::shared_ptr<const HiveKey> tree;
};

std::mutex g_cacheMutex;
std::map<std::string, CacheEntry> g_cache;

void Remember(const std::string& path, std::string bytes, std::shared_ptr<const HiveKey> tree) {
  std::lock_guard lock(g_cacheMutex);
  g_cache[path] = CacheEntry{std::move(bytes), std::move(tree)};
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void PauseForTest() {
  const char* marker = std::getenv(kPauseAfterTempEnv);
  if (!marker || !*marker) return;
  int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  for (;;) pause();
}

std::mutex g_setAsideMutex;
std::vector<SetAsideHive> g_setAside;

// Moves a damaged hive aside under a name not yet taken; the new name, or empty on failure.
std::string MoveAside(const std::string& path) {
  // Only onto a name nothing stands at, decided by the rename itself (a name taken meanwhile stays).
  for (int n = 0; n < 1000; ++n) {
    std::string target = path + ".damaged" + (n ? "." + std::to_string(n) : "");
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EINVAL) {  // a file system without the flag: looked at just before
      struct stat st;
      if (lstat(target.c_str(), &st) == 0) continue;
      return rename(path.c_str(), target.c_str()) == 0 ? target : "";
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

std::shared_ptr<const HiveKey> LoadHive(const std::string& path) {
  std::string bytes;
  ReadStatus status = ReadWhole(path, bytes);
  if (status == ReadStatus::Missing) return std::make_shared<const HiveKey>();
  {
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(path);
    if (status == ReadStatus::Ok && it != g_cache.end() && it->second.bytes == bytes) return it->second.tree;
  }
  std::shared_ptr<const HiveKey> tree;
  if (status == ReadStatus::Ok) tree = ParseHive(bytes);
  if (!tree) {
    // Said once per damaged content: the empty tree is remembered for exactly these bytes.
    if (status == ReadStatus::Failed) {
      // Said once per file: it is not read again for the message's sake (a FIFO there is never opened).
      static std::mutex saidLock;
      static std::set<std::string> said;
      std::lock_guard sayOnce(saidLock);
      if (said.insert(path).second)
        std::fprintf(stderr, "tessaro: registry file %s cannot be read; using defaults\n", path.c_str());
    } else {
      std::fprintf(stderr, "tessaro: registry file %s is damaged; using defaults\n", path.c_str());
    }
    tree = std::make_shared<const HiveKey>();
    if (status == ReadStatus::Failed) return tree;
  }
  Remember(path, std::move(bytes), tree);
  return tree;
}

LONG UpdateHive(const std::string& path, const std::function<LONG(HiveKey& root, bool* changed)>& edit) {
  return UpdateHive(FolderOf(FolderOf(path)), path, edit);
}

LONG UpdateHive(const std::string& base, const std::string& path,
                const std::function<LONG(HiveKey& root, bool* changed)>& edit) {
  if (base.empty() || !privdir::MakeOwnFolder(base, FolderOf(path))) return ERROR_CANTWRITE;
  FileLock lock(path + ".lock");
  if (!lock.Held()) return ERROR_CANTWRITE;

  std::string bytes;
  ReadStatus status = ReadWhole(path, bytes);
  if (status == ReadStatus::Failed) return ERROR_CANTWRITE;
  std::unique_ptr<HiveKey> root;
  if (status == ReadStatus::Ok) root = ParseHive(bytes);
  if (!root) {
    if (status != ReadStatus::Missing) {
      std::string aside = MoveAside(path);
      if (aside.empty()) {
        std::fprintf(stderr, "tessaro: registry file %s is damaged and cannot be moved aside; not writing\n",
                     path.c_str());
        return ERROR_CANTWRITE;
      }
      std::fprintf(stderr, "tessaro: registry file %s is damaged; moved it to %s and started afresh\n",
                   path.c_str(), aside.c_str());
      std::lock_guard notices(g_setAsideMutex);
      g_setAside.push_back({path, aside});
    }
    root = std::make_unique<HiveKey>();
  }

  bool changed = false;
  LONG result = edit(*root, &changed);
  if (result != ERROR_SUCCESS || !changed) return result;

  std::string text = SerializeHive(*root);
  if (text.size() > kMaxHiveBytes) {
    std::fprintf(stderr, "tessaro: registry file %s would grow beyond %zu bytes; not writing\n", path.c_str(),
                 kMaxHiveBytes);
    return ERROR_CANTWRITE;
  }
  fileplace::OutputFile out(path, 0600);
  if (!out.Begin() || !WriteAll(out.Descriptor(), text) || fsync(out.Descriptor()) != 0) return ERROR_CANTWRITE;
  PauseForTest();
  if (!out.Commit()) return ERROR_CANTWRITE;  // renamed in the folder it was made in, the folder synced
  Remember(path, std::move(text), std::shared_ptr<const HiveKey>(std::move(root)));
  return ERROR_SUCCESS;
}

std::vector<SetAsideHive> TakeSetAsideHives() {
  std::lock_guard lock(g_setAsideMutex);
  return std::exchange(g_setAside, {});
}

}  // namespace registry
