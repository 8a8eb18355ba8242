// The tracks of a disc image (".q9d") as a BIN/CUE pair for outside readers: every track's sectors in
// order, a track's pregap as empty sectors before it (INDEX 00). Only whole 2352-byte sectors go into a
// BIN file; an image holding other sectors is refused, naming the track. Both files are written beside
// their names and renamed only when complete, so a failed export leaves nothing behind.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

struct BinCueTrack {
  int number = 0;
  WORD trackMode = 0;  // TM_CDDA, TM_CDROM or TM_CDXA
  WORD dataMode = 0;   // 7 audio, 8 an unscrambled data sector
  int pregap = 0;      // blocks before index 1
  int blocks = 0;      // blocks from index 1
};

// Writes BIN and CUE (the sheet names the BIN file by its name alone). False with error set on failure;
// tracks, when given, receives the layout written.
bool ExportImageFileAsBinCue(const std::string& image, const std::string& bin, const std::string& cue,
                             std::string& error, std::vector<BinCueTrack>* tracks = nullptr);

// Writes the user data of a data track (2048 bytes a block, every block of the track) to out, so that
// outside readers (isoinfo, osirrox) can read its file system; raw sectors give their Mode 1 or Mode 2
// Form 1 user data. The file is written beside its name and renamed when complete. blocks, when given,
// receives the number of blocks written.
bool ExportDataTrackUserData(const std::string& image, int track, const std::string& out, std::string& error,
                             int* blocks = nullptr);
