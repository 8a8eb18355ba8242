/*
 * Builds the discs, database entries and settings the tests use, and runs requests to their end.
 * RunRequest installs CollectStatus when the caller gave no callback, and the texts it gathers are
 * then read through Statuses or HasStatus. The list is shared by the whole process, so a test has
 * to call ClearStatuses before it relies on what is there.
 */
#include "CddbTestSupport.h"

#include <algorithm>

namespace cddbtest {

namespace {
// Guards g_statuses, since a request's worker may report a text while the test's thread reads the
// list.
std::mutex g_lock;
std::vector<std::string> g_statuses;
}  // namespace

CddbDisc TwoTrackDisc() {
  CddbDisc disc{};
  disc.size = sizeof(CddbDisc);
  disc.tracks = 2;
  disc.offsets[0] = 150;
  disc.offsets[1] = 20150;
  disc.offsets[2] = 40150;
  return disc;
}

// Moving the first track changes the id: with 300 it starts at second 4, which gives 14021302
// instead of 12021502.
CddbDisc DiscWithId(uint32_t firstOffset) {
  CddbDisc disc = TwoTrackDisc();
  disc.offsets[0] = firstOffset;
  return disc;
}

std::string EntryText(const std::string& discId, const std::string& title, int tracks) {
  std::string text = "# xmcd CD database file\n#\n# Track frame offsets:\n";
  // Offsets run 150, 20150 and so on, matching TwoTrackDisc for two tracks.
  for (int i = 0; i < tracks; ++i) text += "#       " + std::to_string(150 + i * 20000) + "\n";
  text += "#\n# Disc length: 535 seconds\n#\n# Revision: 1\n# Submitted via: fake 1.0\n#\nDISCID=" + discId + "\nDTITLE=" + title + "\nDYEAR=2001\nDGENRE=Rock\n";
  for (int i = 0; i < tracks; ++i) text += "TTITLE" + std::to_string(i) + "=Track " + std::to_string(i + 1) + "\n";
  text += "EXTD=\nPLAYORDER=\n";
  return text;
}

FakeCddbServer::Entry MakeEntry(const std::string& category, const std::string& discId, const std::string& title) {
  return {category, discId, title, EntryText(discId, title)};
}

CddbSettings SettingsFor(const FakeCddbServer& server, uint16_t protocol) {
  CddbSettings s = q9cddb::DefaultSettings();
  s.flags = 0;
  s.protocol = protocol;
  q9cddb::CopyField(s.server, "127.0.0.1");
  q9cddb::CopyField(s.path, "/~cddb/cddb.cgi");
  s.port = server.Port();
  s.timeout = 20;
  return s;
}

int32_t CollectStatus(const char* text) {
  std::lock_guard guard(g_lock);
  g_statuses.push_back(text);
  return 1;
}

std::vector<std::string> Statuses() {
  std::lock_guard guard(g_lock);
  return g_statuses;
}

void ClearStatuses() {
  std::lock_guard guard(g_lock);
  g_statuses.clear();
}

bool HasStatus(const std::string& text) {
  std::vector<std::string> all = Statuses();
  return std::find(all.begin(), all.end(), text) != all.end();
}

int RunRequest(CddbRequest& request, bool submit) {
  // Without the wait flag the call could return before result is filled in.
  request.flags |= CDDB_REQUEST_WAIT;
  if (!request.status) request.status = CollectStatus;
  if (submit)
    CDDB_Submit(&request);
  else
    CDDB_Query(&request);
  return request.result;
}

}  // namespace cddbtest
