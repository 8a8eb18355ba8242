// The cache of loaded plug-in libraries by path: each library is loaded once, shared by every job of
// its types, and stays loaded until program end, when the map tells it ZEB_Exit and frees it.
#pragma once

#include <map>
#include <string>

#include "wintypes.h"

class CDllRefMap {
 public:
  CDllRefMap() = default;
  ~CDllRefMap();
  CDllRefMap(const CDllRefMap&) = delete;
  CDllRefMap& operator=(const CDllRefMap&) = delete;

  // The module of the library (an absolute path; the key exactly as given), loading it on first use.
  // Null when it cannot be loaded (nothing is kept, so a later call tries again); *error then holds
  // the reason.
  void* Load(const char* library, CString* error = nullptr);
  // Libraries stay loaded: nothing happens.
  void Release(const char* library);
  // For every library, in map order: ZEB_Exit when exported, then the library is freed.
  void FreeAll();
  size_t Count() const { return entries_.size(); }

 private:
  std::map<std::string, void*> entries_;
};

// The one map of the program.
CDllRefMap& GetDllRefMap();
// Its shut-down step (kRankDllRefMap): ZEB_Exit and free for every loaded library.
void RegisterDllRefMapStep();
