// The discs of a planned spanned set: each disc's info file and image plus index, the layout block, the
// track records of the set, reading a disc's data for the write, and discarding the set.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "FSysTextIds.h"
#include "FileOps.h"
#include "FsEntry.h"
#include "FsWalk.h"
#include "IsoHostCallbacks.h"
#include "IsoScript.h"
#include "LayerlapInfoFile.h"
#include "LayerlapSet.h"
#include "MessageService.h"
#include "NameRules.h"
#include "OnTheFlyReader.h"
#include "ResStrings.h"
#include "ScriptEscapedLine.h"
#include "SourceReader.h"
#include "SplitExtent.h"
#include "TempFiles.h"
#include "TextConvert.h"
#include "WriteJob.h"

// Turns a planned spanned set into one image and index per disc and serves their blocks to the
// write. PrepareLayerlapDisc sets the shared volume's file lengths, off-disc flags and labels for
// one disc, lays it out and writes the image; ReadLayerlapBlocks calls it on demand from disc 1
// upwards, then reads through the index. Results are kept in the LayerlapSet, whose lists are
// indexed by disc number minus one. KeepWrittenLayerlapSet has to run before ResetLayerlapSet,
// which deletes the files, restores the nodes and frees the split extents.
CFsFileEntry* SpanFileOfNode(const FileTreeEntry* n);
void SpanSetLength(CFsFileEntry* file, ULONGLONG length);
void SpanSetOffDisc(CFsFileEntry* file, bool off);
void SpanRestoreNodes(VOLREC* v);
void FSysSetStatusText(const char* text);

namespace {

constexpr ULONGLONG kBlock = 2048;

// A temporary file of that prefix in the temporary folder, recorded until it is removed; empty on failure.
std::string TempFile(const char* prefix) {
  CString name;
  const CString folder = GetTempPath();
  if (folder.empty() || !RegisterTempFile(folder.c_str(), prefix, 0, name, 0)) return std::string();
  return name;
}

// A short write continues from where it stopped and an interrupted one is repeated. A return of 0
// counts as failure, so the loop can't spin without progress.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += size_t(k);
  }
  return true;
}

// The folder of the file on the disc, Joliet names joined by backslashes, empty for the root.
CString DiscFolder(const CFsFileEntry* file) {
  CString path;
  if (file->GetParent() && !file->GetParent()->IsRoot()) file->GetParent()->GetJolietPath(path);
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Both fields are zeroed first so that a shorter label leaves no tail of the previous one. The ISO
// label is cut one byte short of the field, which keeps its terminating zero.
void SetVolumeLabels(VOLREC* v, const CString& joliet, const CString& iso) {
  std::fill(std::begin(v->jVolumeId), std::end(v->jVolumeId), char16_t(0));
  AnsiToWideBuf(joliet.c_str(), v->jVolumeId, 17);
  std::fill(std::begin(v->volumeId), std::end(v->volumeId), 0);
  std::copy_n(iso.begin(), std::min(iso.size(), sizeof v->volumeId - 1), v->volumeId);
}

}  // namespace

BOOL CCDJobFSys::WriteLayerlapLayout(std::FILE* file) {
  if (!file || !m_pRoot) return 0;
  const CString name;
  CIsoPathTable table;
  table.Build(m_pRoot);
  // A line whose names hold control characters (a line break would split it, and an INI reader could take
  // its rest for a section) is written escaped, as the project script writes such lines.
  auto line = [&](const CString& text) {
    return std::fputs(((HasControlCharacter(text) ? EscapeScriptLine(text) : text) + "\r\n").c_str(), file) >= 0;
  };
  if (!line(":LAYOUT")) return 0;
  // The folder table with ":" before its frame lines.
  std::FILE* mem = nullptr;
  char* buffer = nullptr;
  size_t size = 0;
  mem = open_memstream(&buffer, &size);
  if (!mem) return 0;
  const BOOL tableOk = table.Write(mem, ":", name);
  // The stream has to be closed before buffer and size are read, since open_memstream brings them
  // up to date only on a flush or close. The buffer then belongs to this function, hence the free.
  std::fclose(mem);
  std::string block(buffer ? buffer : "", size);
  std::free(buffer);
  if (!tableOk) return 0;
  // Stepping by 2 passes the inserted pair, so its line feed isn't found again: in "a\nb" the
  // match at 1 becomes "\r\n" and the search resumes at 3, on "b".
  for (size_t at = 0; (at = block.find('\n', at)) != std::string::npos; at += 2) block.replace(at, 1, "\r\n");
  if (std::fputs(block.c_str(), file) < 0 || !line(":TREE")) return 0;
  CFsDirEntry* folder = m_pRoot;
  CFsEntry* entry = nullptr;
  const CFsDirEntry* shown = m_pRoot;
  for (BOOL ok = IterateFiles(&folder, &entry, FSI_FILTERED, FALSE); ok;
       ok = IterateFiles(&folder, &entry, FSI_FILTERED, TRUE)) {
    if (!entry || entry->IsDirectory()) continue;
    auto* f = static_cast<CFsFileEntry*>(entry);
    if (f->TestFlags(FSE_NOSCRIPT | FSE_SPECIAL | FSE_EXTERNAL | FSE_PREVSESSION)) continue;
    if (f->GetParent() != shown) {
      shown = f->GetParent();
      if (!shown->IsRoot() && !line("<" + DiscFolder(f) + ">")) return 0;
    }
    CString joliet = f->GetJolietName();
    // Quotes inside the quoted name are doubled, so a"b is written as a""b; the step of 2 skips
    // both.
    for (size_t at = 0; (at = joliet.find('"', at)) != CString::npos; at += 2) joliet.insert(at, 1, '"');
    const CString source = f->GetSourceName(FALSE);
    // The source name is written only when it differs from the Joliet name by more than case;
    // otherwise the field stays empty.
    const CString longName = strcasecmp(source.c_str(), f->GetJolietName().c_str()) != 0 ? source : CString();
    char id[32];
    const CDirRefEntry* ref = f->GetSourceFolder();
    const long number = ref ? table.GetId(ref) : -1;
    std::snprintf(id, sizeof id, "*%lx", number);
    // A source folder found in the table is given by its hexadecimal id, so 26 becomes *1a.
    // Without one the origin text is written instead.
    CString text = "\"" + joliet + "\"=" + longName + "," + (number >= 0 ? CString(id) : f->GetOriginText());
    char discs[32];
    int last = 0, first = 0;
    // The range is returned last disc first. A file split over discs 2 to 4 ends in ",#2-4", an
    // unsplit one on disc 3 in ",#3".
    if (GetSplitDiscRange(f->GetSplitExtents(), &last, &first) > 0)
      std::snprintf(discs, sizeof discs, ",#%u-%u", unsigned(first), unsigned(last));
    else
      std::snprintf(discs, sizeof discs, ",#%u", unsigned(f->GetDiscNumber()));
    if (!line(text + discs)) return 0;
  }
  return line(":/TREE") && line(":/LAYOUT");
}

BOOL CCDJobFSys::PrepareLayerlapDisc(ZEB_TRACKINFO* record, int disc) {
  LayerlapSet& set = GetLayerlapSet();
  // A record overrides the disc argument: its dwPrivate holds the number, counted from 1, that
  // FillLayerlapTracks put there.
  if (record) disc = int(record->dwPrivate);
  if (!m_bSpanning || disc < 1 || !IsLayerlapPlanned() || disc > m_nDiscCount) return 0;
  const size_t i = size_t(disc) - 1;
  if (set.prepared[i] & 1) {
    if (record) record->dwLength = set.sizes[i];
    return 1;
  }
  VOLREC* v = GetFSysVolume();
  if (!v) return 0;

  // The layout block is made once, with disc 1, and appended to the info file of each disc
  // prepared after that. This relies on disc 1 being prepared first, as ReadLayerlapBlocks does.
  if (disc == 1 && set.layoutFile.empty()) {
    set.layoutFile = TempFile("SPL");
    std::FILE* layout = set.layoutFile.empty() ? nullptr : std::fopen(set.layoutFile.c_str(), "wb");
    const bool ok = layout && WriteLayerlapLayout(layout);
    if (layout && std::fclose(layout) != 0) RemoveFileQuietly(set.layoutFile.c_str());
    if (!ok) {  // the info files go without the block
      RemoveFileQuietly(set.layoutFile.c_str());
      set.layoutFile.clear();
    }
  }

  // The info file: this disc's parts of split files, every other file on or off this disc.
  LayerlapInfo info;
  info.volumeLabel = set.labels[i];
  info.disc = unsigned(disc);
  info.discCount = unsigned(m_nDiscCount);
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    CFsFileEntry* file = SpanFileOfNode(n);
    if (!file) continue;
    const SPLIT_EXTENT* first = file->GetSplitExtents();
    const SPLIT_EXTENT* here = first;
    unsigned part = 1;
    while (here && here->discNumber != disc) here = here->next, ++part;
    if (!here) {
      // Reached by unsplit files and by split files with no part here. Disc number 0 means the
      // file isn't tied to one disc, as with the generated root files, and it stays on. A split
      // file carries the number of its last disc, so it is left off.
      const int on = file->GetDiscNumber();
      SpanSetOffDisc(file, on != 0 && on != disc);
      continue;
    }
    int lastDisc = 0, firstDisc = 0;
    GetSplitDiscRange(first, &lastDisc, &firstDisc);
    const ULONGLONG offset = ULONGLONG(here->startBlock) * kBlock;
    // Extents count whole blocks, so the last part is measured in bytes from the total. For
    // 10,000,000 bytes with the last part starting at block 3000, the offset is 6,144,000 and the
    // chunk 3,856,000, where 1883 full blocks would give 3,856,384. The total has to come from the
    // first extent, because PlaceFile stores only the remaining length in later ones.
    const ULONGLONG chunk = here->next ? ULONGLONG(here->lengthBlocks) * kBlock : first->totalSize - offset;
    LayerlapChunkInfo c;
    c.fileName = LayerlapFileNameOf(file->GetSourceName(FALSE));
    c.filePath = file->GetOriginText();
    c.cdFile = file->GetJolietName();
    c.cdPath = DiscFolder(file);
    c.size = first->totalSize;
    c.chunkSize = chunk;
    c.part = part;
    c.firstDisc = unsigned(firstDisc);
    c.lastDisc = unsigned(lastDisc);
    if (disc < lastDisc) c.nextVolume = set.labels[i + 1];
    c.firstVolume = set.labels[size_t(firstDisc) - 1];
    info.chunks.push_back(std::move(c));
    // The layout below has to see just this disc's part as the file's length. SpanRestoreNodes
    // later puts the whole length back from the first extent.
    SpanSetLength(file, chunk);
    SpanSetOffDisc(file, false);
  }
  if (set.infoFiles[i].empty()) set.infoFiles[i] = TempFile("SPS");
  const std::string& infoPath = set.infoFiles[i];
  if (infoPath.empty()) return 0;
  {
    // There is no O_CREAT, so the file must already exist. O_TRUNC drops what an earlier failed
    // attempt wrote, and O_NOFOLLOW makes the open fail on a symbolic link.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = fd >= 0 && WriteAll(fd, ComposeLayerlapInfo(info));
    if (fd < 0 || ::close(fd) != 0 || !ok) return 0;
  }
  if (!set.layoutFile.empty() && !CopyOrAppendFile(set.layoutFile.c_str(), infoPath.c_str(), COPY_APPEND, nullptr))
    return 0;
  // The plan reserved only a rough size for the info file. Its real length, layout block included,
  // has to be set before the layout.
  if (m_pLayerlapInfoEntry) SpanSetLength(m_pLayerlapInfoEntry, ULONGLONG(std::max<LONGLONG>(GetFileLength(infoPath.c_str()), 0)));
  SetVolumeLabels(v, set.labels[i], AnsiToOem(UpperAnsi(set.labels[i])));
  // Lengths, off-disc flags and labels must all be in place by now. The block count read
  // afterwards replaces the size the plan had stored.
  if (IsoFmtLayout() != 0) return 0;
  set.sizes[i] = GetImageBlocks();
  if (record) record->dwLength = set.sizes[i];

  // An attempt that failed after this point left its names in the set without marking the disc
  // prepared, so a retry removes those files before taking new names.
  RemoveTempFile(set.images[i].c_str());
  RemoveTempFile(set.indexes[i].c_str());
  set.images[i] = TempFile("SPI");
  set.indexes[i] = TempFile("SPG");
  if (set.images[i].empty() || set.indexes[i].empty()) return 0;
  RemoveFileQuietly(set.images[i].c_str());
  RemoveFileQuietly(set.indexes[i].c_str());
  IsoCallbacks* cb = GetIsoHostCallbacks();
  if (!cb->CreateImage(set.images[i].c_str(), set.indexes[i].c_str())) return 0;
  if (FSysProgressProc p = GetBuildProgress()) p(-1, LoadResString(IDS_FS_CREATING_ISO_IMAGE).c_str(), -1, 0);
  CSourceReader& reader = GetSourceReader();
  // While the number is set, OpenLayerlapInfoSource picks this disc's info file. It goes back to 0
  // whether or not the write succeeds.
  reader.SetDiscNumber(disc);
  const int error = IsoFmtWriteVolume(0);
  reader.SetDiscNumber(0);
  if (error) {
    CString text;
    if (FormatterErrorText(error, text, GetImageErrorFile()))
      GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    cb->FinishImage();
    return 0;
  }
  if (!cb->FinishImage()) return 0;
  // Marked only once everything has succeeded, so a failed disc is built again on the next call.
  set.prepared[i] = 1;
  return 1;
}

// Copies the labels and split parts out of the live plan, so they outlast ResetLayerlapSet, which
// leaves set.written alone. The next plan starts from a fresh LayerlapSet and drops them.
void CCDJobFSys::KeepWrittenLayerlapSet() {
  LayerlapSet& set = GetLayerlapSet();
  set.written = WrittenLayerlapSet();
  if (!IsLayerlapPlanned()) return;
  set.written.discs = m_nDiscCount;
  set.written.labels = set.labels;
  VOLREC* v = GetFSysVolume();
  for (FileTreeEntry* n = v ? v->firstPlaced : nullptr; n; n = n->next)
    if (const CFsFileEntry* file = SpanFileOfNode(n); file && file->GetSplitExtents())
      set.written.splits[file] = GetVerifiedSplitParts(file);
}

// Live extents win; the parts kept from the written set are used only when the file has none. A
// null file gives an empty list.
std::vector<SPLIT_EXTENT> GetVerifiedSplitParts(const CFsFileEntry* file) {
  std::vector<SPLIT_EXTENT> parts;
  for (const SPLIT_EXTENT* e = file ? file->GetSplitExtents() : nullptr; e; e = e->next) {
    parts.push_back(*e);
    // The copied link would point into the file's own list, which FreeSplitExtents releases.
    parts.back().next = nullptr;
  }
  if (!parts.empty() || !file) return parts;
  const auto& splits = GetLayerlapSet().written.splits;
  const auto found = splits.find(file);
  return found == splits.end() ? parts : found->second;
}

void CCDJobFSys::ResetLayerlapSet() {
  LayerlapSet& set = GetLayerlapSet();
  // Ends on-the-fly reading before the images and indexes it uses are deleted.
  FillOnTheFlyBuffer(nullptr, nullptr, 0);
  for (const auto* list : {&set.images, &set.indexes, &set.infoFiles})
    for (const std::string& path : *list) RemoveTempFile(path.c_str());
  set.labels.clear();
  set.infoFiles.clear();
  set.images.clear();
  set.indexes.clear();
  set.sizes.clear();
  set.prepared.clear();
  RemoveTempFile(set.layoutFile.c_str());
  set.layoutFile.clear();
  set.lastRead = 0;
  VOLREC* v = GetFSysVolume();
  // The saved labels go back only once; with labelsSaved cleared, a second reset can't overwrite
  // labels set since.
  if (v && set.labelsSaved) SetVolumeLabels(v, set.baseLabel, set.isoLabel);
  set.labelsSaved = false;
  GetSourceReader().SetDiscNumber(0);
  if (v) {
    // Must come before the extents are freed, since the whole length of a split file is taken from
    // them.
    SpanRestoreNodes(v);
    for (FileTreeEntry* n = v->firstPlaced; n; n = n->next)
      if (CFsFileEntry* file = SpanFileOfNode(n)) file->FreeSplitExtents();
  }
  m_pSpanTracks = nullptr;
  m_nSpanTracks = 0;
  KeepIndexNodes(FALSE);
}

WORD CCDJobFSys::FillLayerlapTracks(ZEB_TRACKINFO* records, int firstTrackNumber) {
  const LayerlapSet& set = GetLayerlapSet();
  // The table is not kept: a table handed in for a re-read lives only for that call, and the host reads
  // the records again after the build.
  m_pSpanTracks = nullptr;
  m_nSpanTracks = firstTrackNumber;
  if (!records) return 0;
  // The shared option chain: write position 0, then the name, then write settings 10 and 0.
  PrepareTrackOptions();  // the chain with the job's description as its name
  ZEB_TRACKOPTION* chain = SpanOptionChain();
  const BOOL empty = IsEmpty();
  // At least one record is filled, even without a plan, so the caller's array needs room for
  // max(m_nDiscCount, 1). An empty job still returns 0.
  const int count = std::max(m_nDiscCount, 1);
  for (int i = 0; i < count; ++i) {
    ZEB_TRACKINFO& r = records[i];
    r.wSize = sizeof(ZEB_TRACKINFO);
    r.wTrackMode = TM_CDROM;
    r.wDataMode = 0;
    r.dwPrivate = DWORD(i + 1);
    DWORD flags = DWORD(TF_OTF) | TF_ENDS_IN_RUNOUT | TF_HASPROPS | 0x00020000 | (i == 0 ? TF_FIRSTJOB : TF_NEWDISC);
    if (empty) flags = (flags & ~DWORD(TF_YELLOW)) | TF_RED;
    r.dwFlags = flags;
    // Without a size from the plan, the record's length and source file stay as the caller left
    // them. The index path is empty until its disc has been prepared.
    if (size_t(i) < set.sizes.size()) {
      r.dwLength = set.sizes[size_t(i)];
      const std::string& index = set.indexes[size_t(i)];
      std::memset(r.szSourceFile, 0, sizeof r.szSourceFile);
      std::memcpy(r.szSourceFile, index.data(), std::min(index.size(), size_t(MAX_PATH - 1)));
    }
    r.pOptions = chain;
  }
  return empty ? 0 : WORD(count);
}

// A null buffer with 0 bytes ends the reading, a null buffer with a byte count just opens the
// disc's index, and a buffer reads the next blocks. Failure returns 0.
DWORD CCDJobFSys::ReadLayerlapBlocks(int disc, void* buffer, DWORD bytes) {
  LayerlapSet& set = GetLayerlapSet();
  if (!buffer && !bytes) {  // the end of the track's reading
    set.lastRead = 0;
    return FillOnTheFlyBuffer(nullptr, nullptr, 0);
  }
  if (!IsLayerlapPlanned() || disc < 1 || disc > m_nDiscCount) return 0;
  // Discs already prepared return at once, so this costs time only for new ones.
  for (int d = 1; d <= disc; ++d)
    if (!PrepareLayerlapDisc(nullptr, d)) return 0;
  const std::string& index = set.indexes[size_t(disc) - 1];
  // Set after the loop, because building an image leaves the reader at disc 0.
  GetSourceReader().SetDiscNumber(disc);
  // A change of disc opens the new index with a null buffer before the first real read.
  if (!buffer || disc != set.lastRead) {
    set.lastRead = disc;
    const DWORD want = bytes ? bytes : 2048;
    const DWORD opened = FillOnTheFlyBuffer(index.c_str(), nullptr, want);
    if (!buffer) return opened;
    if (opened != want) return 0;
  }
  return FillOnTheFlyBuffer(index.c_str(), buffer, bytes);
}

// The info file is a single tree entry with different contents on each disc, so the reader's
// current disc number selects the file. With that number at 0 the call returns 0.
BOOL CCDJobFSys::OpenLayerlapInfoSource(CFsEntry* entry) {
  const LayerlapSet& set = GetLayerlapSet();
  const int disc = GetSourceReader().GetDiscNumber();
  if (!entry || entry != m_pLayerlapInfoEntry || !IsLayerlapPlanned() || disc < 1 || disc > m_nDiscCount) return 0;
  const std::string& path = set.infoFiles[size_t(disc) - 1];
  return !path.empty() && GetSourceReader().OpenFile(path.c_str());
}
