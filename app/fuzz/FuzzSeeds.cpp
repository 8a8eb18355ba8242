// fuzzseeds SOURCE_ROOT: writes the seeds of every fuzz target into <module>/fuzz/corpus/<target>/ below
// the source tree, each made by our own writers (the CD-Text pack builder, the hive and INI writers, the
// disc image file, the data-disc job's project section, build and track, File Save, the simulated
// recorder's disc files and the answers it gives the engine, the device store), plus the WAVE files,
// bitmaps, icons and CD Extra projects the program reads but never writes, laid out here by hand. Run it
// after a format changes and commit what it writes. (Partition tables, MPEG streams, video files, a
// multi-size icon and the skin's layout come from outside tools and the tree, committed as they are.)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "AutorunText.h"
#include "CCDJobFSys.h"
#include "CDJobFullImage.h"
#include "HiveFormat.h"
#include "ImageFile.h"
#include "LayerlapInfoFile.h"
#include "MessageService.h"
#include "ProjectTypes.h"
#include "RecordingJobs.h"
#include "FuzzSources.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "VcdScript.h"
#include "DeviceStore.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "cdtext.h"
#include "receng.h"
#include "setupapi.h"
#include "inifile.h"
#include "lumvol.h"
#include "registry.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
int g_failures = 0;

std::string Corpus(const std::string& module, const std::string& target) {
  const std::string dir = g_root + "/" + module + "/fuzz/corpus/" + target;
  fs::create_directories(dir);
  return dir;
}

void Put(const std::string& module, const std::string& target, const std::string& name, const std::string& bytes) {
  std::ofstream out(Corpus(module, target) + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out || bytes.empty()) {
    std::fprintf(stderr, "fuzzseeds: could not write %s/%s\n", target.c_str(), name.c_str());
    ++g_failures;
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzzseeds: %s failed\n", what);
    ++g_failures;
  }
}

void Le16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void Le32(std::string& s, uint32_t v) { Le16(s, v & 0xFFFF), Le16(s, v >> 16); }
uint32_t Le32At(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// --- CD-Text ------------------------------------------------------------------------------------------

std::vector<uint8_t> SamplePacks() {
  cdtext::Block english;
  english.firstTrack = 1;
  english.lastTrack = 3;
  english.SetText(cdtext::kTitle, 0, "Disc Title");
  english.SetText(cdtext::kPerformer, 0, "Performer");
  for (uint8_t t = 1; t <= 3; ++t) english.SetText(cdtext::kTitle, t, "Track " + std::to_string(t));
  english.SetText(cdtext::kPerformer, 2, "Performer");  // sent as TAB: the same as the track before
  cdtext::Block german = english;
  german.language = cdtext::language::kGerman;
  german.SetText(cdtext::kTitle, 0, "Grüße");
  std::vector<uint8_t> packs;
  Check(cdtext::BuildPacks({english, german}, packs) == cdtext::BuildError::kNone, "CD-Text packs");
  return packs;
}

void CdTextSeeds() {
  const std::vector<uint8_t> packs = SamplePacks();
  Put("platform/cdtext", "cdtext_fuzz", "packs", Bytes(packs));
  Put("platform/cdtext", "cdtext_fuzz", "readtoc", Bytes(cdtext::AddReadTocPrefix(packs.data(), packs.size())));
  Put("platform/cdtext", "cdtext_fuzz", "leadin", Bytes(cdtext::PacksToSubchannel(packs.data(), packs.size())));
  Put("platform/cdtext", "cdtextroundtrip_fuzz", "packs", Bytes(packs));
  cdtext::Block japanese;
  japanese.language = cdtext::language::kJapanese;
  japanese.characterCode = cdtext::kMsJis;
  japanese.firstTrack = 4;
  japanese.lastTrack = 6;
  japanese.SetText(cdtext::kTitle, 0, "\u30C6\u30B9\u30C8 1");
  japanese.SetText(cdtext::kTitle, 4, "\u6700\u521D");
  japanese.SetText(cdtext::kUpcIsrc, 5, "JPA1B2345678");
  std::vector<uint8_t> later;
  Check(cdtext::BuildPacks({japanese}, later) == cdtext::BuildError::kNone, "CD-Text packs from track 4");
  Put("platform/cdtext", "cdtextroundtrip_fuzz", "from-track-4", Bytes(later));
}

// --- Settings ------------------------------------------------------------------------------------------

void HiveSeeds() {
  registry::HiveKey root;
  registry::HiveKey* app = root.AddSubkey("Software")->AddSubkey("Varnu")->AddSubkey("Tessaro");
  app->SetValue("", REG_SZ, {'d', 0});
  app->AddSubkey("General")->SetValue("Language", REG_SZ, {'e', 'n', 0});
  app->AddSubkey("General")->SetValue("Multi Instance", REG_DWORD, {1, 0, 0, 0});
  app->AddSubkey("Recorder")->SetValue("Blob", REG_BINARY, {0, 0x0A, '"', '\\', 0xFF});
  app->AddSubkey("History")->SetValue("File1", REG_SZ, {'/', 't', 'm', 'p', '/', 'a', ' ', 'b', '.', 'C', 'P', 'J', 0});
  Put("platform/registry", "hive_fuzz", "hive", registry::SerializeHive(root));
  Put("platform/registry", "registryapi_fuzz", "hive", registry::SerializeHive(root));
  registry::HiveKey empty;
  Put("platform/registry", "hive_fuzz", "empty", registry::SerializeHive(empty));
}

void IniSeeds(const std::string& scratch) {
  const std::string path = scratch + "/settings.ini";
  Check(WritePrivateProfileString("General", "Language", "de", path.c_str()), "INI write");
  WritePrivateProfileString("General", "Name", "\"quoted value\"", path.c_str());
  WritePrivateProfileString("Tessaro Project", "Description", "A project", path.c_str());
  WritePrivateProfileString("Tessaro Project", "Job0", "ISO9660 1", path.c_str());
  WritePrivateProfileString("Empty", "Key", "", path.c_str());
  WritePrivateProfileString("General", "Gone", "x", path.c_str());
  WritePrivateProfileString("General", "Gone", nullptr, path.c_str());
  Put("platform/inifile", "ini_fuzz", "settings.ini", ReadAll(path));
}

// --- Disc images, track files ----------------------------------------------------------------------------

ZEB_TRACKINFO Track(WORD trackMode, WORD dataMode, DWORD length, DWORD flags = 0) {
  ZEB_TRACKINFO t;
  InitTrackRecord(&t);
  t.wTrackMode = trackMode;
  t.wDataMode = dataMode;
  t.dwLength = length;
  t.dwFlags = flags;
  return t;
}

// Two tracks (audio with copy protection, data in a second session), CD-Text lead-in, catalog number and
// the project type chunk.
std::string DiscImage(const std::string& path, bool withCdText) {
  CImageFile image;
  Check(image.Create(path.c_str(), withCdText ? "9876543210123" : nullptr), "image create");
  ZEB_TRACKINFO audio = Track(TM_CDDA, 7, 3, TF_COPYPR), data = Track(TM_CDROM, 0, 2, TF_SESSION);
  image.AddTrack(&audio, 1);
  image.AddTrack(&data, 2);
  const std::vector<uint8_t> pcm(3 * 2352, 0x5A), blocks(2 * 2048, 0xD7);
  Check(image.WriteSectors(1, 0, pcm.data(), DWORD(pcm.size())), "image audio");
  Check(image.WriteSectors(2, 0, blocks.data(), DWORD(blocks.size())), "image data");
  if (withCdText) {
    const std::vector<uint8_t> packs = SamplePacks();
    std::vector<uint8_t> leadIn = cdtext::PacksToSubchannel(packs.data(), packs.size());
    int count = int(leadIn.size() / 96);
    Check(image.BeginLeadIn(10, 1, &count, TRUE) && image.LeadInIO(0, leadIn.data(), DWORD(leadIn.size()), TRUE) &&
              image.EndLeadIn(),
          "image lead-in");
  }
  image.WriteChunk(q9d::kZebdFourCC, 0, "\x08\0\0\0\x08\0\0\0", 8);
  Check(image.Finish(), "image finish");
  return ReadAll(path);
}

std::string Wave(uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames, bool listChunk) {
  std::string body = "WAVEfmt ";
  Le32(body, 16);
  Le16(body, 1);
  Le16(body, channels);
  Le32(body, rate);
  Le32(body, rate * channels * bits / 8);
  Le16(body, uint16_t(channels * bits / 8));
  Le16(body, bits);
  if (listChunk) {
    body += "LIST";
    Le32(body, 4);
    body += "INFO";
  }
  body += "data";
  Le32(body, frames * channels * bits / 8);
  body += std::string(frames * channels * bits / 8, '\x21');
  std::string file = "RIFF";
  Le32(file, uint32_t(body.size()));
  return file + body;
}

void ImageSeeds(const std::string& scratch) {
  const std::string text = DiscImage(scratch + "/text.q9d", true);
  for (const char* target : {"imagefile_fuzz", "discimagejob_fuzz"}) Put("recording", target, "cdtext.q9d", text);
  Put("recording", "trackfile_fuzz", "stereo16.wav", Wave(2, 16, 44100, 600, false));
  Put("recording", "trackfile_fuzz", "mono8-list.wav", Wave(1, 8, 22050, 100, true));
  std::string raw(2352 * 2, '\0');
  for (size_t s = 0; s < raw.size(); s += 2352) {
    for (int i = 1; i <= 10; ++i) raw[s + size_t(i)] = char(0xFF);
    raw[s + 14] = 0x02;
    raw[s + 15] = 1;
  }
  Put("recording", "trackfile_fuzz", "mode1.bin", raw);
}

// --- Bitmaps ------------------------------------------------------------------------------------------------

// A bitmap file of a BITMAPINFOHEADER picture with the given colour table and rows (bottom row first).
std::string Bitmap(int width, int height, int bits, const std::vector<uint32_t>& table, const std::string& rows) {
  std::string dib;
  Le32(dib, 40);
  Le32(dib, uint32_t(width));
  Le32(dib, uint32_t(height));
  Le16(dib, 1);
  Le16(dib, uint32_t(bits));
  Le32(dib, 0);
  Le32(dib, uint32_t(rows.size()));
  Le32(dib, 2835), Le32(dib, 2835);
  Le32(dib, uint32_t(table.size()));
  Le32(dib, 0);
  for (uint32_t c : table) Le32(dib, c);
  dib += rows;
  std::string file = "BM";
  Le32(file, uint32_t(14 + dib.size()));
  Le32(file, 0);
  Le32(file, uint32_t(14 + 40 + table.size() * 4));
  return file + dib;
}

void BitmapSeeds() {
  Put("core", "dib_fuzz", "pal8.bmp",
      Bitmap(3, 2, 8, {0x000000, 0xFF0000, 0x00FF00}, std::string("\0\1\2\0\2\1\0\0", 8)));
  Put("core", "dib_fuzz", "pal1.bmp", Bitmap(8, 2, 1, {0x000000, 0xFFFFFF}, std::string("\xAA\0\0\0\x55\0\0\0", 8)));
  Put("core", "dib_fuzz", "rgb24.bmp", Bitmap(2, 2, 24, {}, std::string("\1\2\3\4\5\6\0\0\7\10\11\12\13\14\0\0", 16)));
  std::string splash = Bitmap(2, 1, 32, {}, std::string("\1\2\3\0\4\5\6\0", 8));
  splash[0] = 'Q', splash[1] = 'R';
  Put("core", "dib_fuzz", "splash.bmp", splash);
}

// --- Data disc: project section, image index, directories, project files -------------------------------

// The files the data-disc seeds name, made in the scratch folder as each fuzz target makes its own copy;
// the seeds name them in the folder the targets look for (FuzzSources.h).
std::string g_sources;

std::string SeedNames(const std::string& bytes) { return RebaseFuzzSources(bytes, g_sources, kFuzzSeedSources); }

void AddSources(CCDJobFSys* job) {
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  for (const char* name : {"a.txt", "b.bin", "sub"}) {
    FsFindData find;
    Check(FsFindDataFromPath(g_sources + "/" + name, find), "find data");
    WORD status = 0;
    const BOOL folder = std::strcmp(name, "sub") == 0;
    Check(root->AddFromSource(&find, g_sources.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, folder,
                              nullptr) != nullptr,
          "add source");
  }
}

// The track of a built job, streamed through its FillBuffer.
std::string StreamTrack(CCDJobFSys* job) {
  ZEB_TRACKINFO track{};
  if (job->GetTracks(&track, 1) != 1 || job->FillBuffer(0, nullptr, 1) == 0) return {};
  std::string out(size_t(track.dwLength) * 2048, '\0');
  const DWORD got = job->FillBuffer(0, out.data(), DWORD(out.size()));
  job->FillBuffer(0, nullptr, 0);
  out.resize(got);
  return out;
}

// Prefix byte (the form) and the root directory extent of the volume descriptor at block `descriptor`.
std::string RootDirectory(const std::string& iso, size_t descriptor, char form) {
  const size_t record = descriptor * 2048 + 156;
  if (iso.size() < record + 34) return {};
  const size_t at = size_t(Le32At(iso, record + 2)) * 2048, size = Le32At(iso, record + 10);
  if (at + size > iso.size()) return {};
  return std::string(1, form) + iso.substr(at, size);
}

void DataDiscSeeds(const std::string& scratch) {
  g_sources = scratch + "/src";
  Check(MakeFuzzSources(g_sources), "fuzz sources");
  CAppSettings& s = GetAppSettings();
  s.m_isoNames = 2;
  s.m_generateJoliet = TRUE;
  s.m_isoPvd.volumeId = "SEEDS";
  s.m_jolietVd.volumeId = "Seeds";

  auto* job = new CCDJobFSys();
  job->Create("Data");
  job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_NEW);
  job->New();
  AddSources(job);
  const std::string project = scratch + "/script.CPJ";
  std::ofstream(project, std::ios::binary) << "[Tessaro Project]\r\n";
  Check(job->Save(project.c_str()), "data-disc section");
  Put("datadisc", "isoscript_fuzz", "section.CPJ", SeedNames(ReadAll(project)));

  Check(job->Build(nullptr, 0, scratch.c_str(), nullptr, 0) == 1, "data-disc build");
  const std::string index = ReadAll(job->m_szIndexFile);
  Put("datadisc", "imageindex_fuzz", "track.idx", SeedNames(index));
  {
    // A spanned set's info file of a middle disc: the tail of one file and the head of the next.
    LayerlapInfo info{"DATA_2", 2, 3, {}};
    LayerlapChunkInfo tail{"big.bin", "/home/user/data", "big.bin", "films", 9'000'000, 2'000'000, 2, 1, 2, "", "DATA_1"};
    LayerlapChunkInfo head{"next.bin", "/home/user", "next.bin", "", 5'000'000, 4'000'000, 1, 2, 3, "DATA_3", "DATA_2"};
    info.chunks = {tail, head};
    Put("layerlap", "layerlapinfo_fuzz", "disc2.inf",
        ComposeLayerlapInfo(info) + ":LAYOUT\r\n:TREE\r\n\"big.bin\"=,*1,#1-2\r\n:/TREE\r\n:/LAYOUT\r\n");
  }
  const std::string iso = StreamTrack(job);
  Check(iso.size() > 18 * 2048, "data-disc track");
  Put("datadisc", "prevsession_fuzz", "iso-root", RootDirectory(iso, 16, 0));
  Put("datadisc", "prevsession_fuzz", "joliet-root", RootDirectory(iso, 17, 1));
  Put("recording", "trackfile_fuzz", "track.iso", iso.substr(0, 20 * 2048));
  Put("datadisc", "sessionimport_fuzz", "session.iso", iso.substr(0, 40 * 2048));  // the tree, no padding
  job->Discard();
  delete job;
  IsoFmtReset();

  // Whole projects as File Save writes them: a data disc, and a disc image job.
  {
    CTessaroDoc doc;
    CCDJob* dataDisc = CreateJob(FindProjectType("ISO9660"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
    Check(dataDisc != nullptr, "data-disc job");
    if (dataDisc) AddSources(static_cast<CCDJobFSys*>(dataDisc));
    doc.m_strDescription = "Seed project";
    const std::string path = scratch + "/data.CPJ";
    Check(doc.OnSaveDocument(path.c_str()), "project save");
    Put("app", "project_fuzz", "data.CPJ", SeedNames(ReadAll(path)));
    doc.DeleteContents();
    IsoFmtReset();
  }
  {
    CTessaroDoc doc;
    CCDJob* image = CreateJob(FindProjectType("CDIMG"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
    Check(image != nullptr, "disc image job");
    if (image) Check(static_cast<CCDJobFullImage*>(image)->TakeDroppedImage((g_sources + "/disc.q9d").c_str(), 0), "take image");
    const std::string path = scratch + "/image.CPJ";
    Check(doc.OnSaveDocument(path.c_str()), "project save");
    Put("app", "project_fuzz", "image.CPJ", SeedNames(ReadAll(path)));
    doc.DeleteContents();
  }
}

}  // namespace

// CD database replies and INF files are read, never written by us: laid out here by hand.
void CddbAndInfSeeds() {
  Put("q9cddb", "cddbreply_fuzz", "entry",
      "# xmcd CD database file\n#\n# Track frame offsets:\n#       150\n#       20150\n#\n"
      "# Disc length: 535 seconds\n#\n# Revision: 1\n# Submitted via: Tessaro 5.0\n#\n"
      "DISCID=12021502\nDISCID=0a0b0c0d\nDTITLE=Some Artist / Some Title\nDYEAR=2001\nDGENRE=Rock\n"
      "TTITLE0=One\nTTITLE1=Two\nTTITLE1= and a half\nEXTD=notes\nEXTT0=\nEXTT1=more\nPLAYORDER=\n");
  Put("q9cddb", "cddbreply_fuzz", "replies",
      "rock 12021502 Some Artist / Some Title\njazz 0a0b0c0d Other / Pressing\n"
      "cddb.example.org cddbp 888 - N000.00 W000.00 Example site\n"
      "www.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Example HTTP site\n"
      "401 Permission denied\n200 CDDB entry accepted\n");
  Put("platform/setupapi", "inf_fuzz", "driver.inf",
      "; a driver\r\n[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=Media\r\n"
      "ClassGUID={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Maker%\r\n\r\n"
      "[Manufacturer]\r\n%Maker%=Models,NTamd64\r\n\r\n"
      "[Models.NTamd64]\r\n%Desc%=Install, ROOT\\VARNUDEV, PCI\\VEN_1234\r\n\r\n"
      "[Install.NTamd64]\r\nCopyFiles=Files\r\nReboot\r\n\r\n"
      "[Strings]\r\nMaker=\"Varnu\"\r\nDesc=\"Varnu virtual device\"\r\n");
}

// --- Drives and discs ----------------------------------------------------------------------------------

// Discs of the simulated recorder: a blank CD-R, a CD-R of one closed session of two tracks, an open DVD-R.
std::vector<std::pair<std::string, simrec::SimDisc>> SampleDiscs() {
  std::vector<std::pair<std::string, simrec::SimDisc>> discs;
  discs.emplace_back("blank-cdr", simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000));
  simrec::SimDisc closed = simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000);
  closed.sessions.push_back({1, 1200, true});
  simrec::SimTrack audio;
  audio.kind = simrec::TrackKind::kAudio;
  audio.control = 0;
  audio.length = 600;
  audio.closed = true;
  audio.isrc = "DEABC2400001";
  audio.indexes = {300};
  simrec::SimTrack data = audio;
  data.number = 2;
  data.kind = simrec::TrackKind::kMode1;
  data.control = 4;
  data.start = 750;
  data.pregap = 150;
  data.length = 450;
  data.isrc.clear();
  data.indexes.clear();
  closed.tracks = {audio, data};
  closed.mcn = "0123456789012";
  discs.emplace_back("closed-cdr", closed);
  simrec::SimDisc dvd = simrec::MakeBlankDisc(simrec::Medium::kDvdMinusR, 50000);
  dvd.sessions.push_back({1, 0, false});
  simrec::SimTrack open;
  open.length = 100;
  dvd.tracks = {open};
  discs.emplace_back("open-dvdr", dvd);
  return discs;
}

// The disc file's header, then commands (a buffer byte and a 12-byte CDB each) that read it and write.
void SimDiscSeeds() {
  auto command = [](std::string& s, uint8_t buffer, std::vector<uint8_t> cdb) {
    cdb.resize(12);
    s += char(buffer);
    s.append(cdb.begin(), cdb.end());
  };
  for (const auto& [name, disc] : SampleDiscs()) {
    std::string seed = simrec::FormatDiscHeader(disc);
    seed += '\0';
    command(seed, 0, {0x00});                                        // TEST UNIT READY
    command(seed, 1, {0x51, 0, 0, 0, 0, 0, 0, 0, 34});               // READ DISC INFORMATION
    command(seed, 1, {0x52, 1, 0, 0, 0, 1, 0, 0, 36});               // READ TRACK INFORMATION, track 1
    command(seed, 1, {0x52, 1, 0, 0, 0, 0xFF, 0, 0, 36});            // the invisible track
    command(seed, 4, {0x43, 2, 2, 0, 0, 0, 0, 4, 0});                // READ TOC, full
    command(seed, 0x88, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1});             // WRITE (10)
    command(seed, 10, {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0xF8, 1});      // READ CD with subchannel
    command(seed, 8, {0x28, 0, 0, 0, 0, 0, 0, 0, 1});                // READ (10)
    Put("platform/aspi", "simdisc_fuzz", name, seed);
  }
}

// Passes commands to a bus and writes down its answers as the drive answer target reads them: a status
// byte (1 check condition, with sense key and ASC), or 0 with the length and bytes of the data read.
class AnswerRecorder : public aspi::ScsiBus {
 public:
  explicit AnswerRecorder(std::shared_ptr<aspi::ScsiBus> inner) : inner_(std::move(inner)) {}
  std::string answers;
  std::string Identifier() const override { return inner_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return inner_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return inner_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    const aspi::ExecOutcome out = inner_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
    if (cdbLength > 0 && cdb[0] == 0x12) return out;  // the target answers INQUIRY itself
    if (out.srbStatus != 0x01) {
      answers += {char(1), char(out.sense[2] & 0x0F), char(out.sense[12])};
      return out;
    }
    const size_t n = dir == aspi::Direction::kIn && data ? std::min<size_t>(length - out.residual, 0xFFFF) : 0;
    answers += {char(0), char(0), char(0), char(n >> 8), char(n & 0xFF)};
    answers.append(reinterpret_cast<const char*>(data), n);
    return out;
  }

 private:
  std::shared_ptr<aspi::ScsiBus> inner_;
};

// What the simulated recorder answers the engine while it is found and its disc is read.
void DriveAnswerSeeds(const std::string& scratch) {
  for (const auto& [name, disc] : SampleDiscs()) {
    const std::string path = scratch + "/" + name + ".disc";
    std::string error;
    Check(simrec::DiscFile::Create(path, disc, error), "simulated disc");
    auto recorder = std::make_shared<AnswerRecorder>(aspi::MakeSimulatedBus(path, nullptr));
    aspi::SetBuses({recorder});
    int count = 0;
    Q9RE_GetAvailRecorder(&count);
    _DISC_EX* info = nullptr;
    DWORD status = 0;
    Check(count == 1 && Q9RE_SelectRecorder(0) && Q9RE_GetDiscInfo(1, &info, &status) == 0, "disc information");
    Q9RE_SelectRecorder(DWORD(-1));
    aspi::SetBuses({});
    Q9RE_GetAvailRecorder(nullptr);
    Put("platform/receng", "driveanswer_fuzz", name, recorder->answers);
  }
}

// The device store as the installer writes it, then (after a NUL byte) a driver's INF.
void DeviceStoreSeeds(const std::string& scratch) {
  const std::string folder = scratch + "/devices";
  fs::create_directories(folder);
  ::setenv("TESSARO_DEVICE_STORE", folder.c_str(), 1);
  setupapi::Device device;
  device.instanceId = "ROOT\\MEDIA\\0000";
  device.className = "Media";
  device.classGuid = "{4d36e96c-e325-11ce-bfc1-08002be10318}";
  device.hardwareIds = {"ROOT\\VARNUDEV", "PCI\\VEN_1234"};
  setupapi::Device other = device;
  other.instanceId = "ROOT\\MEDIA\\0001";
  other.present = false;
  other.driver = "oem0.inf";
  Check(setupapi::WriteDeviceStore({device, other}) == setupapi::kOk, "device store");
  const std::string inf = ReadAll(g_root + "/platform/setupapi/fuzz/corpus/inf_fuzz/driver.inf");
  Put("platform/setupapi", "devicestore_fuzz", "store", ReadAll(folder + "/devices.txt") + '\0' + inf);
  ::unsetenv("TESSARO_DEVICE_STORE");
}

// An Enhanced CD project as the audio plug-in writes it: the album, three tracks in two languages, pictures.
void CdExtraSeeds() {
  Put("xtraforge", "cdextra_fuzz", "project.ini",
      "[global]\r\nnoTracks=3\r\nAlbumTitle=\"Album\"\r\nUPC=0123456789012\r\nVideoStandard=PAL\r\n"
      "Jacket_1_BMP=front.bmp\r\nJacket_1_JPEG=front.jpg\r\n"
      "[Track 0]\r\nEnglish=E0\r\nGerman=G0\r\n[E0]\r\nArtist=Band\r\nGenre=7\r\n[G0]\r\nArtist=Gruppe\r\n"
      "[Track 1]\r\ndwBlocks=1000\r\nEnglish=E1\r\nGerman=G1\r\n[E1]\r\nTitle=One\r\nImageName=COVER.01\r\n"
      "Image=c.bmp\r\nJPEG=c.jpg\r\nStandard=P\r\nKey=3\r\nTempo=120\r\n[G1]\r\nTitle=Eins\r\nImageName=COVER.01\r\n"
      "[Track 2]\r\ndwBlocks=500\r\ndwPregap=100\r\nEnglish=E2\r\n[E2]\r\nTitle=Two\r\nLyrics=la la\r\n"
      "[Track 3]\r\ndwBlocks=20\r\nEnglish=E3\r\n[E3]\r\nTitle=Three\r\nIsrc=DEA1B2345678\r\n");
}

// --- Icons and AUTORUN.INF ---------------------------------------------------------------------------------

void Le(std::string& s, size_t at, uint32_t value, int bytes) {
  if (s.size() < at + size_t(bytes)) s.resize(at + size_t(bytes));
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(value >> (8 * i));
}

// A 16 × 16 two-colour icon image: bitmap header (twice the height for the mask), palette, rows, mask.
std::string IconImage() {
  std::string img(40 + 8 + 64 + 64, '\0');
  Le(img, 0, 40, 4);
  Le(img, 4, 16, 4);
  Le(img, 8, 32, 4);
  Le(img, 12, 1, 2);
  Le(img, 14, 1, 2);
  Le(img, 44, 0xFFFFFF, 4);
  for (size_t i = 48; i < 48 + 64; i += 4) img[i] = char(0x3C);
  return img;
}

// The first byte picks the icon reader (0) or the text reader (1).
void AutorunSeeds() {
  const std::string image = IconImage();
  std::string ico;
  Le(ico, 2, 1, 2);
  Le(ico, 4, 1, 2);
  ico.resize(22);
  ico[6] = ico[7] = 16;
  Le(ico, 10, 1, 2);
  Le(ico, 12, 1, 2);
  Le(ico, 14, uint32_t(image.size()), 4);
  Le(ico, 18, 22, 4);
  Put("datadisc", "autorun_fuzz", "icon.ico", std::string(1, '\0') + ico + image);
  Put("datadisc", "iconfile_fuzz", "icon.ico", ico + image);

  // An executable with one icon group: headers, one section, and in it the resource folders (type, name,
  // language) of the icon (3) and the group (14), their two data entries, the image and the group.
  std::string pe(0x200, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  Le(pe, 0x3C, 0x40, 4);
  Le(pe, 0x40, 0x4550, 4);
  Le(pe, 0x44, 0x14C, 2);
  Le(pe, 0x46, 1, 2);
  Le(pe, 0x54, 224, 2);
  Le(pe, 0x58, 0x10B, 2);
  Le(pe, 0x58 + 92, 16, 4);
  std::string r;
  auto folder = [&r](size_t at, uint32_t id, uint32_t target) {
    Le(r, at + 14, 1, 2);
    Le(r, at + 16, id, 4);
    Le(r, at + 20, target, 4);
  };
  Le(r, 14, 2, 2);
  Le(r, 16, 3, 4);
  Le(r, 20, 0x80000000u | 32, 4);
  Le(r, 24, 14, 4);
  Le(r, 28, 0x80000000u | 56, 4);
  folder(32, 1, 0x80000000u | 80);
  folder(56, 1, 0x80000000u | 104);
  folder(80, 0x409, 128);
  folder(104, 0x409, 144);
  const uint32_t imageAt = 160, groupAt = imageAt + uint32_t(image.size());
  Le(r, 128, 0x1000 + imageAt, 4);
  Le(r, 132, uint32_t(image.size()), 4);
  Le(r, 144, 0x1000 + groupAt, 4);
  Le(r, 148, 20, 4);
  r.resize(imageAt);
  r += image;
  std::string group(20, '\0');
  Le(group, 2, 1, 2);
  Le(group, 4, 1, 2);
  group[6] = group[7] = 16;
  Le(group, 10, 1, 2);
  Le(group, 12, 1, 2);
  Le(group, 14, uint32_t(image.size()), 4);
  Le(group, 18, 1, 2);
  r += group;
  Le(pe, 0x58 + 96 + 16, 0x1000, 4);
  Le(pe, 0x58 + 96 + 20, uint32_t(r.size()), 4);
  const size_t section = 0x58 + 224;
  pe.replace(section, 5, ".rsrc");
  Le(pe, section + 8, uint32_t(r.size()), 4);
  Le(pe, section + 12, 0x1000, 4);
  Le(pe, section + 16, uint32_t(r.size()), 4);
  Le(pe, section + 20, 0x200, 4);
  Put("datadisc", "autorun_fuzz", "icons.exe", std::string(1, '\0') + pe + r);
  Put("datadisc", "iconfile_fuzz", "icons.exe", pe + r);

  CAutorunModel model;
  ParseAutorunText("; by hand\r\n[autorun]\r\nopen=\"Setup Files\\setup.exe\" /s\r\nicon=disc.ico,2\r\n"
                   "shell\\readme=&Read Me\r\nshell\\readme\\command=notepad readme.txt\r\nlabel=Disc\r\n"
                   "[Content]\r\nMusicFiles=1\r\n",
                   model);
  Put("datadisc", "autorun_fuzz", "autorun.inf", "\1" + BuildText(model));
}

// vidora: an authoring script as the plug-in writes it.
void VcdScriptSeeds() {
  vcdauthor::VcdScript s;
  s.album = "Holiday";
  s.outputs = {{2, "/tmp/w/album.raw"}, {3, "/tmp/w/VCD_track_2.raw"}, {4, "/tmp/w/VCD_track_3.raw"}};
  s.tracks = {{"mpg3", 3, "/v/one.mpg"}, {"mpg4", 4, "/v/two.mpg"}};
  s.playlists = {{"START", {"mpg3"}, "START", "pl4", "NONE"}, {"pl4", {"mpg4"}, "START", "START", "NONE"}};
  s.cdiFiles = {{"CDI_VCD.APP;1", "/cdi/CDI_VCD.APP"}};
  s.application = "CDI_VCD.APP";
  s.rootFiles = {{"readme.txt", "/p/images/readme.txt"}};
  std::string text, error;
  Check(vcdauthor::FormatScript(s, text, error), "authoring script");
  Put("plugins/vidora", "vcdscript_fuzz", "script.tmp", text);
}

// layerlap: the discs of spanned sets as the restore meets them (info file, "\n%%DATA%%\n", the part's bytes;
// discs separated by "\n%%DISC%%\n"): a file over two discs, and two discs that name each other.
void RestoreChainSeeds() {
  const std::string kData = "\n%%DATA%%\n", kDisc = "\n%%DISC%%\n";
  auto disc = [](const std::string& label, unsigned number, unsigned part, const std::string& next) {
    LayerlapInfo info;
    info.volumeLabel = label;
    info.disc = number;
    info.discCount = 2;
    LayerlapChunkInfo c;
    c.fileName = c.cdFile = "big.bin";
    c.filePath = "\\src";
    c.cdPath = "data";
    c.size = 4096 + 100;
    c.chunkSize = part == 1 ? 4096 : 100;
    c.part = part;
    c.firstDisc = 1;
    c.lastDisc = 2;
    c.nextVolume = next;
    c.firstVolume = "SET_1";
    info.chunks.push_back(c);
    return ComposeLayerlapInfo(info);
  };
  const std::string first = disc("SET_1", 1, 1, "SET_2") + kData + std::string(4096, 'a');
  Put("layerlap", "restorechain_fuzz", "two-discs", first + kDisc + disc("SET_2", 2, 2, "") + kData + std::string(100, 'b'));
  // The second disc claims to hold the first part again: the next label it gives is its own.
  Put("layerlap", "restorechain_fuzz", "discs-naming-each-other",
      first + kDisc + disc("SET_2", 1, 1, "SET_2") + kData + std::string(4096, 'b'));
}

// q9cddb: what a server sends (the request in the first byte, one piece per connection, "\n~~\n" between).
void CddbSessionSeeds() {
  const std::string greeting = "201 fake server ready\r\n200 hello and welcome\r\n201 OK, protocol version now: 3\r\n";
  const std::string entry =
      "# xmcd CD database file\r\n#\r\nDISCID=12021502\r\nDTITLE=Some Artist / Some Title\r\nTTITLE0=One\r\n"
      "TTITLE1=Two\r\nEXTD=\r\nPLAYORDER=\r\n.\r\n";
  const std::string http = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  Put("q9cddb", "cddbsession_fuzz", "cddbp-exact",
      std::string(1, '\0') + greeting + "200 rock 12021502 Some Artist / Some Title\r\n210 rock 12021502\r\n" + entry);
  Put("q9cddb", "cddbsession_fuzz", "cddbp-inexact",
      std::string(1, '\x10') + greeting + "211 close matches\r\nrock 12021502 First / One\r\njazz 12021502 Second / Two\r\n"
      ".\r\n210 jazz 12021502\r\n" + entry);
  Put("q9cddb", "cddbsession_fuzz", "http-redirect",
      std::string(1, '\1') + "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1/~cddb/cddb.cgi?cmd=x\r\n\r\n\n~~\n" + http +
      "200 rock 12021502 Some Artist / Some Title\r\n\n~~\n" + http + "210 rock 12021502\r\n" + entry);
  Put("q9cddb", "cddbsession_fuzz", "proxy",
      std::string(1, '\5') + http + "200 rock 12021502 A / B\r\n\n~~\n" + http + "210 rock 12021502\r\n" + entry);
  Put("q9cddb", "cddbsession_fuzz", "submit",
      std::string(1, '\2') + greeting + "320 OK, input CDDB data\r\n200 CDDB entry accepted\r\n");
}

// Rich text: the program's own texts of the kind (the start page's) and one with the rarer controls.
void RtfSeeds() {
  std::ifstream table(g_root + "/core/res/start.en.txt");
  std::string line;
  int n = 0;
  while (std::getline(table, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.find("{\\\\rtf1", tab) == std::string::npos) continue;
    std::string text;
    for (size_t i = tab + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        text += line[i];
      }
    }
    Put("core", "rtf_fuzz", "start" + std::to_string(++n) + ".rtf", text);
  }
  Check(n > 0, "rich text of the start page");
  Put("core", "rtf_fuzz", "controls.rtf",
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "{\\*\\generator x;}\\pard\\b Bold\\b0  {\\i\\ul italic}\\tab \\cf1\\fs28 red\\par "
      "\\u8364?\\'e4 <b>&amp;</b>\\line \\{braces\\}}");
}

int main(int argc, char** argv) {
  if (argc != 2 || !fs::is_directory(std::string(argv[1]) + "/datadisc")) {
    std::fprintf(stderr, "usage: fuzzseeds SOURCE_ROOT\n");
    return 2;
  }
  g_root = argv[1];
  // Kept for the exit handler, which runs after the settings have saved themselves into the folder.
  static const std::string& scratch =
      *new std::string((fs::temp_directory_path() / ("fuzzseeds-" + std::to_string(::getpid()))).string());
  fs::create_directories(scratch);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  });
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "TMPDIR"})
    ::setenv(name, scratch.c_str(), 1);
  SetResourceLanguage("en");
  GetAppState().startingUp = false;
  AppSettingKeys();  // the key table outlives the settings object
  RegisterFSysJobMaker();
  RegisterRecordingJobs();
  ScopedScriptedMessages messages;

  CdTextSeeds();
  HiveSeeds();
  IniSeeds(scratch);
  ImageSeeds(scratch);
  BitmapSeeds();
  DataDiscSeeds(scratch);
  CddbAndInfSeeds();
  AutorunSeeds();
  VcdScriptSeeds();
  SimDiscSeeds();
  DriveAnswerSeeds(scratch);
  DeviceStoreSeeds(scratch);
  CdExtraSeeds();
  RestoreChainSeeds();
  CddbSessionSeeds();
  RtfSeeds();
  for (const MessageRequest& m : messages.Shown()) std::fprintf(stderr, "fuzzseeds: message: %s\n", m.text.c_str());
  if (g_failures) {
    std::fprintf(stderr, "fuzzseeds: %d steps failed\n", g_failures);
    return 1;
  }
  std::printf("fuzzseeds: seeds written below %s\n", g_root.c_str());
  return 0;
}
