// The library's exports: requests on workers of their own, cancel, the site list and the cleanup of
// disc records. One request runs at a time; a second one is refused while the first runs.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "CddbEntry.h"
#include "CddbHooks.h"
#include "CddbSession.h"
#include "CddbSettingsStore.h"

// One request's thread and the handle callers hold for it. The lock guards resumed, ended and
// exitCode; cancel is atomic so that the running body can poll it without the lock.
struct CddbWorker {
  std::atomic<bool> cancel{false};
  std::mutex lock;
  std::condition_variable changed;
  bool resumed = false;
  bool ended = false;
  int exitCode = 0;
  std::thread thread;

  void Resume() {
    std::lock_guard guard(lock);
    resumed = true;
    changed.notify_all();
  }
  // Negative waits without limit, 0 only asks. The result tells whether the worker has ended, and
  // the predicate also covers an end that came before the call.
  bool WaitEnd(int milliseconds) {
    std::unique_lock guard(lock);
    if (milliseconds < 0) {
      changed.wait(guard, [&] { return ended; });
      return true;
    }
    return changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return ended; });
  }
  bool Ended() {
    std::lock_guard guard(lock);
    return ended;
  }
};

namespace q9cddb {

namespace {

constexpr int kCancelWaitMs = 50000;

struct Module {
  std::mutex lock;
  std::unique_ptr<CddbWorker> worker;  // the latest worker; its handle stays valid until the next one

  ~Module() {
    // The library unloads: a worker still waiting to be resumed is let go with its cancel flag set.
    if (worker) {
      worker->cancel = true;
      // The join below would never return for a worker still held at its start.
      worker->Resume();
      if (worker->thread.joinable()) worker->thread.join();
    }
  }
};

Module& module() {
  static Module m;
  return m;
}

// Starts body on a new worker (held until resumed when suspended); null while another one runs.
CddbWorker* StartWorker(std::function<int(const std::atomic<bool>&)> body, bool suspended) {
  Module& m = module();
  std::lock_guard guard(m.lock);
  // Test and replacement happen under one lock, so two callers cannot both start a worker.
  if (m.worker && !m.worker->Ended()) return nullptr;
  // The flag is set shortly before the thread really exits. It has to be joined before its worker
  // is replaced, because destroying a joinable std::thread terminates the program.
  if (m.worker && m.worker->thread.joinable()) m.worker->thread.join();
  auto worker = std::make_unique<CddbWorker>();
  worker->resumed = !suspended;
  CddbWorker* w = worker.get();
  try {
    worker->thread = std::thread([w, body = std::move(body)] {
      {
        std::unique_lock wait(w->lock);
        w->changed.wait(wait, [&] { return w->resumed; });
      }
      // The body runs without the worker's lock, which leaves Resume, Ended and timed waits usable
      // meanwhile.
      int code = body(w->cancel);
      std::lock_guard done(w->lock);
      // The code is stored before ended is set, so whoever sees the end also sees the final code.
      w->exitCode = code;
      w->ended = true;
      w->changed.notify_all();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  m.worker = std::move(worker);
  return w;
}

// Whether a handle names the latest worker (a handle of an earlier one is no longer valid).
bool Known(CddbWorker* worker) {
  Module& m = module();
  std::lock_guard guard(m.lock);
  // The handle is only compared, not dereferenced, so a pointer to a replaced worker is never
  // read.
  return worker && worker == m.worker.get();
}

void WaitForWorker(CddbWorker* worker) {
  if (Hooks().waitServed)
    Hooks().waitServed([worker] { return worker->Ended(); });
  else
    worker->WaitEnd(-1);
}

bool WorkerRunning() {
  Module& m = module();
  std::lock_guard guard(m.lock);
  return m.worker && !m.worker->Ended();
}

// Null means either a refusal, with the reason in result, or a waited request that has finished.
// The worker keeps the request pointer, so request, settings and discs must outlive it.
CddbWorker* StartRequest(CddbRequest* request) {
  if (!request) return nullptr;
  // One request at a time: the running one keeps its settings untouched.
  if (WorkerRunning()) {
    // StartWorker tests again under the lock, since another caller may start a worker after this
    // check.
    request->result = CDDB_RESULT_NO_RESOURCES;
    return nullptr;
  }
  LoadCddbSettings();
  request->result = CDDB_RESULT_RUNNING;
  request->found = 0;
  if (!request->settings) request->settings = &LibrarySettings();
  if (request->settings->flags & CDDB_FLAG_NEVER_CONFIRMED) {
    if (!CDDB_Settings(nullptr, 0)) {
      request->result = CDDB_RESULT_NOT_CONFIGURED;
      return nullptr;
    }
    if (request->settings == &LibrarySettings()) LoadCddbSettings();
  }
  // Only the low 16 bits count as the port: 65536 masks to 0 and is treated as not configured.
  if (request->settings->server[0] == '\0' || (request->settings->port & 0xFFFF) == 0) {
    request->result = CDDB_RESULT_NOT_CONFIGURED;
    return nullptr;
  }
  if (!request->discs) request->count = 0;
  CddbWorker* worker = StartWorker(
      [request](const std::atomic<bool>& cancel) {
        CCddbSession session(request->settings, request, cancel);
        return (request->flags & CDDB_REQUEST_SUBMIT) ? session.RunSubmit() : session.Run();
      },
      (request->flags & CDDB_REQUEST_SUSPENDED) != 0);
  if (!worker) {
    request->result = CDDB_RESULT_NO_RESOURCES;
    return nullptr;
  }
  if (request->flags & CDDB_REQUEST_WAIT) {
    // A request flagged both suspended and waiting would otherwise block here forever.
    worker->Resume();
    WaitForWorker(worker);
    return nullptr;
  }
  return worker;
}

}  // namespace

void SignalCancel() {
  Module& m = module();
  std::lock_guard guard(m.lock);
  // A suspended worker stays held; CDDB_Cancel resumes it as well.
  if (m.worker) m.worker->cancel = true;
}

}  // namespace q9cddb

using namespace q9cddb;

extern "C" {

CddbWorker* CDDB_Query(CddbRequest* request) { return StartRequest(request); }

CddbWorker* CDDB_Submit(CddbRequest* request) {
  if (!request) return nullptr;
  request->flags |= CDDB_REQUEST_SUBMIT;
  return StartRequest(request);
}

// Returns 0 when nothing runs or when the worker has not ended within 50 seconds. The module lock
// is released before the wait, so other exports are not blocked meanwhile.
int32_t CDDB_Cancel(void) {
  CddbWorker* worker;
  {
    Module& m = module();
    std::lock_guard guard(m.lock);
    worker = m.worker.get();
    if (!worker || worker->Ended()) return 0;
    worker->cancel = true;
  }
  // A suspended worker must run to notice the flag and end.
  worker->Resume();
  return worker->WaitEnd(kCancelWaitMs) ? 1 : 0;
}

int32_t CDDB_GetSites(CddbSettings* settings) {
  if (!settings) settings = &LibrarySettings();
  CddbWorker* worker = StartWorker(
      [settings](const std::atomic<bool>& cancel) {
        CCddbSession session(settings, nullptr, cancel);
        return session.RunSites() ? 1 : 0;
      },
      true);
  if (!worker) return 0;
  // The worker starts suspended so that the dialog decides when it begins and can be ready for its
  // first status text.
  if (Hooks().statusDialog)
    Hooks().statusDialog([worker] { worker->Resume(); }, [worker] { return worker->Ended(); });
  else
    worker->Resume();
  // The dialog's return is not relied on: exitCode is final only after the end, and the worker
  // uses the caller's settings until then.
  worker->WaitEnd(-1);
  return worker->exitCode;
}

int32_t CDDB_CleanupDiscs(CddbDisc* first, uint32_t count) {
  CddbDisc* disc = first;
  // NextDisc reads the record's size after its texts are freed, which works because FreeDiscTexts
  // leaves that field alone.
  for (uint32_t i = 0; i < count && disc; ++i, disc = NextDisc(disc)) FreeDiscTexts(disc);
  return 1;
}

int32_t CDDB_Settings(void* parent, int32_t) {
  LoadCddbSettings();
  CddbSettings copy;
  {
    std::lock_guard guard(SettingsLock());
    // The sheet edits a copy, so the lock is not held while it is open and a cancelled sheet
    // changes nothing.
    copy = LibrarySettings();
  }
  if (!Hooks().settingsSheet || !Hooks().settingsSheet(parent, copy)) return 0;
  {
    std::lock_guard guard(SettingsLock());
    // Once confirmed, StartRequest no longer opens the sheet for these settings.
    copy.flags &= ~uint32_t(CDDB_FLAG_NEVER_CONFIRMED);
    LibrarySettings() = copy;
  }
  SaveCddbSettings();
  return 1;
}

int32_t CDDB_ResumeWorker(CddbWorker* worker) {
  if (!Known(worker)) return 0;
  worker->Resume();
  return 1;
}

int32_t CDDB_WaitWorker(CddbWorker* worker, int32_t milliseconds) {
  if (!Known(worker)) return 0;
  return worker->WaitEnd(milliseconds) ? 1 : 0;
}

}  // extern "C"
