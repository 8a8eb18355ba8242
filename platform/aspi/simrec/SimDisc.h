// The medium of a simulated recorder and the disc file it lives in.
//
// Disc file: a 1 MiB text header ("TESSARO SIMULATED DISC 1", then one "key value" line each, NUL
// padded), followed by the blocks of the program area by address: 2352 bytes a block on CD media
// (a data block keeps its 2048 user bytes at offset 16), 2048 bytes on DVD media. Unwritten blocks are
// holes of the sparse file. The header is rewritten whenever the disc structure changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simrec {

enum class Medium { kCdR, kCdRw, kDvdMinusR, kDvdPlusR, kDvdMinusRw, kDvdPlusRw, kCdRom };

// MMC profile of a medium (DVD-RW: 0x14 sequential, 0x13 once formatted for restricted overwrite).
uint16_t ProfileOf(Medium medium, bool formatted);
bool IsCd(Medium medium);
bool IsErasable(Medium medium);
// "cdr", "cdrw", "dvd-r", "dvd+r", "dvd-rw", "dvd+rw"; false for any other name.
bool ParseMedium(const std::string& name, Medium& medium);
const char* MediumName(Medium medium);

constexpr int kCdBlockBytes = 2352;
constexpr int kDvdBlockBytes = 2048;
constexpr int kTrackPregap = 150;         // blocks before index 1 of a track written track at once
constexpr int kFirstSessionGap = 11400;   // lead-out 6750 + lead-in 4500 + pregap 150
constexpr int kLaterSessionGap = 6900;    // lead-out 2250 + lead-in 4500 + pregap 150
constexpr int kDvdBorderBlocks = 16384;   // lead-in and lead-out of a DVD session (border), 32 MiB
constexpr int kRunOutBlocks = 2;          // added to a data track closed after a track-at-once write
constexpr int32_t kCdLeadInStart = -11635;  // 97:26:65, the ATIP lead-in start of our CD media

// Track modes as READ TRACK INFORMATION gives them.
enum class TrackKind : uint8_t { kAudio, kMode1, kMode2 };

struct SimTrack {
  int number = 1;
  int session = 1;
  TrackKind kind = TrackKind::kMode1;
  uint8_t control = 4;      // Q control nibble: 4 data, 2 copy permitted, 1 pre-emphasis, 8 four channels
  int32_t start = 0;        // address of index 1
  int32_t pregap = 0;       // blocks of index 0 before start
  int32_t length = 0;       // blocks from start, run-out included
  int32_t reserved = 0;     // blocks set aside by RESERVE TRACK (0: none)
  bool closed = false;
  std::vector<int32_t> indexes;  // addresses of index 2, 3, … in order
  std::string isrc;              // 12 characters or empty
  int32_t End() const { return start + length; }
};

struct SimSession {
  int number = 1;
  int32_t leadOut = 0;    // start of the lead-out once closed
  bool closed = false;
};

// One disc. Addresses are logical block addresses (CD: 0 at 00:02:00).
struct SimDisc {
  Medium medium = Medium::kCdR;
  int32_t capacity = 359849;  // last possible lead-out start (CD) or blocks (DVD)
  bool formatted = false;     // DVD+RW / DVD-RW formatted for overwriting
  bool finalized = false;     // no further session may be added
  uint8_t discType = 0x00;    // 0x00 CD-DA or CD-ROM, 0x10 CD-i, 0x20 CD-ROM XA
  std::string mcn;            // 13 digits or empty
  std::string barcode;        // the CD's bar code: 8 characters or empty
  std::vector<uint8_t> cdText;  // 18-byte packs of the lead-in
  std::vector<SimTrack> tracks;
  std::vector<SimSession> sessions;

  int BlockBytes() const { return IsCd(medium) ? kCdBlockBytes : kDvdBlockBytes; }
  bool Blank() const { return tracks.empty(); }
  // The session being written: the last one when it is still open, else none.
  SimSession* OpenSession();
  // A new session numbered after the last.
  SimSession& StartSession();
  // A new track numbered after the last, in the session being written (a new one when none is open).
  SimTrack& AddTrack();
  const SimSession* LastClosedSession() const;
  int ClosedSessions() const;
  // The track still being written (not closed), or null.
  SimTrack* OpenTrack();
  const SimTrack* FindTrack(int number) const;
  // The track holding an address (pregap included), or null.
  const SimTrack* TrackAt(int32_t address) const;
  // Where the next track's index 1 starts, or -1 when the disc takes no more data.
  int32_t NextTrackStart() const;
  // Next writable address of the open track or of a new track; -1 when none.
  int32_t NextWritable() const;
  // Lead-out start of the last closed session, or 0 when none is closed.
  int32_t LastLeadOut() const;
  // Start of the lead-in of the session that would come next (CD), -1 when none.
  int32_t NextLeadIn() const;
};

// A new blank disc of a medium; capacity 0 takes the medium's usual size.
SimDisc MakeBlankDisc(Medium medium, int32_t capacity = 0);

// The disc file. Open() reads the header; the block area is read and written in place.
class DiscFile {
 public:
  DiscFile() = default;
  ~DiscFile();
  DiscFile(const DiscFile&) = delete;
  DiscFile& operator=(const DiscFile&) = delete;

  // Creates a new disc file atomically (temporary file, then rename). False with error set on failure.
  static bool Create(const std::string& path, const SimDisc& disc, std::string& error);
  // Writes a new disc file's header and sizes its block area, into an empty file open for writing.
  static bool WriteNew(int fd, const SimDisc& disc);
  // Reads the header; a header whose tracks overlap, or a block area cut short inside the recorded tracks,
  // is refused. readOnly opens the file for reading only (inspecting a disc file the user may only read).
  bool Open(const std::string& path, std::string& error, bool readOnly = false);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  SimDisc& Disc() { return disc_; }
  const SimDisc& Disc() const { return disc_; }
  // Writes the header back. False on failure.
  bool SaveHeader();
  // Block bytes at an address (BlockBytes() each); unwritten blocks read as zeros.
  bool ReadBlocks(int32_t address, int32_t count, uint8_t* out) const;
  bool WriteBlocks(int32_t address, int32_t count, const uint8_t* data);
  // Blocks up to the highest one ever written (0 when none).
  int64_t WrittenBlocks() const;
  // Drops every block (blanking): the block area becomes holes again.
  bool EraseBlocks();

 private:
  int fd_ = -1;
  std::string path_;
  SimDisc disc_;
};

// Header text of a disc and its parse; Parse fails on a foreign or damaged header.
std::string FormatDiscHeader(const SimDisc& disc);
bool ParseDiscHeader(const std::string& text, SimDisc& disc, std::string& error);
constexpr int64_t kDiscHeaderBytes = 1 << 20;

}  // namespace simrec
