/*
 * Resolves the host's formatter entry points by name once and hands them out as a complete set or
 * not at all, so callers need a single null check.
 */
#include "FormatterLink.h"

#include <dlfcn.h>

namespace xtra {

namespace {

template <typename F>
bool Find(F& entry, const char* name) {
  entry = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  return entry != nullptr;
}

struct Lookup {
  FormatterLink link;
  bool complete = false;
};

Lookup FindFormatter() {
  Lookup r;
  FormatterLink& l = r.link;
  bool all = Find(l.getVolume, "IsoFmtGetVolume");
  // Find stands left of && so that an earlier missing name does not short-circuit the remaining
  // lookups.
  all = Find(l.setFileAccess, "IsoFmtSetFileAccess") && all;
  all = Find(l.getResult, "IsoFmtGetResult") && all;
  all = Find(l.setSessionStart, "IsoFmtSetSessionStart") && all;
  all = Find(l.setOption, "IsoFmtSetOption") && all;
  all = Find(l.setVolumeLabel, "IsoFmtSetVolumeLabel") && all;
  all = Find(l.clearResult, "IsoFmtClearResult") && all;
  all = Find(l.enableJoliet, "IsoFmtEnableJoliet") && all;
  all = Find(l.layout, "IsoFmtLayout") && all;
  all = Find(l.writeVolume, "IsoFmtWriteVolume") && all;
  r.complete = all;
  return r;
}

}  // namespace

const FormatterLink* Formatter() {
  // The static keeps the first outcome, failure included, so later calls do not search again.
  static const Lookup found = FindFormatter();
  return found.complete ? &found.link : nullptr;
}

}  // namespace xtra
