// The version record compiled into a module's ".tessaro.version" section, read from the ELF file itself.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sysinfo.h"

namespace osinfo {
namespace {

constexpr const char* kSectionName = ".tessaro.version";
constexpr const char kMagic[] = "TESSARO-VERSION";
constexpr size_t kMaxSectionHeaders = 4096;
constexpr size_t kMaxNamesBytes = 1 << 16;
constexpr size_t kMaxRecordBytes = 4096;

// Loops because pread may return fewer bytes than asked. End of file before "size" bytes counts as
// failure, while a size of 0 succeeds without reading.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(out) + done, size - done, off_t(offset + done));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The text of the record's fields: magic, module, version, "prerelease" or empty, description, and in the
// records of later builds the legal text.
bool ParseRecord(const std::string& bytes, VersionRecord& out) {
  std::vector<std::string> fields;
  size_t at = 0;
  // "at" may equal the size, so a NUL that ends the data yields one more, empty field. Five fields
  // with a closing NUL thus give an empty sixth, and the legal text stays empty.
  while (at <= bytes.size() && fields.size() < 6) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 5 || fields[0] != kMagic || fields[1].empty()) return false;
  unsigned parts[4] = {0, 0, 0, 0};
  if (std::sscanf(fields[2].c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) return false;
  out.module = fields[1];
  std::memcpy(out.fileVersion, parts, sizeof parts);
  out.prerelease = fields[3] == "prerelease";
  out.legalCopyright = fields.size() > 5 ? fields[5] : std::string();
  out.fileDescription = fields[4];
  return true;
}

// Finds the section by name through the section header table. Every count, offset and size from
// the file is checked against a limit or the file size before it is used to allocate or read.
bool ReadRecord(int fd, uint64_t fileSize, VersionRecord& out) {
  Elf64_Ehdr header;
  if (!ReadAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    return false;
  // The offset is compared first so that the subtraction cannot wrap; adding offset and table size
  // could overflow instead.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > kMaxSectionHeaders ||
      header.e_shstrndx >= header.e_shnum || header.e_shoff > fileSize ||
      fileSize - header.e_shoff < uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))
    return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
  // SHT_NOBITS sections take no bytes in the file, so their offset and size describe nothing that
  // can be read.
  auto inFile = [&](const Elf64_Shdr& s, size_t max) {
    return s.sh_type != SHT_NOBITS && s.sh_size <= max && s.sh_offset <= fileSize && fileSize - s.sh_offset >= s.sh_size;
  };
  const Elf64_Shdr& namesSection = sections[header.e_shstrndx];
  if (!inFile(namesSection, kMaxNamesBytes)) return false;
  std::string names(namesSection.sh_size, '\0');
  if (!ReadAt(fd, namesSection.sh_offset, names.data(), names.size())) return false;
  for (const Elf64_Shdr& s : sections) {
    // The string's own terminator stops strcmp even when the name table does not end in a NUL.
    if (s.sh_name >= names.size() || std::strcmp(names.c_str() + s.sh_name, kSectionName) != 0) continue;
    // The first section with the name decides; if it is unusable, no later one is tried.
    if (!inFile(s, kMaxRecordBytes)) return false;
    std::string bytes(s.sh_size, '\0');
    return ReadAt(fd, s.sh_offset, bytes.data(), bytes.size()) && ParseRecord(bytes, out);
  }
  return false;
}

}  // namespace

bool ReadFileVersionRecord(const std::string& path, VersionRecord& out) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The file type is then
  // checked on the descriptor, so it belongs to the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadRecord(fd, uint64_t(st.st_size), out);
  ::close(fd);
  return ok;
}

}  // namespace osinfo
