/*
 * Composes the file system's blocks on demand instead of holding an image. The caller fills the
 * tree under Root, giving files their extents; LayOut then numbers the directories, places them
 * after the path tables and keeps the finished tables; ComposeBlock answers single blocks from
 * that state. The tree must not change between the two, because LayOut counts directory sizes by
 * the same packing rule by which ComposeDirectory later writes the records.
 */
#include "IsoXa.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace vcdauthor {

namespace {

constexpr uint32_t kBlock = 2048;
constexpr uint32_t kPvdBlock = 16;

// ISO 9660 stores such numbers twice, low byte first and then high byte first: 0x12 becomes 12 00
// 00 00 00 00 00 12.
void Both32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = uint8_t(v >> (8 * i));
    p[7 - i] = uint8_t(v >> (8 * i));
  }
}
void Both16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void Le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i));
}
// Text longer than the field is cut to width; no terminator is written.
void Padded(uint8_t* p, const std::string& text, size_t width) {
  std::memset(p, ' ', width);
  std::memcpy(p, text.data(), std::min(width, text.size()));
}

// 33 fixed bytes, the name, a pad byte when the name's length is even, and 14 bytes of XA field.
// The 13 characters of "AVSEQ01.DAT;1" give 60, a one-byte name gives 48.
size_t RecordBytes(size_t nameBytes) { return 33 + nameBytes + ((nameBytes % 2) == 0 ? 1 : 0) + 14; }

// A directory record with the XA system-use field; answers its length.
void RecordDate(const IsoDate& date, uint8_t* p) {
  p[0] = uint8_t(date.local.tm_year);
  p[1] = uint8_t(date.local.tm_mon + 1);
  p[2] = uint8_t(date.local.tm_mday);
  p[3] = uint8_t(date.local.tm_hour);
  p[4] = uint8_t(date.local.tm_min);
  p[5] = uint8_t(date.local.tm_sec);
  p[6] = uint8_t(int8_t(date.offsetQuarterHours));
}

// p needs room for RecordBytes(name.size()) bytes. The date comes from dated when that node has
// its own, else from date.
size_t PutRecord(uint8_t* p, const std::string& name, uint32_t extent, uint32_t bytes, bool directory,
                 uint16_t xa, uint8_t fileNumber, const IsoDate& date, const IsoNode* dated = nullptr) {
  const size_t length = RecordBytes(name.size());
  std::memset(p, 0, length);
  p[0] = uint8_t(length);
  Both32(p + 2, extent);
  Both32(p + 10, bytes);
  if (dated && dated->hasDate)
    std::memcpy(p + 18, dated->date, 7);
  else
    RecordDate(date, p + 18);
  p[25] = directory ? 2 : 0;
  Both16(p + 28, 1);
  p[32] = uint8_t(name.size());
  std::memcpy(p + 33, name.data(), name.size());
  // The XA field fills the record's last 14 bytes. Its first four and last five stay zero from the
  // memset, and the attributes go high byte first.
  uint8_t* su = p + length - 14;
  su[4] = uint8_t(xa >> 8);
  su[5] = uint8_t(xa);
  su[6] = 'X';
  su[7] = 'A';
  su[8] = fileNumber;
  return length;
}

void PutLongDate(uint8_t* p, const IsoDate& date) {
  char text[80];
  // Sixteen digits, the last two being hundredths of a second; the terminator is not copied, as
  // byte 16 holds the UTC offset.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", date.local.tm_year + 1900, date.local.tm_mon + 1,
                date.local.tm_mday, date.local.tm_hour, date.local.tm_min, date.local.tm_sec);
  std::memcpy(p, text, 16);
  p[16] = uint8_t(int8_t(date.offsetQuarterHours));
}

void PutUnsetDate(uint8_t* p) {
  std::memset(p, '0', 16);
  p[16] = 0;
}

// Children stay in name order: each new one goes after those of a lower or equal name.
void InsertSorted(std::vector<std::unique_ptr<IsoNode>>& children, std::unique_ptr<IsoNode> node) {
  auto at = std::upper_bound(children.begin(), children.end(), node->name,
                             [](const std::string& name, const std::unique_ptr<IsoNode>& c) { return name < c->name; });
  children.insert(at, std::move(node));
}

// The root is recorded under a single zero byte instead of a name.
std::string DirName(const IsoNode& n) { return n.parent ? n.name : std::string(1, '\0'); }

}  // namespace

IsoNode* IsoNode::AddDirectory(const std::string& childName) {
  auto node = std::make_unique<IsoNode>();
  node->name = childName;
  node->directory = true;
  node->xaAttributes = kXaDirectory;
  node->parent = this;
  IsoNode* raw = node.get();
  InsertSorted(children, std::move(node));
  return raw;
}

IsoNode* IsoNode::AddFile(const std::string& childName, uint32_t at, uint32_t size, uint16_t xa, uint8_t number) {
  auto node = std::make_unique<IsoNode>();
  node->name = childName;
  node->extent = at;
  node->bytes = size;
  node->xaAttributes = xa;
  node->fileNumber = number;
  node->parent = this;
  IsoNode* raw = node.get();
  InsertSorted(children, std::move(node));
  return raw;
}

IsoNode* IsoNode::Find(const std::string& childName) const {
  // The binary search relies on the order InsertSorted keeps, so a node's name must not be changed
  // once it is in the tree. Among equal names the first added is found.
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const std::unique_ptr<IsoNode>& c, const std::string& name) { return c->name < name; });
  return it != children.end() && (*it)->name == childName ? it->get() : nullptr;
}

IsoDate IsoDate::Now() {
  IsoDate d;
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &d.local);
  // tm_gmtoff is in seconds and 900 of them are a quarter of an hour: two hours east of UTC gives
  // 8.
  d.offsetQuarterHours = int(d.local.tm_gmtoff / 900);
  return d;
}

IsoXaVolume::IsoXaVolume() : root_(std::make_unique<IsoNode>()) {
  root_->directory = true;
  root_->xaAttributes = kXaDirectory;
}

// Runs in three passes: number the directories and build the tables without extents, size and
// place the directories, then fill the extents in. The tables have to come first because their
// length decides where the directories start. Call it again after any change to the tree.
uint32_t IsoXaVolume::LayOut(uint32_t first) {
  // Path table order: breadth first, children in name order.
  dirs_.clear();
  std::deque<IsoNode*> queue{root_.get()};
  while (!queue.empty()) {
    IsoNode* d = queue.front();
    queue.pop_front();
    dirs_.push_back(d);
    d->pathTableNumber = int(dirs_.size());
    for (const auto& c : d->children)
      if (c->directory) queue.push_back(c.get());
  }
  std::vector<uint8_t> l, m;
  for (IsoNode* d : dirs_) {
    const std::string id = DirName(*d);
    const size_t n = id.size();
    const size_t at = l.size();
    // Eight fixed bytes, the name and a pad byte when its length is odd: "MPEGAV" takes 14. Both
    // tables have the same layout and differ in byte order.
    l.resize(at + 8 + n + (n % 2));
    m.resize(l.size());
    l[at] = m[at] = uint8_t(n);
    // Breadth-first order has numbered the parent already; the root names itself, number 1.
    const uint16_t parent = uint16_t(d->parent ? d->parent->pathTableNumber : 1);
    l[at + 6] = uint8_t(parent);
    l[at + 7] = uint8_t(parent >> 8);
    m[at + 6] = uint8_t(parent >> 8);
    m[at + 7] = uint8_t(parent);
    std::memcpy(&l[at + 8], id.data(), n);
    std::memcpy(&m[at + 8], id.data(), n);
  }
  // Rounded up to whole blocks: 2049 bytes take two.
  pathBlocks_ = uint32_t((l.size() + kBlock - 1) / kBlock);
  lPathBlock_ = first;
  mPathBlock_ = first + pathBlocks_;
  uint32_t next = mPathBlock_ + pathBlocks_;
  // Directory sizes: records never cross a block.
  for (IsoNode* d : dirs_) {
    // A directory begins with the records for itself and its parent, 48 bytes each, so 96 are used
    // before the first child.
    uint32_t blocks = 1, used = uint32_t(RecordBytes(1) * 2);
    for (const auto& c : d->children) {
      const uint32_t r = uint32_t(RecordBytes(c->name.size()));
      // ComposeDirectory must break blocks by this same test, or records would fall outside the
      // blocks reserved here.
      if (used + r > kBlock) {
        ++blocks;
        used = 0;
      }
      used += r;
    }
    d->extent = next;
    d->bytes = blocks * kBlock;
    next += blocks;
  }
  // Extents known now: fill them into the tables.
  for (size_t i = 0, at = 0; i < dirs_.size(); ++i) {
    Le32(&l[at + 2], dirs_[i]->extent);
    Be32(&m[at + 2], dirs_[i]->extent);
    // l[at] is the name's length, so this steps over a record exactly as long as the one built
    // above.
    at += 8 + l[at] + (l[at] % 2);
  }
  pathTable_ = l;
  pathTable_.insert(pathTable_.end(), m.begin(), m.end());
  return next;
}

void IsoXaVolume::ComposeDescriptor(uint8_t* p) const {
  p[0] = 1;
  std::memcpy(p + 1, "CD001", 5);
  p[6] = 1;
  Padded(p + 8, systemId, 32);
  Padded(p + 40, volumeId, 32);
  Both32(p + 80, volumeBlocks);
  Both16(p + 120, 1);
  Both16(p + 124, 1);
  Both16(p + 128, uint16_t(kBlock));
  Both32(p + 132, PathTableBytes());
  Le32(p + 140, lPathBlock_);
  Be32(p + 148, mPathBlock_);
  // Written with its XA field the record takes 48 bytes and runs into the volume set field at 190,
  // so that field must be filled afterwards.
  PutRecord(p + 156, std::string(1, '\0'), root_->extent, root_->bytes, true, kXaDirectory, 0, date);
  p[156] = 34;  // the root's record in the descriptor carries no system-use field
  std::memset(p + 156 + 34, 0, 14);
  Padded(p + 190, volumeSetId, 128);
  Padded(p + 318, "", 128);
  Padded(p + 446, "", 128);
  Padded(p + 574, applicationId, 128);
  Padded(p + 702, "", 37);
  Padded(p + 739, "", 37);
  Padded(p + 776, "", 37);
  PutLongDate(p + 813, date);
  PutLongDate(p + 830, date);
  PutUnsetDate(p + 847);
  PutUnsetDate(p + 864);
  p[881] = 1;
  std::memcpy(p + 1024, "CD-XA001", 8);
}

// Walks through the whole directory for each block asked for and writes just the records that fall
// into block index; out must be zeroed beforehand, as the unused end of a block is left alone.
void IsoXaVolume::ComposeDirectory(const IsoNode& d, uint32_t index, uint8_t* out) const {
  uint32_t block = 0, used = 0;
  auto place = [&](const std::string& name, const IsoNode& n) {
    const uint32_t r = uint32_t(RecordBytes(name.size()));
    if (used + r > kBlock) {
      ++block;
      used = 0;
    }
    if (block == index)
      PutRecord(out + used, name, n.extent, n.bytes, n.directory, n.xaAttributes, n.fileNumber, date, &n);
    used += r;
  };
  place(std::string(1, '\0'), d);
  // The root has no parent and gives itself as its own.
  place(std::string(1, '\1'), d.parent ? *d.parent : d);
  for (const auto& c : d.children) place(c->name, *c);
}

// Needs LayOut to have run, and room for 2048 bytes in out, which is cleared even when the answer
// is false.
bool IsoXaVolume::ComposeBlock(uint32_t block, uint8_t* out, bool* last) const {
  std::memset(out, 0, kBlock);
  *last = false;
  if (block == kPvdBlock) {
    ComposeDescriptor(out);
    return true;
  }
  // Type 255 is the terminator that closes the volume descriptors, hence the last block of that
  // structure.
  if (block == kPvdBlock + 1) {
    out[0] = 255;
    std::memcpy(out + 1, "CD001", 5);
    out[6] = 1;
    *last = true;
    return true;
  }
  const uint32_t tableBytes = PathTableBytes();
  for (int table = 0; table < 2; ++table) {
    const uint32_t first = table == 0 ? lPathBlock_ : mPathBlock_;
    if (block >= first && block < first + pathBlocks_) {
      const uint32_t offset = (block - first) * kBlock;
      // The table's last block may be partly filled: of 3000 bytes the second block takes 952 and
      // the rest stays zero.
      const uint32_t n = std::min(kBlock, tableBytes - offset);
      std::memcpy(out, pathTable_.data() + table * tableBytes + offset, n);
      *last = block + 1 == first + pathBlocks_;
      return true;
    }
  }
  for (const IsoNode* d : dirs_) {
    const uint32_t blocks = d->bytes / kBlock;
    if (block >= d->extent && block < d->extent + blocks) {
      ComposeDirectory(*d, block - d->extent, out);
      *last = block + 1 == d->extent + blocks;
      return true;
    }
  }
  return false;
}

}  // namespace vcdauthor
