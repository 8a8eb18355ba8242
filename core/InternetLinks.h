// The Internet links menu: up to 20 "*.URL" files of the links folder, read once per run; each menu
// item's text is the link file's description, and opening a link makes a copy "~URLTMP.URL" in the
// temporary folder with its placeholders replaced and opens the copy's URL with the desktop's opener.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wintypes.h"

inline constexpr UINT ID_URL_FIRST = 32994;
inline constexpr UINT ID_URL_LAST = 33003;
inline constexpr int kMaxLinkFiles = 20;
inline constexpr const char* kLinkCopyName = "~URLTMP.URL";

class InternetLinks {
 public:
  // Reads the file names once (later calls keep the first result). folder ends with a separator.
  void Scan(const CString& folder);
  bool Scanned() const { return scanned_; }
  const std::vector<CString>& Files() const { return files_; }
  // The folder followed by entry i (empty when there is no such entry).
  CString PathOf(int index) const;
  // First description found: "Description." + langId, "Description." + langNumber, "Description",
  // each first in section "Varnu", then "Molvantix" (at most 80 characters); empty when none.
  static CString Description(const CString& linkFile, const CString& langId, const CString& langNumber);

 private:
  bool scanned_ = false;
  CString folder_;
  std::vector<CString> files_;
};

// Placeholder table of a link copy.
using LinkPlaceholders = std::vector<std::pair<std::string, std::string>>;
LinkPlaceholders DefaultLinkPlaceholders(const CString& langNumber);
// Copies source to tempFolder + "~URLTMP.URL" with the placeholders replaced. The copy is written to a
// new file of its own and renamed over the old copy, so a link or file planted under that name is never
// written through. Returns the copy's path, empty on failure.
CString MakeLinkCopy(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders);
// The URL of a link file ("InternetShortcut" "URL"); empty when missing.
CString LinkUrl(const CString& linkFile);
// Copies the link and opens its URL with the opener (default: the desktop's). False when nothing opened.
bool OpenInternetLink(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders,
                      const std::function<bool(const std::string&)>& opener = {});
