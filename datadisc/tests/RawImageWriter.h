// Raw-mode image writer for tests: every block goes to the file `out` at block * 2048; file data is read
// from the entry's source file, and the boot node's (a node without an entry) from `bootImage`.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "FsEntry.h"
#include "lumvol.h"

// The members are static because the callback table needs no object; the descriptors and the boot
// image path are therefore shared, and only one image can be written at a time. The test must set
// out to an open descriptor before the first write, and closes it itself.
struct RawImageWriter {
  static inline int out = -1;
  static inline int src = -1;
  static inline std::string bootImage;

  static int WriteSector(const void* sector, DWORD block, DWORD) {
    // The block is widened before multiplying: block 2097152 lies at 4 GiB, which 32 bits cannot
    // hold. A short write counts as failure.
    return pwrite(out, sector, 2048, off_t(block) * 2048) == 2048 ? 1 : 0;
  }
  static int WriteData(void* buffer, DWORD block, DWORD bytes, DWORD, DWORD) {
    // Rounds up to whole blocks: 5000 bytes become 6144, 4096 stay 4096. The buffer must have room
    // for the zeros added behind the data.
    size_t padded = (size_t(bytes) + 2047) / 2048 * 2048;
    std::fill(static_cast<char*>(buffer) + bytes, static_cast<char*>(buffer) + padded, 0);
    return pwrite(out, buffer, padded, off_t(block) * 2048) == ssize_t(padded) ? 1 : 0;
  }
  static int OpenSource(FileTreeEntry* node) {
    const std::string path =
        node->dataOwner ? static_cast<CFsFileEntry*>(static_cast<CFsEntry*>(node->dataOwner))->GetSourcePath()
                        : bootImage;
    src = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return src >= 0 ? 1 : 0;
  }
  static int CloseSource() {
    if (src >= 0) close(src);
    // Reset so that a second call does not close a descriptor number reused elsewhere.
    src = -1;
    return 1;
  }
  static DWORD ReadSource(char* buffer, DWORD bytes) {
    DWORD got = 0;
    // read may deliver less than asked, so it is repeated until the buffer is full; end of file
    // and an error both end the loop with a short count.
    while (got < bytes) {
      ssize_t k = read(src, buffer + got, bytes - got);
      if (k <= 0) break;
      got += DWORD(k);
    }
    return got;
  }
  static int AddImageBlocks(DWORD, DWORD, DWORD) { return 1; }
  static int WriteIndexEntry(FileTreeEntry*, DWORD, DWORD) { return 0; }
  static int OpenIndex(DWORD) { return 1; }
  static int Done() { return 1; }
  static int Progress(short) { return 1; }
  static int CreateImage(const char*, const char*) { return 1; }
  static int AppendIndexRecord(const WORD*) { return 1; }
};

// Filled by position, so the order must match the fields of IsoCallbacks; Done serves two of them.
inline const IsoCallbacks kRawImageCallbacks = {
    RawImageWriter::WriteSector,     RawImageWriter::WriteData,   RawImageWriter::OpenSource,
    RawImageWriter::CloseSource,     RawImageWriter::ReadSource,  RawImageWriter::AddImageBlocks,
    RawImageWriter::WriteIndexEntry, RawImageWriter::OpenIndex,   RawImageWriter::Done,
    RawImageWriter::Progress,        RawImageWriter::CreateImage, RawImageWriter::Done,
    RawImageWriter::AppendIndexRecord};
