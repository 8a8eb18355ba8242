// Code page 850 to Unicode, for the UDF names of nodes that exist in the ISO 9660 tree only.
#pragma once

#include <cstdint>

namespace lumvol {

char16_t Cp850ToUnicode(uint8_t c);

}  // namespace lumvol
