// The audio of a CD track read through the recording engine into a WAVE file (44.1 kHz, 16-bit stereo
// samples as the disc holds them), for the desktop's player.
#pragma once

#include <functional>

#include "wintypes.h"

// Texts of playing CD tracks.
enum : UINT {
  IDS_SRC_AUDIO_NO_ENGINE_DRIVE = 6472000,  // the drive is none the engine lists
  IDS_SRC_AUDIO_READ_FAILED = 6472001,      // "%d" track, "%s" reason
  IDS_SRC_AUDIO_NO_PLAYER = 6472002,        // "%s" the file
  IDS_SRC_AUDIO_NO_TEMP = 6472003,
  IDS_SRC_AUDIO_READING = 6472004,          // "%d" track: the progress window's title
};

// Reads the blocks [start, start + length) of the audio track on the drive into path: written beside it
// and renamed over it only when whole. keepGoing (may be empty) gets the blocks read so far and ends the
// read with false. FALSE with the reason (empty when stopped) on failure; nothing is left behind.
BOOL ReadTrackAudioToWave(int adapter, int target, int lun, DWORD start, DWORD length, const CString& path,
                          const std::function<bool(DWORD done)>& keepGoing, CString& reason);

// Where the audio of track n is put for playing: a file of its own in the user's private temporary
// folder, recorded as a temporary file (empty when that folder cannot be made).
CString TrackAudioPath(int track);

// Plays an audio track: its audio read into TrackAudioPath(track) and opened with the desktop's player.
// Every failure is told with its reason; FALSE then.
BOOL PlayTrackAudio(int adapter, int target, int lun, int track, DWORD start, DWORD length);
