#include "TipFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "PathStrings.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "proc.h"

CString TipsFilePath() {
  CString folder = proc::ProgramFolder();
  const CString language = GetResourceLanguage();
  if (!language.empty() && language != "en") {
    CString local = folder;
    AppendToPath(local, ("tips." + language + ".txt").c_str());
    struct stat st {};
    if (stat(local.c_str(), &st) == 0) return local;
  }
  AppendToPath(folder, kTipsFileName);
  return folder;
}

CString TipsFileTimeStamp(const char* path) {
  time_t when = 0;
  struct statx sx {};
  if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_CTIME, &sx) != 0) return {};
  // Without a birth time the change time stands in: it too changes when the file is replaced.
  when = (sx.stx_mask & STATX_BTIME) ? time_t(sx.stx_btime.tv_sec) : time_t(sx.stx_ctime.tv_sec);
  char buffer[64] = {};
  struct tm local {};
  if (!localtime_r(&when, &local) || !asctime_r(&local, buffer)) return {};
  CString text = buffer;
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
  return text;
}

CTipFile::CTipFile(const CString& path) {
  showAtStartup_ = ReadSettingInt(kTipSection, "StartUp", 0) == 0;
  long position = ReadSettingInt(kTipSection, "FilePos", 0);
  file_ = OpenRegularStream(path.c_str(), "rb");
  if (!file_) {
    status_ = kNoFile;
    return;
  }
  const CString stamp = TipsFileTimeStamp(path.c_str());
  CString stored;
  ReadSetting(kTipSection, "TimeStamp", "", stored);
  if (stamp != stored) {
    WriteSetting(kTipSection, "TimeStamp", stamp.c_str());
    position = 0;
  }
  if (position < 0 || std::fseek(file_, position, SEEK_SET) != 0) {
    status_ = kSeekFailed;
    return;
  }
  // A position that does not begin a line (another file under the same time stamp) goes on at the next
  // line, so no tip is shown from its middle.
  if (position > 0 && std::fseek(file_, position - 1, SEEK_SET) == 0) {
    const int before = std::fgetc(file_);
    if (before != '\n' && before != EOF) {
      char rest[kTipLineLimit];
      if (!std::fgets(rest, sizeof rest, file_)) std::clearerr(file_);
    }
  }
  NextTip();
}

CTipFile::~CTipFile() {
  if (!file_) return;
  const long position = std::ftell(file_);
  if (position >= 0) WriteSettingInt(kTipSection, "FilePos", int(position));
  std::fclose(file_);
}

bool CTipFile::NextTip() {
  if (!file_) return false;
  char line[kTipLineLimit];
  // Reading wraps at the end; two wraps without a tip mean the whole file was read without one.
  for (int wraps = 0; wraps < 2;) {
    if (!std::fgets(line, sizeof line, file_)) {
      std::clearerr(file_);
      if (std::fseek(file_, 0, SEEK_SET) != 0) {
        status_ = kSeekFailed;
        return false;
      }
      ++wraps;
      continue;
    }
    // A line longer than the limit is cut; the rest of it is passed over, so every position begins a line.
    const size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] != '\n') {
      char rest[kTipLineLimit];
      while (std::fgets(rest, sizeof rest, file_) && rest[std::strlen(rest) - 1] != '\n') {
      }
      std::clearerr(file_);
    }
    if (line[0] == ' ' || line[0] == '\t' || line[0] == '\n' || line[0] == '\r' || line[0] == ';') continue;
    tip_ = line;
    while (!tip_.empty() && (tip_.back() == '\n' || tip_.back() == '\r')) tip_.pop_back();
    status_ = kTipRead;
    return true;
  }
  status_ = kNoTip;
  return false;
}

void CTipFile::StoreShowAtStartup(bool show) { WriteSettingInt(kTipSection, "StartUp", show ? 0 : 1); }
