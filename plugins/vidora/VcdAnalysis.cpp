#include "VcdAnalysis.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "VcdModule.h"
#include "VcdSource.h"

namespace vidora {

namespace {

enum class Damage { kUnasked, kReencode, kKeep, kLeaveOut };

struct Kept {
  std::string stamp;
  video::VideoInfo info;
  Damage damage = Damage::kUnasked;
};

std::mutex g_lock;
std::map<std::string, Kept> g_kept;
std::atomic<size_t> g_reads{0};
std::atomic<int> g_progressDelay{500};
std::function<void()> g_workerHook;

// Reads the file on a worker; the windows' thread keeps serving its windows and shows the progress
// window with Cancel once the reading takes longer than the delay.
bool ReadOnWorker(const std::string& path, int fd, video::VideoInfo& info, bool& cancelled) {
  std::atomic<int> percent{0};
  std::atomic<bool> stop{false}, finished{false};
  bool ok = false;
  std::thread worker([&] {
    if (g_workerHook) g_workerHook();
    ok = video::GetVideoInfo(
        path, info,
        [&](double fraction) {
          percent = int(fraction * 100);
          return !stop.load();
        },
        &cancelled, fd);
    finished = true;
  });
  QProgressDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("analysisProgress");
  dialog.setLabelText(QString::fromUtf8((Text(IDS_VCD_ANALYSING) + "\n" + path).c_str()));
  dialog.setRange(0, 100);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(g_progressDelay.load());
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  QObject::connect(&dialog, &QProgressDialog::canceled, [&] { stop = true; });
  QTimer timer;  // wakes the loop below
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] { dialog.setValue(percent.load()); });
  timer.start();
  dialog.setValue(0);
  // Until the progress window shows, the user's input waits: nothing else starts meanwhile.
  while (!finished) {
    const QEventLoop::ProcessEventsFlags flags =
        dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
  }
  worker.join();
  return ok;
}

// Reads the file open in fd (path names it).
bool Read(const std::string& path, int fd, video::VideoInfo& info, bool& cancelled) {
  ++g_reads;
  cancelled = false;
  if (OnWindowThread() && !RunsWithoutAPerson()) return ReadOnWorker(path, fd, info, cancelled);
  return video::GetVideoInfo(path, info, {}, &cancelled, fd);
}

// The source as every source is opened: -1 where it cannot be, and where path goes through a symbolic link of
// another user in a folder others may write (*link names it then). Closed with the object.
struct OpenedSource {
  explicit OpenedSource(const std::string& path) {
    notedAt = FileClockNow();
    fd = OpenSourceFile(path, O_RDONLY, FileKind::Regular, &st, nullptr, &link);
  }
  ~OpenedSource() {
    if (fd >= 0) ::close(fd);
  }
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;
  int fd = -1;
  struct stat st {};
  int64_t notedAt = 0;
  RefusedLink link;
};

// What an analysis is kept for: the file itself, its size and its modification time.
std::string KeptStamp(const struct stat& st) {
  return FileStamp(st) + "_" + std::to_string(uint64_t(st.st_dev)) + "_" + std::to_string(uint64_t(st.st_ino));
}

// A text with the path in the place of its "%s".
std::string WithPath(const std::string& text, const std::string& path) { return FillText(text, {path}); }

Damage AskAboutDamage(const std::string& path) {
  switch (ShowMessage(WithPath(Text(IDS_VCD_DAMAGED), path), MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDNO: return Damage::kKeep;
    case IDCANCEL: return Damage::kLeaveOut;
    default: return Damage::kReencode;  // Yes, the default button
  }
}

}  // namespace

SourceCheck AnalyseSource(const std::string& path, SourceAnalysis& result) {
  result = SourceAnalysis();
  const OpenedSource source(path);
  if (!source.link.path.empty()) {
    ShowMessage(path + ": " + ThroughLinkText(source.link), MB_OK | MB_ICONSTOP);
    return SourceCheck::kRefused;
  }
  const std::string stamp = source.fd >= 0 ? KeptStamp(source.st) : std::string();
  Kept kept;
  bool known = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_kept.find(path);
    if (it != g_kept.end() && !stamp.empty() && it->second.stamp == stamp) {
      kept = it->second;
      known = true;
    }
  }
  if (!known) {
    bool cancelled = false;
    const bool video = source.fd >= 0 && Read(path, source.fd, kept.info, cancelled);
    if (cancelled) return SourceCheck::kCancelled;
    if (!video && kept.info.pictureTooLarge) {
      ShowMessage(WithPath(Text(IDS_VCD_PICTURE_TOO_LARGE), path), MB_OK | MB_ICONSTOP);
      return SourceCheck::kRefused;
    }
    if (!video || kept.info.frames == 0 || kept.info.type <= 0) {
      std::string text = Text(IDS_VCD_INVALID_STREAM);
      if (!text.empty() && text.back() != ' ') text += ' ';
      ShowMessage(text + "\"" + path + "\"  !", MB_OK | MB_ICONSTOP);
      return SourceCheck::kRefused;
    }
    kept.stamp = stamp;
  }
  if (kept.info.damaged && kept.damage == Damage::kUnasked) kept.damage = AskAboutDamage(path);
  const Damage choice = kept.damage;
  if (choice == Damage::kLeaveOut) kept.damage = Damage::kUnasked;  // asked again when added again
  if (!stamp.empty()) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_kept[path] = kept;
  }
  if (choice == Damage::kLeaveOut) return SourceCheck::kRefused;
  result.info = kept.info;
  result.reencode = kept.damage == Damage::kReencode;
  result.noted = NoteOpenedFile(source.fd, source.st, source.notedAt);
  return SourceCheck::kTaken;
}

size_t AnalysisReads() { return g_reads.load(); }

void ForgetAnalyses() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_kept.clear();
}

void SetAnalysisProgressDelay(int milliseconds) { g_progressDelay = milliseconds; }

void SetAnalysisWorkerHook(std::function<void()> hook) { g_workerHook = std::move(hook); }

}  // namespace vidora
