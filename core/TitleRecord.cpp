#include "TitleRecord.h"

#include <cstring>

#include "RegularFile.h"
#include "TextFormat.h"

namespace {

uint32_t GetU32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

uint32_t Checksum(std::string record, uint32_t covered) {
  PutU32(record, 8, 0);
  return ComputeCrc32(reinterpret_cast<const BYTE*>(record.data()), int(covered));
}

}  // namespace

std::string TitleRecordPath(const std::string& programPath) {
  size_t slash = programPath.find_last_of('/');
  size_t dot = programPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return programPath + ".CFG";
  return programPath.substr(0, dot) + ".CFG";
}

std::optional<std::string> ParseTitleRecord(const std::string& bytes) {
  std::string record = bytes.substr(0, kTitleRecordSize);
  if (record.size() < kTitleOffset) return std::nullopt;
  uint32_t covered = GetU32(record, 0);
  if (covered > kTitleRecordSize || covered > record.size()) return std::nullopt;
  record.resize(kTitleRecordSize, '\0');
  if (Checksum(record, covered) != GetU32(record, 8)) return std::nullopt;
  // The title ends at its NUL or at the end of the record, whichever comes first.
  const char* title = record.data() + kTitleOffset;
  return std::string(title, strnlen(title, kTitleRecordSize - kTitleOffset));
}

std::optional<std::string> ReadTitleRecord(const std::string& path) {
  // Only a regular file is read, and only the record's bytes: a FIFO or a device there never holds the start.
  std::string bytes;
  const RegularFileStatus status = ReadRegularFile(path.c_str(), kTitleRecordSize, bytes);
  if (status != RegularFileStatus::kOk && status != RegularFileStatus::kTooLarge) return std::nullopt;
  return ParseTitleRecord(bytes);
}

std::string BuildTitleRecord(const std::string& title) {
  std::string record(kTitleRecordSize, '\0');
  size_t n = std::min(title.size(), kTitleRecordSize - kTitleOffset - 1);
  while (n > 0 && n < title.size() && (uint8_t(title[n]) & 0xC0) == 0x80) --n;  // UTF-8 boundary
  std::memcpy(record.data() + kTitleOffset, title.data(), n);
  PutU32(record, 0, uint32_t(kTitleRecordSize));
  PutU32(record, 8, Checksum(record, uint32_t(kTitleRecordSize)));
  return record;
}
