// A track's video: analysis when it is set, and the MPEG stream the disc takes (the source itself when
// it fits the disc's standard, else a conversion, remembered in the cache "ZEB_Video.ini").
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "VcdInstance.h"
#include "DiscFit.h"
#include "VideoConvert.h"

namespace vidora {

struct Module;

// Analyses a file (AnalyseSource: once per file and change) and makes it the instance's source. A file that
// is not a usable video is refused with the "Invalid MPEG stream" message, a damaged one when the user
// leaves it out, a reading the user cancelled without a word; the instance is then unchanged. With convert,
// a source that does not fit the disc (or whose rate is the user's choice) goes through GetAviMpeg with
// the encode dialog (the cache used unless ignoreCache).
bool SetSourceFile(CVcdInstance& instance, const std::string& path, bool superVcd, bool convert = false,
                   bool ignoreCache = false);

// Makes the disc's stream of the instance's source: the cached conversion unless ignoreCache, else the
// encode dialog (unless noDialog, or nobody answers: then its defaults and "Encode now") and the
// conversion into the chosen file with its progress window. 1 with the file in path (at least 256 bytes,
// may be null) when a conversion was made or found; 0 when none was needed, the user chose to encode
// later, the dialog's choice was found in the cache, or the conversion failed (its reason shown) or was
// cancelled.
int GetAviMpeg(Module& module, CVcdInstance& instance, char* path, bool noDialog, bool ignoreCache);

// Why a source is refused that is reached through link: the link and the user who owns it.
std::string ThroughLinkText(const RefusedLink& link);

// A track's source opened for the build as it was set (OpenNotedFile): fd, or -1 with the reason in reason
// ("path: why", naming the symbolic link of another user it was reached through).
struct TrackSource {
  TrackSource(const CVcdInstance& instance, std::string& reason);
  ~TrackSource();
  TrackSource(const TrackSource&) = delete;
  TrackSource& operator=(const TrackSource&) = delete;
  int fd = -1;
};

// Whether a file can be a track's source; shows the "Invalid MPEG stream" message when not, and asks what
// to do with a damaged one.
bool CheckVideoFile(const std::string& path);

// What the source needs before it goes onto the disc, by one rule (video::NeededConversion on the
// instance's analysis, its double-rate choice and its re-encoding choice).
using video::Conversion;
Conversion NeededConversion(const CVcdInstance& instance, bool superVcd);
// Whether the source must be converted for the disc.
bool NeedsConversion(const CVcdInstance& instance, bool superVcd);
// Whether its video is re-encoded (not copied into the disc's multiplex).
bool IsConversionNeeded(const CVcdInstance& instance, bool superVcd);

// Whether the source is MPEG-1 at a Video CD's picture that a single-speed player's buffer cannot keep
// fed over some stretch of it.
bool AboveSingleRate(const CVcdInstance& instance);
// Whether MPEG-2 at a Super Video CD's picture runs faster in places than the disc's rate (so it is encoded
// again).
bool AboveSuperVideoCdRate(const CVcdInstance& instance);

// What the encode dialog shows and offers for a source: the standard, resolution and rate of what will
// be built, and which of them a choice changes (the standard and resolution only when the video is
// re-encoded whatever the rate; the rate also when it decides between a copy at the double rate and a
// re-encoding at the single rate).
struct EncodeChoice {
  bool pal = true, highResolution = true, doubleSpeed = false;
  bool standardOpen = false, rateOpen = false;
};
EncodeChoice ChoiceFor(const CVcdInstance& instance, bool superVcd);

// The flags a conversion is made and cached with: the instance's for a re-encoding (the source's standard
// when only the rate was open), the source's own standard and rate when only the multiplex or the audio
// changes.
CVcdInstance TargetFlags(const CVcdInstance& instance, bool superVcd);
video::ConvertParams ParamsFor(const CVcdInstance& instance, bool superVcd);
// The frame rate the track plays at on the disc: the target's when re-encoded, else the source's.
double OutputFrameRate(const CVcdInstance& instance, bool superVcd);

// The cache "ZEB_Video.ini": the conversion of the instance's source for its flags when both files are
// as they were stored (a stale entry is removed), else empty; and the store of a finished conversion,
// which first sweeps the section's stale entries.
std::string CachedConversion(const CVcdInstance& instance, bool superVcd);
void StoreConversion(const CVcdInstance& instance, bool superVcd, const std::string& output);
// Converts the source into output after the free-space check; stores the result in the cache. FFmpeg's
// warnings and errors go into the conversion's log, output + ".log". The reason of a failure in error,
// beginning with the plug-in's message (and naming the log when there is one: its path then in failedLog too).
video::ConvertResult ConvertTrack(const CVcdInstance& instance, bool superVcd, const std::string& output,
                                  const std::function<bool(double)>& progress, std::string& error,
                                  std::string* failedLog = nullptr);

// The MPEG stream of a track for the disc: the source, the cached conversion, or a new conversion into
// folder (progress(fraction) answers false to cancel). Empty with a reason in error when none.
std::string MpegForTrack(const CVcdInstance& instance, bool superVcd, const std::string& folder,
                         const std::function<bool(double)>& progress, std::string& error, bool* cancelled,
                         std::string* failedLog = nullptr);

// The folder chosen for converted files: the program's "Temporary Files" folder when it exists, else
// fallback, else the system's temporary folder.
std::string ChosenConversionFolder(const std::string& fallback);
// Where converted files go: the private folder inside the chosen one (PrivateWorkFolder); empty when it
// cannot be made.
std::string ConversionFolder(const std::string& fallback);

// The cache's section for a target ("VideoCD", "xVideoCD", "SVCD_HIRES_PAL", …).
std::string CacheSection(const CVcdInstance& instance, bool superVcd);
// "%x_%x_%x" of size and modification time (low and high 32 bits of the Windows file time); empty when
// the file is missing.
std::string FileStamp(const std::string& path);
std::string FileStamp(const struct stat& st);
// The name a conversion is proposed under: the source's file name up to its first dot, then ".mpg"
// (".svd" for a Super Video CD), with "_N" added while that name is taken.
std::string ProposeOutputName(const std::string& source, const std::string& folder, bool superVcd);
// A path without the extension of its file name (never cut inside a folder name).
std::string WithoutExtension(const std::string& path);

}  // namespace vidora
