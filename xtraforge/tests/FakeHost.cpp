/*
 * Plays the host through plain callback functions, which reach the test's FakeHost through g_host,
 * so only one may be alive at a time. The constructor fills the callback table and registers it
 * with the builder and the formatter; the destructor undoes this before it frees the entries still
 * linked.
 */
#include "FakeHost.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "TestEnv.h"

#include "XtraMessages.h"
#include "xtraforge.h"

namespace {

FakeHost* g_host = nullptr;

// Links a heap copy, so the caller's record need not outlive the call; a copy the formatter
// refuses is freed and null returned.
void* Add(FileTreeEntry* record) {
  auto* node = new FileTreeEntry(*record);
  const WORD r = (record->flags & FTE_DIRECTORY) ? IsoFmtLinkDir(record->parent, node) : IsoFmtLinkFile(record->parent, node);
  if (r != ISOL_OK) {
    delete node;
    return nullptr;
  }
  g_host->nodes.insert(node);
  std::memcpy(g_host->lastDate, record->date, 7);
  return node;
}

BOOL Remove(FileTreeEntry* node) {
  // A pointer not in the set is neither unlinked nor freed.
  if (!g_host->nodes.erase(node)) return FALSE;
  IsoFmtUnlinkNode(node);
  delete node;
  return TRUE;
}

DWORD DiscInfo(void** out) {
  if (g_host->discInfoFailures > 0) {
    --g_host->discInfoFailures;
    return 1;
  }
  if (!g_host->haveDisc) return ZEB_NO_RECORDER;
  *out = &g_host->disc;
  return 0;
}

BOOL SectorIO(int track, DWORD offset, void* buffer, DWORD bytes, DWORD flags) {
  if (flags & 1) return FALSE;
  g_host->hostTrack = track;
  // Takes sectors only in sequence: with 10 stored (23520 bytes), the next offset must be 10.
  if (offset * 2352ull != g_host->hostImage.size()) return FALSE;
  g_host->hostImage.append(static_cast<const char*>(buffer), bytes);
  return TRUE;
}

int HostWriteSector(const void*, DWORD, DWORD) {
  ++g_host->hostWrites;
  return 1;
}
int HostWriteData(void*, DWORD, DWORD, DWORD, DWORD) {
  ++g_host->hostWrites;
  return 1;
}

}  // namespace

FakeHost::FakeHost() {
  g_host = this;
  IsoFmtInit(2048, 0);
  iso.WriteSector = HostWriteSector;
  iso.WriteData = HostWriteData;
  table.dwSize = sizeof table;
  table.AddTreeEntry = Add;
  table.RemoveTreeEntry = Remove;
  table.GetDiscInfo = DiscInfo;
  table.IsoCallbacks = &iso;
  table.ImageSectorIO = SectorIO;
  IsoFmtSetFileAccess(&iso);
  CDPSetCallbacks(&table);
  // The text is static and would otherwise carry over from an earlier test.
  ShownMessages().clear();
  xtra::SetMessageHook([](const std::string& text) { ShownMessages() += text + "\n"; });
}

FakeHost::~FakeHost() {
  xtra::SetMessageHook(nullptr);
  CDPSetCallbacks(nullptr);
  // Comes before the deletes, as the formatter's tree links these nodes.
  IsoFmtReset();
  for (FileTreeEntry* n : nodes) delete n;
  g_host = nullptr;
}

std::string& ShownMessages() {
  static std::string text;
  return text;
}

WorkDir::WorkDir() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
  // An empty previous_ tells the destructor there is no folder to return to.
  if (chdir(testsupport::MakeTempDir("xtra").c_str()) != 0) previous_.clear();
}

WorkDir::~WorkDir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) previous_.clear();
}
