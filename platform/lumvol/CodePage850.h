// Code page 850 and Unicode: UDF names of nodes that exist in the ISO 9660 tree only, ISO 9660 labels.
#pragma once

#include <cstdint>

namespace lumvol {

char16_t Cp850ToUnicode(uint8_t c);
// The code page 850 byte of a character, or 0 when the code page lacks it.
uint8_t UnicodeToCp850(char32_t c);

}  // namespace lumvol
