// Conversion of a track's source when it is added, loaded or encoded from its dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QProgressDialog>
#include <cstring>

#include "VcdDialogs.h"
#include "VcdSource.h"
#include "WorkFolder.h"

namespace vidora {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return a == b || (::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino);
}

}  // namespace

CConvertProgress::CConvertProgress(QWidget* parent, const std::string& source)
    : dialog_(new QProgressDialog(parent)) {
  // Its Cancel button has Qt's own text.
  dialog_->setLabelText(QString::fromUtf8((Text(IDS_VCD_CONVERTING) + "\n" + source).c_str()));
  dialog_->setRange(0, 100);
  dialog_->setObjectName("convertProgress");
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setMinimumDuration(0);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->show();
}

CConvertProgress::~CConvertProgress() { delete dialog_; }

bool CConvertProgress::operator()(double fraction) {
  dialog_->setValue(int(fraction * 100));
  QCoreApplication::processEvents();
  return !dialog_->wasCanceled();
}

int GetAviMpeg(Module& m, CVcdInstance& t, char* path, bool noDialog, bool ignoreCache) {
  // A source that fits is offered only when its rate is the user's choice (kept at the double rate or
  // re-encoded at the single one).
  if (t.source.empty() || (!NeedsConversion(t, m.superVcd) && !ChoiceFor(t, m.superVcd).rateOpen)) return 0;
  auto answer = [&](const std::string& file) {
    if (path && file.size() < 256) std::strcpy(path, file.c_str());
  };
  if (!ignoreCache && NeedsConversion(t, m.superVcd)) {
    const std::string cached = CachedConversion(t, m.superVcd);
    if (!cached.empty()) {
      answer(cached);
      return 1;
    }
  }
  const std::string folder = ConversionFolder("");
  // The dialog shows the private folder by its real name; a name given back is reached through its descriptor.
  std::string name = folder.empty() ? std::string() : ShownWorkNames(ProposeOutputName(t.source, folder, m.superVcd));
  QWidget* parent = OnWindowThread() ? QApplication::activeWindow() : nullptr;
  bool convert = true;
  if (!noDialog) convert = RunEncodeDialog(parent, t, m, name) == 1;
  name = OpenedWorkName(name);
  answer(name);
  if (!convert || !NeedsConversion(t, m.superVcd)) return 0;
  std::string error;
  video::ConvertResult r;
  if (name.empty() || SameFile(name, t.source)) {
    error = Text(IDS_VCD_CONVERT_FAILED) + " " + t.source + "\n" + Text(IDS_VCD_OUTPUT_IS_SOURCE);
    r = video::ConvertResult::kFailed;
  } else if (OnWindowThread() && !RunsWithoutAPerson()) {
    CConvertProgress progress(parent, t.source);
    r = ConvertTrack(t, m.superVcd, name, std::ref(progress), error);
  } else {
    r = ConvertTrack(t, m.superVcd, name, nullptr, error);
  }
  if (r == video::ConvertResult::kFailed) ShowMessage(error, MB_OK | MB_ICONSTOP);
  if (r != video::ConvertResult::kDone || ::access(name.c_str(), R_OK) != 0) return 0;
  if (parent) parent->activateWindow();
  return 1;
}

}  // namespace vidora
