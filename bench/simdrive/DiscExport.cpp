/*
 * Describes a simulated disc as text, exports it as a raw sector image with cue and toc sheets
 * plus one image per data track, and builds a new disc from an ISO image. Export reads the disc
 * block by block; the bin is written before the sheets because their offsets come from the frame
 * positions noted while it is written. Functions that can fail return false and put the reason
 * into error, and the export's report grows as files are finished, so after a failure it still
 * names those already written.
 */
#include "DiscExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "OutputFile.h"
#include "SimSector.h"
#include "cdtext.h"

namespace simdrive {

namespace {

using simrec::SimDisc;
using simrec::SimTrack;
using simrec::TrackKind;

// Counts 75 frames to a second and 4500 to a minute, so 4650 frames give 01:02:00. No 150-frame
// lead-in offset is added, because the callers pass lengths and positions within a file or track.
std::string Msf(int64_t frames) {
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", int(frames / 4500), int(frames / 75 % 60), int(frames % 75));
  return text;
}

// Writes a file beside its name and renames it when complete (the program's one output writer).
bool WriteAtomically(const std::string& path, const std::function<bool(FILE*)>& body, std::string& error) {
  return fileplace::WriteOutput(path, body, error);
}

// The 2352 in the data modes goes with a bin of whole raw sectors; a kind that is neither audio
// nor mode 1 is named as mode 2.
const char* CueMode(const SimTrack& t) {
  return t.kind == TrackKind::kAudio ? "AUDIO" : t.kind == TrackKind::kMode1 ? "MODE1/2352" : "MODE2/2352";
}
const char* TocMode(const SimTrack& t) {
  return t.kind == TrackKind::kAudio ? "AUDIO" : t.kind == TrackKind::kMode1 ? "MODE1_RAW" : "MODE2_RAW";
}

// Quotes and backslashes inside the text get a backslash in front, so a"b becomes "a\"b" and does
// not end the string early.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// The written block count matters only for a formatted disc without tracks; for other discs the
// track list tells what is there.
std::string DescribeDisc(const SimDisc& disc, int64_t writtenBlocks) {
  std::ostringstream out;
  out << "medium: " << simrec::MediumName(disc.medium) << " (profile 0x" << std::hex
      << simrec::ProfileOf(disc.medium, disc.formatted) << std::dec << ")\n";
  // An overwritable medium written over (by a writer that formats it) holds data though it keeps no track.
  const bool overwritten = disc.formatted && disc.Blank() && writtenBlocks > 0;
  // The order decides: a closed disc is closed whatever else holds, and the overwritten case has
  // to come before the blank one, since such a disc is blank by its track list too.
  const char* status = disc.finalized ? "closed" : overwritten ? "written" : disc.Blank() ? "blank" : "appendable";
  out << "status: " << status << "\n";
  if (overwritten) out << "written blocks: " << writtenBlocks << "\n";
  out << "capacity: " << disc.capacity << " blocks\n";
  out << "sessions: " << disc.sessions.size() << "\n";
  out << "tracks: " << disc.tracks.size() << "\n";
  for (const SimTrack& t : disc.tracks) {
    out << "track " << t.number << ": session " << t.session << ", "
        << (t.kind == TrackKind::kAudio ? "audio" : t.kind == TrackKind::kMode1 ? "mode 1" : "mode 2") << ", start "
        << t.start << ", length " << t.length << ", pregap " << t.pregap;
    if (!t.isrc.empty()) out << ", ISRC " << t.isrc;
    if (!t.closed) out << ", open";
    out << "\n";
  }
  const int32_t nwa = disc.NextWritable();
  out << "next writable address: " << (nwa < 0 ? std::string("none") : std::to_string(nwa)) << "\n";
  if (!disc.mcn.empty()) out << "catalogue number: " << disc.mcn << "\n";
  if (!disc.cdText.empty()) {
    // Only the first block is listed, so CD-Text in further languages does not appear. Packs that
    // yield no block print nothing.
    std::vector<cdtext::Block> blocks = cdtext::ParsePacks(disc.cdText.data(), disc.cdText.size());
    if (!blocks.empty())
      for (const cdtext::TextItem& item : blocks[0].items)
        out << "cd-text: " << (item.packType == cdtext::kTitle ? "title" : item.packType == cdtext::kPerformer ? "performer" : "text")
            << " " << int(item.track) << " " << item.text << "\n";
  }
  return out.str();
}

// A CD gives the bin, cue and toc and then the data track images; another medium gives the images
// only. The first file that fails ends the export, and files finished before it are not removed.
bool ExportDisc(const simrec::DiscFile& file, const std::string& out, std::string& report, std::string& error) {
  SimDisc disc = file.Disc();
  if (disc.formatted && disc.tracks.empty() && file.WrittenBlocks() > 0) {
    // An overwritable medium: one track up to the last block written.
    SimTrack whole;
    // The comparison is made in 64 bits before narrowing, so the made-up track cannot reach past
    // the medium's capacity.
    whole.length = int32_t(std::min<int64_t>(file.WrittenBlocks(), disc.capacity));
    whole.closed = true;
    disc.tracks.push_back(whole);
  }
  if (!simrec::IsCd(disc.medium)) report += "left out: " + out + ".bin, .cue and .toc (a DVD has no CD sectors)\n";
  // Tested after the whole-medium track was added, so a formatted disc that holds data but keeps
  // no tracks gets past it.
  if (disc.tracks.empty()) {
    error = "the disc is blank: nothing to export";
    return false;
  }
  const int blockBytes = disc.BlockBytes();
  std::vector<cdtext::Block> text;
  if (!disc.cdText.empty()) text = cdtext::ParsePacks(disc.cdText.data(), disc.cdText.size());
  // The sheets name the bin without its folder, so the files can be moved together: an out of
  // /tmp/x/disc gives disc.
  const std::string base = out.substr(out.find_last_of('/') == std::string::npos ? 0 : out.find_last_of('/') + 1);
  std::ostringstream cue, toc;
  if (simrec::IsCd(disc.medium)) {
    // The bin: every track with its pregap (the first track's pregap is not on the medium).
    std::vector<int64_t> fileStart(disc.tracks.size());
    // Besides writing sectors, the body fills fileStart with the frame at which each track begins
    // in the bin. The sheets below depend on it.
    bool ok = WriteAtomically(out + ".bin", [&](FILE* f) {
      std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
      int64_t frames = 0;
      for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const SimTrack& t = disc.tracks[i];
        // A later track starts at its pregap: with start 1000 and pregap 150 it is read from block
        // 850. This choice and pregapInFile below must agree, or the indexes point to the wrong
        // frames.
        const int32_t from = t.number == 1 ? t.start : t.start - t.pregap;
        fileStart[i] = frames;
        for (int32_t a = from; a < t.End(); ++a, ++frames)
          if (!file.ReadBlocks(a, 1, block.data()) || fwrite(block.data(), block.size(), 1, f) != 1) return false;
      }
      return true;
    }, error);
    if (!ok) return false;
    report += out + ".bin\n";
    const bool data = disc.tracks.front().kind != TrackKind::kAudio;
    if (!disc.mcn.empty()) cue << "CATALOG " << disc.mcn << "\n";
    // Disc type 0x20 wins; otherwise the first track's kind speaks for the disc, so one that
    // begins with audio is CD_DA even when data follows.
    toc << (disc.discType == 0x20 ? "CD_ROM_XA" : data ? "CD_ROM" : "CD_DA") << "\n";
    if (!disc.mcn.empty()) toc << "CATALOG " << Quote(disc.mcn) << "\n";
    // Writes title and performer of one track to both sheets; track 0 stands for the disc as a
    // whole and carries the language map. A missing text leaves out its line, and a disc without
    // CD-Text gets nothing.
    auto texts = [&](uint8_t track, std::ostringstream& c, std::ostringstream& t, const char* indent) {
      if (text.empty()) return;
      std::string title = text[0].Text(cdtext::kTitle, track), performer = text[0].Text(cdtext::kPerformer, track);
      if (!title.empty()) c << indent << "TITLE " << Quote(title) << "\n";
      if (!performer.empty()) c << indent << "PERFORMER " << Quote(performer) << "\n";
      t << "CD_TEXT {\n";
      if (track == 0) t << "  LANGUAGE_MAP {\n    0 : EN\n  }\n";
      t << "  LANGUAGE 0 {\n";
      if (!title.empty()) t << "    TITLE " << Quote(title) << "\n";
      if (!performer.empty()) t << "    PERFORMER " << Quote(performer) << "\n";
      t << "  }\n}\n";
    };
    // The disc's own texts must come before the first TRACK, since a cue sheet applies TITLE and
    // PERFORMER to the track they follow.
    texts(0, cue, toc, "");
    cue << "FILE " << Quote(base + ".bin") << " BINARY\n";
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
      const SimTrack& t = disc.tracks[i];
      const bool pregapInFile = t.number != 1 && t.pregap > 0;
      char number[16];
      snprintf(number, sizeof number, "%02d", t.number);
      cue << "  TRACK " << number << " " << CueMode(t) << "\n";
      toc << "\nTRACK " << TocMode(t) << "\n";
      // The Q control bits: digital copy permitted, pre-emphasis, four channels.
      const bool audio = t.kind == TrackKind::kAudio;
      std::string flags;
      // The comma keeps both sheets' writes under the one condition. Pre-emphasis and four
      // channels are looked at for audio only, because those control bits mean something else on a
      // data track.
      if (t.control & 0x02) flags += " DCP", toc << "COPY\n";
      if (audio && (t.control & 0x01)) flags += " PRE", toc << "PRE_EMPHASIS\n";
      if (audio && (t.control & 0x08)) flags += " 4CH", toc << "FOUR_CHANNEL_AUDIO\n";
      // A cue sheet wants FLAGS and ISRC after TRACK and before the track's first INDEX.
      if (!flags.empty()) cue << "    FLAGS" << flags << "\n";
      if (!t.isrc.empty()) {
        cue << "    ISRC " << t.isrc << "\n";
        toc << "ISRC " << Quote(t.isrc) << "\n";
      }
      std::ostringstream trackCue;
      texts(uint8_t(t.number), trackCue, toc, "    ");
      cue << trackCue.str();
      // INDEX 01 skips the pregap stored in the bin. A track at file frame 850 with pregap 150
      // gets INDEX 00 at 00:11:25 and INDEX 01 at 00:13:25.
      const int64_t start = fileStart[i] + (pregapInFile ? t.pregap : 0);
      if (pregapInFile) cue << "    INDEX 00 " << Msf(fileStart[i]) << "\n";
      cue << "    INDEX 01 " << Msf(start) << "\n";
      // The list begins with index 2 and holds disc addresses, so the track's start is taken off
      // and its place in the bin added.
      for (size_t k = 0; k < t.indexes.size(); ++k) {
        snprintf(number, sizeof number, "%02d", int(k) + 2);
        cue << "    INDEX " << number << " " << Msf(start + (t.indexes[k] - t.start)) << "\n";
      }
      // The toc gives the place in the bin as a byte offset, 1999200 for frame 850 with 2352-byte
      // blocks, and a length that includes the stored pregap. START then tells how much of that
      // length is pregap.
      toc << "DATAFILE " << Quote(base + ".bin") << " #" << fileStart[i] * blockBytes << " "
          << Msf(t.length + (pregapInFile ? t.pregap : 0)) << "\n";
      if (pregapInFile) toc << "START " << Msf(t.pregap) << "\n";
      // Index times in the toc count from the track's start, those in the cue from the start of
      // the bin.
      for (int32_t index : t.indexes) toc << "INDEX " << Msf(index - t.start) << "\n";
    }
    if (!WriteAtomically(out + ".cue", [&](FILE* f) { return fputs(cue.str().c_str(), f) >= 0; }, error)) return false;
    report += out + ".cue\n";
    if (!WriteAtomically(out + ".toc", [&](FILE* f) { return fputs(toc.str().c_str(), f) >= 0; }, error)) return false;
    report += out + ".toc\n";
  }
  // Each data track as an image of its user data.
  for (const SimTrack& t : disc.tracks) {
    if (t.kind == TrackKind::kAudio) {
      report += "left out: track " + std::to_string(t.number) + " as an image (audio)\n";
      continue;
    }
    char name[16];
    snprintf(name, sizeof name, "-%02d.iso", t.number);
    bool ok = WriteAtomically(out + name, [&](FILE* f) {
      std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
      // The user data follows 12 bytes of sync and 4 of header, and in mode 2 another 8 of
      // subheader. Blocks of other media are user data from the first byte.
      const int offset = simrec::IsCd(disc.medium) ? (t.kind == TrackKind::kMode2 ? 24 : 16) : 0;
      for (int32_t a = t.start; a < t.End(); ++a)
        if (!file.ReadBlocks(a, 1, block.data()) || fwrite(block.data() + offset, 2048, 1, f) != 1) return false;
      return true;
    }, error);
    if (!ok) return false;
    report += out + name + "\n";
  }
  return true;
}

// Makes a finalized disc with one session and one mode 1 or plain data track from the image.
bool LoadImage(const std::string& iso, const std::string& discPath, std::string& error) {
  // Without O_NONBLOCK, opening a pipe could wait forever before the check for a regular file is
  // reached. O_NOFOLLOW refuses a symbolic link as the image.
  int fd = open(iso.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = iso + ": " + (fd < 0 ? strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return false;
  }
  // Rounded up, so a partly filled last block counts: 4097 bytes make 3 blocks.
  const int64_t blocks = (int64_t(st.st_size) + 2047) / 2048;
  simrec::Medium medium = blocks <= 359849 ? simrec::Medium::kCdR : simrec::Medium::kDvdPlusR;
  SimDisc disc = simrec::MakeBlankDisc(medium);
  if (blocks == 0 || blocks > disc.capacity) {
    close(fd);
    error = iso + ": the image does not fit a disc";
    return false;
  }
  simrec::SimSession session;
  session.closed = true;
  // The data starts at block 0, so the block count is also the address right after the last block.
  session.leadOut = int32_t(blocks);
  SimTrack track;
  track.closed = true;
  track.length = int32_t(blocks);
  track.pregap = simrec::IsCd(medium) ? simrec::kTrackPregap : 0;
  disc.sessions.push_back(session);
  disc.tracks.push_back(track);
  disc.finalized = true;
  // The disc file is built beside its name and renamed when complete.
  fileplace::OutputFile out(discPath, 0600);
  if (!out.Begin()) {
    error = fileplace::OutputError(discPath, errno);
    close(fd);
    return false;
  }
  const std::string temp = out.WorkPath();
  // The empty disc goes in through the descriptor first; the DiscFile below then opens the same
  // work file by its path to add the blocks.
  if (!simrec::DiscFile::WriteNew(out.Descriptor(), disc)) {
    error = fileplace::OutputError(discPath, errno);
    close(fd);
    return false;
  }
  simrec::DiscFile file;
  bool ok = file.Open(temp, error);
  std::vector<uint8_t> user(2048), sector(size_t(disc.BlockBytes()));
  for (int32_t a = 0; ok && a < blocks; ++a) {
    // Cleared each time so that a short last block is padded with zeros, not with the tail of the
    // block before it.
    std::fill(user.begin(), user.end(), 0);
    ssize_t got = pread(fd, user.data(), 2048, off_t(a) * 2048);
    if (got < 0) {
      error = iso + ": " + strerror(errno);
      ok = false;
      break;
    }
    // A CD stores raw sectors, so the 2048 bytes are built into one for address a; a DVD takes
    // them as they are.
    if (simrec::IsCd(medium)) simrec::ComposeDataSector(a, TrackKind::kMode1, user.data(), sector.data());
    else sector = user;
    ok = file.WriteBlocks(a, 1, sector.data());
    if (!ok) error = discPath + ": write failed";
  }
  close(fd);
  // Reached with ok set only after all blocks were written, so a partly filled disc is not
  // committed.
  if (ok && !out.Commit()) {
    error = fileplace::OutputError(discPath, errno);
    ok = false;
  }
  return ok;
}

}  // namespace simdrive
