// Shared by the fuzz targets: a scratch folder of the process (in memory where /dev/shm exists, as inputs
// are written there on every run; TESSARO_FUZZ_SCRATCH where given), with the settings, runtime and temporary folders pointed into it, so
// that a run never touches the user's settings. Call before anything reads a setting; the folder goes when
// the process ends normally and stays after a crash.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzScratch() {
  static const std::string& folder = *new std::string([] {  // kept for the exit handler
    // TESSARO_FUZZ_SCRATCH names the folder where a run must repeat exactly (paths reach the code under test).
    const char* fixed = std::getenv("TESSARO_FUZZ_SCRATCH");
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string dir = fixed && *fixed ? std::string(fixed)
                                            : std::string(base) + "/tessaro-fuzz-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"})
      ::setenv(name, dir.c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzScratch(), ec);
    });
    return dir;
  }());
  return folder;
}

// Writes the input as a file for a reader that takes a path; false when it cannot be written.
inline bool WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}
