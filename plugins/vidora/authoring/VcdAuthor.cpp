/*
 * Turns a parsed script into a Video CD or Super Video CD in two phases. Planning takes the pack
 * counts and times of the streams, gives the files and tracks their blocks and fills the file
 * system tree; writing then walks those blocks in rising order and hands raw sectors to the sink.
 * Both phases share the volume, the track plans and a file map keyed by first block, so nothing
 * may move once planning has ended. The script's files and streams are opened again for writing,
 * and running out of data before the planned blocks are filled fails the build. DataTrackBlocks
 * runs the planning alone.
 */
#include "VcdAuthor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "CdSector.h"
#include "IsoXa.h"
#include "MpegPacks.h"
#include "VcdControlFiles.h"

namespace vcdauthor {

namespace {

// User bytes of a Form 1 sector, which is also the logical block of the ISO file system.
constexpr uint32_t kAuthorBlock = 2048;
// Bits of the submode byte in a sector's XA subheader, combined with OR. kSubEor closes a record
// and kSubEof a file, so the last sector of a data track file carries both (0x81).
constexpr uint8_t kSubData = 0x08, kSubForm2 = 0x20, kSubRealTime = 0x40, kSubVideo = 0x02, kSubAudio = 0x04,
                  kSubEor = 0x01, kSubEof = 0x80;

// A file of the data track with its contents in memory or on disk.
struct DataFile {
  // First block on the disc, equal to the file's key in files_.
  uint32_t extent = 0;
  uint32_t bytes = 0;
  // The writer takes the first source that is set, in the order data, item, path; a file is meant
  // to have one of them.
  std::vector<uint8_t> data;
  std::string path;
  const TreeItem* item = nullptr;  // a file of the disc's own tree, read through the tree's reader
  bool realTime = false;           // written as real-time Form 2 sectors of 2324 bytes
  uint32_t BlockBytes() const { return realTime ? 2324 : kAuthorBlock; }
  // Rounds up, and gives an empty file one block so that its extent stays distinct from the next
  // file's. 5000 bytes take 3 blocks of 2048. Sizes are held to 0x7FFFFFFF by the callers that
  // take them from outside, so the rounding cannot overflow 32 bits.
  uint32_t Blocks() const { return std::max<uint32_t>(1, (bytes + BlockBytes() - 1) / BlockBytes()); }
};

std::string JoinedPath(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& p : path) out += (out.empty() ? "" : "/") + p;
  return out;
}

// A tree file placed on the data track, linked into the file system once the Video CD's files are there.
struct PlacedTreeFile {
  // Points into the caller's DataTree, whose item list must not change while the Author lives.
  const TreeItem* item;
  uint32_t extent;
};

// Owns one descriptor and closes it at the end of its scope. It must not be copied, as both copies
// would close the same descriptor.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// With opened (a descriptor the caller checked) its copy, read from the start; else the name opened.
bool OpenRegular(const std::string& path, OpenFile& file, uint64_t& size, std::string& error, int opened = -1) {
  // The duplicate can be closed without closing the caller's descriptor, but the two share one
  // file position, hence the seek to the start below. O_NONBLOCK keeps the open of a named pipe
  // from waiting for a writer before the regular file test can refuse it. The file passed in must
  // not hold a descriptor yet, since it is overwritten here.
  file.fd = opened >= 0 ? ::fcntl(opened, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd >= 0 && opened >= 0 && ::lseek(file.fd, 0, SEEK_SET) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Tested on the open descriptor rather than on the name, so the answer holds for the very file
  // that is read afterwards.
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  size = uint64_t(st.st_size);
  return true;
}

// Repeats short and interrupted reads until the count is reached. The end of the file is no
// failure: the result is true with got below bytes, so callers have to check got as well.
bool ReadFull(int fd, uint8_t* out, size_t bytes, size_t& got) {
  got = 0;
  while (got < bytes) {
    const ssize_t n = ::read(fd, out + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  return true;
}

// A disc-name of the script ("CDI_VCD.APP;1") as an ISO file identifier.
bool ValidIsoName(const std::string& name) {
  // The 30 characters include the version, which leaves 28 for a name that gets ";1" added. Lower
  // case is refused, so a caller with such names has to convert them first.
  if (name.empty() || name.size() > 30) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ';')) return false;
  return true;
}

bool ValidFolderName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// "CDI_VCD.APP" becomes "CDI_VCD.APP;1"; a name that already has a version is kept.
std::string WithVersion(const std::string& name) { return name.find(';') == std::string::npos ? name + ";1" : name; }

// Holds the state of one disc. Plan appends to order_, streams_ and plans_ without clearing them,
// so an object serves a single Plan or Run.
class Author {
 public:
  Author(const VcdScript& s, DiscSink& sink, const std::function<bool(int)>& progress, const DataTree* tree,
         const std::vector<double>* trackSeconds = nullptr)
      : s_(s), sink_(sink), progress_(progress), tree_(tree), trackSeconds_(trackSeconds) {}
  AuthorResult Run(std::string& error);
  bool Plan(std::string& error);
  uint32_t DataBlocks() const { return dataBlocks_; }

 private:
  // Where the control files that have no fixed block go.
  struct ControlPlaces {
    // lotX and psdX are used for a Video CD, tracksSvd and search for a Super Video CD; the other
    // pair is ignored.
    uint32_t lotX = 0, psdX = 0, tracksSvd = 0, search = 0;
  };
  bool OrderTracks(std::string& error);
  uint32_t PlanMpegTracks(IsoNode* mpeg, ControlDisc& disc);
  void AddControlFile(IsoNode* dir, const std::string& name, uint32_t extent, std::vector<uint8_t> data);
  void AddControlFiles(IsoNode* ext, IsoNode* control, const ControlDisc& disc, const std::vector<uint32_t>& offsets,
                       std::vector<uint8_t> psd, std::vector<uint8_t> search, const ControlPlaces& places);
  bool PlaceTreeFiles(uint32_t& next, std::string& error);
  bool LinkTreeItems(std::string& error);
  bool AddDataFile(IsoNode* dir, const std::string& name, const std::string& path, uint32_t& next, std::string& error,
                   bool realTime = false);
  bool WriteDataTrack(std::string& error);
  bool WriteMpegTrack(size_t index, std::string& error);
  bool Emit(std::string& error);
  bool Progress();

  // The script, sink and progress function are held by reference and must outlive the object.
  const VcdScript& s_;
  DiscSink& sink_;
  const std::function<bool(int)>& progress_;
  const DataTree* tree_;
  const std::vector<double>* trackSeconds_;  // given: the streams are not read (layout only)
  std::vector<PlacedTreeFile> treeFiles_;
  // Shares its index with streams_; the plan of order_[i] is plans_[i + 1], because plans_ starts
  // with the data track.
  std::vector<const ScriptMpegTrack*> order_;  // MPEG tracks in output order
  std::vector<MpegStreamInfo> streams_;
  std::vector<TrackPlan> plans_;
  IsoXaVolume volume_;
  // The ordering by first block lets WriteDataTrack pass through the map once, with a single
  // iterator.
  std::map<uint32_t, DataFile> files_;  // by extent
  uint32_t dataBlocks_ = 0;
  uint64_t totalSectors_ = 0, doneSectors_ = 0;
  // Tells Run that a false result came from the progress function, in which case error is not set.
  bool cancelled_ = false;
};

bool Author::AddDataFile(IsoNode* dir, const std::string& name, const std::string& path, uint32_t& next,
                         std::string& error, bool realTime) {
  std::string isoName = WithVersion(name);
  // Script names may be lower case. They are raised before the validity and duplicate tests, so
  // "a.txt" and "A.TXT" count as the same file.
  for (char& c : isoName)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (!ValidIsoName(isoName)) {
    error = "not a valid disc file name: " + name;
    return false;
  }
  if (dir->Find(isoName)) {
    error = "file given twice: " + name;
    return false;
  }
  OpenFile f;
  uint64_t size = 0;
  if (!OpenRegular(path, f, size, error)) return false;
  // Keeps the size within a signed 32-bit range and the block arithmetic free of overflow.
  if (size > 0x7FFFFFFF) {
    error = path + ": too large";
    return false;
  }
  DataFile file;
  file.extent = next;
  file.bytes = uint32_t(size);
  file.path = path;
  file.realTime = realTime;
  // A Form 2 file's directory size counts its sectors at 2048 bytes, as the MPEG tracks' do.
  dir->AddFile(isoName, next, realTime ? file.Blocks() * kAuthorBlock : file.bytes, realTime ? kXaForm2File : kXaForm1File,
               realTime ? 1 : 0);
  // The block count has to be taken before the file is moved into the map. Afterwards next is the
  // first free block for the following file.
  next += file.Blocks();
  files_[file.extent] = std::move(file);
  return true;
}

// Tracks in the order of the OUTPUT block (the first output is the data track), else as listed, each with
// its stream's packs and groups of pictures.
bool Author::OrderTracks(std::string& error) {
  std::vector<std::pair<int, std::string>> outputs = s_.outputs;
  // Pairs sort by their number first, so outputs[0] is the data track and outputs[i + 1] has to
  // match the i-th MPEG track. Tracks 3 and 2 in the script with outputs 1, 2 and 3 come out as 2,
  // 3.
  std::sort(outputs.begin(), outputs.end());
  for (const ScriptMpegTrack& t : s_.tracks) order_.push_back(&t);
  std::stable_sort(order_.begin(), order_.end(), [](auto* a, auto* b) { return a->number < b->number; });
  if (!s_.fullOutput) {
    if (outputs.size() != order_.size() + 1) {
      error = "the OUTPUT block needs one file for the album and one per MPEG track";
      return false;
    }
    for (size_t i = 0; i < order_.size(); ++i)
      if (order_[i]->number != outputs[i + 1].first) {
        error = "MPEG track " + order_[i]->name + " has no OUTPUT file";
        return false;
      }
  }
  // A CD holds at most 99 tracks and the first is the data track.
  if (order_.size() > 98) {
    error = "more than 98 MPEG tracks";
    return false;
  }
  if (trackSeconds_ && trackSeconds_->size() != order_.size()) {
    error = "one playing time per MPEG track is needed";
    return false;
  }
  for (size_t i = 0; i < order_.size(); ++i) {
    MpegStreamInfo info;
    // For a layout alone, the pack count stays 0 and one group at time 0 stands for the whole
    // stream. The given seconds are what the scan time line is built from.
    if (trackSeconds_) {
      info.seconds = (*trackSeconds_)[i];
      info.groupStarts = {{0.0, 0}};
    } else if (!ScanMpegStream(order_[i]->file, info, error, order_[i]->fd)) {
      return false;
    }
    streams_.push_back(info);
  }
  return true;
}

// The MPEG tracks after the data track: their plans, their entries in the control files and in the MPEG
// folder. The end of the last track.
uint32_t Author::PlanMpegTracks(IsoNode* mpeg, ControlDisc& disc) {
  // Needs the final dataBlocks_, because the first pregap begins right where the data track ends.
  plans_.push_back(TrackPlan{1, 0, 0, dataBlocks_});
  uint32_t at = dataBlocks_;
  for (size_t i = 0; i < order_.size(); ++i) {
    TrackPlan p;
    p.number = int(i + 2);
    p.pregapLba = at;
    p.startLba = at + kPregapBlocks;
    // The pregap is not part of the count. With a data track of 300 blocks and a stream of 1000
    // packs, the pregap is at 300, index 1 at 450, the length 30 + 1000 + 45 = 1075, and the next
    // pregap at 1525.
    p.blocks = kFrontMargin + streams_[i].packs + kRearMargin;
    at = p.startLba + p.blocks;
    plans_.push_back(p);
    ControlTrack ct;
    // Players are sent to the first real pack, behind the empty front margin: block 480 in the
    // example above.
    ct.entryLba = p.startLba + kFrontMargin;
    ct.pal = streams_[i].Pal();
    ct.playingSeconds = streams_[i].seconds;
    disc.tracks.push_back(ct);
    char name[20];
    std::snprintf(name, sizeof name, s_.superVcd ? "AVSEQ%02zu.MPG;1" : "AVSEQ%02zu.DAT;1", i + 1);
    // The file covers both margins as well as the packs, and its size counts 2048 bytes for a
    // sector although Form 2 sectors carry 2324.
    mpeg->AddFile(name, p.startLba, p.blocks * kAuthorBlock, kXaForm2File, 1);
  }
  return at;
}

void Author::AddControlFile(IsoNode* dir, const std::string& name, uint32_t extent, std::vector<uint8_t> data) {
  DataFile f;
  f.extent = extent;
  f.bytes = uint32_t(data.size());
  f.data = std::move(data);
  dir->AddFile(name, extent, f.bytes, kXaForm1File, 0);
  // The map entry supplies the contents and the directory entry the name; both must give the same
  // extent. An extent already in the map would be replaced, so the places must not overlap.
  files_[extent] = std::move(f);
}

// The control files: INFO, ENTRIES, LOT and PSD at their fixed blocks, the EXT copies of a Video CD, and
// the TRACKS and SEARCH files of a Super Video CD.
void Author::AddControlFiles(IsoNode* ext, IsoNode* control, const ControlDisc& disc,
                             const std::vector<uint32_t>& offsets, std::vector<uint8_t> psd,
                             std::vector<uint8_t> search, const ControlPlaces& places) {
  const std::string suffix = s_.superVcd ? ".SVD;1" : ".VCD;1";
  if (!s_.superVcd) {
    AddControlFile(ext, "LOT_X" + suffix, places.lotX, MakeLot(offsets));
    // Passes a copy, since psd is still needed for the size in INFO and is moved away only with
    // the PSD file itself.
    AddControlFile(ext, "PSD_X" + suffix, places.psdX, psd);
  }
  AddControlFile(control, "INFO" + suffix, kInfoBlock, MakeInfo(disc, uint32_t(psd.size())));
  AddControlFile(control, "ENTRIES" + suffix, kEntriesBlock, MakeEntries(disc));
  AddControlFile(control, "LOT" + suffix, kLotBlock, MakeLot(offsets));
  AddControlFile(control, "PSD" + suffix, kPsdBlock, std::move(psd));
  if (s_.superVcd) {
    AddControlFile(control, "TRACKS" + suffix, places.tracksSvd, MakeTracksSvd(disc));
    AddControlFile(control, "SEARCH.DAT;1", places.search, std::move(search));
  }
}

bool Author::Plan(std::string& error) {
  if (!OrderTracks(error)) return false;

  // The data track's files: directories from block 18 on, control files at their fixed places, then the
  // CD-i and root files.
  IsoNode& root = volume_.Root();
  const char* controlDir = s_.superVcd ? "SVCD" : "VCD";
  // A Super Video CD without CD-i or real-time files gets no CDI folder, and the null pointer
  // skips the steps that depend on it.
  IsoNode* cdi = (!s_.superVcd || !s_.cdiFiles.empty() || !s_.realTimeFiles.empty()) ? root.AddDirectory("CDI") : nullptr;
  IsoNode* ext = root.AddDirectory("EXT");
  IsoNode* mpeg = root.AddDirectory(s_.superVcd ? "MPEG2" : "MPEGAV");
  root.AddDirectory("SEGMENT");
  IsoNode* control = root.AddDirectory(controlDir);

  ControlDisc disc;
  disc.superVcd = s_.superVcd;
  disc.album = IsoLabel(s_.album);
  std::map<std::string, int> trackNumber, listIndex;
  // MPEG tracks are numbered from 2 in output order, the same numbers PlanMpegTracks gives them.
  for (size_t i = 0; i < order_.size(); ++i) trackNumber[order_[i]->name] = int(i + 2);
  for (size_t i = 0; i < s_.playlists.size(); ++i) listIndex[s_.playlists[i].name] = int(i);
  for (const ScriptPlaylist& p : s_.playlists) {
    ControlList l;
    // Items and links must name a known track or list, as at() throws for anything else. "NONE"
    // becomes -1.
    for (const std::string& item : p.items) l.items.push_back(trackNumber.at(item));
    auto link = [&](const std::string& name) { return name == "NONE" ? -1 : listIndex.at(name); };
    l.previous = link(p.previous);
    l.next = link(p.next);
    l.ret = link(p.ret);
    l.autoWait = p.autoWait;
    disc.lists.push_back(l);
  }
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> psd = MakePsd(disc, offsets);
  // The first block behind the PSD, from which the files without a fixed place are laid out one
  // after another. A PSD of 3000 bytes takes 2 blocks.
  uint32_t next = kPsdBlock + std::max<uint32_t>(1, uint32_t((psd.size() + kAuthorBlock - 1) / kAuthorBlock));
  if (cdi) {
    for (const ScriptFile& f : s_.realTimeFiles)
      if (!AddDataFile(cdi, f.discName, f.path, next, error, true)) return false;
    for (const ScriptFile& f : s_.cdiFiles)
      if (!AddDataFile(cdi, f.discName, f.path, next, error)) return false;
  }
  for (const ScriptFile& f : s_.rootFiles)
    if (!AddDataFile(&root, f.discName, f.path, next, error)) return false;
  ControlPlaces places;
  places.tracksSvd = next;
  if (s_.superVcd) ++next;
  // Scan points: the groups of pictures of every track, on one time line; their blocks counted from the
  // data track's end until that is known.
  std::vector<ScanPoint> scan;
  double playSeconds = 0;
  {
    uint32_t lba = 0;
    for (const MpegStreamInfo& info : streams_) {
      // Must follow the same arithmetic as PlanMpegTracks. For a first stream of 1000 packs, first
      // is 180 and the track ends at 1225; the second stream then starts at 1405, all relative to
      // the end of the data track.
      const uint32_t first = lba + kPregapBlocks + kFrontMargin;
      for (const auto& [seconds, pack] : info.groupStarts) scan.push_back(ScanPoint{playSeconds + seconds, first + pack});
      playSeconds += info.seconds;
      lba = first + info.packs + kRearMargin;
    }
  }
  // The length of this file helps to decide where the data track ends, yet its contents need that
  // end. This first version therefore serves to reserve the space, and a second one with the final
  // blocks replaces it below. Both have to be of equal size, or the second would not fit its
  // extent.
  std::vector<uint8_t> search = s_.superVcd ? MakeSearchDat(scan, playSeconds) : std::vector<uint8_t>();
  places.search = next;
  next += uint32_t((search.size() + kAuthorBlock - 1) / kAuthorBlock);
  // Video CD 2.0 players that read extended playback control find the same lists in EXT.
  places.lotX = next;
  places.psdX = places.lotX + kLotBlocks;
  if (!s_.superVcd) next = places.psdX + std::max<uint32_t>(1, uint32_t((psd.size() + kAuthorBlock - 1) / kAuthorBlock));
  // The disc's own files after everything the Video CD needs.
  if (!PlaceTreeFiles(next, error)) return false;
  // A short data track is filled up to the minimum; WriteDataTrack writes the surplus as empty
  // sectors.
  dataBlocks_ = std::max(next, kMinimumDataTrack);
  if (s_.superVcd) {
    for (ScanPoint& p : scan) p.lba += dataBlocks_;
    search = MakeSearchDat(scan, playSeconds);
  }
  if (volume_.LayOut(18) > kInfoBlock) {
    error = "the data track's directories do not fit before its control files";
    return false;
  }

  const uint32_t at = PlanMpegTracks(mpeg, disc);
  // The volume spans the whole disc up to the end of the last MPEG track, not just the data track.
  volume_.volumeBlocks = at;
  volume_.volumeId = disc.album;
  volume_.applicationId = cdi && !s_.application.empty() ? "CDI/" + WithVersion(s_.application) : "";
  totalSectors_ = at;

  AddControlFiles(ext, control, disc, offsets, std::move(psd), std::move(search), places);
  // Comes after all of the Video CD's own files are in the tree, so that a clash of names is found
  // here.
  if (!LinkTreeItems(error)) return false;
  // Directory sizes changed with the files: lay out again. The control files' places are fixed, so the
  // directories must still end before INFO.
  if (volume_.LayOut(18) > kInfoBlock) {
    error = "the data track's directories do not fit before its control files";
    return false;
  }
  return true;
}

bool Author::PlaceTreeFiles(uint32_t& next, std::string& error) {
  if (!tree_) return true;
  for (const TreeItem& item : tree_->items) {
    // LinkTreeItems relies on this test when it takes the last part of a path.
    if (item.path.empty()) {
      error = "a file of the disc has no name";
      return false;
    }
    if (item.directory) continue;
    if (item.bytes > 0x7FFFFFFF) {
      error = JoinedPath(item.path) + ": too large for the data track";
      return false;
    }
    if (!tree_->reader && !trackSeconds_) {  // a layout alone reads nothing
      error = "the disc's files cannot be read";
      return false;
    }
    // Files are recorded in the order of the tree's items, with folders left out; LinkTreeItems
    // counts through them in the same way.
    treeFiles_.push_back({&item, next});
    DataFile f;
    f.extent = next;
    f.bytes = uint32_t(item.bytes);
    f.item = &item;
    files_[next] = std::move(f);
    next += std::max<uint32_t>(1, uint32_t((item.bytes + kAuthorBlock - 1) / kAuthorBlock));
  }
  return true;
}

bool Author::LinkTreeItems(std::string& error) {
  if (!tree_) return true;
  // Follows the first depth parts of the path from the root. The result is null when a part is
  // missing or is a file, which is why a folder must be listed before its contents.
  auto folderOf = [&](const TreeItem& item, size_t depth) -> IsoNode* {
    IsoNode* dir = &volume_.Root();
    for (size_t k = 0; k < depth && dir; ++k) {
      IsoNode* sub = dir->Find(item.path[k]);
      dir = sub && sub->directory ? sub : nullptr;
    }
    return dir;
  };
  size_t placed = 0;
  for (const TreeItem& item : tree_->items) {
    IsoNode* parent = folderOf(item, item.path.size() - 1);
    const std::string& name = item.path.back();
    if (!parent) {
      error = JoinedPath(item.path) + ": its folder is not on the disc";
      return false;
    }
    if (item.directory ? !ValidFolderName(name) : !ValidIsoName(name)) {
      error = JoinedPath(item.path) + ": not a valid disc file name";
      return false;
    }
    IsoNode* existing = parent->Find(name);
    if (item.directory) {
      // The existing folder keeps its date and simply takes the items that follow.
      if (existing && existing->directory) continue;  // one of the Video CD's folders, or listed twice
      if (existing) {
        error = JoinedPath(item.path) + ": a file of the Video CD has this name";
        return false;
      }
      IsoNode* dir = parent->AddDirectory(name);
      dir->hasDate = true;
      std::memcpy(dir->date, item.date, sizeof dir->date);
      continue;
    }
    if (existing) {
      error = JoinedPath(item.path) + ": the Video CD needs this name for a file or folder of its own";
      return false;
    }
    // Folders have left the loop body by now, so placed advances once per file and stays in step
    // with treeFiles_.
    const PlacedTreeFile& f = treeFiles_[placed++];
    IsoNode* node = parent->AddFile(name, f.extent, uint32_t(item.bytes), kXaForm1File, 0);
    node->hasDate = true;
    std::memcpy(node->date, item.date, sizeof node->date);
  }
  return true;
}

bool Author::Progress() {
  ++doneSectors_;
  // Asks every 2000 sectors and maps the writing to 10 through 90 percent: 50000 of 100000 sectors
  // give 10 + 40 = 50. A cancel therefore takes effect at the next multiple of 2000.
  if (doneSectors_ % 2000 == 0 && progress_ && !progress_(int(10 + doneSectors_ * 80 / std::max<uint64_t>(1, totalSectors_)))) {
    cancelled_ = true;
    return false;
  }
  return true;
}

bool Author::WriteDataTrack(std::string& error) {
  if (!sink_.BeginTrack(plans_[0])) {
    error = sink_.Error();
    return false;
  }
  std::vector<uint8_t> user(2324), raw(cdsector::kSectorBytes);
  uint8_t sub[8];
  auto file = files_.begin();
  OpenFile open;
  const DataFile* treeOpen = nullptr;
  // Clearing treeOpen makes a second call harmless, so the reader's Close runs once for each
  // successful Open.
  auto closeTree = [&] {
    if (treeOpen) tree_->reader->Close();
    treeOpen = nullptr;
  };
  // Closes the tree file on the early returns too, whether from an error or a cancel.
  struct TreeCloser {
    std::function<void()> close;
    ~TreeCloser() { close(); }
  } treeCloser{closeTree};
  for (uint32_t block = 0; block < dataBlocks_; ++block) {
    // Files shorter than their block and unused blocks rely on this zero fill.
    std::memset(user.data(), 0, user.size());
    bool last = false, form1 = true, realTime = false;
    if (volume_.ComposeBlock(block, user.data(), &last)) {
      // A structure of the file system.
    } else {
      // Moves on once the block lies behind the current file. The descriptor is reset to -1
      // because that value makes the next file on disk open at its first block.
      while (file != files_.end() && block >= file->first + file->second.Blocks()) {
        ++file;
        if (open.fd >= 0) ::close(open.fd);
        open.fd = -1;
        closeTree();
      }
      if (file != files_.end() && block >= file->first) {
        const DataFile& f = file->second;
        const uint32_t index = block - f.extent;
        const uint32_t blocks = f.Blocks();
        const size_t offset = size_t(index) * f.BlockBytes();
        // A file of 5000 bytes has 904 left for its third block, at offset 4096. An empty file
        // gives 0 and is written as one block of zeros.
        const size_t n = std::min<size_t>(f.BlockBytes(), f.bytes > offset ? f.bytes - offset : 0);
        realTime = f.realTime;
        if (!f.data.empty()) {
          std::memcpy(user.data(), f.data.data() + offset, n);
        } else if (f.item) {
          // Opened at the file's first block and then read on without seeking, so blocks have to
          // be taken in rising order with none left out.
          if (!treeOpen) {
            if (!tree_->reader->Open(*f.item)) {
              error = JoinedPath(f.item->path) + ": cannot be opened";
              return false;
            }
            treeOpen = &f;
          }
          if (n > 0 && tree_->reader->Read(user.data(), n) != n) {
            error = JoinedPath(f.item->path) + ": cannot be read";
            return false;
          }
        } else {
          if (open.fd < 0) {
            uint64_t size = 0;
            if (!OpenRegular(f.path, open, size, error)) return false;
            // The extents were fixed from the planned size, so a different size now would no
            // longer match the directory entry.
            if (size != f.bytes) {
              error = f.path + ": the file changed during the build";
              return false;
            }
          }
          size_t got = 0;
          if (!ReadFull(open.fd, user.data(), n, got) || got != n) {
            error = f.path + ": cannot be read";
            return false;
          }
        }
        last = index + 1 == blocks;
      } else if (block >= 16) {
        form1 = false;  // unused blocks are empty Form 2 sectors
      }
    }
    const uint8_t ends = last ? kSubEof | kSubEor : 0;
    if (realTime) {
      // File number 1 agrees with the directory entry that AddDataFile makes. The submode is 0x68,
      // and 0xE9 on the last sector.
      cdsector::FillSubheader(sub, 1, 0, uint8_t(kSubForm2 | kSubRealTime | kSubData | ends), 0);
      cdsector::EncodeMode2Form2(int32_t(block), sub, user.data(), raw.data());
    } else if (form1) {
      cdsector::FillSubheader(sub, 0, 0, uint8_t(kSubData | ends), 0);
      cdsector::EncodeMode2Form1(int32_t(block), sub, user.data(), raw.data());
    } else {
      cdsector::FillSubheader(sub, 0, 0, kSubForm2, 0);
      cdsector::EncodeMode2Form2(int32_t(block), sub, user.data(), raw.data());
    }
    if (!sink_.Sector(raw.data())) {
      error = sink_.Error();
      return false;
    }
    if (!Progress()) return false;
  }
  return true;
}

// Sends the pregap, the front margin, the packs and the rear margin, which adds up to the pregap
// plus plan.blocks. The sink receives no positions besides the plan, so the number of sectors must
// match it exactly.
bool Author::WriteMpegTrack(size_t index, std::string& error) {
  const TrackPlan& plan = plans_[index + 1];
  if (!sink_.BeginTrack(plan)) {
    error = sink_.Error();
    return false;
  }
  std::vector<uint8_t> user(2324), raw(cdsector::kSectorBytes);
  uint8_t sub[8];
  auto emit = [&](uint32_t lba, uint8_t file, uint8_t channel, uint8_t mode, uint8_t coding) {
    cdsector::FillSubheader(sub, file, channel, mode, coding);
    cdsector::EncodeMode2Form2(int32_t(lba), sub, user.data(), raw.data());
    if (!sink_.Sector(raw.data())) {
      error = sink_.Error();
      return false;
    }
    // False here can also mean a cancel, with error left as it was.
    return Progress();
  };
  uint32_t lba = plan.pregapLba;
  std::fill(user.begin(), user.end(), 0);
  for (uint32_t k = 0; k < kPregapBlocks + kFrontMargin; ++k)
    if (!emit(lba++, 0, 0, kSubForm2, 0)) return false;
  OpenFile f;
  uint64_t size = 0;
  // Reads from the start again, as the scan has already moved the position of a descriptor given
  // by the caller.
  if (!OpenRegular(order_[index]->file, f, size, error, order_[index]->fd)) return false;
  const uint32_t packs = streams_[index].packs;
  for (uint32_t k = 0; k < packs; ++k) {
    std::fill(user.begin(), user.end(), 0);
    size_t got = 0;
    // A short last pack is accepted and its rest stays zero. Reading nothing means that the stream
    // has fewer packs than the scan counted, which must fail because the track's length is already
    // fixed.
    if (!ReadFull(f.fd, user.data(), kPackBytes, got) || got == 0) {
      error = order_[index]->file + ": cannot be read";
      return false;
    }
    const PackContent kind = ClassifyPack(user.data(), got);
    // Video packs end up with submode 0x62 and audio packs with 0x64; other packs keep 0x60.
    uint8_t mode = kSubForm2 | kSubRealTime, coding = 0;
    if (kind == PackContent::kVideo) {
      mode |= kSubVideo;
      coding = 0x0F;
    } else if (kind == PackContent::kAudio) {
      mode |= kSubAudio;
      coding = 0x7F;
    }
    // The last pack ends the record but not the file, since the directory entry runs on through
    // the rear margin. The end-of-file bit follows on the last margin sector.
    if (k + 1 == packs) mode |= kSubEor;
    if (!emit(lba++, 1, 1, mode, coding)) return false;
  }
  std::fill(user.begin(), user.end(), 0);
  for (uint32_t k = 0; k < kRearMargin; ++k)
    if (!emit(lba++, 0, 0, uint8_t(kSubForm2 | (k + 1 == kRearMargin ? kSubEof | kSubEor : 0)), 0)) return false;
  return true;
}

bool Author::Emit(std::string& error) {
  if (!WriteDataTrack(error)) return false;
  for (size_t i = 0; i < order_.size(); ++i)
    if (!WriteMpegTrack(i, error)) return false;
  if (!sink_.Finish()) {
    error = sink_.Error();
    return false;
  }
  return true;
}

AuthorResult Author::Run(std::string& error) {
  // Nothing has reached the sink when planning fails or the call at 10 percent cancels.
  if (!Plan(error)) return AuthorResult::kFailed;
  if (progress_ && !progress_(10)) return AuthorResult::kCancelled;
  if (!Emit(error)) return cancelled_ ? AuthorResult::kCancelled : AuthorResult::kFailed;
  // The answer is ignored, as the sink has already finished the disc.
  if (progress_) progress_(90);
  return AuthorResult::kBuilt;
}

}  // namespace

std::string IsoLabel(const std::string& album) {
  std::string label;
  for (char c : album) {
    if (label.size() == 16) break;
    // Skips the continuation bytes of UTF-8, so the lead byte alone yields the '_'. "Été 2"
    // becomes "_T__2".
    if ((uint8_t(c) & 0xC0) == 0x80) continue;  // one '_' per character, not per byte of it
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    label += ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') ? c : '_';
  }
  return label.empty() ? "VIDEOCD" : label;
}

AuthorResult AuthorDisc(const VcdScript& script, DiscSink& sink, const std::function<bool(int)>& progress,
                        std::string& error, const DataTree* tree) {
  Author author(script, sink, progress, tree);
  return author.Run(error);
}

// Runs Plan with the given times and reads neither the streams nor the tree's files, so the tree
// needs no reader. The script's CD-i and root files are still opened for their sizes. A result of
// 0 is unambiguous, because a planned data track has at least kMinimumDataTrack blocks.
uint32_t DataTrackBlocks(const VcdScript& script, const DataTree* tree, const std::vector<double>& trackSeconds,
                         std::string& error) {
  // Nothing is written: the sink only has to exist.
  class NoSink : public DiscSink {
   public:
    bool BeginTrack(const TrackPlan&) override { return false; }
    bool Sector(const uint8_t*) override { return false; }
    bool Finish() override { return false; }
    std::string Error() const override { return "layout only"; }
  } sink;
  // A named object, because Author keeps a reference to it; being empty, it is not called.
  const std::function<bool(int)> none;
  Author author(script, sink, none, tree, &trackSeconds);
  return author.Plan(error) ? author.DataBlocks() : 0;
}

}  // namespace vcdauthor
