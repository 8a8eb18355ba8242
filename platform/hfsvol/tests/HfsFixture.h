// Volumes made with hfsutils for the reader's tests: a scratch folder of its own (hfsutils keeps its current
// volume in $HOME), MacBinary files for resource forks, and the tree as `hls` reports it.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "wintypes.h"

struct HfsEntryFacts {
  bool folder = false;
  std::string typeCreator;  // "TEXT/ttxt"
  ULONGLONG rsrc = 0, data = 0;
};

class HfsScratch {
 public:
  HfsScratch();
  ~HfsScratch();
  HfsScratch(const HfsScratch&) = delete;
  HfsScratch& operator=(const HfsScratch&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Runs a shell line in the scratch folder with HOME there; true on exit status 0.
  bool Run(const std::string& line, std::string* output = nullptr) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  // A MacBinary II file holding both forks, type and creator.
  void WriteMacBinary(const std::string& name, const std::string& macName, const char type[4],
                      const char creator[4], const std::string& data, const std::string& rsrc) const;
  // "path" -> facts, from `hls -laR` on the mounted volume (paths with ':' separators, no leading ':').
  std::map<std::string, HfsEntryFacts> ListWithHls(const std::string& image, int partition = 0) const;

 private:
  std::string dir_;
};

bool HaveHfsutils();
// A volume with forks, type and creator, deep folders, many files and a fragmented file (more than three
// extents). Fills the forks it wrote into contents ("path" -> data fork, "path/rsrc" -> resource fork).
bool MakeRichVolume(const HfsScratch& s, const std::string& image, std::map<std::string, std::string>* contents);
