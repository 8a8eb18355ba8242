// guitour OUT_DIR: the program started as tessaro starts, with its own settings folder in OUT_DIR and a
// simulated blank CD-R and DVD-R recorder, driven only through keys, clicks and drops on its windows: a
// data disc made from the folder TOUR_SRC, saved, opened again, made into an image file, recorded and
// verified. One line and one picture (OUT_DIR/NN-step.png) per step; exit 0 only when every step ended as
// a person expects.
// Without TOUR_SRC the folder is a sample of the tour's own in its home (~/Documents/Tour Folder), as the
// README's pictures show it.
//   guitour [--stages N] [--docs DOCS_DIR] OUT_DIR   with --docs the pictures the README shows are copied
//                                                    into DOCS_DIR/tour after the walk
//   guitour --list                                   names those pictures (below DOCS_DIR)
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>
#include <thread>
#include <chrono>

#include "AppState.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "ProgramModules.h"
#include "SettingsStore.h"
#include "SimDisc.h"
#include "TessaroApp.h"
#include "TourSteps.h"
#include "../support/ShotHome.h"
#include "../support/ShotList.h"

namespace {

// The steps' pictures the README shows, as the walk names them (NN-step.png, NN counting the steps).
const std::vector<std::string> kDocumentPictures = {"01-new-data-disc.png", "02-add-folder.png", "07-record-pane.png",
                                                    "07-record-cd-progress.png", "08-disc-info.png"};

std::vector<std::string> DocumentPictureList() {
  std::vector<std::string> names;
  for (const std::string& name : kDocumentPictures) names.push_back("tour/" + name);
  return names;
}

// The pictures the README shows copied from the walk's folder into DOCS_DIR/tour; false naming one missing.
bool CopyDocumentPictures(const std::string& out, const std::string& docs) {
  std::error_code error;
  std::filesystem::create_directories(docs + "/tour", error);
  bool ok = true;
  for (const std::string& name : kDocumentPictures) {
    std::filesystem::copy_file(out + "/" + name, docs + "/tour/" + name,
                               std::filesystem::copy_options::overwrite_existing, error);
    std::printf("%s %s/tour/%s\n", error ? "could not write" : "wrote", docs.c_str(), name.c_str());
    ok = ok && !error;
  }
  return ok;
}

// The folder the tour puts on the disc when TOUR_SRC names none: nested folders, a long and a non-ASCII
// name, an empty file and one of 3 MiB, every entry dated alike.
std::string MakeSampleFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder + "/Fotos/Sommer 2024/tief", error);
  std::filesystem::create_directories(folder + "/leer", error);
  std::ofstream(folder + "/Fotos/Sommer 2024/\xC3\x9C" "bersicht.txt") << "Gr\xC3\xBC\xC3\x9F" "e\n";
  std::ofstream(folder + "/a very long file name that goes well past the ISO 9660 limits.txt") << "long\n";
  std::ofstream(folder + "/Fotos/empty.dat");
  std::ofstream big(folder + "/big.bin", std::ios::binary);
  for (int i = 0; i < 3 * 1024 * 1024; ++i) big.put(char((i * 7 + i / 4096) & 0xFF));
  big.close();
  shots::StampFixedTime(folder);
  return folder;
}

constexpr int kTourLimitSeconds = 150;  // a sanitizer build on two cores is several times slower

bool MakeBlank(const std::string& path, simrec::Medium medium) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(medium), error)) {
    std::fprintf(stderr, "guitour: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, DocumentPictureList())) return 0;
  int stages = 99;
  std::string docs;
  while (argc >= 4 && (std::string(argv[1]) == "--stages" || std::string(argv[1]) == "--docs")) {
    if (std::string(argv[1]) == "--stages")
      stages = std::atoi(argv[2]);
    else
      docs = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: guitour [--stages N] [--docs DOCS_DIR] OUT_DIR | guitour --list   (TOUR_SRC names the "
                 "folder to put on the disc)\n");
    return 2;
  }
  const std::string out = std::filesystem::absolute(argv[1]).lexically_normal().string();
  std::filesystem::create_directories(out + "/settings");
  std::filesystem::create_directories(out + "/runtime");
  std::filesystem::create_directories(out + "/data");
  // The source browser's home shows nothing private: a plain user's home of the tour's own.
  const std::string home = shots::MakeShotHome(out + "/home");
  std::string source = std::getenv("TOUR_SRC") ? std::getenv("TOUR_SRC") : "";
  const bool sample = source.empty();
  if (sample) {
    source = MakeSampleFolder(home + "/Documents/Tour Folder");
    // The program keeps new projects in the documents folder: one level down, so that what it makes there
    // leaves the dates the home's list shows as they are.
    std::filesystem::create_directories(home + "/Documents/Projects");
    std::ofstream(out + "/settings/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents/Projects\"\n";
    shots::StampFixedTime(home);
  }
  if (!std::filesystem::is_directory(source)) {
    std::fprintf(stderr, "guitour: TOUR_SRC must name a folder\n");
    return 2;
  }
  setenv("XDG_CONFIG_HOME", (out + "/settings").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (out + "/settings").c_str(), 1);
  setenv("XDG_DATA_HOME", (out + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (out + "/runtime").c_str(), 1);
  std::filesystem::permissions(out + "/runtime", std::filesystem::perms::owner_all);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);

  const std::string cdr = out + "/cdr.disc", dvdr = out + "/dvdr.disc";
  if (!MakeBlank(cdr, simrec::Medium::kCdR) || !MakeBlank(dvdr, simrec::Medium::kDvdMinusR)) return 2;
  setenv("TESSARO_SIMULATED_RECORDER", (cdr + "," + dvdr).c_str(), 1);

  // The optical drive as the system mounts it: the tour unpacks the recorded CD-R there before Verify.
  const std::string mounts = out + "/mountinfo";
  const std::string cdrom = shots::MakeMediaFolder(out + "/cdrom");
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                        << "30 22 11:0 / " << cdrom << " ro - iso9660 /dev/sr0 ro\n";
  SetSourceMountTable(mounts);

  // A person who has started the program before: no New Project box or tip at start.
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  if (sample) {  // a person's own default label for new discs, in place of the one made from the clock
    WriteSetting("ISO PVD", "VolumeID", "DATA");
    WriteSetting("Joliet VD", "VolumeID", "Data");
  }

  tour::TourSetup setup{out, std::filesystem::absolute(source).lexically_normal().string(), stages, cdrom};
  int result = 1;
  auto modules = [&] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&, run](int event) {
      if (run) run(event);
      if (event == 1) QTimer::singleShot(300, [&] { result = tour::RunTour(setup); });
    };
  };
  // A tour that hangs (a window nobody answers) ends with a failure instead of holding its caller.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kTourLimitSeconds));
    std::printf("the tour did not finish within %d seconds\n", kTourLimitSeconds);
    std::fflush(stdout);
    std::_Exit(1);
  }).detach();
  char name[] = "tessaro";
  char* args[] = {name, nullptr};
  const int rc = RunTessaro(1, args, modules);
  if (rc != 0) std::printf("the program ended with %d\n", rc);
  const bool copied = result != 0 || rc != 0 || docs.empty() || CopyDocumentPictures(out, docs);
  std::fflush(stdout);
  return result == 0 && rc == 0 && copied ? 0 : 1;
}
