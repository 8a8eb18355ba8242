// The pictures a renderer makes for the documentation, named before it renders. "RENDERER --list" prints
// them, one file name a line relative to the folder the renderer writes into, without rendering (no
// display needed); a run then checks that it wrote exactly these.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace shots {

// "<stem>-<language>.png" for each stem and language.
inline std::vector<std::string> PerLanguage(std::initializer_list<std::string> stems,
                                            std::initializer_list<const char*> languages = {"en", "de"}) {
  std::vector<std::string> names;
  for (const char* language : languages)
    for (const std::string& stem : stems) names.push_back(stem + "-" + language + ".png");
  return names;
}

// True when the only argument is "--list": the names are printed.
inline bool ListRequested(int argc, char** argv, const std::vector<std::string>& names) {
  if (argc != 2 || std::strcmp(argv[1], "--list") != 0) return false;
  for (const std::string& name : names) std::printf("%s\n", name.c_str());
  return true;
}

// Started before the pictures are made; WroteExactly then checks the folder.
class Run {
 public:
  // The start as the file system stamps it (its clock is coarser than the system's): the time of a file
  // made now.
  Run() {
    const std::filesystem::path mark =
        std::filesystem::temp_directory_path() / ("shots-start-" + std::to_string(::getpid()));
    std::FILE* file = std::fopen(mark.c_str(), "w");
    if (file) std::fclose(file);
    std::error_code error;
    start_ = std::filesystem::last_write_time(mark, error);
    if (error) start_ = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
    std::filesystem::remove(mark, error);
  }

  // True when each name was written into folder during the run and no other picture was; what differs is
  // named on standard error.
  bool WroteExactly(const std::string& folder, const std::vector<std::string>& names) const {
    bool ok = true;
    const std::set<std::string> listed(names.begin(), names.end());
    for (const std::string& name : listed) {
      std::error_code error;
      const auto written = std::filesystem::last_write_time(std::filesystem::path(folder) / name, error);
      if (error || written < start_) {
        std::fprintf(stderr, "listed but not written: %s\n", name.c_str());
        ok = false;
      }
    }
    // The folders the listed pictures go to, each without its subfolders.
    std::set<std::filesystem::path> places;
    for (const std::string& name : listed) places.insert(std::filesystem::path(name).parent_path());
    for (const std::filesystem::path& place : places) {
      std::error_code error;
      for (auto it = std::filesystem::directory_iterator(std::filesystem::path(folder) / place, error);
           !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".png") continue;
        const std::string name = (place / it->path().filename()).string();
        std::error_code timeError;
        const auto written = it->last_write_time(timeError);
        if (!timeError && written >= start_ && !listed.count(name)) {
          std::fprintf(stderr, "written but not listed: %s\n", name.c_str());
          ok = false;
        }
      }
    }
    return ok;
  }

 private:
  std::filesystem::file_time_type start_;
};

}  // namespace shots
