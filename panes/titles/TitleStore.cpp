/*
 * Keeps a disc's titles in an INI file named after its disc id. Loading and saving check the id
 * and the limit of 99 tracks alike. The track count in [Disc] decides whether a file counts as
 * stored titles and how many numbered keys are read from it.
 */
#include "TitleStore.h"

#include <cctype>

#include "IniFileIO.h"
#include "PrivateFolder.h"
#include "registry.h"

namespace {

// The id becomes part of a file name, so this also keeps slashes and dots out of the path:
// "../../x1" has eight characters but fails on the first dot.
bool IsDiscId(const std::string& id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string FilePath(const std::string& discId) { return TitleStoreFolder() + "/" + discId + ".ini"; }

// One line of an INI value: line ends and other control characters become blanks.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace

std::string DiscTitles::DiscText() const {
  if (artist.empty()) return title;
  if (title.empty()) return artist;
  return artist + " / " + title;
}

std::string TitleStoreFolder() {
  const std::string base = registry::HiveFolder(HKEY_CURRENT_USER);
  return base.empty() ? std::string() : base + "/titles";
}

bool LoadStoredTitles(const std::string& discId, DiscTitles& titles) {
  // Cleared first, so a false answer leaves no titles of an earlier disc with the caller.
  titles = {};
  if (!IsDiscId(discId) || TitleStoreFolder().empty()) return false;
  const ini::IniDocument doc = ini::ReadIni(FilePath(discId));
  const auto count = doc.Find("Disc", "Tracks");
  if (!count) return false;
  int tracks = 0;
  try {
    tracks = std::stoi(*count);
  } catch (...) {
    return false;
  }
  if (tracks < 0 || tracks > 99) return false;
  titles.artist = doc.Find("Disc", "Artist").value_or("");
  titles.title = doc.Find("Disc", "Title").value_or("");
  // A missing key gives an empty title, so the later tracks keep their numbers.
  for (int i = 1; i <= tracks; ++i) titles.tracks.push_back(doc.Find("Tracks", std::to_string(i)).value_or(""));
  return true;
}

bool SaveStoredTitles(const std::string& discId, const DiscTitles& titles) {
  const std::string folder = TitleStoreFolder();
  if (!IsDiscId(discId) || folder.empty() || titles.tracks.size() > 99) return false;
  if (!privdir::MakeOwnFolder(registry::UserConfigBase(), folder)) return false;  // the user's own, or none
  std::string text = "[Disc]\nArtist=" + OneLine(titles.artist) + "\nTitle=" + OneLine(titles.title) +
                     "\nTracks=" + std::to_string(titles.tracks.size()) + "\n\n[Tracks]\n";
  for (size_t i = 0; i < titles.tracks.size(); ++i)
    text += std::to_string(i + 1) + "=" + OneLine(titles.tracks[i]) + "\n";
  // The document handed in is replaced, not edited: a disc saved with 4 tracks and then with 1
  // keeps no keys 2 to 4.
  return ini::UpdateIni(FilePath(discId), true, [&text](ini::IniDocument& doc) {
    doc = ini::IniDocument::Parse(text);
    return true;
  });
}
