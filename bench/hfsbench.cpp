// HFS volumes through the reader: `hfsbench ls IMAGE` lists the tree (path, type, creator, data and resource
// fork sizes); `hfsbench copy IMAGE OUT` writes the compact copy. IMAGE is a bare volume or a disk or hybrid
// disc image with an Apple partition map (its first HFS partition is taken).
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "hfsvol.h"
#include "OutputFile.h"

namespace {

std::string Code(DWORD v) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char(v >> (24 - 8 * i));
    s[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

int List(short ref, DWORD folder, const std::string& prefix, int depth) {
  if (depth > 64) return HFS_DAMAGED;
  for (short i = 1; i > 0; ++i) {
    BYTE name[32] = {};
    HFS_CATINFO info;
    info.vRefNum = ref;
    info.dirId = folder;
    info.index = i;
    info.name = name;
    const int rc = Q9volGetCatInfo(&info);
    if (rc == HFS_NOT_FOUND) return HFS_OK;
    if (rc != HFS_OK) return rc;
    CString text(reinterpret_cast<const char*>(name + 1), name[0]);
    MacRomanToAnsi(text);
    const std::string path = prefix + text;
    if (info.attributes & kHfsAttrFolder) {
      std::printf("%s:\tfolder\n", path.c_str());
      if (const int sub = List(ref, info.dirId, path + ":", depth + 1); sub != HFS_OK) return sub;
    } else {
      std::printf("%s\t%s\t%s\t%" PRIu32 "\t%" PRIu32 "\n", path.c_str(), Code(info.fileType).c_str(),
                  Code(info.fileCreator).c_str(), info.dataLogicalLength, info.rsrcLogicalLength);
    }
  }
  return HFS_OK;
}

DWORD VolumeStart(std::FILE* f) {
  HFS_PARTITION_INFO part;
  return Q9volGetFilePartitions(f, 1, nullptr, &part) == HFS_OK ? part.startBlock : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "ls") != 0 && std::strcmp(argv[1], "copy") != 0) ||
      (std::strcmp(argv[1], "copy") == 0 && argc < 4)) {
    std::fprintf(stderr, "usage: hfsbench ls IMAGE | hfsbench copy IMAGE OUT\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[2], "rb");
  if (!in) {
    std::fprintf(stderr, "hfsbench: cannot open %s\n", argv[2]);
    return 1;
  }
  Q9volInit();
  short ref = 0;
  int rc = Q9volMountFile(in, VolumeStart(in), &ref);
  if (rc != HFS_OK) {
    std::fprintf(stderr, "hfsbench: %s holds no HFS volume the reader accepts (code %d)\n", argv[2], rc);
    std::fclose(in);
    return 1;
  }
  const auto begin = std::chrono::steady_clock::now();
  if (std::strcmp(argv[1], "ls") == 0) {
    rc = List(ref, kHfsRootFolderId, "", 0);
  } else {
    ULONGLONG size = 0;
    DWORD alloc = 0;
    rc = Q9volGetImageSize(ref, &size, TRUE, &alloc);
    // Written under a temporary name and renamed when whole, so a failed copy leaves no half image; a
    // device or FIFO at the name is refused.
    std::string error;
    if (rc == HFS_OK && !fileplace::WriteOutput(argv[3], [&](std::FILE* out) {
          rc = Q9volCopyToFile(ref, &size, alloc, out);
          return rc == HFS_OK;
        }, error)) {
      if (rc == HFS_OK) rc = HFS_STREAM_ERROR;
      std::fprintf(stderr, "hfsbench: %s\n", error.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (rc == HFS_OK)
      std::fprintf(stderr, "copied %llu bytes (allocation blocks of %u) in %.3f s\n", (unsigned long long)size, unsigned(alloc),
                   seconds);
  }
  Q9volUnmount(ref);
  std::fclose(in);
  if (rc != HFS_OK) std::fprintf(stderr, "hfsbench: failed with code %d\n", rc);
  return rc == HFS_OK ? 0 : 1;
}
