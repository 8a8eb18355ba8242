// The tips file "tips.txt" beside the program: one tip a line; lines that begin with a blank, a tab or
// ';', and empty lines, are no tips. Each reader continues where the last one stopped (profile section
// "Tip", key "FilePos"), wraps to the first tip at the end, and starts again from the top when the
// file's creation time ("TimeStamp") changed. A file without any tip is read once round and no further.
#pragma once

#include <cstdio>

#include "wintypes.h"

inline constexpr const char* kTipSection = "ProfileSettings\\Tip";
inline constexpr const char* kTipsFileName = "tips.txt";
inline constexpr int kTipLineLimit = 1000;

// The tips file of the program in the language of its texts: "tips.<language>.txt" beside the program
// when there is one for a language other than English, else "tips.txt".
CString TipsFilePath();
// The file's creation time (its change time where the file system keeps none) as ctime text, trailing
// white space removed; empty when the file cannot be asked.
CString TipsFileTimeStamp(const char* path);

class CTipFile {
 public:
  enum Status { kTipRead, kNoFile, kSeekFailed, kNoTip };
  // Reads the profile, opens the file and reads the first tip.
  explicit CTipFile(const CString& path);
  // Stores the position of the next tip (when the file is open).
  ~CTipFile();
  CTipFile(const CTipFile&) = delete;
  CTipFile& operator=(const CTipFile&) = delete;

  // The next tip; false (and status kNoTip or kSeekFailed) when there is none.
  bool NextTip();
  Status GetStatus() const { return status_; }
  bool TipRead() const { return status_ == kTipRead; }
  bool FileOpen() const { return file_ != nullptr; }
  const CString& Tip() const { return tip_; }
  // "StartUp" == 0.
  bool ShowAtStartup() const { return showAtStartup_; }
  static void StoreShowAtStartup(bool show);

 private:
  std::FILE* file_ = nullptr;
  CString tip_;
  Status status_ = kNoFile;
  bool showAtStartup_ = true;
};
