// layerlap's skinned dialog as a picture for the documentation.
//   layerlapshots DOCS_DIR   writes DOCS_DIR/layerlap.png: the dialog over two discs of a sample set (its
//   skin from build/bin), the first file chosen; the discs are listed as the program lists mounted discs.
//   layerlapshots --list   names that picture
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LayerlapInfoFile.h"
#include "ResStrings.h"
#include "RestoreDlg.h"
#include "support/ShotList.h"

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, {"layerlap.png"})) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: layerlapshots DOCS_DIR | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  SetResourceLanguage("en");
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
  folder = folder.substr(0, folder.rfind('/')) + "/../bin";
  CVNCDialog::SetProgramFolder(folder);

  char scratch[] = "/tmp/layerlapshotsXXXXXX";
  if (!mkdtemp(scratch)) return 1;
  std::vector<std::string> discs;
  const char* files[][2] = {{"holiday-2024.mkv", "/home/robin/Videos/Summer"},
                            {"backup-photos.tar", "/home/robin/Backups"}};
  for (int d = 1; d <= 2; ++d) {
    const std::string root = std::string(scratch) + "/HOLIDAY_" + std::to_string(d);
    mkdir(root.c_str(), 0755);
    LayerlapInfo info{"HOLIDAY_" + std::to_string(d), unsigned(d), 3, {}};
    for (const auto& f : files) {
      LayerlapChunkInfo c;
      c.fileName = c.cdFile = f[0];
      c.filePath = f[1];
      c.size = 1500ull << 20;
      c.chunkSize = 700ull << 20;
      c.part = unsigned(d);
      c.firstDisc = 1;
      c.lastDisc = 3;
      c.firstVolume = "HOLIDAY_1";
      info.chunks.push_back(c);
    }
    std::ofstream(root + "/" + kLayerlapInfoName, std::ios::binary) << ComposeLayerlapInfo(info);
    discs.push_back(root);
  }
  // The discs as mounted volumes of a fixed mount table, listed by the program's own lister (each labelled by
  // its mount point's name, as a disc whose label cannot be read is).
  const std::string mountinfo = std::string(scratch) + "/mountinfo";
  {
    std::ofstream table(mountinfo);
    for (size_t d = 0; d < discs.size(); ++d)
      table << 30 + d << " 1 11:" << d << " / " << discs[d] << " ro - iso9660 " << scratch << "/sr" << d << " ro\n";
  }
  CRestoreDlg dlg([mountinfo] { return ListMountedOpticalVolumes(mountinfo); });
  if (!dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP")) {
    std::fprintf(stderr, "layerlapshots: no skin in %s\n", folder.c_str());
    return 1;
  }
  dlg.InitDialog();
  dlg.show();
  dlg.WaitForScan();
  dlg.FileList()->setCurrentRow(0);
  QApplication::processEvents();
  QImage picture(dlg.size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setClipRegion(dlg.mask());
    dlg.render(&p);
  }
  const std::string out = std::string(argv[1]) + "/layerlap.png";
  const bool saved = picture.save(QString::fromStdString(out));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", out.c_str());
  std::filesystem::remove_all(scratch);
  return saved ? 0 : 1;
}
