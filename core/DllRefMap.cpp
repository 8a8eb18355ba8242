#include "DllRefMap.h"

#include "StartupSequence.h"
#include "ZebPlugin.h"
#include "dynlib.h"

CDllRefMap::~CDllRefMap() { FreeAll(); }

void* CDllRefMap::Load(const char* library, CString* error) {
  if (!library) return nullptr;
  auto it = entries_.find(library);
  if (it != entries_.end()) return it->second;
  std::string reason;
  void* module = dynlib::Load(library, &reason);
  if (!module) {
    if (error) *error = reason;
    return nullptr;
  }
  entries_.emplace(library, module);
  return module;
}

void CDllRefMap::Release(const char* library) { (void)library; }

void CDllRefMap::FreeAll() {
  for (auto& [path, module] : entries_) {
    if (auto exitEntry = reinterpret_cast<ZEB_Exit_t>(dynlib::Symbol(module, "ZEB_Exit"))) exitEntry();
    dynlib::Free(module);
  }
  entries_.clear();
}

CDllRefMap& GetDllRefMap() {
  static CDllRefMap map;
  return map;
}

void RegisterDllRefMapStep() {
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add(
      StartupStep{"plug-in library map", kRankDllRefMap, [] {}, [] { GetDllRefMap().FreeAll(); }});
}
