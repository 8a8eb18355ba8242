// CD-Text of the lead-in: the texts of a disc in up to eight language blocks, their 18-byte packs (the
// MMC CD-TEXT pack layout, as READ TOC/PMA/ATIP format 5 returns them) and the raw R-W subchannel form
// of those packs, 96 bytes a block, as they are written in the lead-in.
//
// Pack: byte 0 pack type (0x80-0x8F), byte 1 track number of the first character in the pack (bit 7,
// the extension flag, is 0), byte 2 sequence counter (per block, from 0), byte 3 DBCC bit (7), block
// number (6-4) and character position (3-0: characters of the current text in earlier packs, 15 for 15
// or more), bytes 4-15 text, bytes 16-17 CRC-16 (x^16+x^12+x^5+1 over bytes 0-15, inverted, big-endian).
// Each block ends with three size-information packs (0x8F).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cdtext {

constexpr size_t kPackBytes = 18;
constexpr size_t kPackTextBytes = 12;
constexpr int kMaxBlocks = 8;
constexpr int kMaxPacksPerBlock = 256;  // the sequence counter is one byte
constexpr int kMaxTrack = 99;
constexpr size_t kSymbolsPerPack = 24;  // 6-bit R-W symbols of one pack
constexpr size_t kSubchannelBlockBytes = 96;
constexpr size_t kPacksPerSubchannelBlock = 4;
// Largest packs size a READ TOC prefix can describe (its length field holds the size + 2).
constexpr size_t kMaxPrefixedPackBytes = 0xFFFF - 2;

enum PackType : uint8_t {
  kTitle = 0x80,
  kPerformer = 0x81,
  kSongwriter = 0x82,
  kComposer = 0x83,
  kArranger = 0x84,
  kMessage = 0x85,
  kDiscId = 0x86,
  kGenre = 0x87,
  kTocInfo = 0x88,
  kTocInfo2 = 0x89,
  kClosedInfo = 0x8D,
  kUpcIsrc = 0x8E,
  kSizeInfo = 0x8F,
};

// True for the pack types that carry NUL-terminated texts handled here: 0x80-0x86 and 0x8E.
bool IsTextPackType(uint8_t packType);

enum CharacterCode : uint8_t {
  kIso8859_1 = 0x00,
  kAscii = 0x01,
  kMsJis = 0x80,  // double-byte (Shift JIS, code page 932)
};

// Language codes of the blocks (EBU Tech 3264 appendix 3); a few in use here.
namespace language {
constexpr uint8_t kUnknown = 0x00;
constexpr uint8_t kGerman = 0x08;
constexpr uint8_t kEnglish = 0x09;
constexpr uint8_t kSpanish = 0x0A;
constexpr uint8_t kFrench = 0x0F;
constexpr uint8_t kItalian = 0x15;
constexpr uint8_t kDutch = 0x1D;
constexpr uint8_t kJapanese = 0x69;
}  // namespace language

// Block language code for a locale name ("de", "de_DE.UTF-8", "fr-CA"); kUnknown when not listed.
uint8_t LanguageCodeForLocale(std::string_view locale);
// Block language code for the user's locale (LC_ALL, LC_MESSAGES, LANG in that order).
uint8_t UserLanguageCode();

// One text of a block: pack type (IsTextPackType), track (0 = the disc) and the text in UTF-8.
struct TextItem {
  uint8_t packType = kTitle;
  uint8_t track = 0;
  std::string text;

  bool operator==(const TextItem&) const = default;
};

// One language block. Items are kept in pack type order, the disc first, then the tracks.
struct Block {
  uint8_t language = language::kEnglish;
  CharacterCode characterCode = kIso8859_1;
  uint8_t copyright = 0;  // size-information byte 3 as stored (0 none, 3 copyrighted)
  uint8_t firstTrack = 1;
  uint8_t lastTrack = 1;
  std::vector<TextItem> items;
  bool hasSizeInfo = true;  // false when read from packs whose size information was missing

  // The item's text, empty when absent.
  const std::string& Text(uint8_t packType, uint8_t track) const;
  void SetText(uint8_t packType, uint8_t track, std::string text);
};

enum class BuildError {
  kNone,
  kNoBlocks,           // no block, or more than kMaxBlocks
  kBadTrackRange,      // first track 0, last below first, or above 99
  kTrackOutOfRange,    // an item's track is neither 0 nor within first..last
  kBadPackType,        // an item of a pack type that is not a text type, or a disc-only type on a track
  kUnencodable,        // a text holds NUL or a character the block's character code cannot hold
  kTooMuchText,        // more than 256 packs in a block
};

// Packs of all blocks in order (block 0 first), each block ending with its size information. Texts equal
// to the previous track's text of the same type are sent as TAB. Fails with nothing written to packs.
BuildError BuildPacks(const std::vector<Block>& blocks, std::vector<uint8_t>& packs);

// What ParsePacks skipped.
struct ParseReport {
  int packs = 0;          // packs in the input
  int badCrc = 0;         // refused for their CRC
  int badHeader = 0;      // refused for type, extension flag, or a sequence number already seen
  int brokenTexts = 0;    // texts dropped because a pack of theirs was missing or they never ended
  int droppedTexts = 0;   // texts beyond track 99 or not decodable in the block's character code
};

// Blocks read from packs (trailing partial pack ignored): result[b] is block b, up to the highest
// block that had a valid pack (blocks in between come out empty). Packs with a bad CRC or header are
// skipped; texts are rebuilt by the track numbers and character positions of the packs, a TAB text is
// the previous track's. Never reads outside [packs, packs + bytes).
std::vector<Block> ParsePacks(const uint8_t* packs, size_t bytes, ParseReport* report = nullptr);

// CRC of a pack as stored in its bytes 16-17 (inverted CRC-16 of bytes 0-15).
uint16_t PackCrc(const uint8_t* pack);
bool PackCrcValid(const uint8_t* pack);

// The READ TOC form: u16 big-endian (packs size + 2), two zero bytes, the packs. Empty when the packs
// are too many for the length field.
std::vector<uint8_t> AddReadTocPrefix(const uint8_t* packs, size_t bytes);
// The packs inside a prefixed block of blockBytes; false when the length field does not fit the block.
bool StripReadTocPrefix(const uint8_t* block, size_t blockBytes, const uint8_t** packs, size_t* packBytes);

// Lead-in R-W data: each pack as 24 six-bit symbols (one a byte, bits 5-0, most significant bits of the
// pack first; bits 7-6 zero), four packs a 96-byte block. The pack sequence is repeated until it fills
// whole blocks, so the data can be sent again and again. Empty for no packs or a partial pack.
std::vector<uint8_t> PacksToSubchannel(const uint8_t* packs, size_t bytes);
// One cycle of packs from lead-in R-W data (any length; a trailing partial pack is ignored): the packs
// with a valid CRC, each (block, sequence number) once, first copy wins, in block and sequence order.
std::vector<uint8_t> SubchannelToPacks(const uint8_t* data, size_t bytes);

}  // namespace cdtext
