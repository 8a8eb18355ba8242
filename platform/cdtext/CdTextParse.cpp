// Packs to the texts of the blocks.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "CdTextCharset.h"
#include "cdtext.h"

namespace cdtext {
namespace {

// The valid packs of one block by sequence number.
struct BlockTable {
  std::array<const uint8_t*, kMaxPacksPerBlock> bySequence{};
  bool any = false;
};

bool HasGap(const BlockTable& table, int from, int to) {
  for (int s = from + 1; s < to; ++s) {
    if (table.bySequence[s] == nullptr) return true;
  }
  return false;
}

// Rebuilds the texts of one pack type from its packs in sequence order. The track number and character
// position of each pack tell where it continues; a pack that does not fit starts afresh, dropping the
// text that was cut.
void DecodeType(const BlockTable& table, uint8_t type, Block& block, ParseReport& report) {
  const size_t width = CharacterWidth(type, block.characterCode);
  const std::string tab(width, '\t');
  std::map<int, std::string> texts;  // stored bytes by track, TAB resolved

  int track = -1;
  std::string current;
  size_t chars = 0;
  bool skipping = false;  // inside a text whose start was lost
  int lastSequence = -1;

  auto finish = [&]() {
    if (current == tab) {
      auto prev = texts.find(track - 1);
      current = prev != texts.end() && track > 0 ? prev->second : std::string();
    }
    if (track > kMaxTrack) {
      if (!current.empty()) ++report.droppedTexts;
    } else {
      texts.emplace(track, current);  // a pack restating a track that was read already does not win
    }
  };

  for (int seq = 0; seq < kMaxPacksPerBlock; ++seq) {
    const uint8_t* pack = table.bySequence[seq];
    if (pack == nullptr || pack[0] != type) continue;
    const int packTrack = pack[1];
    const size_t charPos = pack[3] & 0x0F;
    const bool fits = track >= 0 && !skipping && packTrack == track && charPos == std::min<size_t>(chars, 15) &&
                      !(chars >= 15 && HasGap(table, lastSequence, seq));
    if (!fits) {
      const bool lostPartial = !skipping && track >= 0 && chars > 0;
      if (lostPartial) ++report.brokenTexts;
      current.clear();
      chars = 0;
      skipping = charPos != 0;
      if (skipping && !(lostPartial && packTrack == track)) ++report.brokenTexts;
      track = packTrack;
    }
    lastSequence = seq;
    for (size_t i = 0; i + width <= kPackTextBytes; i += width) {
      const uint8_t* unit = pack + 4 + i;
      if (std::all_of(unit, unit + width, [](uint8_t c) { return c == 0; })) {
        if (!skipping) finish();
        skipping = false;
        current.clear();
        chars = 0;
        track = track == 0 ? block.firstTrack : track + 1;  // the disc's text is followed by the first track's
      } else if (!skipping) {
        current.append(reinterpret_cast<const char*>(unit), width);
        ++chars;
      }
    }
  }
  if (!skipping && chars > 0) ++report.brokenTexts;  // never ended

  for (const auto& [t, stored] : texts) {
    if (stored.empty()) continue;
    std::string utf8;
    if (!DecodeText(stored, StoredCharacterCode(type, block.characterCode), utf8)) {
      ++report.droppedTexts;
      continue;
    }
    block.items.push_back(TextItem{type, static_cast<uint8_t>(t), std::move(utf8)});
  }
}

// Size information of the block from its three 0x8F packs; false when one is missing or it is not sane.
bool ReadSizeInfo(const BlockTable& table, size_t blockNumber, Block& block) {
  std::array<const uint8_t*, 3> parts{};
  for (const uint8_t* pack : table.bySequence) {
    if (pack != nullptr && pack[0] == kSizeInfo && pack[1] < 3 && parts[pack[1]] == nullptr) parts[pack[1]] = pack;
  }
  if (std::find(parts.begin(), parts.end(), nullptr) != parts.end()) return false;
  uint8_t info[3 * kPackTextBytes];
  for (size_t i = 0; i < 3; ++i) std::memcpy(info + i * kPackTextBytes, parts[i] + 4, kPackTextBytes);
  if (info[1] == 0 || info[2] < info[1] || info[2] > kMaxTrack) return false;
  block.characterCode = static_cast<CharacterCode>(info[0]);
  block.firstTrack = info[1];
  block.lastTrack = info[2];
  block.copyright = info[3];
  block.language = info[28 + blockNumber];
  return true;
}

}  // namespace

std::vector<Block> ParsePacks(const uint8_t* packs, size_t bytes, ParseReport* report) {
  ParseReport r;
  std::array<BlockTable, kMaxBlocks> tables;
  if (packs == nullptr) bytes = 0;
  r.packs = static_cast<int>(bytes / kPackBytes);
  for (size_t off = 0; off + kPackBytes <= bytes; off += kPackBytes) {
    const uint8_t* pack = packs + off;
    if (!PackCrcValid(pack)) {
      ++r.badCrc;
      continue;
    }
    if (pack[0] < kTitle || (pack[1] & 0x80) != 0) {
      ++r.badHeader;
      continue;
    }
    BlockTable& table = tables[(pack[3] >> 4) & 0x7];
    const uint8_t*& slot = table.bySequence[pack[2]];
    if (slot != nullptr) {
      if (std::memcmp(slot, pack, kPackBytes) != 0) ++r.badHeader;  // the same number twice
      continue;
    }
    slot = pack;
    table.any = true;
  }

  size_t count = 0;
  for (size_t b = 0; b < tables.size(); ++b) {
    if (tables[b].any) count = b + 1;
  }
  std::vector<Block> blocks(count);
  for (size_t b = 0; b < count; ++b) {
    Block& block = blocks[b];
    block.language = language::kUnknown;
    block.hasSizeInfo = tables[b].any && ReadSizeInfo(tables[b], b, block);
    if (!block.hasSizeInfo) {
      const bool dbcc = std::any_of(tables[b].bySequence.begin(), tables[b].bySequence.end(), [](const uint8_t* p) {
        return p != nullptr && p[0] <= kMessage && (p[3] & 0x80) != 0;
      });
      block.characterCode = dbcc ? kMsJis : kIso8859_1;
    }
    for (int type = kTitle; type <= kUpcIsrc; ++type) {
      if (IsTextPackType(static_cast<uint8_t>(type))) DecodeType(tables[b], static_cast<uint8_t>(type), block, r);
    }
    if (!block.hasSizeInfo) {
      uint8_t first = kMaxTrack, last = 0;
      for (const TextItem& item : block.items) {
        if (item.track == 0) continue;
        first = std::min(first, item.track);
        last = std::max(last, item.track);
      }
      block.firstTrack = last != 0 ? first : 1;
      block.lastTrack = last != 0 ? last : 1;
    }
  }
  if (report != nullptr) *report = r;
  return blocks;
}

}  // namespace cdtext
