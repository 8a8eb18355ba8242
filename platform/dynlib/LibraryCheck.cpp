#include "LibraryCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace dynlib {

namespace {

// The ELF machine of this program's own code; 0 where it is not known (the check then leaves it out).
constexpr unsigned kOwnMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    0;
#endif

constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kOwnData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
// More program headers than any linker writes; the table is read whole.
constexpr unsigned kMaxProgramHeaders = 256;

bool ReadAt(int fd, void* buffer, size_t bytes, off_t offset) {
  auto* out = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, out, bytes, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    bytes -= size_t(n);
    offset += n;
  }
  return true;
}

// [offset, offset + size) lies within a file of fileSize bytes (no wrap-around).
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

bool CheckLibraryFile(const std::string& path, std::string* error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  const uint64_t fileSize = uint64_t(st.st_size);

  ElfW(Ehdr) header;
  if (fileSize < sizeof header || !ReadAt(fd, &header, sizeof header, 0)) return fail("damaged library: too short");
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return fail("not a library: no ELF header");
  if (header.e_ident[EI_CLASS] != kOwnClass || header.e_ident[EI_DATA] != kOwnData ||
      header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
    return fail("not a library for this computer");
  if (kOwnMachine != 0 && header.e_machine != kOwnMachine) return fail("not a library for this computer");
  if (header.e_type != ET_DYN) return fail("not a shared library");
  if (header.e_ehsize < sizeof header) return fail("damaged library: bad ELF header size");
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders ||
      !Inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)), fileSize))
    return fail("damaged library: program headers out of bounds");

  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), off_t(header.e_phoff)))
    return fail("damaged library: program headers cannot be read");
  bool loadable = false;
  for (const ElfW(Phdr)& segment : segments) {
    // The loader maps every segment's file range; a range past the end of the file is the fault that
    // kills the process when the loader touches it.
    if (!Inside(segment.p_offset, segment.p_filesz, fileSize))
      return fail("damaged library: a segment lies beyond the end of the file");
    if (segment.p_type != PT_LOAD) continue;
    loadable = true;
    if (segment.p_filesz > segment.p_memsz)
      return fail("damaged library: a segment is larger in the file than in memory");
  }
  if (!loadable) return fail("damaged library: nothing to load");
  if (header.e_shnum != 0 &&
      (header.e_shentsize != sizeof(ElfW(Shdr)) ||
       !Inside(header.e_shoff, uint64_t(header.e_shnum) * sizeof(ElfW(Shdr)), fileSize)))
    return fail("damaged library: section headers out of bounds");
  return true;
}

}  // namespace dynlib
