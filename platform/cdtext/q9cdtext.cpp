#include "q9cdtext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cdtext.h"

namespace {

// Copies UTF-8 text into a fixed buffer, cut on a character boundary, NUL-terminated.
void CopyText(char* dest, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

CDTEXT_ENTRY* NewEntry(DWORD kind, size_t block, uint8_t track) {
  auto* entry = new (std::nothrow) CDTEXT_ENTRY{};
  if (entry == nullptr) return nullptr;
  entry->kind = kind;
  entry->block = static_cast<BYTE>(block);
  entry->track = track;
  return entry;
}

BYTE* CopyOut(const std::vector<uint8_t>& bytes) {
  auto* out = static_cast<BYTE*>(std::malloc(bytes.size()));
  if (out != nullptr) std::memcpy(out, bytes.data(), bytes.size());
  return out;
}

}  // namespace

CDTEXT_ENTRY* Q9CDTEXT_ParsePacks(const BYTE* block, DWORD blockBytes) {
  const uint8_t* packs = nullptr;
  size_t packBytes = 0;
  if (!cdtext::StripReadTocPrefix(block, blockBytes, &packs, &packBytes)) return nullptr;
  const std::vector<cdtext::Block> blocks = cdtext::ParsePacks(packs, packBytes);

  CDTEXT_ENTRY* head = nullptr;
  CDTEXT_ENTRY** tail = &head;
  auto append = [&](CDTEXT_ENTRY* entry) {
    if (entry == nullptr) return false;
    *tail = entry;
    tail = &entry->next;
    return true;
  };
  for (size_t b = 0; b < blocks.size(); ++b) {
    const cdtext::Block& blk = blocks[b];
    for (const cdtext::TextItem& item : blk.items) {
      CDTEXT_ENTRY* entry = NewEntry(item.packType - cdtext::kTitle, b, item.track);
      if (!append(entry)) {
        Q9CDTEXT_FreeEntries(head);
        return nullptr;
      }
      CopyText(entry->text, sizeof entry->text, item.text);
    }
    if (blk.hasSizeInfo) {
      CDTEXT_ENTRY* entry = NewEntry(CDTEXT_KIND_SIZEINFO, b, 0);
      if (!append(entry)) {
        Q9CDTEXT_FreeEntries(head);
        return nullptr;
      }
      entry->text[0] = static_cast<char>(blk.firstTrack);
      entry->text[1] = static_cast<char>(blk.lastTrack);
      entry->text[CDTEXT_SIZEINFO_LANGUAGE] = static_cast<char>(blk.language);
      entry->text[3] = static_cast<char>(blk.characterCode);
      entry->text[4] = static_cast<char>(blk.copyright);
    }
  }
  return head;
}

void Q9CDTEXT_FreeEntries(CDTEXT_ENTRY* entries) {
  while (entries != nullptr) {
    CDTEXT_ENTRY* next = entries->next;
    delete entries;
    entries = next;
  }
}

BYTE* Q9CDTEXT_PacksToData(DWORD symbols, DWORD* dataBytes, const BYTE* block) {
  if (dataBytes != nullptr) *dataBytes = 0;
  if (block == nullptr || dataBytes == nullptr || symbols % 4 != 0) return nullptr;
  // The caller's symbol count states the packs size, which bounds what is read of its block.
  const size_t statedPackBytes = size_t(symbols) / 4 * 3;
  const uint8_t* packs = nullptr;
  size_t packBytes = 0;
  if (!cdtext::StripReadTocPrefix(block, statedPackBytes + 4, &packs, &packBytes) || packBytes != statedPackBytes) {
    return nullptr;
  }
  // Only packs that pass their CRC go into the lead-in; none passing gives no lead-in data.
  std::vector<uint8_t> valid;
  valid.reserve(packBytes);
  for (size_t at = 0; at + cdtext::kPackBytes <= packBytes; at += cdtext::kPackBytes)
    if (cdtext::PackCrcValid(packs + at)) valid.insert(valid.end(), packs + at, packs + at + cdtext::kPackBytes);
  if (valid.empty()) return nullptr;
  const std::vector<uint8_t> data = cdtext::PacksToSubchannel(valid.data(), valid.size());
  if (data.empty()) return nullptr;
  BYTE* out = CopyOut(data);
  if (out != nullptr) *dataBytes = static_cast<DWORD>(data.size());
  return out;
}

BYTE* Q9CDTEXT_DataToPacks(const BYTE* data, DWORD dataBytes, DWORD* packBytes) {
  if (packBytes != nullptr) *packBytes = 0;
  if (data == nullptr || packBytes == nullptr) return nullptr;
  const std::vector<uint8_t> packs = cdtext::SubchannelToPacks(data, dataBytes);
  if (packs.empty()) return nullptr;
  BYTE* out = CopyOut(packs);
  if (out != nullptr) *packBytes = static_cast<DWORD>(packs.size());
  return out;
}

void Q9CDTEXT_FreeBlock(BYTE* block) { std::free(block); }
