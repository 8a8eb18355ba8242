#include "StillPictures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "MpegStill.h"
#include "NotedFile.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "XtraStrings.h"
#include "pixsquash.h"

namespace xtra {

namespace {

constexpr size_t kMaxStillBytes = size_t(8) << 20;

bool WriteNewFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
    if (k <= 0) break;
    done += size_t(k);
  }
  return close(fd) == 0 && done == bytes.size();
}

int Fail(CCdExtraProject& project) {
  project.errorText = LoadResString(IDS_ENCODE_IMAGE);
  return 1;
}

}  // namespace

CPictureFolder::~CPictureFolder() {
  if (path_.empty()) return;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(path_.c_str());
}

bool CPictureFolder::Create() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/CDPXXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  path_ = pattern;
  return true;
}

unsigned VariantCode(bool pal, int i) {
  static const unsigned kNtsc[] = {PIXSQ_NTSC, PIXSQ_NTSC_HIGH, PIXSQ_NTSC_SVCD};
  static const unsigned kPal[] = {PIXSQ_PAL, PIXSQ_PAL_HIGH, PIXSQ_PAL_SVCD};
  return (pal ? kPal : kNtsc)[i - 1];
}

int ConvertPictures(CCdExtraProject& project, const CPictureFolder& folder) {
  uint32_t state = 0;
  for (CPictureEntry& p : project.pictures) {
    // The disc name was checked to be d-characters, so the base stays inside the private folder.
    p.basePath = folder.Path() + "/" + p.discName;
    struct stat st {};
    // The picture's size is its file's: it is not read for it. Both files are read as the project named them
    // when it was read, the source through its checked descriptor.
    const int fd = OpenNotedFile(p.jpeg, p.jpegNoted);
    const bool sized = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0) close(fd);
    if (!sized) return Fail(project);
    p.variantSize[0] = uint64_t(st.st_size);
    const struct Source {
      int fd;
      ~Source() {
        if (fd >= 0) close(fd);
      }
    } source{OpenNotedFile(p.source, p.sourceNoted)};
    if (source.fd < 0) return Fail(project);
    // The encoder opens the descriptor's own file again, not the name.
    const std::string checked = "/proc/self/fd/" + std::to_string(source.fd);
    const std::string encoded = p.basePath + "X";
    for (int i = 1; i <= 3; ++i) {
      unlink(encoded.c_str());
      if (PixsquashEncode(checked.c_str(), encoded.c_str(), VariantCode(p.pal, i), &state) != PIXSQ_OK)
        return Fail(project);
      std::string stream;
      if (ReadRegularFile(encoded.c_str(), kMaxStillBytes, stream) != RegularFileStatus::kOk) return Fail(project);
      CMpegVideoReader reader;
      if (!reader.Read(stream)) return Fail(project);  // no access unit: no still to put on the disc
      const std::string muxed = MuxStill(reader.AccessUnit(), reader.frameRateCode);
      const std::string variant = p.basePath + p.Letter(i);
      if (lstat(variant.c_str(), &st) == 0 || !WriteNewFile(variant, muxed)) return Fail(project);
      p.variantSize[size_t(i)] = uint64_t(muxed.size() / kForm2Bytes) * 2048;
    }
    unlink(encoded.c_str());
  }
  return 0;
}

}  // namespace xtra
