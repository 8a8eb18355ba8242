// Z30_Cddb: q9cddb is loaded from beside the program for each look-up and freed afterwards; the query
// runs with the wait flag on a worker thread while a progress window keeps the windows alive and offers
// Cancel. The library's status texts and its choice among inexact matches reach the GUI thread.
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "AppMessages.h"
#include "CddbCharset.h"
#include "CddbSettingsHost.h"
#include "DiscToc.h"
#include "ResStrings.h"
#include "TitleDialogs.h"
#include "TitleMessages.h"
#include "TitleStore.h"
#include "TitleTextIds.h"
#include "dynlib.h"
#include "proc.h"
#include "q9cddb.h"
#include "z8titles.h"

namespace {

std::string g_libraryFolder;
const CddbSettings* g_settings = nullptr;
bool g_running = false;
QPointer<QProgressDialog> g_progress;  // GUI thread only

int32_t ReportStatus(const char* text) {
  const QString line = QString::fromUtf8(text ? text : "");
  QMetaObject::invokeMethod(qApp, [line] {
    if (g_progress) g_progress->setLabelText(line);
  }, Qt::QueuedConnection);
  return 0;
}

// Called on the library's worker: the list dialog runs on the GUI thread while the worker waits.
int32_t ChooseMatch(CddbDisc*, CddbCandidate** candidates, int32_t count) {
  std::vector<std::string> descriptions;
  for (int32_t i = 0; i < count; ++i)
    descriptions.push_back(q9cddb::CddbTextToUtf8(std::string(candidates[i]->category) + ": " +
                                                  candidates[i]->description));
  int chosen = -1;
  QMetaObject::invokeMethod(qApp, [&] { chosen = ChooseCddbMatch(g_progress.data(), descriptions); },
                            Qt::BlockingQueuedConnection);
  return chosen;
}

struct Library {
  dynlib::Handle handle = nullptr;
  CddbWorker* (*query)(CddbRequest*) = nullptr;
  int32_t (*cancel)() = nullptr;
  int32_t (*cleanup)(CddbDisc*, uint32_t) = nullptr;
  ~Library() {
    if (handle) dynlib::Free(handle);
  }
  bool Load(const std::string& path) {
    handle = dynlib::Load(path);
    if (!handle) return false;
    query = reinterpret_cast<decltype(query)>(dynlib::Symbol(handle, "CDDB_Query"));
    cancel = reinterpret_cast<decltype(cancel)>(dynlib::Symbol(handle, "CDDB_Cancel"));
    cleanup = reinterpret_cast<decltype(cleanup)>(dynlib::Symbol(handle, "CDDB_CleanupDiscs"));
    return query && cancel && cleanup;
  }
};

// Runs the request to its end with the progress window up.
void RunQuery(Library& library, CddbRequest& request) {
  QProgressDialog progress(QApplication::activeWindow());
  progress.setWindowTitle(QString::fromStdString(GetAppName()));
  progress.setLabelText(QString::fromStdString(LoadResString(IDS_TITLES_SEARCHING)));
  progress.setRange(0, 0);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setWindowModality(Qt::ApplicationModal);
  std::atomic<bool> done{false};
  // Cancel, closing the window and Escape (which only rejects the dialog) all end the query. A cancel
  // that comes before the library has started its worker finds nothing to stop: it is sent again until
  // the query ends.
  QTimer again;
  again.setInterval(100);
  QObject::connect(&again, &QTimer::timeout, [&library, &done] {
    if (!done) library.cancel();
  });
  auto cancel = [&library, &again] {
    library.cancel();
    again.start();
  };
  QObject::connect(&progress, &QProgressDialog::canceled, cancel);
  QObject::connect(&progress, &QDialog::rejected, cancel);
  g_progress = &progress;
  QEventLoop loop;
  std::thread worker([&] {
    library.query(&request);
    done = true;
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  progress.show();
  if (!done) loop.exec();
  worker.join();
  again.stop();
  progress.disconnect();  // the window goes last: nothing of it reaches the cancel above any more
  g_progress = nullptr;
}

// A text of the server's reply, in the character set of the library's protocol level.
std::string Text(const char* text) { return q9cddb::CddbTextToUtf8(text ? text : ""); }

DiscTitles FoundTitles(const CddbDisc& disc, int tracks) {
  DiscTitles titles;
  titles.artist = Text(disc.artist);
  titles.title = Text(disc.title);
  for (int i = 0; i < tracks; ++i)
    titles.tracks.push_back(disc.ttitle && i < disc.tracks ? Text(disc.ttitle[i]) : std::string());
  return titles;
}

void ShowFailure(int result) {
  switch (result) {
    case CDDB_RESULT_CANCELLED: break;
    case CDDB_RESULT_NOT_CONFIGURED: ShowTitleMessage(IDS_TITLES_NOT_CONFIGURED, MB_ICONINFORMATION); break;
    case CDDB_RESULT_NO_INTERNET:
    case CDDB_RESULT_SOCKET_ERROR:
    case CDDB_RESULT_NAME_NOT_FOUND: ShowTitleMessage(IDS_TITLES_NO_CONNECTION, MB_ICONEXCLAMATION); break;
    case CDDB_RESULT_TIMEOUT: ShowTitleMessage(IDS_TITLES_TIMEOUT, MB_ICONEXCLAMATION); break;
    case CDDB_RESULT_REFUSED:
    case CDDB_RESULT_SITES_REFUSED:
    case CDDB_RESULT_HTTP_STATUS: ShowTitleMessage(IDS_TITLES_REFUSED, MB_ICONEXCLAMATION); break;
    default: ShowTitleMessage(IDS_TITLES_QUERY_FAILED, MB_ICONEXCLAMATION, result); break;
  }
}

}  // namespace

void Z30_SetCddbLibraryFolder(const char* folder) { g_libraryFolder = folder ? folder : ""; }
void Z30_SetCddbSettings(const CddbSettings* settings) { g_settings = settings; }

int Z30_Cddb(int adapter, int target, int mode, int lun) {
  if (g_running) {
    ShowTitleMessage(IDS_TITLES_BUSY, MB_ICONINFORMATION);
    return 0;
  }
  DiscToc toc;
  if (!ReadDiscToc(adapter, target, lun, toc)) {
    ShowTitleMessage(IDS_TITLES_NO_DISC, MB_ICONINFORMATION);
    return 0;
  }
  const std::string path =
      (g_libraryFolder.empty() ? proc::ProgramFolder() : g_libraryFolder) + "/" + kCddbLibraryName;
  Library library;
  if (!library.Load(path)) {
    ShowTitleMessage(IDS_TITLES_NO_LIBRARY, MB_ICONEXCLAMATION, path);
    return 0;
  }
  CddbDisc disc{};
  disc.size = sizeof disc;
  disc.tracks = uint8_t(toc.Tracks());
  for (size_t i = 0; i < toc.offsets.size(); ++i) disc.offsets[i] = toc.offsets[i];
  CddbSettings settings{};
  if (g_settings) settings = *g_settings;
  CddbRequest request{};
  request.flags = CDDB_REQUEST_WAIT;
  request.settings = g_settings ? &settings : nullptr;
  request.discs = &disc;
  request.count = 1;
  request.status = &ReportStatus;
  request.choice = &ChooseMatch;
  request.result = CDDB_RESULT_RUNNING;
  g_running = true;
  RunQuery(library, request);
  g_running = false;

  int changed = 0;
  if (request.result != CDDB_RESULT_DONE) {
    ShowFailure(request.result);
  } else if (!(disc.flags & CDDB_DISC_FOUND)) {
    ShowTitleMessage(IDS_TITLES_NOT_FOUND, MB_ICONINFORMATION);
  } else {
    const DiscTitles found = FoundTitles(disc, toc.Tracks());
    DiscTitles before;
    const bool known = LoadStoredTitles(toc.DiscId(), before);
    if (!known || !(before == found)) {
      if (SaveStoredTitles(toc.DiscId(), found))
        changed = 1;
      else
        ShowTitleMessage(IDS_TITLES_SAVE_FAILED, MB_ICONEXCLAMATION, TitleStoreFolder());
    }
    if (mode == Z30_CDDB_DISC_INFO) {
      CddbEntryDialog dialog({found, Text(disc.category), Text(disc.id), Text(disc.extd)}, QApplication::activeWindow());
      dialog.exec();
    }
  }
  library.cleanup(&disc, 1);
  return changed;
}
