// The info file "$LYRLAP$.INF" in the root of every disc of a spanned set: an INI text with CR LF line
// ends. [LayerlapInfo] names the disc; one "Split File n" section per part of a split file on this disc;
// [DiscLayout] "Layout=embedded", followed by the layout block of the set (written by the data-disc job,
// not read back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kLayerlapInfoName = "$LYRLAP$.INF";
inline constexpr const char* kLayerlapProgramName = "LAYERLAP.EXE";
inline constexpr const char* kLayerlapAutorunSource = "LLAUTORN.INF";
// The restore program's layout text and skin bitmap, beside it on every disc.
inline constexpr const char* kLayerlapLayoutName = "Layout.Layerlap2";
inline constexpr const char* kLayerlapSkinName = "Layerlap2";
// A part is a whole number of 2048-byte blocks below 4 GiB (the last part of a file may end inside one).
inline constexpr uint64_t kMaxLayerlapChunk = 0xFFFFF800ull;
// The restore reads this much of an info file at most: the sections come before the layout block.
inline constexpr size_t kMaxLayerlapInfoRead = 256 * 1024;
// Longest text value taken from an info file (the reader's 260-character buffers).
inline constexpr size_t kMaxLayerlapValue = 259;

struct LayerlapChunkInfo {
  std::string fileName;   // the split file's name
  std::string filePath;   // the folder that held it when the set was written
  std::string cdFile;     // the part's file name on this disc
  std::string cdPath;     // its folder below the root, backslash-separated, no leading backslash
  uint64_t size = 0;      // the whole file
  uint64_t chunkSize = 0; // this part
  unsigned part = 0;      // from 1
  unsigned firstDisc = 0;
  unsigned lastDisc = 0;
  std::string nextVolume;   // only when this disc is not the file's last
  std::string firstVolume;  // the label of the file's first disc
};

struct LayerlapInfo {
  std::string volumeLabel;
  unsigned disc = 0;
  unsigned discCount = 0;
  std::vector<LayerlapChunkInfo> chunks;
};

// The text up to and including "[DiscLayout]" / "Layout=embedded" (the layout block is appended after it).
// A section whose names hold control characters, or blanks or quotes at their ends, has "Escaped=1" and
// its names' such characters and '%' as "%XX"; the reader takes them back, so a name never splits a key.
std::string ComposeLayerlapInfo(const LayerlapInfo& info);

// Reads [LayerlapInfo] and the sections "Split File 1" and "Split File 2" (the second only when the first
// has a FileName), by private-profile rules: names without regard to case, the first match counts, blanks
// around names and values trimmed, ';' lines are comments, values cut to 259 characters. Numbers are read
// strictly (decimal digits only; anything else, or an overflow, leaves the field 0 and the record is then
// refused by CheckLayerlapChunk). Reading stops at the layout block.
LayerlapInfo ParseLayerlapInfo(std::string_view text);

// Null when the part is sound; else why it is refused (English, for logs): a FileName that breaks
// IsLayerlapFileName, part names (CDFile, CDPath) with separators, ".." or control characters, parts out
// of order, a disc beyond 99, a part of 4 GiB or more, a size that the parts cannot hold.
const char* CheckLayerlapChunk(const LayerlapChunkInfo& chunk);
// A name from outside that may become one host path component (the parts' names on the disc).
bool IsSafeLayerlapName(std::string_view name);

// The split file's own name (FileName) names no path on the disc: it only starts the name the restore's
// Save As dialog proposes. Any name is taken but one with a '/' (or a zero byte), "." and "..", or one
// longer than the reader's 259 characters. The writer records LayerlapFileNameOf its source's name, which
// always passes; the restore proposes ProposedLayerlapFileName of it.
bool IsLayerlapFileName(std::string_view name);
std::string LayerlapFileNameOf(std::string_view sourceName);
// The name as one name of this system: control characters (and a '/') made '_', at most 255 bytes of
// whole characters; never empty, "." or "..".
std::string ProposedLayerlapFileName(std::string_view fileName);
// CDPath as host path components (backslashes and slashes separate); false when any component is unsafe
// or the path is absolute.
bool SplitLayerlapPath(std::string_view cdPath, std::vector<std::string>& out);
