/*
 * Tests library loading with real files: bad paths, an intact copy of the fixture library, and
 * copies damaged one way at a time. Each damaged copy is edited in memory from the fixture's
 * bytes, written out by WriteWhole and given to Load, whose error text and standard error output
 * are then compared. Files in the first table must already fail CheckLibraryFile; the second table
 * asks Load alone and needs the probe program to be in place.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "LibraryCheck.h"
#include "TestEnv.h"
#include "dynlib.h"

namespace {

TEST(DynLib, RefusesRelativeMissingAndNonLibraryFiles) {
  std::string error;
  // The system loader would find this bare name on its search path, so a null here shows the name
  // was not handed on to it.
  EXPECT_EQ(dynlib::Load("libc.so.6", &error), nullptr);
  EXPECT_EQ(error, "not an absolute path");
  EXPECT_EQ(dynlib::Load("", &error), nullptr);
  EXPECT_EQ(dynlib::Load("/nonexistent/lib.Q9L", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // The root folder is absolute and exists, so only the test for the kind of file can refuse it.
  EXPECT_EQ(dynlib::Load("/", &error), nullptr);
  EXPECT_EQ(error, "not a regular file");
  const std::string junk = testsupport::MakeTempDir("junk") + "/junk.Q9L";
  std::ofstream(junk) << "not a library";
  // Emptied so that the last check sees a reason written by this call and not the one left by the
  // call before.
  error.clear();
  EXPECT_EQ(dynlib::Load(junk, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Stream buffer iterators copy each byte as it is, white space and NULs included. A file that
// cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a file of that name into a fresh folder of the test process's own scratch folder.
std::string WriteWhole(const std::string& name, const std::string& bytes) {
  const std::string path = testsupport::MakeTempDir("lib") + "/" + name;
  // The unnamed stream ends with this statement, which flushes and closes the file before its path
  // is handed to a loader.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

// The baseline for the damage tests: an unchanged copy under the same extension loads, so a
// refusal there comes from the damage and not from the copying.
TEST(DynLib, LoadsAWholeLibrary) {
  const std::string path = WriteWhole("Whole.Q9L", ReadWhole(DYNLIB_FIXTURE));
  std::string error;
  EXPECT_TRUE(dynlib::CheckLibraryFile(path, &error)) << error;
  dynlib::Handle library = dynlib::Load(path, &error);
  ASSERT_NE(library, nullptr) << error;
  auto answer = reinterpret_cast<int (*)()>(dynlib::Symbol(library, "FixtureAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // The function pointer leads into the library's mapping, so it is not called after this.
  dynlib::Free(library);
}

// A library cut short or with headers that point outside it is refused before the dynamic loader maps it
// (which would end the process with SIGBUS), and the log names it.
TEST(DynLib, RefusesDamagedLibrariesBeforeTheLoaderMapsThem) {
  const std::string whole = ReadWhole(DYNLIB_FIXTURE);
  ASSERT_GT(whole.size(), sizeof(ElfW(Ehdr)));
  ElfW(Ehdr) header;
  // A copy, so the offsets and counts used below stay those of the whole file whatever a case does
  // to its own bytes.
  std::memcpy(&header, whole.data(), sizeof header);
  // Walks the program header table inside the given bytes: with a table at 64 and entries of 56
  // bytes, entry 2 starts at 176. The pointer leads into the string's buffer and holds only until
  // that is resized.
  auto firstLoad = [&](std::string& bytes) -> ElfW(Phdr)* {
    for (unsigned i = 0; i < header.e_phnum; ++i) {
      auto* segment = reinterpret_cast<ElfW(Phdr)*>(&bytes[header.e_phoff + i * sizeof(ElfW(Phdr))]);
      // A segment without file bytes is passed over, as the cases need one whose file range
      // matters.
      if (segment->p_type == PT_LOAD && segment->p_filesz > 0) return segment;
    }
    return nullptr;
  };
  // Turns an edit of the ELF header into an edit of the file's bytes. The change is captured by
  // value because the returned function outlives this call.
  auto patchHeader = [&](std::function<void(ElfW(Ehdr)&)> change) {
    return [change](std::string& bytes) { change(*reinterpret_cast<ElfW(Ehdr)*>(bytes.data())); };
  };
  // Some values aim at arithmetic that wraps. With 64-bit fields, a p_filesz of 2^64-1 added to an
  // offset of 4096 gives 4095, which looks inside the file; an e_phoff of 2^64-9 plus one 56-byte
  // entry gives 47. The class and byte order bytes are 1 or 2, and XOR with 3 turns each into the
  // other.
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* reason;
  } cases[] = {
      {"half", [](std::string& b) { b.resize(b.size() / 2); }, "damaged library"},
      {"headers only", [&](std::string& b) { b.resize(header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr))); },
       "damaged library"},
      {"short header", [](std::string& b) { b.resize(20); }, "damaged library"},
      {"segment past the end", [&](std::string& b) { firstLoad(b)->p_offset = b.size(); }, "damaged library"},
      {"segment size wraps", [&](std::string& b) { firstLoad(b)->p_filesz = ~ElfW(Xword)(0); }, "damaged library"},
      {"program headers past the end", patchHeader([](ElfW(Ehdr)& h) { h.e_phoff = ~ElfW(Off)(0) - 8; }),
       "damaged library"},
      {"too many program headers", patchHeader([](ElfW(Ehdr)& h) { h.e_phnum = 0xFFF0; }), "damaged library"},
      {"no program headers", patchHeader([](ElfW(Ehdr)& h) { h.e_phnum = 0; }), "damaged library"},
      {"section headers past the end", patchHeader([](ElfW(Ehdr)& h) { h.e_shoff = 0x7FFFFFFF; }),
       "damaged library"},
      {"other machine", patchHeader([](ElfW(Ehdr)& h) { h.e_machine = EM_SPARC; }), "not a library for this computer"},
      {"other class", patchHeader([](ElfW(Ehdr)& h) { h.e_ident[EI_CLASS] ^= 3; }), "not a library for this computer"},
      {"other byte order", patchHeader([](ElfW(Ehdr)& h) { h.e_ident[EI_DATA] ^= 3; }),
       "not a library for this computer"},
      {"executable", patchHeader([](ElfW(Ehdr)& h) { h.e_type = ET_EXEC; }), "not a shared library"},
      {"no ELF", [](std::string& b) { b[1] = 'X'; }, "not a library"},
  };
  for (const Case& c : cases) {
    // Each case starts from the whole file, so damages do not add up.
    std::string bytes = whole;
    c.damage(bytes);
    const std::string path = WriteWhole("Damaged.Q9L", bytes);
    std::string error;
    EXPECT_FALSE(dynlib::CheckLibraryFile(path, &error)) << c.name;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dynlib::Load(path, &error), nullptr) << c.name;
    const std::string log = ::testing::internal::GetCapturedStderr();
    // A search from the end limited to position 0 matches only at the start: the reason must come
    // first, and detail may follow it.
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.name << ": " << error;
    EXPECT_NE(log.find(path), std::string::npos) << c.name << ": " << log;
  }
}

// Damage the checks cannot see ends the probe program's process, not the caller's; a library the loader
// refuses for any other reason (a missing dependency, an executable named like a plug-in) is named in the
// log with the loader's own reason, as the checks' refusals are.
TEST(DynLib, NamesWhatTheLoaderRefusesAndSurvivesWhatWouldKillIt) {
  // The cases below depend on a load in the probe's process, and one of them uses the probe's own
  // bytes as its file.
  ASSERT_EQ(::access(dynlib::ProbeProgram().c_str(), X_OK), 0) << dynlib::ProbeProgram();
  const std::string whole = ReadWhole(DYNLIB_FIXTURE);
  ElfW(Ehdr) header;
  std::memcpy(&header, whole.data(), sizeof header);
  auto dynamicSegment = [&](std::string& bytes) -> ElfW(Phdr)* {
    for (unsigned i = 0; i < header.e_phnum; ++i) {
      auto* segment = reinterpret_cast<ElfW(Phdr)*>(&bytes[header.e_phoff + i * sizeof(ElfW(Phdr))]);
      if (segment->p_type == PT_DYNAMIC) return segment;
    }
    return nullptr;
  };
  // Old and new names are both 10 bytes with their NUL, so nothing else in the file moves. The
  // explicit length keeps that NUL in the search string.
  auto renameNeeded = [](std::string& bytes) {  // the dependency on libm names one that is nowhere
    const std::string needed("libm.so.6\0", 10);
    const size_t at = bytes.find(needed);
    // Inside a lambda this leaves only the lambda; the failure is recorded and the case loop goes
    // on.
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, needed.size(), std::string("libq.so.6\0", 10));
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string bytes;  // instead of the damaged fixture, when given
    const char* reason;
  } cases[] = {
      {"dynamic section overwritten",
       [&](std::string& b) {
         ElfW(Phdr)* dynamic = dynamicSegment(b);
         ASSERT_NE(dynamic, nullptr);
         // Only the content of the dynamic section is zeroed. File size, ELF header and program
         // headers stay, so the segment ranges still lie inside the file.
         std::fill_n(b.begin() + std::ptrdiff_t(dynamic->p_offset), dynamic->p_filesz, '\0');
       },
       {}, "damaged library"},
      {"missing dependency", renameNeeded, {}, "libq.so.6"},
      {"executable named like a plug-in", nullptr, ReadWhole(dynlib::ProbeProgram()), "cannot dynamically load"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes.empty() ? whole : c.bytes;
    // The executable's case has no damage function, and calling an empty std::function would
    // throw.
    if (c.damage) c.damage(bytes);
    const std::string path = WriteWhole(std::string(c.name) + ".Q9L", bytes);
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dynlib::Load(path, &error), nullptr) << c.name;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    // The reason must leave the path out because the log line puts it in front; otherwise that
    // line would name it twice.
    EXPECT_EQ(error.find(path), std::string::npos) << "the path is named by the message: " << error;
    EXPECT_NE(log.find(path + " skipped: " + error), std::string::npos) << c.name << ": " << log;
  }
}

}  // namespace
