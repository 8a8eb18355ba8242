// Pictures of the CD title windows for the documentation, in English and German, rendered offscreen with
// the real windows: the Edit Titles dialog and the CD database entry.
//   titleshots FOLDER   writes edittitles- and cddbentry-<lang>.png there
//   titleshots --list   names those pictures
// The exit status is 0 only when exactly the listed pictures were written.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "support/WindowShot.h"
#include "AppLook.h"
#include "AppMessages.h"
#include "ResStrings.h"
#include "support/ScopedRunFolder.h"
#include "support/ShotList.h"
#include "TitleDialogs.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;

const DiscTitles kSample{"Ana Ruiz", "Songs of Spring",
                         {"Morning Light", "Rain on the Square", "Green Hills", "Evening Train", "Last Dance"}};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> pictures = shots::PerLanguage({"edittitles", "cddbentry"});
  if (shots::ListRequested(argc, argv, pictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: titleshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The settings live in a run folder of its own; static: it goes after the settings, which are written into
  // it when the program ends.
  static ScopedRunFolder scratch("titleshots");
  if (scratch.Path().empty()) return 1;
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const shots::Run run;
  bool ok = true;
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    SetAppName(LoadResString(kIdsAppTitle));
    const QString suffix = QString("-%1.png").arg(lang);
    {
      EditTitlesDialog edit(kSample);
      ok = SaveShownWindow(edit, folder + "/edittitles" + suffix) && ok;
    }
    {
      CddbEntryDialog entry({kSample, "folk", "3a0b6205", "Recorded live in the old market hall."});
      ok = SaveShownWindow(entry, folder + "/cddbentry" + suffix) && ok;
    }
  }
  ok = run.WroteExactly(argv[1], pictures) && ok;
  return ok ? 0 : 1;
}
