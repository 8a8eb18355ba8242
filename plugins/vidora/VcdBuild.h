// ZEB_Build of the plug-in: for the album, the authoring script and the whole disc's track images; for a
// track, its image moved to the host's file. And the album's name as the disc's labels take it.
#pragma once

#include <string>

#include "VcdModule.h"

namespace vidora {

using HostProgress = int (*)(int upper, const char* text, int jobPercent, int second);

inline constexpr DWORD kBuildFullImage = 0x40;
inline constexpr int kBuildCancelled = 0xFFFF;
// The upper percent with which the progress callback takes a note for the write's CD log, not a step.
inline constexpr int kBuildProgressNote = -2;
// The same for a note naming a file of the build (text: the note, a NUL, the file's path): the host keeps the
// file beside the CD log and names that copy in the place of the note's last "%s".
inline constexpr int kBuildProgressFileNote = -3;

// 1 built, 0 failed, 0xFFFF cancelled.
int BuildInstance(Module& module, CVcdInstance& instance, char** fileNames, const char* workFolder,
                  HostProgress progress, DWORD flags, std::string& error);

// The script's text for the module's instances (sorted); false with error when a track has no stream or
// a field cannot be written.
bool MakeScript(Module& module, const std::string& workFolder, DWORD flags, HostProgress progress, std::string& text,
                std::string& error, bool* cancelled);

// The album name as the Joliet label takes it: without :\/?*<>|", CR, LF and tab, at most 16 characters.
std::string CleanAlbumName(const std::string& name);

// Blocks of the album's data track before the MPEG tracks.
DWORD AlbumVolumeBlocks(const Module& module);

// A file the build can take: a path that is set, starts with no control character (those mark a file
// not chosen) and can be read.
bool Readable(const std::string& path);

// ceil(size / 2352), less the 150-block pregap when the file holds 150 whole blocks; 0 for a missing file.
DWORD MeasureBuiltLength(const std::string& path, bool* exists);

}  // namespace vidora
