// The CDPLUS folder's files: INFO.CDP (one sector naming the languages) and one SUB_INFO file per language
// with the album's and every track's texts, numbers and picture references.
#pragma once

#include <cstdint>
#include <string>

#include "CdExtraProject.h"

namespace xtra {

inline constexpr size_t kSubInfoHeaderBytes = 46;
inline constexpr size_t kMaxTextItem = 255;

// Writes the SUB_INFO file of every language (in memory): the counting pass (pass 0) fixes each file's
// item count and byte total; later passes write the laid-out picture starts and sizes. 0 on success.
int WriteSubInfoFiles(CCdExtraProject& project);

// The SUB_INFO file of one language as it stands at the language's pass.
std::string BuildSubInfo(const CCdExtraProject& project, const CLanguageEntry& language, bool laidOut,
                         uint32_t* itemCount);

// The 2048 bytes of INFO.CDP, with the laid-out starts and sizes of the SUB_INFO files.
void MakeInfoCdp(const CCdExtraProject& project, uint8_t* sector);

// The album title as INFO.CDP holds it: upper case, blank, A-Z, 0-9 and "_" only, blank-padded to 16.
std::string InfoCdpTitle(const std::string& title);

}  // namespace xtra
