/*
 * Turns the project file into the tables of tracks, languages and pictures that the build steps
 * work from. ReadGlobal has to run first, because it creates the reader that ReadTrack uses and
 * loads "Track 0", whose languages supply defaults for the numbered tracks. Those are then read in
 * ascending order, since each start is derived from the track before it. CollectPictures and
 * CollectLanguages walk the finished tracks and merge repeated names into shared lists.
 */
#include "CdExtraProject.h"

#include <cstdio>
#include <optional>
#include <unordered_map>

#include "IniDocument.h"
#include "IniIndex.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "XtraStrings.h"

namespace xtra {

// Indexed by TextField, so the order here and in the enum must change together or texts land in
// the wrong field.
const char* const kTextKeys[kTextFields] = {"Isrc",      "Title",          "Copyright",      "Artist",
                                            "Artist2",   "Composer",       "Composer2",      "CreationDate",
                                            "PublishingDate", "Publisher", "JPEG",           "Image",
                                            "ImageName", "Lyrics"};

namespace {

constexpr size_t kMaxProjectBytes = size_t(4) << 20;
constexpr size_t kMaxText = 1023;
// Even 99 tracks of this length, each with a pregap as long, add up to only about 198 million
// blocks.
constexpr uint32_t kMaxTrackBlocks = 1000000;  // far beyond any disc; keeps every start within 32 bits
constexpr uint32_t kSessionGap = 11400;        // lead-out and lead-in between the sessions

// A profile value: trimmed, without enclosing quotes, cut to 1023 bytes on a character boundary.
std::string Unquote(std::string v) {
  // Only one matching pair is taken off; a value that is a single quote character stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  if (v.size() > kMaxText) {
    // v[cut] is the first byte to be dropped. If a three-byte character fills bytes 1022 to 1024,
    // v[1023] is a continuation byte, so cut moves back to 1022 and the whole character goes.
    size_t cut = kMaxText;
    while (cut > 0 && (uint8_t(v[cut]) & 0xC0) == 0x80) --cut;
    v.resize(cut);
  }
  return v;
}

// A decimal number without sign, at most max.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t max) {
  // Ten digits hold every 32-bit value and cannot overflow the 64-bit sum; the limit is applied
  // after the loop.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

class CCdExtraProject::Reader {
 public:
  explicit Reader(const ini::IniDocument& doc) : index_(doc) {}

  std::optional<std::string> Value(const std::string& section, const char* key) const {
    auto v = index_.Find(section, key);
    if (!v) return std::nullopt;
    return Unquote(*v);
  }
  // The default stands in only for a missing key. A key that is present but empty yields an empty
  // text.
  std::string Text(const std::string& section, const char* key, const std::string& deflt) const {
    auto v = Value(section, key);
    return v ? *v : deflt;
  }
  // Missing or empty: deflt. Damaged: false with the message.
  bool Number(const std::string& section, const char* key, uint32_t deflt, uint32_t max, uint32_t& out,
              std::string& error) const {
    auto v = Value(section, key);
    if (!v || v->empty()) {
      out = deflt;
      return true;
    }
    auto n = ParseNumber(*v, max);
    if (!n) {
      error = FormatMessageText(LoadResString(IDS_PROJECT_DAMAGED), {key, section});
      return false;
    }
    out = *n;
    return true;
  }
  const std::vector<std::string>* Keys(const std::string& section) const { return index_.KeyNames(section); }

 private:
  ini::IniIndex index_;  // read once: a project asks for many keys
};

CCdExtraProject::CCdExtraProject(std::string project, std::string image, DWORD f)
    : projectFile(std::move(project)), imageFile(std::move(image)), flags(f) {
  extraGap = (flags & CDP_NO_EXTRA_GAP) ? 0 : 2;
  // An empty image name is what later makes the data session send its sectors to the host instead
  // of a file.
  if (flags & CDP_TO_HOST) imageFile.clear();
}

// Defined here because reader_ can only be destroyed where Reader is a complete type.
CCdExtraProject::~CCdExtraProject() = default;

bool CCdExtraProject::ReadGlobal() {
  std::string bytes;
  const RegularFileStatus status = ReadRegularFile(projectFile.c_str(), kMaxProjectBytes, bytes);
  if (status != RegularFileStatus::kOk && status != RegularFileStatus::kMissing) {
    errorText = FormatMessageText(LoadResString(IDS_PROJECT_UNREADABLE), {projectFile});
    return false;
  }
  if (status == RegularFileStatus::kMissing) bytes.clear();  // a missing project reads as all defaults
  reader_ = std::make_unique<Reader>(ini::IniDocument::Parse(bytes));
  const Reader& r = *reader_;
  const std::string g = "global";
  // "noTracks" may be written with a sign; anything else than 1 to 99 tracks is refused after reading.
  auto noTracks = r.Value(g, "noTracks");
  trackCount = 1;
  if (noTracks && !noTracks->empty()) {
    // "-3" is read as 3 and negated, so it reaches the caller's check for fewer than one track; a
    // lone "-" leaves no digits and counts as damaged.
    const bool negative = (*noTracks)[0] == '-';
    auto n = ParseNumber(negative ? noTracks->substr(1) : *noTracks, 1000000);
    if (!n) {
      errorText = FormatMessageText(LoadResString(IDS_PROJECT_DAMAGED), {"noTracks", g});
      return false;
    }
    trackCount = negative ? -int(*n) : int(*n);
  }
  albumTitle = r.Text(g, "AlbumTitle", "CDPLUS");
  upc = r.Text(g, "UPC", "");
  isbn = r.Text(g, "ISBN", "");
  jacket1Jpeg = r.Text(g, "Jacket_1_JPEG", "");
  jacket1Bmp = r.Text(g, "Jacket_1_BMP", "");
  jacket2Jpeg = r.Text(g, "Jacket_2_JPEG", "");
  jacket2Bmp = r.Text(g, "Jacket_2_BMP", "");
  const std::string standard = r.Text(g, "VideoStandard", "NTSC");
  pal = !standard.empty() && (standard[0] == 'P' || standard[0] == 'p');
  // A project without a "Track 0" section is accepted; its tracks then have no album defaults.
  return ReadTrack(0) != 3;
}

// The track is built aside and moved into its slot at the end, so a damaged number leaves the slot
// empty. The index must lie within 0 to kMaxTracks, which is not checked here.
int CCdExtraProject::ReadTrack(int index) {
  const Reader& r = *reader_;
  char name[16];
  std::snprintf(name, sizeof name, "Track %d", index);
  auto track = std::make_unique<CTrackInfo>();
  const std::vector<std::string>* keys = r.Keys(name);
  if (!keys || keys->empty()) return 1;  // the slot stays empty: a track that was never read
  uint32_t pregap = 150;
  if (!r.Number(name, "dwBlocks", 0, kMaxTrackBlocks, track->length, errorText) ||
      !r.Number(name, "dwPregap", 150, kMaxTrackBlocks, pregap, errorText))
    return 3;
  // Track 1 keeps start 0 and its pregap is not counted. If it has 10000 blocks, track 2 with a
  // pregap of 150 and an extra gap of 2 starts at 10152.
  if (index > 1 && tracks[size_t(index) - 1]) {
    const CTrackInfo& prev = *tracks[size_t(index) - 1];
    track->start = prev.start + prev.length + pregap + extraGap;
  }
  // Holds pointers into track 0, which stays unchanged while a later track is read. For track 0
  // itself the map is empty and the fixed defaults apply.
  std::unordered_map<std::string, const CTrackLanguage*> albumLanguages;
  if (index > 0 && tracks[0])
    for (const CTrackLanguage& l : tracks[0]->languages) albumLanguages.try_emplace(l.name, &l);
  // Apart from the two block counts, a key names a language and its value names the section
  // holding that language's texts.
  for (const std::string& key : *keys) {
    if (key == "dwBlocks" || key == "dwPregap") continue;
    const std::string section = r.Text(name, key.c_str(), "");
    if (section.empty()) {  // said, not left silent: the build stops here
      errorText = FormatMessageText(LoadResString(IDS_PROJECT_DAMAGED), {key, name});
      tracks[size_t(index)] = std::move(track);
      return 2;
    }
    // The keys are distinct, so each is a language of its own.
    CTrackLanguage* lang = &track->languages.emplace_back();
    lang->name = key;
    const auto album = albumLanguages.find(key);
    const CTrackLanguage* defaults = album == albumLanguages.end() ? nullptr : album->second;
    for (int f = 0; f < kTextFields; ++f)
      lang->texts[size_t(f)] = r.Text(section, kTextKeys[f], defaults ? defaults->texts[size_t(f)] : std::string());
    // Unlike the texts and numbers around it, the standard is not inherited from the album; a
    // missing key means "N".
    const std::string standard = r.Text(section, "Standard", "N");
    lang->standard = !standard.empty() && (standard[0] == 'P' || standard[0] == 'p');
    uint32_t genre = 0, keyValue = 0, tempo = 0;
    if (!r.Number(section, "Genre", defaults ? uint32_t(defaults->genre) : 1, 0xFFFF, genre, errorText) ||
        !r.Number(section, "Key", defaults ? uint32_t(defaults->key) : 0, 0xFF, keyValue, errorText) ||
        !r.Number(section, "Tempo", defaults ? uint32_t(defaults->tempo) : 0, 0xFF, tempo, errorText))
      return 3;
    lang->genre = int(genre);
    lang->key = int(keyValue);
    lang->tempo = int(tempo);
  }
  tracks[size_t(index)] = std::move(track);
  return 0;
}

// Lower case and "/" are refused, so the name stays a single path component. The session appends a
// variant letter, which makes the longest name 31 characters.
bool IsPictureDiscName(const std::string& name) {
  if (name.empty() || name.size() > 30 || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  return true;
}

// The first use of a disc name decides its files: a later language with the same name shares that
// entry, and its own JPEG and image paths are ignored.
int CCdExtraProject::CollectPictures() {
  auto add = [&](const std::string& discName, const std::string& jpeg, const std::string& source) {
    CPictureEntry p;
    p.discName = discName;
    p.jpeg = jpeg;
    p.source = source;
    p.jpegNoted = NoteFile(jpeg);
    p.sourceNoted = NoteFile(source);
    p.pal = pal;
    pictures.push_back(std::move(p));
  };
  // A jacket counts only when its BMP is given; a JPEG alone adds nothing.
  if (!jacket1Bmp.empty()) add("JACKET01.00", jacket1Jpeg, jacket1Bmp);
  if (!jacket2Bmp.empty()) add("JACKET02.00", jacket2Jpeg, jacket2Bmp);
  std::unordered_map<std::string, int> byName;  // the pictures by disc name
  // With the jackets entered first, a track that names "JACKET01.00" refers to the existing
  // jacket.
  for (size_t i = 0; i < pictures.size(); ++i) byName.try_emplace(pictures[i].discName, int(i));
  for (int i = 1; i <= trackCount && i <= kMaxTracks; ++i) {
    if (!tracks[size_t(i)]) continue;
    for (CTrackLanguage& l : tracks[size_t(i)]->languages) {
      const std::string& discName = l.texts[kImageName];
      if (discName.empty()) continue;
      // The name becomes a file name on the disc and of the intermediate files: d-characters only.
      if (!IsPictureDiscName(discName)) {
        errorText = FormatMessageText(LoadResString(IDS_PICTURE_NAME), {discName});
        return 1;
      }
      // The size is taken before add appends, so it is the index the new entry will get: after two
      // jackets, the first track picture gets 2.
      const auto [at, added] = byName.try_emplace(discName, int(pictures.size()));
      if (added) add(discName, l.texts[kJpeg], l.texts[kImage]);
      l.picture = at->second;
    }
  }
  return 0;
}

// Lists languages in the order they first appear in tracks 1 and up. One that occurs only in
// "Track 0" gets no entry.
int CCdExtraProject::CollectLanguages() {
  for (int i = 1; i <= trackCount && i <= kMaxTracks; ++i) {
    if (!tracks[size_t(i)]) continue;
    for (const CTrackLanguage& l : tracks[size_t(i)]->languages) {
      bool known = false;
      for (const CLanguageEntry& e : languages) known = known || e.name == l.name;
      if (known) continue;
      if (languages.size() == kMaxLanguages) {
        errorText = LoadResString(IDS_TOO_MANY_LANGUAGES);
        return 1;
      }
      languages.emplace_back();
      languages.back().name = l.name;
    }
  }
  return 0;
}

// The result refers into the project or to the static kNone, so it is never null, but it must not
// be kept across changes to the tracks. Track 0 gives the album's own texts.
const CTrackLanguage& CCdExtraProject::Field(int track, const std::string& language) const {
  static const CTrackLanguage kNone;
  if (track < 0 || track > trackCount || track > kMaxTracks || !tracks[size_t(track)]) return kNone;
  for (const CTrackLanguage& l : tracks[size_t(track)]->languages)
    if (l.name == language) return l;
  return kNone;
}

// Takes the last track that was actually read. One starting at 10152 with 20000 blocks and an
// extra gap of 2 gives 10152 + 20000 + 2 + 11400 = 41554.
uint32_t CCdExtraProject::ComputedSessionStart() const {
  for (int i = std::min(trackCount, kMaxTracks); i >= 1; --i)
    if (tracks[size_t(i)]) return tracks[size_t(i)]->start + tracks[size_t(i)]->length + extraGap + kSessionGap;
  return extraGap + kSessionGap;
}

}  // namespace xtra
