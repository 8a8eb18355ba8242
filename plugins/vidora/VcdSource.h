// A track's video: analysis when it is set, and the MPEG stream the disc takes (the source itself when
// it fits the disc's standard, else a conversion, remembered in the cache "ZEB_Video.ini").
#pragma once

#include <functional>
#include <string>

#include "VcdInstance.h"

namespace vidora {

// Analyses a file and makes it the instance's source. A file that is not a usable video is refused with
// the "Invalid MPEG stream" message; the instance is then unchanged.
bool SetSourceFile(CVcdInstance& instance, const std::string& path, bool superVcd);

// Whether a file can be a track's source; shows the "Invalid MPEG stream" message when not.
bool CheckVideoFile(const std::string& path);

// Whether the source must be converted for the disc.
bool NeedsConversion(const CVcdInstance& instance, bool superVcd);

// The MPEG stream of a track for the disc: the source, the cached conversion, or a new conversion into
// folder (progress(fraction) answers false to cancel). Empty with a reason in error when none.
std::string MpegForTrack(const CVcdInstance& instance, bool superVcd, const std::string& folder,
                         const std::function<bool(double)>& progress, std::string& error, bool* cancelled);

// The folder for converted files: the program's "Temporary Files" folder when it exists, else fallback,
// else the system's temporary folder.
std::string ConversionFolder(const std::string& fallback);

// The cache's section for a target ("VideoCD", "xVideoCD", "SVCD_HIRES_PAL", …).
std::string CacheSection(const CVcdInstance& instance, bool superVcd);
// "%x_%x_%x" of size and modification time (low and high 32 bits of the Windows file time); empty when
// the file is missing.
std::string FileStamp(const std::string& path);
// The name a conversion is proposed under: the source's file name up to its first dot, then ".mpg"
// (".svd" for a Super Video CD), with "_N" added while that name is taken.
std::string ProposeOutputName(const std::string& source, const std::string& folder, bool superVcd);
// A path without the extension of its file name (never cut inside a folder name).
std::string WithoutExtension(const std::string& path);

}  // namespace vidora
