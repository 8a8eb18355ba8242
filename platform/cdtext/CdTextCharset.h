// Conversion of CD-Text texts between UTF-8 and the block character codes.
#pragma once

#include <string>
#include <string_view>

#include "cdtext.h"

namespace cdtext {

// Bytes of one character in a text of this pack type in a block of this character code.
size_t CharacterWidth(uint8_t packType, CharacterCode code);
// The character code a text of this pack type is stored in (disc id and UPC/ISRC are always ASCII).
CharacterCode StoredCharacterCode(uint8_t packType, CharacterCode blockCode);

// UTF-8 to stored bytes (no terminator). False for NUL or other control characters, characters the code
// cannot hold, or invalid UTF-8. MS-JIS texts come out as double-byte characters only.
bool EncodeText(std::string_view utf8, CharacterCode code, std::string& out);
// Stored bytes (no terminator) to UTF-8. False when the bytes are not valid in the code.
bool DecodeText(std::string_view stored, CharacterCode code, std::string& utf8);

}  // namespace cdtext
