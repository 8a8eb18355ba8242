// Pictures of the Video CD plug-in's dialogs for the documentation, in English and German, rendered
// offscreen with the real windows: the encode dialog (Video CD and Super Video CD), the CD properties and
// the MPEG dialog of a track.
//   vidorashots FOLDER   writes vidora-encode-, vidora-encode-svcd-, vidora-cdproperties- and
//                        vidora-mpeg-<lang>.png there
//   vidorashots --list   names those pictures
// The exit status is 0 only when exactly the listed pictures were written.
#include <QApplication>
#include <cstdio>

#include "support/WindowShot.h"
#include "ResStrings.h"
#include "support/ScopedRunFolder.h"
#include "support/ShotList.h"
#include "VcdDialogs.h"

int main(int argc, char** argv) {
  const std::vector<std::string> pictures =
      shots::PerLanguage({"vidora-encode", "vidora-encode-svcd", "vidora-cdproperties", "vidora-mpeg"});
  if (shots::ListRequested(argc, argv, pictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: vidorashots FOLDER | --list\n");
    return 2;
  }
  ScopedRunFolder run("vidorashots");
  run.Use();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/";
  const shots::Run shotRun;
  bool ok = true;
  for (const char* language : {"en", "de"}) {
    SetResourceLanguage(language);
    const QString suffix = QString("-") + language + ".png";
    vidora::Module module;
    module.pluginFolder = "/usr/lib/tessaro";
    module.albumName = "Holiday 2026";
    // The settings as the plug-in loads them for the installed program, from the run folder's empty
    // registry: the player's files are not installed with it, so the disc goes without the player.
    vidora::LoadSettings(module.settings, module.pluginFolder, module.albumName);
    vidora::CVcdInstance track;
    track.source = "/home/robin/Videos/Summer holiday/beach.avi";
    track.videoType = 5;
    track.frameCount = 3752;
    track.sourceFrameRate = 25.0;
    track.outputFrameRate = 25.0;
    track.startPosition = 2;
    vidora::CEncodeDialog encode(nullptr, track, false, "/home/robin/Videos/Summer holiday/beach.mpg");
    ok = SaveShownWindow(encode, folder + "vidora-encode" + suffix) && ok;
    vidora::CEncodeDialog encodeSvcd(nullptr, track, true, "/home/robin/Videos/Summer holiday/beach.svd");
    ok = SaveShownWindow(encodeSvcd, folder + "vidora-encode-svcd" + suffix) && ok;
    vidora::CCdPropertiesDialog properties(nullptr, module);
    ok = SaveShownWindow(properties, folder + "vidora-cdproperties" + suffix) && ok;
    track.bitRate = 1374000;
    vidora::CMpegDialog mpeg(nullptr, track, module);
    ok = SaveShownWindow(mpeg, folder + "vidora-mpeg" + suffix) && ok;
  }
  ok = shotRun.WroteExactly(argv[1], pictures) && ok;
  return ok ? 0 : 1;
}
