// The program's file dialogs list a folder without opening one of its files: the type column and the
// icons come from the names. A file's content could hold the list (and the program) for good.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include "FileDialog.h"
#include "TestEnv.h"

namespace {

// The names of the files opened in a folder since the watch began (the folder's own opens left out).
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  std::vector<std::string> OpenedFiles() {
    alignas(inotify_event) char buf[8192];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (!(event->mask & IN_ISDIR) && event->len) opened_.push_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return opened_;
  }

 private:
  int fd_;
  std::vector<std::string> opened_;
};

// A folder of files whose names say less than their content would.
std::string FolderOfFiles() {
  const std::string dir = testsupport::MakeTempDir("listed");
  EXPECT_TRUE(testsupport::WriteFile(dir + "/report", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"));
  EXPECT_TRUE(testsupport::WriteFile(dir + "/picture", "\x89PNG\r\n\x1a\n0000"));
  EXPECT_TRUE(testsupport::WriteFile(dir + "/notes.txt", "a note\n"));
  return dir;
}

// Waits until the model lists the folder's three files with their types; answers the types by name.
std::map<QString, QString> ListedTypes(QFileSystemModel& model, const QString& dir) {
  std::map<QString, QString> types;
  const bool listed = QTest::qWaitFor(
      [&] {
        const QModelIndex folder = model.index(dir);
        types.clear();
        for (int row = 0; row < model.rowCount(folder); ++row) {
          const QModelIndex item = model.index(row, 0, folder);
          if (!model.type(item).isEmpty()) types[model.fileName(item)] = model.type(item);
        }
        return types.size() == 3;
      },
      10000);
  EXPECT_TRUE(listed) << "the folder's files are listed with their types";
  return types;
}

void ExpectListedByName(const std::map<QString, QString>& types) {
  ASSERT_EQ(types.size(), 3u);
  EXPECT_FALSE(types.at("report").contains("PDF")) << types.at("report").toStdString();
  EXPECT_FALSE(types.at("picture").contains("PNG")) << types.at("picture").toStdString();
  EXPECT_EQ(types.at("report").toStdString(), types.at("picture").toStdString()) << "a file without extension is of no known type";
  EXPECT_NE(types.at("notes.txt").toStdString(), types.at("report").toStdString()) << "an extension names the type";
}

// Answers the next modal file dialog: checks its listing of dir, then cancels it.
void CheckNextDialog(const QString& dir, bool* checked) {
  QTimer::singleShot(0, [dir, checked] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return CheckNextDialog(dir, checked);
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (model) ExpectListedByName(ListedTypes(*model, dir));
    *checked = model != nullptr;
    dialog->reject();
  });
}

TEST(FileDialog, TheDialogsListFilesWithoutOpeningThem) {
  const std::string dir = FolderOfFiles();
  const QString folder = QString::fromStdString(dir);
  const std::vector<std::pair<const char*, std::function<QString()>>> roads = {
      {"open", [&] { return filedlg::ChooseFileToOpen(nullptr, "Open", folder + "/notes.txt"); }},
      {"save", [&] { return filedlg::ChooseFileToSave(nullptr, "Save", folder + "/new.txt"); }},
      {"own dialog", [&] {
         QFileDialog dialog(nullptr, "Own", folder);
         filedlg::ListByName(dialog);
         dialog.exec();
         return QString();
       }}};
  for (const auto& [name, ask] : roads) {
    SCOPED_TRACE(name);
    OpenWatch watch(dir);
    ASSERT_TRUE(watch.Ok());
    bool checked = false;
    CheckNextDialog(folder, &checked);
    EXPECT_TRUE(ask().isEmpty()) << "cancelled";
    EXPECT_TRUE(checked);
    EXPECT_EQ(watch.OpenedFiles(), std::vector<std::string>{});
  }
}

TEST(FileDialog, AModelOfTheProgramListsFilesWithoutOpeningThem) {
  const std::string dir = FolderOfFiles();
  OpenWatch watch(dir);
  ASSERT_TRUE(watch.Ok());
  QFileSystemModel model;
  filedlg::ListByName(model);
  model.setRootPath(QString::fromStdString(dir));
  ExpectListedByName(ListedTypes(model, QString::fromStdString(dir)));
  EXPECT_EQ(watch.OpenedFiles(), std::vector<std::string>{});
}

}  // namespace
