/*
 * Turns CD database text into records and back. ParseXmcdEntry walks an entry line by line and
 * collects the combined artist and title in the artist field, which SplitDiscTitle then divides,
 * so the split has to follow the parse. BuildSubmitEntry goes the other way and may change the
 * disc's offsets and length while it writes. The disc's texts are malloc blocks that AppendText
 * grows and FreeDiscTexts releases. The remaining parsers check single reply lines and report
 * false or 0 for what they don't accept.
 */
#include "CddbEntry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "CddbStringHelpers.h"
#include "CddbStrings.h"

namespace q9cddb {

namespace {

// "TTITLE12=..." → index 12 and the value; false without "=" or digits.
bool ParseIndexed(const std::string& line, size_t keywordLength, int& index, std::string& value) {
  size_t eq = line.find('=', keywordLength);
  // At most three digits may stand between keyword and "=", so the index stays within 999 and
  // cannot overflow. In "TTITLE12=" the keyword length is 6 and eq is 8, which leaves two digits.
  if (eq == std::string::npos || eq == keywordLength || eq - keywordLength > 3) return false;
  int n = 0;
  for (size_t i = keywordLength; i < eq; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    n = n * 10 + (line[i] - '0');
  }
  index = n;
  value = line.substr(eq + 1);
  return true;
}

char* Duplicate(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Null becomes "", because a std::string must not be built from a null pointer.
const char* Text(const char* text) { return text ? text : ""; }

// Keeps at most N - 1 characters and always terminates the field; longer text is cut without
// notice.
template <size_t N>
void CopyCut(char (&field)[N], const std::string& text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = '\0';
}

}  // namespace

// A null *text starts a new block, since realloc of null allocates. When memory runs out the old
// text stays as it was and the addition is dropped.
void AppendText(char** text, const char* source, long length) {
  const size_t add = length < 0 ? std::strlen(source) : size_t(length);
  const size_t had = *text ? std::strlen(*text) : 0;
  char* grown = static_cast<char*>(std::realloc(*text, had + add + 1));
  if (!grown) return;
  std::memcpy(grown + had, source, add);
  grown[had + add] = '\0';
  *text = grown;
}

bool GrowTitleArrays(CddbDisc* disc, int index) {
  if (index != disc->tracks || disc->tracks >= kMaxTracks) return false;
  const size_t slots = size_t(disc->tracks) + 1;
  char** titles = static_cast<char**>(std::realloc(disc->ttitle, slots * sizeof(char*)));
  if (!titles) return false;
  // Each new pointer is stored at once because realloc may already have released the old block.
  // The track count is raised last, so a failure on the second array leaves a spare title slot
  // that no loop over tracks visits.
  disc->ttitle = titles;
  char** extended = static_cast<char**>(std::realloc(disc->extt, slots * sizeof(char*)));
  if (!extended) return false;
  disc->extt = extended;
  disc->ttitle[slots - 1] = nullptr;
  disc->extt[slots - 1] = nullptr;
  disc->tracks = uint8_t(slots);
  return true;
}

// The caller sets sawDiscId beforehand: it is only ever set to true here, and title and extended
// lines count only once it is true. Offsets and disc length are read regardless of it.
void ParseXmcdEntry(CddbDisc* disc, const std::string& text, bool& sawDiscId) {
  bool offsetLines = false;
  int nextOffset = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Without a final line break, end is the text's size, so this steps past it and the loop ends.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    if (StartsWith(line, "DISCID=")) {
      // Several DISCID lines end up as one comma-separated list.
      if (disc->discIds && *disc->discIds) AppendText(&disc->discIds, ",");
      AppendText(&disc->discIds, line.c_str() + 7);
      sawDiscId = true;
      continue;
    }
    if (StartsWith(line, "# Track frame offsets:")) {
      offsetLines = true;
      continue;
    }
    if (StartsWith(line, "# Disc length: ")) {
      offsetLines = false;
      disc->length = uint32_t(std::strtoul(line.c_str() + 15, nullptr, 10));
      continue;
    }
    if (offsetLines) {
      std::string rest = line.size() > 1 && line[0] == '#' ? TrimLeft(line.substr(1)) : std::string();
      if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
        // The table takes 100 values, 99 tracks and the lead-out; further numbers are skipped but
        // still count as offset lines.
        if (nextOffset < 100) disc->offsets[nextOffset++] = uint32_t(std::strtoul(rest.c_str(), nullptr, 10));
        continue;
      }
      // The first line without a number, such as a bare "#", closes the list and is then tested
      // against the keywords below.
      offsetLines = false;
    }
    if (!sawDiscId) continue;
    int index;
    std::string value;
    if (StartsWith(line, "DTITLE=")) {
      // Values that continue over repeated lines with the same keyword are joined without a
      // separator.
      AppendText(&disc->artist, line.c_str() + 7);
    } else if (StartsWith(line, "EXTD=")) {
      AppendText(&disc->extd, line.c_str() + 5);
    } else if (StartsWith(line, "TTITLE") && ParseIndexed(line, 6, index, value)) {
      // Only the next free index adds a track. With 3 tracks, index 3 makes a fourth, a second
      // line for index 3 extends its text, and index 5 is ignored.
      if (index == disc->tracks) GrowTitleArrays(disc, index);
      if (index < disc->tracks) AppendText(&disc->ttitle[index], value.c_str());
    } else if (StartsWith(line, "EXTT") && ParseIndexed(line, 4, index, value)) {
      if (index == disc->tracks) GrowTitleArrays(disc, index);
      if (index < disc->tracks) AppendText(&disc->extt[index], value.c_str());
    }
  }
}

// "Name / Album" becomes artist "Name" and title "Album", cut at the first slash. Without a slash
// the whole text stays the artist and the title is an empty string.
void SplitDiscTitle(CddbDisc* disc) {
  if (!disc->artist) return;
  const std::string whole = disc->artist;
  size_t slash = whole.find('/');
  std::string artist = whole, title;
  if (slash != std::string::npos) {
    artist = TrimRight(whole.substr(0, slash));
    title = TrimRight(TrimLeft(whole.substr(slash + 1)));
  }
  std::free(disc->artist);
  disc->artist = Duplicate(artist);
  std::free(disc->title);
  disc->title = Duplicate(title);
}

namespace {

// An entry text on one line: every control byte (a line break among them, which would end the entry early
// and send what follows as a command) becomes a blank.
std::string OneLine(const char* text) {
  std::string out = Text(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  return out;
}

}  // namespace

// The comparison is exact, so "Rock" is not accepted for "rock".
bool IsKnownCategory(const std::string& category) {
  static const char* const kCategories[] = {"blues", "classical", "country", "data",       "folk",      "jazz",
                                            "misc",  "newage",    "reggae",  "rock", "soundtrack"};
  for (const char* known : kCategories)
    if (category == known) return true;
  return false;
}

std::string BuildSubmitEntry(CddbDisc* disc, const CddbSettings& settings) {
  const int tracks = disc->tracks > kMaxTracks ? kMaxTracks : disc->tracks;
  std::string entry = "# xmcd CD database file\n#\n# Track frame offsets:\n";
  // The id comes before the offsets are written, as ComputeDiscId may add 150 to each of them and
  // the printed values must match the id. Offsets 150 and 15000 with lead-out 30000 give digit
  // sums 2 + 2 = 4, 400 - 2 = 398 seconds and 2 tracks: 04018e02.
  const uint32_t id = ComputeDiscId(uint8_t(tracks), disc->offsets);
  for (int i = 0; i < tracks; ++i) entry += "#       " + std::to_string(disc->offsets[i]) + "\n";
  // The lead-out follows the last track in the table. It is in frames, hence the division by 75
  // for the seconds.
  disc->length = disc->offsets[tracks];
  entry += "#\n# Disc length: " + std::to_string(disc->length / 75) + " seconds\n";
  entry += std::string("#\n# Submitted via: ") + OneLine(settings.clientName) + " " + OneLine(settings.clientVersion) + "\n#\n";
  char idText[16];
  std::snprintf(idText, sizeof idText, "%08x", id);
  entry += std::string("DISCID=") + idText + "\n";
  if (disc->artist && *disc->artist)
    entry += std::string("DTITLE=") + OneLine(disc->artist) + " / " + OneLine(disc->title) + "\n";
  else
    entry += std::string("DTITLE=") + OneLine(disc->title) + "\n";
  if (disc->ttitle)
    for (int i = 0; i < tracks; ++i) entry += "TTITLE" + std::to_string(i) + "=" + OneLine(disc->ttitle[i]) + "\n";
  entry += std::string("EXTD=") + OneLine(disc->extd) + "\n";
  if (disc->extt)
    for (int i = 0; i < tracks; ++i) entry += "EXTT" + std::to_string(i) + "=" + OneLine(disc->extt[i]) + "\n";
  entry += "PLAYORDER=\n.\n";
  return entry;
}

// The track count must still be the one the arrays were allocated for, since it bounds the loop.
// Pointers are set to null, so a second call frees nothing twice; the record itself is not freed.
void FreeDiscTexts(CddbDisc* disc) {
  for (char** text : {&disc->artist, &disc->title, &disc->category, &disc->discIds, &disc->extd}) {
    std::free(*text);
    *text = nullptr;
  }
  for (char*** array : {&disc->ttitle, &disc->extt}) {
    if (*array)
      for (int i = 0; i < disc->tracks; ++i) std::free((*array)[i]);
    std::free(*array);
    *array = nullptr;
  }
}

CddbDisc* NextDisc(CddbDisc* disc) {
  // A size smaller than the structure, zero included, counts as the structure's own, so the step
  // always moves forward.
  const size_t step = disc->size >= sizeof(CddbDisc) ? disc->size : sizeof(CddbDisc);
  return reinterpret_cast<CddbDisc*>(reinterpret_cast<char*>(disc) + step);
}

bool ParseCandidateLine(const std::string& line, CddbCandidate& candidate) {
  size_t blank = line.find(' ');
  // In "rock 04018e02 Name / Album" the blank is at 4, the id fills 5 to 12 and the description
  // starts at 14. The shortest valid line thus has 13 characters, with no description.
  if (blank == std::string::npos || blank == 0 || line.size() < blank + 1 + 8) return false;
  const std::string id = line.substr(blank + 1, 8);
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  if (!IsKnownCategory(line.substr(0, blank))) return false;  // it goes into the next request
  // The candidate is touched only after every check has passed.
  candidate = CddbCandidate{};
  CopyCut(candidate.category, line.substr(0, blank));
  CopyCut(candidate.discId, id);
  CopyCut(candidate.description, line.size() > blank + 10 ? line.substr(blank + 10) : std::string());
  return true;
}

// Six blank-separated fields, then the rest of the line as location: "host http 80 /x N0 E0 Far
// Away" gives "Far Away". The fifth and sixth are required but not stored. On false the site may
// already hold a new protocol, so its contents count only on true.
bool ParseSiteLine(const std::string& line, CddbSite& site) {
  std::string fields[6];
  size_t at = 0;
  for (std::string& field : fields) {
    while (at < line.size() && line[at] == ' ') ++at;
    size_t end = line.find(' ', at);
    if (at >= line.size() || end == std::string::npos) return false;
    field = line.substr(at, end - at);
    at = end;
  }
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size()) return false;
  const std::string protocol = Lower(fields[1]);
  if (protocol == "cddbp")
    site.protocol = CDDB_PROTOCOL_CDDBP;
  else if (protocol == "http")
    site.protocol = CDDB_PROTOCOL_HTTP;
  else
    return false;
  // Five digits at most keep the number within 99999, so the sum below cannot overflow.
  if (fields[2].empty() || fields[2].size() > 5) return false;
  unsigned port = 0;
  for (char c : fields[2]) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + unsigned(c - '0');
  }
  site.site = fields[0];
  site.port = port;
  // A lone "-" stands for no address and is stored as an empty string.
  site.address = fields[3] == "-" ? std::string() : fields[3];
  site.location = line.substr(at);
  return true;
}

unsigned GetSubmitErrorText(const std::string& reply) {
  if (StartsWith(reply, "401")) return kIdPermissionDenied;
  if (StartsWith(reply, "402")) return kIdServerFileError;
  if (StartsWith(reply, "409")) return kIdNoHandshake;
  if (StartsWith(reply, "501")) return kIdEntryRejected;
  return 0;
}

}  // namespace q9cddb
