#include "SimDisc.h"

#include "FilePlace.h"
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace simrec {

namespace {

struct MediumInfo {
  Medium medium;
  const char* name;
  uint16_t profile;
  int32_t capacity;
};

constexpr MediumInfo kMedia[] = {
    {Medium::kCdR, "cdr", 0x09, 359849},
    {Medium::kCdRw, "cdrw", 0x0A, 359849},
    {Medium::kDvdMinusR, "dvd-r", 0x11, 2298496},
    {Medium::kDvdPlusR, "dvd+r", 0x1B, 2295104},
    {Medium::kDvdMinusRw, "dvd-rw", 0x14, 2298496},
    {Medium::kDvdPlusRw, "dvd+rw", 0x1A, 2295104},
    {Medium::kCdRom, "cdrom", 0x08, 359849},
};

const MediumInfo& Info(Medium medium) {
  for (const MediumInfo& info : kMedia)
    if (info.medium == medium) return info;
  return kMedia[0];
}

int32_t AlignUp16(int32_t value) { return (value + 15) & ~15; }

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool Unhex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
    bytes.push_back(uint8_t(value));
  }
  return true;
}

}  // namespace

uint16_t ProfileOf(Medium medium, bool formatted) {
  if (medium == Medium::kDvdMinusRw && formatted) return 0x13;
  return Info(medium).profile;
}
bool IsCd(Medium medium) {
  return medium == Medium::kCdR || medium == Medium::kCdRw || medium == Medium::kCdRom;
}
bool IsErasable(Medium medium) {
  return medium == Medium::kCdRw || medium == Medium::kDvdMinusRw || medium == Medium::kDvdPlusRw;
}
bool ParseMedium(const std::string& name, Medium& medium) {
  for (const MediumInfo& info : kMedia)
    if (name == info.name) {
      medium = info.medium;
      return true;
    }
  return false;
}
const char* MediumName(Medium medium) { return Info(medium).name; }

SimSession* SimDisc::OpenSession() {
  if (!sessions.empty() && !sessions.back().closed) return &sessions.back();
  return nullptr;
}

SimSession& SimDisc::StartSession() {
  SimSession session;
  session.number = int(sessions.size()) + 1;
  sessions.push_back(session);
  return sessions.back();
}

SimTrack& SimDisc::AddTrack() {
  if (!OpenSession()) StartSession();
  SimTrack t;
  t.number = int(tracks.size()) + 1;
  t.session = int(sessions.size());
  tracks.push_back(t);
  return tracks.back();
}

const SimSession* SimDisc::LastClosedSession() const {
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
    if (it->closed) return &*it;
  return nullptr;
}

int SimDisc::ClosedSessions() const {
  return int(std::count_if(sessions.begin(), sessions.end(), [](const SimSession& s) { return s.closed; }));
}

SimTrack* SimDisc::OpenTrack() {
  if (!tracks.empty() && !tracks.back().closed) return &tracks.back();
  return nullptr;
}

const SimTrack* SimDisc::FindTrack(int number) const {
  for (const SimTrack& track : tracks)
    if (track.number == number) return &track;
  return nullptr;
}

const SimTrack* SimDisc::TrackAt(int32_t address) const {
  for (const SimTrack& track : tracks)
    if (address >= track.start - track.pregap && address < track.start + std::max(track.length, track.reserved))
      return &track;
  return nullptr;
}

int32_t SimDisc::LastLeadOut() const {
  const SimSession* session = LastClosedSession();
  return session ? session->leadOut : 0;
}

int32_t SimDisc::NextTrackStart() const {
  // Overwritable and pressed media take no appended tracks.
  if (finalized || medium == Medium::kDvdPlusRw || medium == Medium::kCdRom) return -1;
  int32_t start = 0;
  if (!tracks.empty()) {
    const SimTrack& last = tracks.back();
    int32_t end = last.start + std::max(last.length, last.reserved);
    bool sessionOpen = !sessions.empty() && !sessions.back().closed;
    if (IsCd(medium)) {
      if (sessionOpen) start = end + kTrackPregap;
      else start = LastLeadOut() + (ClosedSessions() == 1 ? kFirstSessionGap : kLaterSessionGap);
    } else {
      start = sessionOpen ? end : AlignUp16(LastLeadOut());
    }
  }
  return start < capacity ? start : -1;
}

int32_t SimDisc::NextWritable() const {
  if (!tracks.empty() && !tracks.back().closed) {
    const SimTrack& open = tracks.back();
    if (open.reserved && open.length >= open.reserved) return -1;
    return open.start + open.length;
  }
  return NextTrackStart();
}

int32_t SimDisc::NextLeadIn() const {
  if (!IsCd(medium) || finalized) return -1;
  if (ClosedSessions() == 0) return kCdLeadInStart;
  int32_t start = NextTrackStart();
  return start < 0 ? -1 : start - kTrackPregap - 4500;
}

SimDisc MakeBlankDisc(Medium medium, int32_t capacity) {
  SimDisc disc;
  disc.medium = medium;
  disc.capacity = capacity > 0 ? capacity : Info(medium).capacity;
  return disc;
}

std::string FormatDiscHeader(const SimDisc& disc) {
  std::ostringstream out;
  out << "TESSARO SIMULATED DISC 1\n";
  out << "medium " << MediumName(disc.medium) << "\n";
  out << "capacity " << disc.capacity << "\n";
  out << "formatted " << int(disc.formatted) << "\n";
  out << "finalized " << int(disc.finalized) << "\n";
  out << "disctype " << int(disc.discType) << "\n";
  out << "mcn " << (disc.mcn.empty() ? "-" : disc.mcn) << "\n";
  if (!disc.barcode.empty()) out << "barcode " << disc.barcode << "\n";
  out << "cdtext " << (disc.cdText.empty() ? "-" : Hex(disc.cdText)) << "\n";
  for (const SimSession& s : disc.sessions)
    out << "session " << s.number << " " << s.leadOut << " " << int(s.closed) << "\n";
  for (const SimTrack& t : disc.tracks) {
    out << "track " << t.number << " " << t.session << " " << int(t.kind) << " " << int(t.control) << " "
        << t.start << " " << t.pregap << " " << t.length << " " << t.reserved << " " << int(t.closed) << " "
        << (t.isrc.empty() ? "-" : t.isrc) << " ";
    if (t.indexes.empty()) out << "-";
    for (size_t i = 0; i < t.indexes.size(); ++i) out << (i ? "," : "") << t.indexes[i];
    out << "\n";
  }
  out << "end\n";
  return out.str();
}

namespace {

// A track's index list: comma-separated decimal numbers that fit 32 bits, at most 98 of them.
bool ParseIndexList(const std::string& text, std::vector<int32_t>& out) {
  size_t at = 0;
  while (true) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || value < INT32_MIN ||
        value > INT32_MAX || out.size() >= 98)
      return false;
    out.push_back(int32_t(value));
    if (comma == text.size()) return true;
    at = comma + 1;
  }
}

}  // namespace

bool ParseDiscHeader(const std::string& text, SimDisc& disc, std::string& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "TESSARO SIMULATED DISC 1") {
    error = "not a simulated disc file";
    return false;
  }
  SimDisc result;
  bool ended = false;
  while (!ended && std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    bool ok = true;
    if (key == "medium") {
      std::string name;
      fields >> name;
      ok = ParseMedium(name, result.medium);
    } else if (key == "capacity") {
      ok = bool(fields >> result.capacity) && result.capacity > 0 && result.capacity <= 16 * 1024 * 1024;
    } else if (key == "formatted" || key == "finalized" || key == "disctype") {
      int value = 0;
      ok = bool(fields >> value) && value >= 0 && value <= 255;
      if (key == "formatted") result.formatted = value;
      else if (key == "finalized") result.finalized = value;
      else result.discType = uint8_t(value);
    } else if (key == "mcn") {
      fields >> result.mcn;
      if (result.mcn == "-") result.mcn.clear();
      ok = result.mcn.size() <= 13;
    } else if (key == "barcode") {
      fields >> result.barcode;
      ok = result.barcode.size() == 8 &&
           std::all_of(result.barcode.begin(), result.barcode.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    } else if (key == "cdtext") {
      std::string hex;
      fields >> hex;
      if (hex != "-") ok = Unhex(hex, result.cdText) && result.cdText.size() % 18 == 0;
    } else if (key == "session") {
      SimSession s;
      int closed = 0;
      ok = bool(fields >> s.number >> s.leadOut >> closed);
      s.closed = closed;
      ok = ok && s.number == int(result.sessions.size()) + 1 && s.number <= 99;
      result.sessions.push_back(s);
    } else if (key == "track") {
      SimTrack t;
      int kind = 0, control = 0, closed = 0;
      std::string indexes;
      ok = bool(fields >> t.number >> t.session >> kind >> control >> t.start >> t.pregap >> t.length >> t.reserved >>
                closed >> t.isrc >> indexes);
      t.kind = TrackKind(std::clamp(kind, 0, 2));
      t.control = uint8_t(control & 15);
      t.closed = closed;
      if (t.isrc == "-") t.isrc.clear();
      if (ok && indexes != "-") ok = ParseIndexList(indexes, t.indexes);
      ok = ok && t.number == int(result.tracks.size()) + 1 && t.number <= 99 && t.session >= 1 &&
           t.session <= int(result.sessions.size()) && t.start >= 0 && t.pregap >= 0 && t.length >= 0 &&
           t.reserved >= 0 && int64_t(t.start) + std::max(t.length, t.reserved) <= int64_t(result.capacity) + 6750 &&
           t.isrc.size() <= 12 && t.indexes.size() <= 98;
      result.tracks.push_back(t);
    } else if (key == "end") {
      ended = true;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "damaged disc file header: " + line;
      return false;
    }
  }
  if (!ended) {
    error = "damaged disc file header: no end";
    return false;
  }
  disc = std::move(result);
  return true;
}

DiscFile::~DiscFile() {
  if (fd_ >= 0) close(fd_);
}

bool DiscFile::Create(const std::string& path, const SimDisc& disc, std::string& error) {
  // Written beside its name through the one output writer: a device or FIFO at the name is refused.
  fileplace::OutputFile out(path, 0600);
  if (!out.Begin()) {
    error = fileplace::OutputError(path, errno);
    return false;
  }
  const bool ok = WriteNew(out.Descriptor(), disc) && out.Commit();
  if (!ok) error = fileplace::OutputError(path, errno);
  return ok;
}

bool DiscFile::WriteNew(int fd, const SimDisc& disc) {
  std::string header = FormatDiscHeader(disc);
  header.resize(size_t(kDiscHeaderBytes), '\0');
  // The block area reaches to the end of the last track (holes where nothing is written yet), so that a
  // file cut short is told from a disc made with tracks.
  int64_t end = 0;
  for (const SimTrack& t : disc.tracks) end = std::max(end, int64_t(t.start) + t.length);
  return pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
         ftruncate(fd, off_t(kDiscHeaderBytes + std::max<int64_t>(end, 0) * disc.BlockBytes())) == 0;
}

namespace {

// Tracks in number order each begin at or after the end of the one before.
bool TracksInOrder(const SimDisc& disc, std::string& error) {
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const SimTrack& t = disc.tracks[i];
    if (t.length < 0 || (i > 0 && int64_t(t.start) < int64_t(disc.tracks[i - 1].start) + disc.tracks[i - 1].length)) {
      error = "damaged disc file header: track " + std::to_string(t.number) + " overlaps the track before it";
      return false;
    }
  }
  return true;
}

// The blocks the recorded tracks reach; a block area that stops short of them was cut (an area with no
// block at all is a made-up disc whose blocks read as zeros).
bool BlockAreaComplete(int fd, const SimDisc& disc, std::string& error) {
  int64_t end = 0;
  for (const SimTrack& t : disc.tracks) end = std::max(end, int64_t(t.start) + t.length);
  struct stat st {};
  if (end <= 0 || fstat(fd, &st) != 0) return true;
  const int64_t blocks = std::max<int64_t>(int64_t(st.st_size) - kDiscHeaderBytes, 0) / disc.BlockBytes();
  if (blocks >= end) return true;
  error = "the block area is cut short: " + std::to_string(blocks) + " of " + std::to_string(end) + " blocks";
  return false;
}

}  // namespace

bool DiscFile::Open(const std::string& path, std::string& error, bool readOnly) {
  int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    close(fd);
    return false;
  }
  std::string header(size_t(std::min<int64_t>(st.st_size, kDiscHeaderBytes)), '\0');
  ssize_t got = header.empty() ? 0 : pread(fd, header.data(), header.size(), 0);
  if (got <= 0) {
    error = path + ": not a simulated disc file";
    close(fd);
    return false;
  }
  header.resize(strnlen(header.data(), size_t(got)));
  SimDisc disc;
  if (!ParseDiscHeader(header, disc, error) || !TracksInOrder(disc, error) || !BlockAreaComplete(fd, disc, error)) {
    error = path + ": " + error;
    close(fd);
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  path_ = path;
  disc_ = std::move(disc);
  return true;
}

bool DiscFile::SaveHeader() {
  if (fd_ < 0) return false;
  std::string header = FormatDiscHeader(disc_);
  if (int64_t(header.size()) >= kDiscHeaderBytes) return false;
  header.push_back('\0');
  return pwrite(fd_, header.data(), header.size(), 0) == ssize_t(header.size());
}

bool DiscFile::ReadBlocks(int32_t address, int32_t count, uint8_t* out) const {
  if (fd_ < 0 || address < 0 || count < 0) return false;
  size_t bytes = size_t(count) * size_t(disc_.BlockBytes());
  off_t offset = off_t(kDiscHeaderBytes) + off_t(address) * disc_.BlockBytes();
  size_t done = 0;
  while (done < bytes) {
    ssize_t got = pread(fd_, out + done, bytes - done, offset + off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += size_t(got);
  }
  std::memset(out + done, 0, bytes - done);
  return true;
}

bool DiscFile::WriteBlocks(int32_t address, int32_t count, const uint8_t* data) {
  if (fd_ < 0 || address < 0 || count < 0) return false;
  size_t bytes = size_t(count) * size_t(disc_.BlockBytes());
  off_t offset = off_t(kDiscHeaderBytes) + off_t(address) * disc_.BlockBytes();
  size_t done = 0;
  while (done < bytes) {
    ssize_t put = pwrite(fd_, data + done, bytes - done, offset + off_t(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

int64_t DiscFile::WrittenBlocks() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size <= kDiscHeaderBytes) return 0;
  return (int64_t(st.st_size) - kDiscHeaderBytes + disc_.BlockBytes() - 1) / disc_.BlockBytes();
}

bool DiscFile::EraseBlocks() { return fd_ >= 0 && ftruncate(fd_, off_t(kDiscHeaderBytes)) == 0; }

}  // namespace simrec
