// The CD Extra project: what the audio plug-in's project file says about the album, its tracks, their
// texts in each language and the pictures, and the state of one build.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NotedFile.h"
#include "wintypes.h"

struct FileTreeEntry;

namespace xtra {

inline constexpr int kMaxTracks = 99;
inline constexpr size_t kMaxLanguages = 200;  // INFO.CDP has room for 200 entries

// The fourteen texts of a track language, in the project file's key order.
enum TextField {
  kIsrc, kTitle, kCopyright, kArtist, kArtist2, kComposer, kComposer2, kCreationDate, kPublishingDate,
  kPublisher, kJpeg, kImage, kImageName, kLyrics, kTextFields
};
extern const char* const kTextKeys[kTextFields];

struct CTrackLanguage {
  std::string name;  // the key of the track section
  std::array<std::string, kTextFields> texts;
  int genre = 1, key = 0, tempo = 0;
  int standard = 0;   // 1 = PAL
  int picture = -1;   // index into the project's pictures, -1 none
};

struct CTrackInfo {
  std::vector<CTrackLanguage> languages;  // in the order of the track section's keys
  uint32_t start = 0;
  uint32_t length = 0;
};

// Variant letters by variant number ("J" is the JPEG file itself).
inline constexpr char kVariantLetters[] = "JNTSPAL";

struct CPictureEntry {
  std::string source, jpeg, discName;
  // What source and jpeg led to when the project was read: every reading takes only that (OpenNotedFile).
  NotedFile sourceNoted, jpegNoted;
  bool pal = false;
  std::array<FileTreeEntry*, 4> variantNodes{};
  std::array<uint64_t, 4> variantSize{};
  std::string basePath;  // intermediate files: base + "X" (encoder output), base + letter (variants)
  // The letter of variant i (0 to 3) in the disc name and the file names.
  char Letter(int i) const { return i == 0 ? 'J' : kVariantLetters[i + (pal ? 3 : 0)]; }
};

struct CLanguageEntry {
  std::string name;
  std::string subInfo;  // the SUB_INFO file of the last pass
  FileTreeEntry* node = nullptr;
  int pass = 0;
  uint32_t itemCount = 0;
  uint32_t byteTotal = 0;
};

// Flags of CDPlusBuilder.
enum : DWORD {
  CDP_NO_EXTRA_GAP = 0x02,
  CDP_SESSION_FROM_DISC = 0x08,
  CDP_TO_HOST = 0x40,
};

class CCdExtraProject {
 public:
  CCdExtraProject(std::string projectFile, std::string imageFile, DWORD flags);
  ~CCdExtraProject();
  CCdExtraProject(const CCdExtraProject&) = delete;
  CCdExtraProject& operator=(const CCdExtraProject&) = delete;

  // Reads the project file: false with errorText set when it cannot be read or a value is damaged.
  bool ReadGlobal();
  // Reads "Track <index>": 0 read, 1 no such section (end of the list), 2 a language key without a value,
  // 3 a damaged value (errorText set in both cases).
  int ReadTrack(int index);

  // The build steps (Part order); each answers 0 on success.
  int CollectPictures();
  int CollectLanguages();

  // Field of (track, language): empty, Genre 1, Key 0, Tempo 0 and no picture when absent.
  const CTrackLanguage& Field(int track, const std::string& language) const;
  // The session start, when the disc does not give it: after the last track and the gap between sessions.
  uint32_t ComputedSessionStart() const;

  std::string albumTitle = "CDPLUS", upc, isbn;
  std::string jacket1Jpeg, jacket1Bmp, jacket2Jpeg, jacket2Bmp;
  std::array<std::unique_ptr<CTrackInfo>, kMaxTracks + 1> tracks;
  std::vector<CPictureEntry> pictures;
  std::vector<CLanguageEntry> languages;
  int trackCount = 1;
  bool pal = false;
  std::string projectFile, imageFile;
  uint32_t sessionStart = 0;
  std::string errorText;
  DWORD flags = 0;
  uint32_t extraGap = 2;

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;
};

// A disc name for a picture: 1 to 30 characters of A-Z, 0-9, "_" and ".", not starting with ".".
bool IsPictureDiscName(const std::string& name);

}  // namespace xtra
