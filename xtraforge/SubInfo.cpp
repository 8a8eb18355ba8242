/*
 * Builds the SUB_INFO file of each language and the INFO.CDP block that points to them.
 * WriteSubInfoFiles has to run once before the layout, to fix sizes and item counts, and again
 * after it, when picture addresses are known; each language's pass counter tells the runs apart.
 * MakeInfoCdp reads the file nodes and the built files, so it belongs after the layout. Binary
 * numbers are stored big-endian, and addresses count from the session start.
 */
#include "SubInfo.h"

#include <cstdio>
#include <cstring>

#include "lumvol.h"

namespace xtra {

namespace {

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

class ItemWriter {
 public:
  // An empty text writes no item and is not counted. The length byte holds n without the pad that
  // keeps items even: "Album" takes 2 + 5 + 1 bytes. kMaxTextItem must therefore fit in one byte.
  void Text(uint8_t type, const std::string& text) {
    if (text.empty()) return;
    size_t n = std::min(text.size(), kMaxTextItem);
    while (n < text.size() && n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;  // whole characters only
    out.push_back(char(type));
    out.push_back(char(n));
    out.append(text, 0, n);
    if ((2 + n) & 1) out.push_back('\0');
    ++count;
  }
  void Number(uint8_t type, uint32_t value, int size) {
    out.push_back(char(type));
    out.push_back(char(size));
    for (int i = size - 1; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xFF));
    // Two header bytes and one value byte would be odd; a two-byte value needs no pad.
    if (size == 1) out.push_back('\0');
    ++count;
  }
  // Four 10-byte entries make up the 40. Before the layout addresses and sizes stay zero, yet the
  // item has its full length, so the file does not grow between passes.
  void Picture(const CPictureEntry& p, uint32_t sessionStart, bool laidOut) {
    out.push_back(char(48));
    out.push_back(char(40));
    for (int i = 0; i < 4; ++i) {
      uint8_t e[10] = {};
      // 0 for the JPEG, then 1 to 3 for NTSC or 4 to 6 for PAL.
      e[0] = uint8_t(i == 0 ? 0 : (p.pal ? 3 : 0) + i);
      e[1] = uint8_t(kVariantLetters[e[0]]);
      const FileTreeEntry* node = p.variantNodes[size_t(i)];
      if (laidOut && node) {
        PutBe32(e + 2, node->start - sessionStart);
        PutBe32(e + 6, uint32_t(p.variantSize[size_t(i)]));
      }
      out.append(reinterpret_cast<char*>(e), 10);
    }
    ++count;
  }
  std::string out;
  uint32_t count = 0;
};

}  // namespace

std::string BuildSubInfo(const CCdExtraProject& project, const CLanguageEntry& language, bool laidOut,
                         uint32_t* itemCount) {
  ItemWriter w;
  const std::string& lang = language.name;
  const CTrackLanguage& album = project.Field(0, lang);
  for (int i = 0; i <= project.trackCount && i <= kMaxTracks; ++i) {
    const CTrackLanguage& t = project.Field(i, lang);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", i);
    w.Text(1, number);
    if (i == 0) {
      // The fallback keeps the item present, as Text drops empty strings.
      w.Text(2, project.albumTitle.empty() ? "Album" : project.albumTitle);
      w.Text(3, project.upc);
      w.Text(4, project.isbn);
    }
    w.Text(5, t.texts[kCopyright]);
    w.Text(6, t.texts[kTitle].empty() ? "Title" : t.texts[kTitle]);
    w.Text(8, t.texts[kArtist].empty() ? "Artist" : t.texts[kArtist]);
    w.Text(9, t.texts[kArtist2]);
    w.Text(10, t.texts[kComposer]);
    w.Text(11, t.texts[kComposer2]);
    w.Text(12, t.texts[kCreationDate]);
    w.Text(13, t.texts[kPublishingDate]);
    w.Text(14, t.texts[kPublisher]);
    w.Text(15, t.texts[kIsrc]);
    const int picture = i == 0 ? (project.pictures.empty() ? -1 : 0) : t.picture;
    if (picture >= 0) w.Picture(project.pictures[size_t(picture)], project.sessionStart, laidOut);
    // Genre, tempo and key come from entry 0 for the tracks as well; zero means no item.
    if (album.genre != 0) w.Number(65, uint32_t(album.genre), 2);
    if (album.tempo != 0) w.Number(66, uint32_t(album.tempo), 1);
    if (album.key != 0) w.Number(67, uint32_t(album.key), 1);
  }
  std::string header(kSubInfoHeaderBytes, '\0');
  std::memcpy(header.data(), "SUB_INFO0100\x1B\x25\x52", 15);
  // The first pass does not know its count yet and writes 0; later ones store the recorded count,
  // 300 as bytes 1 and 44.
  const uint32_t count = language.pass == 0 ? 0 : language.itemCount;
  header[44] = char(count >> 8);
  header[45] = char(count);
  if (itemCount) *itemCount = w.count;
  return header + w.out;
}

int WriteSubInfoFiles(CCdExtraProject& project) {
  for (CLanguageEntry& l : project.languages) {
    uint32_t count = 0;
    l.subInfo = BuildSubInfo(project, l, l.pass > 0, &count);
    if (l.pass == 0) {
      l.itemCount = count;
      l.byteTotal = uint32_t(l.subInfo.size());
    } else if (l.subInfo.size() != l.byteTotal || count != l.itemCount) {
      return 1;  // the final file must have the size the layout gave it
    }
    ++l.pass;
  }
  return 0;
}

// Upper-cases letters, drops whatever is not a letter, digit, space or underscore, and cuts or
// pads to 16: "Hits, Vol. 2" becomes "HITS VOL 2" and six spaces.
std::string InfoCdpTitle(const std::string& title) {
  std::string t;
  for (char c : title) {
    if (t.size() == 16) break;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c == ' ' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) t.push_back(c);
  }
  t.resize(16, ' ');
  return t;
}

void MakeInfoCdp(const CCdExtraProject& project, uint8_t* s) {
  // The buffer must hold 2048 bytes. Clearing it first leaves the address and size of a language
  // without a node at zero.
  std::memset(s, 0, 2048);
  std::memcpy(s, "CD_PLUS 0100", 12);
  std::memcpy(s + 12, InfoCdpTitle(project.albumTitle).data(), 16);
  s[29] = 1;
  s[31] = 1;
  s[32] = uint8_t(project.languages.size());
  s[33] = 3;
  size_t k = 0;
  for (const CLanguageEntry& l : project.languages) {
    if (k == kMaxLanguages) break;
    // Two bytes of language code, four of address and four of size; the third entry starts at 68.
    uint8_t* e = s + 48 + 10 * k++;
    for (size_t i = 0; i < 2 && i < l.name.size(); ++i) {
      char c = l.name[i];
      e[i] = uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (l.node) {
      PutBe32(e + 2, l.node->start - project.sessionStart);
      PutBe32(e + 6, uint32_t(l.subInfo.size()));
    }
  }
}

}  // namespace xtra
