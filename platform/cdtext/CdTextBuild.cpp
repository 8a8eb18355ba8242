// Texts of the blocks to packs.
#include <algorithm>
#include <array>
#include <set>

#include "CdTextCharset.h"
#include "cdtext.h"

namespace cdtext {
namespace {

// Packs that close each block; AppendType keeps room for them and BuildPacks counts them in the
// last sequence number.
constexpr size_t kSizeInfoPacks = 3;

struct BlockPacks {
  std::vector<uint8_t> packs;  // text packs, sequence numbers from 0
  // Indexed by pack type less kTitle.
  std::array<uint8_t, 16> countByType{};
};

void SetHeader(uint8_t* pack, uint8_t type, uint8_t track, size_t sequence, uint8_t dbcc, size_t block,
               size_t charPos) {
  pack[0] = type;
  pack[1] = track;
  pack[2] = static_cast<uint8_t>(sequence);
  // Positions beyond 15 are stored as 15. Double-byte flag 1, block 2 and position 20 give 0x80 |
  // 0x20 | 0x0F = 0xAF; a block number above 7 would run into the flag.
  pack[3] = static_cast<uint8_t>((dbcc << 7) | (block << 4) | std::min<size_t>(charPos, 15));
}

// Call it last, once header and text are in place; the high byte is stored first.
void SetCrc(uint8_t* pack) {
  const uint16_t crc = PackCrc(pack);
  pack[16] = static_cast<uint8_t>(crc >> 8);
  pack[17] = static_cast<uint8_t>(crc);
}

// Track 0 is accepted beside the block's own range, and is the only one a kDiscId item may have.
// Once this has passed, AppendType can rely on the range and the pack types.
BuildError CheckBlock(const Block& block) {
  if (block.firstTrack == 0 || block.lastTrack < block.firstTrack || block.lastTrack > kMaxTrack) {
    return BuildError::kBadTrackRange;
  }
  for (const TextItem& item : block.items) {
    if (!IsTextPackType(item.packType)) return BuildError::kBadPackType;
    if (item.packType == kDiscId && item.track != 0) return BuildError::kBadPackType;
    if (item.track != 0 && (item.track < block.firstTrack || item.track > block.lastTrack)) {
      return BuildError::kTrackOutOfRange;
    }
  }
  return BuildError::kNone;
}

// The text stream of one pack type, cut into packs.
BuildError AppendType(const Block& block, size_t blockNumber, uint8_t type, BlockPacks& out) {
  const CharacterCode code = StoredCharacterCode(type, block.characterCode);
  const size_t width = CharacterWidth(type, block.characterCode);
  const uint8_t dbcc = width == 2 ? 1 : 0;

  std::string stream;
  std::vector<std::pair<size_t, uint8_t>> starts;  // (offset in stream, track) of each text
  std::string previous;
  std::vector<uint8_t> tracks{0};
  if (type != kDiscId) {
    for (int t = block.firstTrack; t <= block.lastTrack; ++t) tracks.push_back(static_cast<uint8_t>(t));
  }
  for (const uint8_t track : tracks) {
    const std::string& text = block.Text(type, track);
    std::string stored;
    if (!EncodeText(text, code, stored)) return BuildError::kUnencodable;
    starts.emplace_back(stream.size(), track);
    // Track 0 never enters previous, and the first track is not compared, so a tab refers only to
    // a track before it. previous keeps the real text, not the tab: three equal titles are stored
    // as text, tab, tab.
    if (track > block.firstTrack && !text.empty() && text == previous) {
      stream.append(width, '\t');  // same as the previous track
    } else {
      stream += stored;
    }
    // An empty text still gets its terminator, so each track keeps its place in the stream.
    stream.append(width, '\0');
    if (track != 0) previous = text;
  }

  size_t textIndex = 0;
  for (size_t off = 0; off < stream.size(); off += kPackTextBytes) {
    while (textIndex + 1 < starts.size() && starts[textIndex + 1].first <= off) ++textIndex;
    const auto [start, track] = starts[textIndex];
    const size_t sequence = out.packs.size() / kPackBytes;
    // Refused before the pack is added, so that the size information still fits under the block's
    // limit.
    if (sequence + 1 + kSizeInfoPacks > size_t(kMaxPacksPerBlock)) return BuildError::kTooMuchText;
    // The zero fill pads the last pack of a type. The pointer is taken after the resize, which may
    // move the buffer.
    out.packs.resize(out.packs.size() + kPackBytes, 0);
    uint8_t* pack = out.packs.data() + sequence * kPackBytes;
    SetHeader(pack, type, track, sequence, dbcc, blockNumber, (off - start) / width);
    const size_t n = std::min(kPackTextBytes, stream.size() - off);
    std::copy_n(stream.data() + off, n, pack + 4);
    SetCrc(pack);
    ++out.countByType[type - kTitle];
  }
  return BuildError::kNone;
}

}  // namespace

// Works in two passes, because the size information of each block lists the last sequence numbers
// and languages of all blocks. packs is replaced only on success; on an error it keeps its old
// content.
BuildError BuildPacks(const std::vector<Block>& blocks, std::vector<uint8_t>& packs) {
  if (blocks.empty() || blocks.size() > size_t(kMaxBlocks)) return BuildError::kNoBlocks;
  std::vector<BlockPacks> built(blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b) {
    const Block& block = blocks[b];
    if (const BuildError e = CheckBlock(block); e != BuildError::kNone) return e;
    // The set merges repeated types and puts them in ascending order, which is the order of their
    // packs.
    std::set<uint8_t> types;
    for (const TextItem& item : block.items) types.insert(item.packType);
    for (const uint8_t type : types) {
      if (const BuildError e = AppendType(block, b, type, built[b]); e != BuildError::kNone) return e;
    }
  }

  std::array<uint8_t, kMaxBlocks> lastSequence{};
  std::array<uint8_t, kMaxBlocks> languages{};
  for (size_t b = 0; b < blocks.size(); ++b) {
    // Ten text packs are numbered 0 to 9 and the size information 10 to 12, so 12 is stored.
    // Entries of absent blocks stay 0.
    lastSequence[b] = static_cast<uint8_t>(built[b].packs.size() / kPackBytes + kSizeInfoPacks - 1);
    languages[b] = blocks[b].language;
  }

  std::vector<uint8_t> out;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const Block& block = blocks[b];
    std::array<uint8_t, kSizeInfoPacks * kPackTextBytes> info{};
    info[0] = block.characterCode;
    info[1] = block.firstTrack;
    info[2] = block.lastTrack;
    info[3] = block.copyright;
    // The size information counts its own packs as well, so this must precede the copy into info.
    built[b].countByType[kSizeInfo - kTitle] = kSizeInfoPacks;
    std::copy(built[b].countByType.begin(), built[b].countByType.end(), info.begin() + 4);
    std::copy(lastSequence.begin(), lastSequence.end(), info.begin() + 20);
    std::copy(languages.begin(), languages.end(), info.begin() + 28);

    out.insert(out.end(), built[b].packs.begin(), built[b].packs.end());
    const size_t firstSequence = built[b].packs.size() / kPackBytes;
    for (size_t i = 0; i < kSizeInfoPacks; ++i) {
      uint8_t pack[kPackBytes] = {};
      // Here the track byte holds the pack's index, 0 to 2, and the double-byte flag stays 0 even
      // in a double-byte block.
      SetHeader(pack, kSizeInfo, static_cast<uint8_t>(i), firstSequence + i, 0, b, 0);
      std::copy_n(info.begin() + i * kPackTextBytes, kPackTextBytes, pack + 4);
      SetCrc(pack);
      out.insert(out.end(), pack, pack + kPackBytes);
    }
  }
  packs = std::move(out);
  return BuildError::kNone;
}

}  // namespace cdtext
