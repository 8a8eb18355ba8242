/*
 * Builds the CD Extra data session inside the host formatter's volume and writes its sectors to an
 * image file or to the host. Prepare sets up the volume, replaces the formatter's file callbacks
 * with the Cdp functions and adds the directory tree; WriteDataTrack then starts the formatter,
 * which calls back to open, read and close sources and to write sectors. Encoded sectors collect
 * in a buffer that Flush passes on. The callbacks reach all of this through g_session, which
 * Prepare creates and the destructor takes down, giving the host its nodes and callbacks back.
 */
#include "DataSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "CdSector.h"
#include "OutputFile.h"
#include "MpegStill.h"
#include "NotedFile.h"
#include "RegularFile.h"
#include "SubInfo.h"
#include "Unicode.h"
#include "CodePage850.h"
#include "FormatterLink.h"
#include "ZebPlugin.h"
#include "lumvol.h"
#include "receng.h"

namespace xtra {

namespace {

constexpr size_t kBlock = 2048;
constexpr size_t kBufferBytes = 256 * 1024;
// XA attribute words: all four share the low bits 0x555, and the high bits tell directory, Form 1,
// Form 2 and audio apart.
constexpr WORD kXaDirectory = 0x8D55, kXaForm1 = 0x0D55, kXaForm2 = 0x1555, kXaAudio = 0x4555;
// A bit of the subheader's submode byte; EncodeBlock chooses the sector form by it.
constexpr uint8_t kSubForm2 = 0x20;

// What the builder keeps for a node it added: the records the node points to and where its data comes from.
struct NodeData {
  enum class Source { None, SubInfo, Jpeg, Variant } source = Source::None;
  // AddEntry passes the host pointers to these names and arrays, so each NodeData has its own
  // allocation and is kept in Session::nodes until its node has been removed.
  std::string isoName;
  std::u16string jolietName;
  uint8_t xa[7] = {};
  uint8_t typeCreator[14] = {};
  uint8_t systemUse[30] = {};
  int picture = -1;
  int variant = 0;
  int language = -1;
};

// Chains in release order: Joliet CDPlus, Pictures, Audio, then ISO CDPLUS, PICTURES, AUDIO.
enum Chain { kJCdplus, kJPictures, kJAudio, kICdplus, kIPictures, kIAudio, kChains };

// The state of the one build that uses the formatter (the callbacks carry no context).
struct Session {
  CCdExtraProject* project = nullptr;
  ZEB_CALLBACKS* host = nullptr;
  // The host's callbacks: still used for nodes the builder did not add, and put back by the
  // destructor.
  IsoCallbacks saved{};
  IsoCallbacks own{};
  bool swapped = false;
  // Also the test for ownership: a node not found here belongs to the host.
  std::map<FileTreeEntry*, std::unique_ptr<NodeData>> nodes;
  std::vector<FileTreeEntry*> chains[kChains];
  BYTE date[7] = {};
  // Writing.
  std::vector<uint8_t> buffer;
  // Borrowed from the output writer while the track is written; -1 means there is no image file
  // open.
  int imageFd = -1;
  // Sectors the host has accepted so far, which is also the position of the next batch.
  uint32_t hostSectors = 0;
  // The open source.
  const std::string* memory = nullptr;
  size_t memoryAt = 0;
  std::FILE* file = nullptr;
  bool hostSource = false;
  int pictureState = 0;  // 1 first sector of a Form 2 variant, 2 following sectors
  // The coding byte for the second and later sectors of the open variant.
  uint8_t coding = 0;
};
Session* g_session = nullptr;

// Gives one byte per character, with "_" for what cannot be decoded or has no code in the page; a
// two-byte "é" becomes the single byte 0x82.
std::string ToCp850(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = lumvol::NextUtf8(utf8.data(), utf8.size(), i);
    const uint8_t b = c == 0xFFFD ? 0 : lumvol::UnicodeToCp850(c);
    out.push_back(b ? char(b) : '_');
  }
  return out;
}

// Stops at 128 units. A character above 0xFFFF becomes "_", so no surrogate pairs are produced.
std::u16string ToUcs2(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size() && out.size() < 128;) {
    const char32_t c = lumvol::NextUtf8(utf8.data(), utf8.size(), i);
    out.push_back(c < 0x10000 && c != 0xFFFD ? char16_t(c) : u'_');
  }
  return out;
}

bool Flush(Session& s) {
  if (s.buffer.empty()) return true;
  // Stays false when there is neither an image file nor a host that takes sectors, so output
  // without a destination fails the write.
  bool ok = false;
  if (s.imageFd >= 0) {
    size_t done = 0;
    // write may accept only part of the buffer, so the rest is offered again until all of it is
    // out.
    while (done < s.buffer.size()) {
      const ssize_t k = write(s.imageFd, s.buffer.data() + done, s.buffer.size() - done);
      if (k <= 0) break;
      done += size_t(k);
    }
    ok = done == s.buffer.size();
  } else if (s.project->imageFile.empty() && s.host && s.host->ImageSectorIO) {
    const DWORD bytes = DWORD(s.buffer.size());
    // The data track follows the audio tracks, hence trackCount + 1. The buffer holds whole
    // sectors only, so the division below is exact.
    ok = s.host->ImageSectorIO(s.project->trackCount + 1, s.hostSectors, s.buffer.data(), bytes, 0) != 0;
    if (ok) s.hostSectors += bytes / cdsector::kSectorBytes;
  }
  if (ok) s.buffer.clear();
  return ok;
}

bool Append(Session& s, const uint8_t* sector) {
  // Flushing before the limit is passed keeps the buffer within the space reserved for it and
  // never splits a sector.
  if (s.buffer.size() + cdsector::kSectorBytes > kBufferBytes && !Flush(s)) return false;
  s.buffer.insert(s.buffer.end(), sector, sector + cdsector::kSectorBytes);
  return true;
}

int CdpWriteSector(const void* data, DWORD block, DWORD v) {
  Session* s = g_session;
  if (!s) return 0;
  uint8_t sector[cdsector::kSectorBytes];
  uint8_t sub[8];
  // INFO.CDP is generated at the moment its block is written and the formatter's data is ignored.
  // The block must match the one BuildFileTree gives the fixed entries.
  if (block == s->project->sessionStart + kInfoCdpOffset) {
    uint8_t info[kBlock];
    MakeInfoCdp(*s->project, info);
    cdsector::FillSubheader(sub, uint8_t(v), 0, 0, uint8_t(v >> 24));
    cdsector::EncodeMode2Form1(int32_t(block), sub, info, sector);
  } else if (s->pictureState != 0) {
    // A Form 2 sector holds more than the 2048 bytes the formatter passes, so its content is read
    // straight from the variant's file. A short read fails the write instead of padding the
    // sector.
    uint8_t piece[kForm2Bytes] = {};
    if (!s->file || std::fread(piece, 1, kForm2Bytes, s->file) != kForm2Bytes) return 0;
    uint8_t submode = 0x62, coding = 0x0F;
    if (s->pictureState == 2) {
      // v carries the submode in bits 16 to 23, so 0x800000 is its top bit, the end-of-file mark
      // in CD-ROM XA.
      submode = (v & 0x800000) ? 0xE3 : 0x62;
      coding = s->coding;
    }
    s->pictureState = 2;
    cdsector::FillSubheader(sub, 1, 1, submode, coding);
    cdsector::EncodeMode2Form2(int32_t(block), sub, piece, sector);
  } else {
    EncodeBlock(static_cast<const uint8_t*>(data), block, v, sector);
  }
  return Append(*s, sector) ? 1 : 0;
}

int CdpWriteData(void* buffer, DWORD firstBlock, DWORD bytes, DWORD v, DWORD vLast) {
  // Rounds up in 64 bits so that a large count cannot wrap: 5000 bytes make 3 blocks, and only the
  // third gets vLast. The buffer must be readable to the end of that last block.
  const DWORD blocks = DWORD((uint64_t(bytes) + kBlock - 1) / kBlock);
  int r = 1;
  for (DWORD i = 0; i < blocks && r; ++i)
    r = CdpWriteSector(static_cast<const uint8_t*>(buffer) + size_t(i) * kBlock, firstBlock + i, i + 1 == blocks ? vLast : v);
  return r;
}

// The file is owned and closed; memory only points at a language's SUB_INFO text and is just
// dropped.
void CloseOwnSource(Session& s) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.memory = nullptr;
  s.memoryAt = 0;
}

int CdpOpenSource(FileTreeEntry* node) {
  Session* s = g_session;
  if (!s) return 0;
  s->pictureState = 0;
  CloseOwnSource(*s);
  auto it = s->nodes.find(node);
  // Remembered so that reading and closing go to the same side as the opening.
  s->hostSource = it == s->nodes.end();
  if (s->hostSource) return s->saved.OpenSource ? s->saved.OpenSource(node) : 0;
  const NodeData& d = *it->second;
  CCdExtraProject& p = *s->project;
  switch (d.source) {
    case NodeData::Source::None:
      return 1;  // audio entries and twins are never read
    case NodeData::Source::SubInfo:
      // Points into the project, so the languages and their texts must not change while the source
      // is open.
      s->memory = &p.languages[size_t(d.language)].subInfo;
      return 1;
    case NodeData::Source::Jpeg: {
      const CPictureEntry& pic = p.pictures[size_t(d.picture)];
      const int fd = OpenNotedFile(pic.jpeg, pic.jpegNoted);
      s->file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
      // When fdopen fails it has not taken over the descriptor, which would otherwise stay open.
      if (!s->file && fd >= 0) ::close(fd);
      return s->file ? 1 : 0;
    }
    case NodeData::Source::Variant: {
      const CPictureEntry& pic = p.pictures[size_t(d.picture)];
      const char letter = pic.Letter(d.variant);
      s->file = OpenRegularStream((pic.basePath + letter).c_str(), "rb");
      if (!s->file) return 0;
      // State 1 makes CdpWriteSector read the file itself and give the first sector its own coding
      // byte.
      s->pictureState = 1;
      // The letters pair up across the video standards: N and P get 0x1F, T and A 0x2F, S and L
      // 0x3F.
      s->coding = (letter == 'P' || letter == 'N') ? 0x1F : (letter == 'A' || letter == 'T') ? 0x2F : 0x3F;
      return 1;
    }
  }
  return 0;
}

int CdpCloseSource() {
  Session* s = g_session;
  if (!s) return 0;
  s->pictureState = 0;
  if (s->hostSource) {
    s->hostSource = false;
    return s->saved.CloseSource ? s->saved.CloseSource() : 1;
  }
  // CdpReadSource reports a read error only as a short count, so the error is turned into a
  // failure here.
  const bool ok = !s->file || !std::ferror(s->file);
  CloseOwnSource(*s);
  return ok ? 1 : 0;
}

DWORD CdpReadSource(char* buffer, DWORD bytes) {
  Session* s = g_session;
  if (!s) return 0;
  // Claims the full count without touching the buffer, so that the formatter goes on to write the
  // sectors.
  if (s->pictureState != 0) return bytes;  // the sector writer reads the variant itself
  if (s->hostSource) return s->saved.ReadSource ? s->saved.ReadSource(buffer, bytes) : 0;
  if (s->memory) {
    // Limited to what is left, so reading at the end returns 0.
    const size_t n = std::min<size_t>(bytes, s->memory->size() - s->memoryAt);
    std::memcpy(buffer, s->memory->data() + s->memoryAt, n);
    s->memoryAt += n;
    return DWORD(n);
  }
  return s->file ? DWORD(std::fread(buffer, 1, bytes, s->file)) : 0;
}

// Adds one entry through the host and chains it.
FileTreeEntry* AddEntry(Session& s, Chain chain, FileTreeEntry* parent, FileTreeEntry* twin, bool directory,
                        std::unique_ptr<NodeData> data, DWORD extraFlags, uint32_t start, uint64_t size, WORD xa,
                        uint8_t fileNumber, bool jpeg) {
  FileTreeEntry record{};
  // Relies on the Joliet chains coming before the ISO ones in the enum.
  const bool joliet = chain < kICdplus;
  const bool fixed = (extraFlags & FTE_FIXED) != 0;
  record.parent = parent;
  record.twin = twin;
  record.name = joliet ? static_cast<const void*>(data->jolietName.c_str()) : data->isoName.c_str();
  record.flags = (directory ? DWORD(FTE_DIRECTORY) : 0) | (joliet ? DWORD(FTE_JOLIET) : 0) | extraFlags;
  record.start = fixed ? start : 0;
  FteSetLength(&record, size);
  if (fixed) {
    // A fixed entry brings a complete system use area. The attributes stand high byte first, so
    // 0x0D55 is stored as 0x0D, 0x55; the XA mark and file number follow, and a 12-byte type and
    // creator record starts at 14.
    uint8_t* su = data->systemUse;
    su[4] = uint8_t(xa >> 8);
    su[5] = uint8_t(xa);
    su[6] = 'X';
    su[7] = 'A';
    su[8] = fileNumber;
    std::memcpy(su + 14, "AA\x0E\x02TEXTMDOS", 12);
    su[28] = 'F';
    record.systemUse = su;
    record.systemUseLength = sizeof data->systemUse;
  } else {
    // Here the attributes go low byte first, the reverse of the fixed area: 0x1555 is stored as
    // 0x55, 0x15.
    data->xa[4] = uint8_t(xa);
    data->xa[5] = uint8_t(xa >> 8);
    data->xa[6] = fileNumber;
    std::memcpy(data->typeCreator, jpeg ? "JPEGMDOS" : "TEXTMDOS", 8);
    record.xaRecord = data->xa;
    record.typeCreator = data->typeCreator;
  }
  record.version = directory ? 0 : 1;
  std::memcpy(record.date, s.date, 7);
  auto* node = static_cast<FileTreeEntry*>(s.host->AddTreeEntry(&record));
  if (!node) return nullptr;
  std::vector<FileTreeEntry*>& list = s.chains[chain];
  // Links the previous node of the chain to this one. The comparison keeps a node the host returns
  // twice in a row from pointing at itself or being listed twice.
  if (!list.empty() && list.back() != node) list.back()->plugInData = node;
  if (list.empty() || list.back() != node) list.push_back(node);
  node->plugInData = nullptr;
  s.nodes[node] = std::move(data);
  return node;
}

std::unique_ptr<NodeData> Names(const std::string& iso, const std::string& joliet) {
  auto d = std::make_unique<NodeData>();
  d->isoName = ToCp850(iso);
  d->jolietName = ToUcs2(joliet);
  return d;
}

bool BuildFileTree(Session& s) {
  CCdExtraProject& p = *s.project;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  tzset();
  localtime_r(&now, &local);
  // The seven-byte ISO 9660 form: years since 1900, months from 1 and the offset from UTC in
  // quarter hours, so UTC+2 gives 7200 / 900 = 8 and UTC-5 gives -20.
  const BYTE date[7] = {BYTE(local.tm_year), BYTE(local.tm_mon + 1), BYTE(local.tm_mday), BYTE(local.tm_hour),
                        BYTE(local.tm_min), BYTE(local.tm_sec), BYTE(int8_t(local.tm_gmtoff / 900))};
  std::memcpy(s.date, date, 7);

  // The ISO directory is added first because the Joliet one names it as its twin. The Joliet node
  // is returned, the ISO node comes back through isoNode, and null means either one failed.
  auto dirPair = [&](Chain iso, Chain joliet, const char* isoName, const char* jolietName,
                     FileTreeEntry** isoNode) {
    *isoNode = AddEntry(s, iso, nullptr, nullptr, true, Names(isoName, jolietName), 0, 0, 0, kXaDirectory, 0, false);
    if (!*isoNode) return (FileTreeEntry*)nullptr;
    return AddEntry(s, joliet, nullptr, *isoNode, true, Names(isoName, jolietName), FTE_TWIN, 0, 0, kXaDirectory, 0,
                    false);
  };
  auto filePair = [&](Chain iso, Chain joliet, FileTreeEntry* isoDir, FileTreeEntry* jolietDir,
                      std::unique_ptr<NodeData> data, uint64_t size, WORD xa, bool jpeg) -> FileTreeEntry* {
    // The twin gets the names but no source, since the data is read through the ISO node. They are
    // copied now because data is moved away in the next step.
    auto twinData = std::make_unique<NodeData>();
    twinData->isoName = data->isoName;
    twinData->jolietName = data->jolietName;
    FileTreeEntry* node = AddEntry(s, iso, isoDir, nullptr, false, std::move(data), 0, 0, size, xa, 1, jpeg);
    if (!node || !AddEntry(s, joliet, jolietDir, node, false, std::move(twinData), FTE_TWIN, 0, size, xa, 1, jpeg))
      return nullptr;
    return node;
  };

  // CDPLUS: INFO.CDP at its fixed block, then the SUB_INFO files.
  FileTreeEntry *cdplus = nullptr, *jCdplus = dirPair(kICdplus, kJCdplus, "CDPLUS", "CDPlus", &cdplus);
  if (!jCdplus) return false;
  const uint32_t info = p.sessionStart + kInfoCdpOffset;
  if (!AddEntry(s, kICdplus, cdplus, nullptr, false, Names("INFO.CDP", ""), FTE_FIXED, info, kBlock, kXaForm1, 0,
                false) ||
      !AddEntry(s, kJCdplus, jCdplus, nullptr, false, Names("", "Info.CDP"), FTE_FIXED, info, kBlock, kXaForm1, 0,
                false))
    return false;
  // byteTotal must already be set, so the SUB_INFO files are built once before Prepare; the text
  // itself is fetched only when the source is opened.
  for (size_t i = 0; i < p.languages.size(); ++i) {
    CLanguageEntry& l = p.languages[i];
    auto d = Names("SUB_INFO." + l.name, "SUB_INFO." + l.name);
    d->source = NodeData::Source::SubInfo;
    d->language = int(i);
    l.node = filePair(kICdplus, kJCdplus, cdplus, jCdplus, std::move(d), l.byteTotal, kXaForm1, false);
    if (!l.node) return false;
  }

  // PICTURES: the JPEG file and the three MPEG still variants of each picture.
  FileTreeEntry *pictures = nullptr, *jPictures = dirPair(kIPictures, kJPictures, "PICTURES", "Pictures", &pictures);
  if (!jPictures) return false;
  for (size_t i = 0; i < p.pictures.size(); ++i) {
    CPictureEntry& pic = p.pictures[i];
    for (int v = 0; v < 4; ++v) {
      // The letter is appended to the disc name: "JACKET01.00" becomes "JACKET01.00J" for the JPEG
      // and "JACKET01.00N" for the first NTSC variant.
      const std::string name = pic.discName + pic.Letter(v);
      auto d = Names(name, name);
      d->source = v == 0 ? NodeData::Source::Jpeg : NodeData::Source::Variant;
      d->picture = int(i);
      d->variant = v;
      pic.variantNodes[size_t(v)] = filePair(kIPictures, kJPictures, pictures, jPictures, std::move(d),
                                             pic.variantSize[size_t(v)], v == 0 ? kXaForm1 : kXaForm2, v == 0);
      if (!pic.variantNodes[size_t(v)]) return false;
    }
  }

  // AUDIO: fixed entries pointing into the audio tracks.
  FileTreeEntry *audio = nullptr, *jAudio = dirPair(kIAudio, kJAudio, "AUDIO", "Audio", &audio);
  if (!jAudio) return false;
  for (int t = 1; t <= p.trackCount && t <= kMaxTracks; ++t) {
    const CTrackInfo* track = p.tracks[size_t(t)].get();
    if (!track) continue;
    uint32_t start = track->start, blocks = track->length;
    if (start == 0) {  // the first 16 blocks of the disc are not the track's to show
      // A first track of 10000 blocks is shown as 9984 blocks from block 16; one of 16 blocks or
      // fewer gets no entry.
      start = 16;
      blocks = blocks > 16 ? blocks - 16 : 0;
    }
    if (blocks == 0) continue;
    char isoName[16], jolietName[32];
    std::snprintf(isoName, sizeof isoName, "AUDIO%.2d.DAT", t);
    std::snprintf(jolietName, sizeof jolietName, "Audio Track %.2d.dat", t);
    const uint64_t size = uint64_t(blocks) * kBlock;
    if (!AddEntry(s, kIAudio, audio, nullptr, false, Names(isoName, ""), FTE_FIXED, start, size, kXaAudio, 0, false) ||
        !AddEntry(s, kJAudio, jAudio, nullptr, false, Names("", jolietName), FTE_FIXED, start, size, kXaAudio, 0,
                  false))
      return false;
  }
  return true;
}

// The Joliet chains come first, so twins go before the ISO nodes they refer to, and each chain is
// undone backwards, so files go before their directory.
void ReleaseFileTree(Session& s) {
  for (auto& chain : s.chains) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      FileTreeEntry* node = *it;
      node->plugInData = nullptr;
      if (s.host && s.host->RemoveTreeEntry) s.host->RemoveTreeEntry(node);
      // Freed only after the host has removed the node, whose record was given pointers into this
      // data.
      s.nodes.erase(node);
    }
    chain.clear();
  }
  s.nodes.clear();
  // The project outlives the tree, so its pointers to the removed nodes are cleared.
  for (CLanguageEntry& l : s.project->languages) l.node = nullptr;
  for (CPictureEntry& p : s.project->pictures) p.variantNodes = {};
}

bool NoViolations() {
  VOLREC* vol = nullptr;
  VIOLATION* head = nullptr;
  // Passes only with exactly one entry in the list; an empty list fails just as a second entry
  // does.
  return Formatter()->getVolume(&vol, &head) == 0 && head && !head->next;
}

}  // namespace

void EncodeBlock(const uint8_t* block, uint32_t lba, uint32_t v, uint8_t* sector) {
  // v holds file number, channel and submode from the low byte up, and the subheader carries them
  // twice. For example, 0x080001 means file 1, channel 0, submode 0x08, which is Form 1.
  const uint8_t sub[8] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0,
                          uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0};
  if (sub[2] & kSubForm2) {
    // The block fills only the first 2048 bytes of the larger Form 2 area; the rest stays zero.
    uint8_t piece[kForm2Bytes] = {};
    std::memcpy(piece, block, kBlock);
    cdsector::EncodeMode2Form2(int32_t(lba), sub, piece, sector);
  } else {
    cdsector::EncodeMode2Form1(int32_t(lba), sub, block, sector);
  }
}

uint32_t FindSessionStart(const CCdExtraProject& project, ZEB_CALLBACKS* host) {
  if ((project.flags & CDP_SESSION_FROM_DISC) && host && host->GetDiscInfo) {
    // Only a failed query is tried a second time. An answer without a positive address ends the
    // loop, and the computed start is used.
    for (int attempt = 0; attempt < 2; ++attempt) {
      void* info = nullptr;
      if (host->GetDiscInfo(&info) != 0 || !info) continue;
      const LONG next = static_cast<const _DISC_EX*>(info)->nextWritable;
      if (next > 0) return uint32_t(next);
      break;
    }
  }
  return project.ComputedSessionStart();
}

CDataSession::CDataSession(CCdExtraProject& project, ZEB_CALLBACKS* host) : project_(project), host_(host) {}

CDataSession::~CDataSession() {
  Session* s = g_session;
  // Nothing to undo when Prepare returned before creating the session.
  if (!s) return;
  CloseOwnSource(*s);
  if (s->imageFd >= 0) close(s->imageFd);
  ReleaseFileTree(*s);
  // Only after the swap does saved hold the host's callbacks; before that it is empty and must not
  // be installed.
  if (s->swapped) Formatter()->setFileAccess(&s->saved);
  g_session = nullptr;
  delete s;
}

bool CDataSession::Prepare() {
  if (g_session) return false;  // one build at a time
  const FormatterLink* f = Formatter();
  if (!f) return false;  // the process carries no formatter
  // ImageSectorIO is not demanded here, because it is needed only without an image file; Flush
  // tests for it.
  if (!host_ || !host_->IsoCallbacks || !host_->AddTreeEntry || !host_->RemoveTreeEntry) return false;
  VOLREC* vol = nullptr;
  VIOLATION* violations = nullptr;
  if (f->getVolume(&vol, &violations) != 0 || !vol) return false;  // the host has no data-disc volume
  // From here on a failure can simply return false, as the destructor undoes whatever has been set
  // up.
  g_session = new Session;
  Session& s = *g_session;
  s.project = &project_;
  s.host = host_;
  // Must be known before the tree is built, because the block of INFO.CDP is counted from it.
  project_.sessionStart = FindSessionStart(project_, host_);

  f->setSessionStart(project_.sessionStart);
  f->setOption(23, 76);
  f->setOption(24, 1);
  f->setOption(27, 1);
  f->setOption(28, 0);
  f->enableJoliet(1);
  std::string label = project_.albumTitle;
  // Counts 16 characters, not bytes, stepping over UTF-8 continuation bytes: a title of twenty "é"
  // is cut after 32 bytes.
  size_t cut = 0, chars = 0;
  while (cut < label.size() && chars < 16) {
    ++cut;
    while (cut < label.size() && (uint8_t(label[cut]) & 0xC0) == 0x80) ++cut;
    ++chars;
  }
  label.resize(cut);
  f->setVolumeLabel(label.c_str(), 1);
  s.saved = *host_->IsoCallbacks;
  // Starts as a copy, so callbacks that are not replaced below remain the host's.
  s.own = s.saved;
  s.own.WriteSector = CdpWriteSector;
  s.own.WriteData = CdpWriteData;
  s.own.OpenSource = CdpOpenSource;
  s.own.CloseSource = CdpCloseSource;
  s.own.ReadSource = CdpReadSource;
  f->setFileAccess(&s.own);
  s.swapped = true;
  f->getVolume(&vol, &violations);
  vol->flags |= VRF_XA | VRF_MODE2;
  f->clearResult();

  if (!BuildFileTree(s)) return false;
  // The layout comes after the tree, since it has to place the entries just added.
  return f->layout() == 0 && NoViolations() && f->getResult() != 0;
}

bool CDataSession::WriteDataTrack() {
  Session* s = g_session;
  if (!s) return false;
  s->buffer.reserve(kBufferBytes);
  std::optional<fileplace::OutputFile> output;
  if (!project_.imageFile.empty()) {
    // Written beside the image through the shared writer; the image is replaced only by a whole track, and
    // a device or FIFO in the image's place is refused.
    output.emplace(project_.imageFile);
    if (!output->Begin()) return false;
    s->imageFd = output->Descriptor();
    // The pregap: empty Form 2 sectors addressed where they lie, just before the session.
    uint8_t sector[cdsector::kSectorBytes];
    const uint8_t sub[8] = {0, 0, kSubForm2, 0, 0, 0, kSubForm2, 0};
    static const uint8_t kZero[kForm2Bytes] = {};
    bool ok = true;
    // The addresses run up to sessionStart - 1, so the first sector the formatter writes follows
    // without a gap.
    for (int i = 0; i < kPregapSectors && ok; ++i) {
      cdsector::EncodeMode2Form2(int32_t(project_.sessionStart) - kPregapSectors + i, sub, kZero, sector);
      ok = Append(*s, sector);
    }
    if (!ok) {
      s->imageFd = -1;  // the writer closes it and removes the work file
      return false;
    }
  } else {
    s->hostSectors = 0;
  }
  const FormatterLink* f = Formatter();
  const int written = f->writeVolume(1);
  bool ok = written == ISOW_OK && NoViolations() && f->getResult() != 0;
  // Flush stands first so that the remaining sectors are still sent when an earlier check has
  // failed.
  ok = Flush(*s) && ok;
  if (s->imageFd >= 0) {
    // Given up before Commit, because the descriptor belongs to the writer and the destructor
    // would otherwise close it again.
    s->imageFd = -1;
    ok = ok && output->Commit();  // else the writer removes the work file
  }
  // Swapping with an empty vector gives the memory back, which clear would not do, and drops
  // sectors left by a failed flush.
  std::vector<uint8_t>().swap(s->buffer);
  return ok;
}

}  // namespace xtra
