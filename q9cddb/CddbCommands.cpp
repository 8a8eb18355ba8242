// The commands a session sends: query with the choice among inexact matches, read, submit, and the
// site list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "CddbEntry.h"
#include "CddbHooks.h"
#include "CddbSession.h"
#include "CddbSettingsStore.h"
#include "CddbStringHelpers.h"
#include "CddbStrings.h"
#include "CddbText.h"
#include "net.h"

namespace q9cddb {

namespace {

// Limits on what a server's reply may take up. The first two bound the reading of a whole reply;
// candidates and sites beyond the other two are dropped while the rest are kept.
constexpr size_t kMaxEntryLines = 20000;
constexpr size_t kMaxEntryBytes = 1024 * 1024;
constexpr size_t kMaxCandidates = 1000;
constexpr size_t kMaxSites = 1000;

// Eight lower-case hex digits with leading zeros, so 0x2a becomes "0000002a".
std::string IdText(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// The field owns its heap text. It is set to null after the free because AppendText adds to
// whatever the field already holds.
void SetText(char** field, const std::string& text) {
  std::free(*field);
  *field = nullptr;
  AppendText(field, text.c_str());
}

// Compares whole items between commas, without trimming and with case: "a1,b2" has "b2" but not
// "b". The position may reach the list's size, where the compare still is in range, so the last
// item is seen.
bool ListHas(const std::string& list, const std::string& id) {
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    if (list.compare(at, comma - at, id) == 0) return true;
    at = comma + 1;
  }
  return false;
}

// Guards host and port together, so that a reader never gets the host of one setting with the port
// of another.
std::mutex g_fallbackLock;
std::string g_fallbackHost = kDefaultServer;
unsigned g_fallbackPort = kDefaultSitesPort;

}  // namespace

// An empty host and a port of 0 each bring back their own default, independently of the other.
void SetSiteFallbackServer(const std::string& host, unsigned port) {
  std::lock_guard guard(g_fallbackLock);
  g_fallbackHost = host.empty() ? kDefaultServer : host;
  g_fallbackPort = port ? port : kDefaultSitesPort;
}

// Asks for each disc in turn and, on a match, reads its entry into the disc. A disc without a
// match is only reported, while a refusal, a lost connection or a cancel ends the request, leaving
// the discs after it unasked. found and the disc's flag change only once the entry is parsed.
BOOL CCddbSession::QueryDiscs() {
  CddbRequest* request = request_;
  request->found = 0;
  CddbDisc* disc = request->discs;
  for (uint32_t d = 0; d < request->count && disc; ++d, disc = NextDisc(disc)) {
    disc->flags &= ~uint32_t(CDDB_DISC_FOUND);
    if (Cancelled()) return SetResult(CDDB_RESULT_CANCELLED);
    bool sawDiscId = false;
    // Has to come before the offsets are used: offsets[tracks], one past the last track's start,
    // is read as the end of the disc.
    if (disc->tracks > kMaxTracks) disc->tracks = kMaxTracks;
    const int tracks = disc->tracks;
    const std::string computed = IdText(ComputeDiscId(disc->tracks, disc->offsets));
    CopyField(disc->id, computed);
    disc->length = disc->offsets[tracks] - disc->offsets[0];
    std::string command = "cddb query " + computed + " " + std::to_string(tracks) + " ";
    for (int i = 0; i < tracks; ++i) command += std::to_string(disc->offsets[i]) + " ";
    // Offsets count frames, 75 to the second, and the command wants whole seconds: a length of
    // 15000 is sent as 200.
    command += std::to_string(disc->length / 75);
    std::string reply;
    if (!SendCommand(command, reply)) return FALSE;

    bool found = false;
    std::string category, id = computed;
    if (StartsWith(reply, "202")) {
      ReportStatus(kIdNoMatch);
    } else if (StartsWith(reply, "211")) {
      ReportStatus(kIdInexactMatch);
      std::vector<std::string> lines;
      if (!ReadUntilDot(lines, kMaxEntryLines, kMaxEntryBytes)) {
        // A cancel keeps its own result; any other break in the list counts as a refusal.
        if (Result() != CDDB_RESULT_CANCELLED) SetResult(CDDB_RESULT_REFUSED);
        return FALSE;
      }
      std::vector<std::unique_ptr<CddbCandidate>> candidates;
      for (const std::string& line : lines) {
        auto candidate = std::make_unique<CddbCandidate>();
        if (candidates.size() < kMaxCandidates && ParseCandidateLine(line, *candidate))
          candidates.push_back(std::move(candidate));
      }
      if (request->choice && !candidates.empty()) {
        std::vector<CddbCandidate*> pointers;
        for (auto& c : candidates) pointers.push_back(c.get());
        // The pointers lead into candidates, which lives only to the end of this branch, so the
        // callback must not keep them. A negative or too large answer means that none was chosen.
        int32_t chosen = request->choice(disc, pointers.data(), int32_t(pointers.size()));
        if (chosen >= 0 && size_t(chosen) < candidates.size()) {
          category = candidates[size_t(chosen)]->category;
          id = candidates[size_t(chosen)]->discId;
          found = true;
        }
      }
    } else if (StartsWith(reply, "200")) {
      // Skips "200 " and takes the text up to the next blank: "200 rock 1a2b3c4d" gives "rock".
      // The id remains the computed one.
      std::string rest = reply.size() > 4 ? reply.substr(4) : std::string();
      category = rest.substr(0, rest.find_first_of(" \r"));
      // The category becomes part of the next command, so only a known one goes on.
      if (!IsKnownCategory(category)) return SetResult(CDDB_RESULT_REFUSED);
      found = true;
    } else {
      return SetResult(CDDB_RESULT_REFUSED);
    }

    if (found) {
      // The disc carries the matched entry's id while the entry is parsed; the computed id is put
      // back after that.
      CopyField(disc->id, id);
      // The entry's titles count the tracks again.
      FreeDiscTexts(disc);
      disc->tracks = 0;
      if (!SendCommand("cddb read " + category + " " + id, reply)) {
        // A result that the failed command has already set is kept.
        if (Result() == CDDB_RESULT_RUNNING) SetResult(CDDB_RESULT_REFUSED);
        return FALSE;
      }
      if (!StartsWith(reply, "210")) return SetResult(CDDB_RESULT_REFUSED);
      std::vector<std::string> lines;
      if (!ReadUntilDot(lines, kMaxEntryLines, kMaxEntryBytes)) {
        if (Result() != CDDB_RESULT_CANCELLED) SetResult(CDDB_RESULT_REFUSED);
        return FALSE;
      }
      std::string entry;
      for (const std::string& line : lines) entry += line + "\n";
      ParseXmcdEntry(disc, entry, sawDiscId);
      AppendText(&disc->category, category.c_str());
      CopyField(disc->id, computed);
      if (sawDiscId) {
        CopyField(disc->id, Lower(computed));
        const std::string list = Lower(disc->discIds ? disc->discIds : "");
        // After an inexact match the entry may list other ids only, so the disc's own is added
        // unless it is there already. Both sides are in lower case because ListHas minds the case.
        SetText(&disc->discIds, ListHas(list, disc->id) ? list : list + "," + disc->id);
      }
      disc->flags |= CDDB_DISC_FOUND;
      ++request->found;
      ReportStatus(kIdDiscFound);
      SplitDiscTitle(disc);
    } else {
      ReportStatus(kIdDiscNotFound);
      SetText(&disc->discIds, disc->id);
    }
  }
  ReportStatus(kIdRetrieved, {std::to_string(request->found), std::to_string(request->count)});
  return SetResult(CDDB_RESULT_DONE);
}

// Each disc runs down one chain of conditions: known category, accepted write command, reply 320,
// entry sent, final 2xx reply. The first that fails reports its reason and the loop goes on to the
// next disc. Only a cancel or a write command that cannot be sent ends the whole request.
BOOL CCddbSession::SubmitDiscs() {
  CddbRequest* request = request_;
  request->found = 0;
  CddbDisc* disc = request->discs;
  for (uint32_t d = 0; d < request->count && disc; ++d, disc = NextDisc(disc)) {
    disc->flags &= ~uint32_t(CDDB_DISC_SUBMITTED);
    if (Cancelled()) return SetResult(CDDB_RESULT_CANCELLED);
    if (disc->tracks > kMaxTracks) disc->tracks = kMaxTracks;
    const std::string entry = BuildSubmitEntry(disc, *settings_);
    const std::string id = IdText(ComputeDiscId(disc->tracks, disc->offsets));
    CopyField(disc->id, id);
    const std::string category = disc->category ? disc->category : "";
    std::string reply;
    bool submitted = false;
    if (!IsKnownCategory(category)) {
      ReportStatus(kIdUnknownResult);
    } else if (!SendCommand("cddb write " + category + " " + id, reply)) {
      return FALSE;
    } else if (unsigned error = GetSubmitErrorText(reply)) {
      ReportStatus(error);
    } else if (!StartsWith(reply, "320")) {
      ReportStatus(kIdUnknownResult);
    } else if (!SendText(entry) || !ReadLine(reply)) {
      ReportStatus(kIdConnectionResult, {std::to_string(Result())});
      if (Cancelled()) return SetResult(CDDB_RESULT_CANCELLED);
    } else if (unsigned refused = GetSubmitErrorText(reply)) {
      ReportStatus(refused);
    } else if (reply.empty() || reply[0] != '2') {
      // Only a 2xx reply accepts the entry.
      ReportStatus(kIdUnknownResult);
    } else {
      submitted = true;
    }
    if (submitted) {
      disc->flags |= CDDB_DISC_SUBMITTED;
      ++request->found;
      ReportStatus(kIdDiscSubmitted);
    } else {
      ReportStatus(kIdDiscNotSubmitted);
    }
  }
  ReportStatus(kIdSubmittedCount, {std::to_string(request->found), std::to_string(request->count)});
  return SetResult(CDDB_RESULT_DONE);
}

// Lines that do not parse are skipped. A complete reply without one usable site leaves the stored
// list as it is and still counts as done.
BOOL CCddbSession::ReadSiteList() {
  std::string reply;
  if (!SendCommand("sites", reply)) return FALSE;
  if (!StartsWith(reply, "210")) return SetResult(CDDB_RESULT_SITES_REFUSED);
  std::vector<std::string> lines;
  if (!ReadUntilDot(lines, kMaxEntryLines, kMaxEntryBytes)) return FALSE;
  std::vector<CddbSite> sites;
  for (const std::string& line : lines) {
    CddbSite site;
    if (sites.size() < kMaxSites && ParseSiteLine(line, site)) sites.push_back(site);
  }
  // The stored list is replaced only by a list read whole.
  if (!sites.empty() && !StoreSites(sites)) return SetResult(CDDB_RESULT_SITES_REFUSED);
  return SetResult(CDDB_RESULT_DONE);
}

// Tries the configured server first, then the fallback one if no list was stored.
BOOL CCddbSession::RunSites() {
  if (!net::OpenInternetConnection()) {
    ReportStatus(kIdDialupFailed);
    return SetResult(CDDB_RESULT_NO_INTERNET);
  }
  const bool configured = settings_->server[0] != '\0';
  BOOL stored = FALSE;
  if (configured) {
    stored = ReadSiteList();
    Close();
  }
  std::string fallbackHost;
  unsigned fallbackPort;
  {
    // Copied out so that the lock is not held during the question to the user and the network
    // traffic.
    std::lock_guard guard(g_fallbackLock);
    fallbackHost = g_fallbackHost;
    fallbackPort = g_fallbackPort;
  }
  // The same host, whatever its case, is not tried a second time.
  if (!stored && !Cancelled() && Lower(settings_->server) != Lower(fallbackHost)) {
    const bool ask = configured;
    // Without a configured server nothing is asked. With one, a missing hook counts as a no.
    if (!ask || (Hooks().askYesNo && Hooks().askYesNo(LoadModuleString(kIdAskDefaultSites)))) {
      CddbSettings fallback = *settings_;
      CopyField(fallback.server, fallbackHost);
      fallback.port = fallbackPort;
      fallback.protocol = CDDB_PROTOCOL_CDDBP;
      // Works on a copy of the settings, so the user's server stays as it was, and shares the
      // cancel signal. Its result then becomes this session's.
      CCddbSession other(&fallback, nullptr, cancel_);
      stored = other.ReadSiteList();
      other.Close();
      SetResult(other.Result());
    }
  }
  net::CloseInternetConnection();
  return stored;
}

}  // namespace q9cddb
