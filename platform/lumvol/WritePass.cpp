// The write pass: every block of the session, in order, exactly once, through the file-access callbacks.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ByteOrder.h"
#include "Udf.h"
#include "VolumeState.h"

namespace lumvol {

namespace {

constexpr uint32_t kChunkBlocks = 512;  // 1 MiB per read and write
constexpr size_t kBufferBytes = size_t(kChunkBlocks) * kBlock;
constexpr uint32_t kIndexGapBlocks = 16;
constexpr DWORD kSubData = 0x08, kSubForm2 = 0x20, kSubEof = 0x80, kSubEor = 0x01;
constexpr WORD kXaForm2 = 0x1000;  // XA attribute: the file's sectors are Mode 2 Form 2

DWORD MakeV(uint8_t fileNo, DWORD submode) { return DWORD(fileNo) | (submode << 16); }

class Writer {
 public:
  // The buffer is left as it comes: every road fills what it writes, so only the pages a write reaches are
  // taken (an image index writes the formatter's few blocks through it, never a file's data).
  Writer(State& st, bool raw)
      : st_(st), l_(st.layout), cb_(st.callbacks), raw_(raw), buffer_(new uint8_t[kBufferBytes]) {}

  int Run() {
    const uint32_t s = l_.start;
    total_ = std::max<uint64_t>(1, uint64_t(l_.end) - s);
    cursor_ = s;
    if (!raw_ && (!cb_.OpenIndex || !cb_.OpenIndex(l_.end - s))) {
      // What a failed open left behind (a file created, its header not written) is closed all the same.
      if (cb_.OpenIndex && cb_.CloseIndex) cb_.CloseIndex();
      return ISOW_CANCELLED;
    }
    int r = Body();
    if (!raw_) {
      int closed = cb_.CloseIndex ? cb_.CloseIndex() : 1;
      if (r == ISOW_OK && !closed) r = ISOW_CANCELLED;
    }
    return r;
  }

 private:
  int Body() {
    // System area: single sectors, so that the program may put its own block at the session start.
    static const uint8_t kZero[kBlock] = {};
    for (uint32_t i = 0; i < 16; ++i) {
      if (!Sector(kZero, cursor_, MakeV(0, kSubData))) return ISOW_CANCELLED;
      ++cursor_;
    }
    for (const Item& it : l_.items) {
      if (it.block < cursor_) return ISOW_BLOCK_MISMATCH;
      if (it.block > cursor_ && !Zeros(it.block - cursor_)) return ISOW_CANCELLED;
      int r = WriteItem(it);
      if (r != ISOW_OK) return r;
      if (cursor_ != it.block + it.blocks) return ISOW_BLOCK_MISMATCH;
      if (!Progress()) return ISOW_CANCELLED;
    }
    if (cursor_ > l_.end) return ISOW_BLOCK_MISMATCH;
    if (cursor_ < l_.end && !Zeros(l_.end - cursor_)) return ISOW_CANCELLED;
    if (cb_.Progress && !cb_.Progress(100)) return ISOW_CANCELLED;
    return ISOW_OK;
  }

  int WriteItem(const Item& it) {
    std::string data;
    DWORD lastSub = kSubData;
    switch (it.kind) {
      case ItemKind::Pvd:
        data.resize(kBlock);
        BuildPvd(st_, Bytes(data));
        break;
      case ItemKind::JolietSvd:
        data.resize(kBlock);
        BuildJolietSvd(st_, Bytes(data));
        break;
      case ItemKind::BootRecord:
        data.resize(kBlock);
        BuildBootRecord(st_, Bytes(data));
        break;
      case ItemKind::Terminator:
        data.resize(kBlock);
        BuildTerminator(Bytes(data));
        lastSub = kSubData | kSubEof | kSubEor;
        break;
      case ItemKind::Vrs:
        data.resize(3 * kBlock);
        BuildVrs(Bytes(data));
        break;
      case ItemKind::LinkTable:
        data = BuildLinkTable(l_);
        break;
      case ItemKind::UdfMainVds:
      case ItemKind::UdfReserveVds:
        data.resize(kUdfVdsBlocks * kBlock);
        BuildUdfVds(st_, *l_.udf, it.block, Bytes(data));
        break;
      case ItemKind::UdfLvid:
        data.resize(kUdfLvidBlocks * kBlock);
        BuildUdfLvid(st_, *l_.udf, Bytes(data));
        break;
      case ItemKind::UdfAnchor:
        data.resize(kBlock);
        BuildUdfAnchor(*l_.udf, it.block, Bytes(data));
        break;
      case ItemKind::PathTable: {
        const TreeLayout& tree = it.index < 2 ? l_.iso : l_.joliet;
        data = BuildPathTable(tree, (it.index & 1) != 0);
        break;
      }
      case ItemKind::Directory: {
        const TreeLayout& tree = it.index >= 0x10000000 ? l_.joliet : l_.iso;
        const Dir& dir = tree.dirs[it.index & 0x0FFFFFFF];
        lastSub = kSubData | kSubEof | kSubEor;
        if (dir.size == size_t(it.blocks) * kBlock && dir.size <= kBufferBytes) {  // made where it is written
          std::memset(buffer_.get(), 0, dir.size);
          BuildDirectoryBlocksInto(st_, tree, dir, buffer_.get());
          return Data(it.blocks, MakeV(0, lastSub), MakeV(0, kSubData)) ? ISOW_OK : ISOW_CANCELLED;
        }
        data = BuildDirectoryBlocks(st_, tree, dir);
        break;
      }
      case ItemKind::Continuation:
        data = l_.iso.areas.at(size_t(it.index)).bytes;
        data.resize(size_t(it.blocks) * kBlock, '\0');
        break;
      case ItemKind::BootCatalog:
        data.resize(kBlock);
        BuildBootCatalog(st_, Bytes(data));
        break;
      case ItemKind::UdfMeta:  // built a window at a time: one block per file entry adds up
        for (uint32_t done = 0; done < it.blocks;) {
          const uint32_t n = std::min(it.blocks - done, kChunkBlocks);
          std::string part = BuildUdfMeta(st_, *l_.udf, it.block + done, n);
          if (!Blocks(reinterpret_cast<const uint8_t*>(part.data()), n, MakeV(0, kSubData), MakeV(0, kSubData)))
            return ISOW_CANCELLED;
          done += n;
          if (!Progress()) return ISOW_CANCELLED;
        }
        return ISOW_OK;
      case ItemKind::FileData:
        return FileData(it);
    }
    data.resize(size_t(it.blocks) * kBlock, '\0');
    return Blocks(reinterpret_cast<const uint8_t*>(data.data()), it.blocks, MakeV(0, kSubData), MakeV(0, lastSub))
               ? ISOW_OK
               : ISOW_CANCELLED;
  }

  static uint8_t* Bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

  bool Sector(const void* data, uint32_t block, DWORD v) {
    if (!cb_.WriteSector || !cb_.WriteSector(data, block, v)) return false;
    if (!raw_ && cb_.AddImageBlocks) cb_.AddImageBlocks(block, 0, 1);
    return true;
  }

  // Formatter blocks from data (whole blocks), in chunks through the buffer.
  bool Blocks(const uint8_t* data, uint32_t blocks, DWORD v, DWORD vLast) {
    while (blocks) {
      uint32_t n = std::min(blocks, kChunkBlocks);
      std::memcpy(buffer_.get(), data, size_t(n) * kBlock);
      if (!Data(n, n == blocks ? vLast : v, v)) return false;
      data += size_t(n) * kBlock;
      blocks -= n;
    }
    return true;
  }

  // Writes n blocks from the buffer at the cursor.
  bool Data(uint32_t n, DWORD vLast, DWORD v) {
    if (!cb_.WriteData || !cb_.WriteData(buffer_.get(), cursor_, n * kBlock, v, vLast)) return false;
    if (!raw_ && cb_.AddImageBlocks) cb_.AddImageBlocks(cursor_, 0, n);
    cursor_ += n;
    return true;
  }

  bool Zeros(uint64_t blocks) {
    if (!raw_ && blocks >= kIndexGapBlocks && cb_.AppendIndexRecord) {
      while (blocks) {
        uint64_t n = std::min<uint64_t>(blocks, kMaxExtentBlocks);
        WORD rec[8] = {16, 2};
        uint32_t start = cursor_, bytes = uint32_t(n * kBlock), offset = 0;
        std::memcpy(rec + 2, &start, 4);
        std::memcpy(rec + 4, &bytes, 4);
        std::memcpy(rec + 6, &offset, 4);
        if (!cb_.AppendIndexRecord(rec)) return false;
        cursor_ += uint32_t(n);
        blocks -= n;
        if (!Progress()) return false;
      }
      return true;
    }
    std::memset(buffer_.get(), 0, size_t(std::min<uint64_t>(blocks, kChunkBlocks)) * kBlock);
    while (blocks) {
      uint32_t n = uint32_t(std::min<uint64_t>(blocks, kChunkBlocks));
      if (!Data(n, MakeV(0, kSubData), MakeV(0, kSubData))) return false;
      blocks -= n;
      if (!Progress()) return false;
    }
    return true;
  }

  bool CopiesData(const FileTreeEntry* n) const {
    if (raw_ || (n->flags & FTE_SLOWSOURCE)) return true;
    const uint64_t len = FteLength(n);
    if (st_.vol.fastSize && len <= st_.vol.fastSize) return true;
    if (st_.vol.fastWindow != 0x7FFFFFFF && st_.vol.fastMaxFile >= 0 && len <= uint64_t(st_.vol.fastMaxFile))
      return true;
    return false;
  }

  int FileData(const Item& it) {
    FileTreeEntry* n = it.node;
    const uint64_t len = FteLength(n);
    if (!CopiesData(n)) {
      for (uint64_t off = 0; off < len; off += kMaxExtentBytes) {
        DWORD bytes = DWORD(std::min<uint64_t>(len - off, kMaxExtentBytes));
        if (!cb_.WriteIndexEntry || !cb_.WriteIndexEntry(n, DWORD(off / kBlock), bytes)) return ISOW_CANCELLED;
        cursor_ += uint32_t((bytes + kBlock - 1) / kBlock);
        if (!Progress()) return ISOW_CANCELLED;
      }
      return ISOW_OK;
    }
    if (!cb_.OpenSource || !cb_.ReadSource || !cb_.OpenSource(n)) return ISOW_OPEN_ERROR;
    const bool xa = !(n->flags & FTE_FIXED) && n->xaRecord;
    const uint8_t fileNo = xa ? n->xaRecord[6] : 0;
    const DWORD kind = xa && (GetLe16(n->xaRecord + 4) & kXaForm2) ? kSubForm2 : kSubData;
    const DWORD v = MakeV(fileNo, kind), vLast = MakeV(fileNo, kind | kSubEof | kSubEor);
    uint64_t left = len;
    int r = ISOW_OK;
    while (left) {
      const uint32_t want = uint32_t(std::min<uint64_t>(left, kBufferBytes));
      uint32_t got = 0;
      while (got < want) {
        DWORD k = cb_.ReadSource(reinterpret_cast<char*>(buffer_.get()) + got, want - got);
        if (k == 0 || k > want - got) break;
        got += k;
      }
      if (got < want) {
        r = ISOW_READ_ERROR;
        break;
      }
      const uint32_t blocks = (want + kBlock - 1) / kBlock;
      std::memset(buffer_.get() + want, 0, size_t(blocks) * kBlock - want);
      left -= want;
      if (!Data(blocks, left ? v : vLast, v) || !Progress()) {
        r = ISOW_CANCELLED;
        break;
      }
    }
    if (cb_.CloseSource) cb_.CloseSource();
    return r;
  }

  bool Progress() {
    if (!cb_.Progress) return true;
    int pct = int(uint64_t(cursor_ - l_.start) * 100 / total_);
    if (pct == lastPercent_) return true;
    lastPercent_ = pct;
    return cb_.Progress(short(std::min(pct, 99))) != 0;
  }

  State& st_;
  const Layout& l_;
  const IsoCallbacks& cb_;
  const bool raw_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t cursor_ = 0;
  uint64_t total_ = 1;
  int lastPercent_ = -1;
};

}  // namespace

int RunWrite(State& st, bool rawMode, bool keepLayout) {
  if (!st.haveCallbacks) return ISOW_INTERNAL;
  // The program may have moved nodes or changed the record since the last layout.
  if (!keepLayout || !st.layout.valid || st.layout.withFixed) RunLayout(st);
  if (st.layout.fatal) return ISOW_INTERNAL;
  int r;
  {
    Writer w(st, rawMode);
    r = w.Run();
  }
  // Written: the layout's records go back (the stream that follows may be long); a later write lays out again.
  st.layout = Layout{};
  return r;
}

}  // namespace lumvol
