// The Internet links menu: up to 20 "*.URL" files of the links folder, read once per run; each menu
// item's text is the link file's description, and opening a link makes a copy "~URLTMP.URL" in the run's
// private temporary folder with its placeholders replaced and opens the copy's URL with the desktop's opener.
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
// Copies source to "~URLTMP.URL" in the run's private folder inside tempFolder (the chosen Temporary Files
// folder; the user's own temporary folder when empty) with the placeholders replaced, reads the copy's URL
// back through the descriptor that wrote it and removes the copy. The URL; empty when the copy cannot be
// made or holds none.
CString LinkCopyUrl(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders);
// The URL of a link file's text ("InternetShortcut" "URL"); empty when missing.
CString LinkUrlOf(const std::string& text);
// Why a link did not open.
enum class LinkFailure { None, Unreadable, NoCopy, NoUrl, NoOpener };
// Copies the link and opens its URL with the opener (default: the desktop's). False when nothing opened,
// with the reason in *why (when given).
bool OpenInternetLink(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders,
                      const std::function<bool(const std::string&)>& opener = {}, LinkFailure* why = nullptr);
