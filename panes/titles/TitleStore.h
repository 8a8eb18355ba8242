// The titles of audio CDs by CD database disc id, one INI file a disc in the folder "titles" of the
// user's config folder ("<id>.ini": [Disc] Artist, Title, Tracks; [Tracks] 1, 2, …). Every save
// replaces the file whole and atomically.
#pragma once

#include <string>
#include <vector>

struct DiscTitles {
  std::string artist;
  std::string title;
  std::vector<std::string> tracks;  // one per track, in order
  bool operator==(const DiscTitles&) const = default;
  // "Artist / Title", or the one that is set.
  std::string DiscText() const;
};

// The store's folder (empty when the user has no config folder).
std::string TitleStoreFolder();
// False when the id is no disc id or no titles are stored for it.
bool LoadStoredTitles(const std::string& discId, DiscTitles& titles);
// False when the id is no disc id or the file could not be written (an older file then stays whole).
bool SaveStoredTitles(const std::string& discId, const DiscTitles& titles);
