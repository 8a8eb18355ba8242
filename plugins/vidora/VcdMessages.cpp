/*
 * Holds the module's one shared state, its texts and message boxes, and the user's configuration
 * paths. A message goes to the first taker in a fixed order: an installed handler, the host's
 * message service, a Qt box, and finally stderr. The handler also makes RunsWithoutAPerson true,
 * which keeps a conversion from showing its progress window.
 */
#include <dlfcn.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "FfmpegSupport.h"
#include "ResStrings.h"
#include "VcdModule.h"
#include "WorkFolder.h"

namespace vidora {

namespace {
MessageHandler g_handler;

// FFmpeg's troubles in the plug-in's messages are named in the user's words.
std::string ErrorWords(video::ErrorKind kind) {
  switch (kind) {
    case video::ErrorKind::kDamagedData: return Text(IDS_VCD_ERROR_DAMAGED_DATA);
    case video::ErrorKind::kNoMemory: return Text(IDS_VCD_ERROR_NO_MEMORY);
    case video::ErrorKind::kUnsupported: return Text(IDS_VCD_ERROR_UNSUPPORTED);
    case video::ErrorKind::kNoPicture: return Text(IDS_VCD_ERROR_NO_PICTURE);
  }
  return "";
}
// The comma expression registers ErrorWords while the library's statics are initialised, so no
// entry point has to do it; the bool only carries the call.
[[maybe_unused]] const bool g_errorWordsSet = (video::SetErrorWords(&ErrorWords), true);
}  // namespace

Module& TheModule() {
  // Built on the first call, so code that runs during static initialisation can use it too.
  static Module module;
  return module;
}

std::string Text(UINT id) { return LoadResString(id); }

std::string FillText(std::string text, const std::vector<std::string>& values) {
  size_t from = 0;
  for (const std::string& value : values)
    if (const size_t at = text.find("%s", from); at != std::string::npos) {
      text.replace(at, 2, value);
      // The search goes on behind the inserted value, so a "%s" inside a value is not filled: "%s,
      // %s" with "a%s" and "b" gives "a%s, b". Surplus values are ignored and surplus places stay.
      from = at + value.size();
    }
  return text;
}

void SetMessageHandler(MessageHandler handler) { g_handler = std::move(handler); }

int ShowMessage(const std::string& shownText, UINT flags) {
  // A temporary file is named by its real name, not the descriptor it is reached through.
  const std::string text = ShownWorkNames(shownText);
  if (g_handler) return g_handler(text, flags);
  const std::string caption = Text(TheModule().superVcd ? IDS_SVCD_NAME : IDS_VCD_NAME);
  // In the program its message service shows the box (and a run without a person answers it).
  using HostMessageBox = int (*)(const char*, const char*, unsigned);
  if (auto host = reinterpret_cast<HostMessageBox>(dlsym(RTLD_DEFAULT, "Q9_HostMessageBox")))
    return host(text.c_str(), caption.c_str(), flags);
  if (qApp && qobject_cast<QApplication*>(qApp)) {
    const QMessageBox::Icon icon = (flags & MB_ICONSTOP) == MB_ICONSTOP                   ? QMessageBox::Critical
                                   : (flags & MB_ICONINFORMATION) == MB_ICONINFORMATION ? QMessageBox::Information
                                                                                        : QMessageBox::Warning;
    // The low four bits hold the button set; sets other than Yes/No/Cancel are shown with OK
    // alone.
    const bool yesNoCancel = (flags & 0xF) == MB_YESNOCANCEL;
    QMessageBox box(icon, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                    yesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Ok);
    const int answer = box.exec();
    if (!yesNoCancel) return IDOK;
    // Closing the box counts as Cancel.
    return answer == QMessageBox::Yes ? IDYES : answer == QMessageBox::No ? IDNO : IDCANCEL;
  }
  std::fprintf(stderr, "vidora: %s\n", text.c_str());
  return IDOK;
}

// The cast fails for a QCoreApplication, so a program without widgets counts as having no person.
bool RunsWithoutAPerson() { return g_handler || !qApp || !qobject_cast<QApplication*>(qApp); }

// Qt allows widgets only on the application's own thread, so callers ask this before they make
// one.
bool OnWindowThread() { return qApp && qobject_cast<QApplication*>(qApp) && QThread::currentThread() == qApp->thread(); }

std::string UserConfigBase() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored, as the XDG rules ask. With neither variable absolute the result is
  // empty, and UserConfigFolder passes that on instead of building a path from the root.
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}

std::string UserConfigFolder() {
  const std::string base = UserConfigBase();
  return base.empty() ? base : base + "/varnu/tessaro";
}

}  // namespace vidora
