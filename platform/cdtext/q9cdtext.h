// The CD-Text calls of the disc image code: parse, convert and free CD-Text packs. Blocks handed in
// carry the READ TOC prefix (u16 big-endian packs size + 2, two zero bytes, then the packs); lead-in data
// is the R-W subchannel form of cdtext.h, 96 bytes a block.
#pragma once

#include "wintypes.h"

// One node of the list Q9CDTEXT_ParsePacks returns, in block order; within a block the texts in pack
// type and track order, then the block's size entry.
// kind: pack type - 0x80 (0 title, 1 performer, ..., 14 UPC/ISRC); 15 the block's size information.
// text: the text in UTF-8, NUL-terminated, cut on a character boundary to fit. For kind 15 it is a
// binary record: [0] first track, [1] last track, [2] language code, [3] character code, [4] copyright.
struct CDTEXT_ENTRY {
  DWORD kind;
  BYTE block;
  BYTE track;  // 0 = the disc
  char text[309];
  CDTEXT_ENTRY* next;
};

enum : DWORD { CDTEXT_KIND_TITLE = 0, CDTEXT_KIND_PERFORMER = 1, CDTEXT_KIND_SIZEINFO = 15 };
constexpr int CDTEXT_SIZEINFO_LANGUAGE = 2;  // byte of a kind-15 text holding the block's language

// Entries of a prefixed block of blockBytes bytes; null when the prefix does not fit the block or no
// text or size entry could be read. Free with Q9CDTEXT_FreeEntries.
CDTEXT_ENTRY* Q9CDTEXT_ParsePacks(const BYTE* block, DWORD blockBytes);
void Q9CDTEXT_FreeEntries(CDTEXT_ENTRY* entries);

// Lead-in data for a prefixed block; symbols is the packs size x 4 / 3 and must agree with the prefix.
// *dataBytes gets the data size (a multiple of 96). Null on failure. Free with Q9CDTEXT_FreeBlock.
BYTE* Q9CDTEXT_PacksToData(DWORD symbols, DWORD* dataBytes, const BYTE* block);
// One cycle of packs (without prefix) from lead-in data; *packBytes gets their size. Null when the data
// holds no valid pack. Free with Q9CDTEXT_FreeBlock.
BYTE* Q9CDTEXT_DataToPacks(const BYTE* data, DWORD dataBytes, DWORD* packBytes);
void Q9CDTEXT_FreeBlock(BYTE* block);
