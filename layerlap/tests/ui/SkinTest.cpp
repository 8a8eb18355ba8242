// The skinned dialog: the layout text's rules, the window shaped and filled by the skin, a restore driven
// through the dialog, and the start from a disc that runs a private copy and leaves nothing behind.
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QPaintEngine>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QAbstractButton>
#include <algorithm>
#include <map>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

#include "LayoutText.h"
#include "ResStrings.h"
#include "RestoreDlg.h"
#include "SkinWidgets.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Answers every message box as its default (OK) button would, and counts them.
struct BoxAnswerer {
  BoxAnswerer() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
    });
    timer.start(10);
  }
  QTimer timer;
  std::vector<std::string> texts;
};

// A set of two discs (folders below base, labelled set_1 and set_2) holding file as "movie.mpg" (or as name,
// written from the folder path); the discs' folders.
std::vector<std::string> MakeTwoDiscSet(const std::string& base, const std::string& file,
                                        const std::string& name = "movie.mpg", const std::string& path = "/nowhere",
                                        const std::string& set = "SET") {
  std::vector<std::string> discs;
  for (int d = 1; d <= 2; ++d) {
    const std::string root = base + "/" + set + "_" + std::to_string(d);
    mkdir(root.c_str(), 0755);
    LayerlapInfo info{set + "_" + std::to_string(d), unsigned(d), 2, {}};
    LayerlapChunkInfo c;
    c.fileName = name;
    c.cdFile = "movie.mpg";
    c.filePath = path;
    c.size = file.size();
    c.chunkSize = d == 1 ? 40960 : file.size() - 40960;
    c.part = unsigned(d);
    c.firstDisc = 1;
    c.lastDisc = 2;
    if (d == 1) c.nextVolume = set + "_2";
    c.firstVolume = set + "_1";
    info.chunks.push_back(c);
    WriteAll(root + "/$LYRLAP$.INF", ComposeLayerlapInfo(info));
    WriteAll(root + "/movie.mpg", file.substr(d == 1 ? 0 : 40960, c.chunkSize));
    discs.push_back(root);
  }
  return discs;
}

std::string SetFile() {
  std::string file;
  for (int i = 0; i < 70000; ++i) file += char(i * 13);
  return file;
}

// A paint device that keeps the texts drawn on it, each with where its base line starts.
class TextRecorder : public QPaintDevice {
 public:
  struct Drawn {
    QString text;
    QPointF at;
  };
  explicit TextRecorder(QSize size) : size_(size), engine_(this) {}
  ~TextRecorder() override = default;
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<Drawn> texts;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX: case PdmPhysicalDpiX: return QApplication::primaryScreen()->logicalDotsPerInchX();
      case PdmDpiY: case PdmPhysicalDpiY: return QApplication::primaryScreen()->logicalDotsPerInchY();
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 1;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRecorder* device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      device_->texts.push_back({item.text(), transform_.map(p)});
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TextRecorder* device_;
    QTransform transform_;
  };
  QSize size_;
  mutable Engine engine_;
};

// Runs the dialog's restore to its end.
void WaitUntilIdle(CRestoreDlg& dlg) {
  for (int i = 0; i < 1000 && !dlg.IsIdle(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

TEST(LayoutText, ValuesReadByTheirForms) {
  const std::string base = testsupport::MakeTempDir("layout");
  const std::string layout = base + "/Layout.Test";
  WriteAll(layout, "[GLOBAL]\r\nSignature=TEST\r\n[Button]\r\nPOS=5\r\nsize = 10,20\r\nColor1=0xff0000\r\n"
                   "Color2=0x12G4\r\nColor3=255\r\n; a comment\r\nR0=1,2,3\r\n[button]\r\nPos=9,9\r\n");
  LayoutPoint p{1, 7};
  EXPECT_TRUE(GetLayoutPair("button", "Pos", p, layout));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 7) << "a missing part leaves the value";
  LayoutPoint size;
  GetLayoutPair("BUTTON", "Size", size, layout);
  EXPECT_EQ(size.x, 10);
  EXPECT_EQ(size.y, 20);
  EXPECT_EQ(GetLayoutColor("Button", "Color1", 7, layout), 0xFF0000u);
  EXPECT_EQ(GetLayoutColor("Button", "Color2", 7, layout), 7u);
  EXPECT_EQ(GetLayoutColor("Button", "Color3", 7, layout), 255u);
  EXPECT_EQ(GetLayoutColor("Button", "Missing", kNoColor, layout), kNoColor);
  LayoutRect r{0, 0, 0, 44};
  GetLayoutQuad("Button", "R0", r, layout);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 44);
  EXPECT_EQ(GetLayoutString("Global", "Signature", "", layout), "TEST");
  EXPECT_EQ(GetLayoutInt("Nowhere", "Size", -3, layout), -3);
}

// A label breaks its text at line breaks only: a long line is clipped, never wrapped onto a second line.
// A layout set on a dialog that exists applies at once, also while the dialog is hidden; before the dialog
// exists it waits for the dialog's own initialisation.
TEST(SkinDialog, LayoutSetOnAnExistingHiddenWindowApplies) {
  const std::string base = testsupport::MakeTempDir("layout");
  WriteAll(base + "/Layout.Small", "[GLOBAL]\r\nSignature=TEST\r\n[MAIN]\r\nSize=120,90\r\n");
  WriteAll(base + "/Layout.Large", "[GLOBAL]\r\nSignature=TEST\r\n[MAIN]\r\nSize=300,200\r\n");
  CVNCDialog dialog;
  EXPECT_TRUE(dialog.SetLayout(base + "/Layout.Small", "MAIN", "TEST"));
  EXPECT_NE(dialog.minimumSize(), QSize(120, 90)) << "applied before the dialog initialised";
  dialog.ApplyLayout();  // the dialog's initialisation
  EXPECT_EQ(dialog.minimumSize(), QSize(120, 90));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.hide();
  dialog.SetLayout(base + "/Layout.Large", "MAIN", "TEST");
  EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
  EXPECT_FALSE(dialog.isVisible());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.SetLayout(base + "/Layout.Small", "MAIN", "TEST");
  EXPECT_EQ(dialog.minimumSize(), QSize(120, 90));
  EXPECT_TRUE(dialog.isVisible()) << "a shown window stays shown";
}

TEST(SkinLabel, BreaksOnlyAtLineBreaks) {
  const std::string base = testsupport::MakeTempDir("label");
  const std::string layout = base + "/Layout.Test";
  WriteAll(layout, "[GLOBAL]\r\nSignature=TEST\r\n[Label]\r\nPos=0,0\r\nSize=80,60\r\nFontColor=0x000000\r\n"
                   "BackgroundColor=0xFFFFFF\r\nFontSize=12\r\nHPos=left\r\nVPos=TOP\r\n");
  CVNCLabel label(nullptr);
  label.m_section = "Label";
  ASSERT_TRUE(label.LoadLayout(layout));
  // Whether anything is drawn below the first line.
  auto secondLine = [&label] {
    const QImage image = label.grab().toImage();
    for (int y = 20; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
  };
  label.SetText("Several words that are far too wide for this label");
  EXPECT_FALSE(secondLine());
  label.SetText("One\nTwo");
  EXPECT_TRUE(secondLine());
}

namespace {

// A layout beside a 40 x 20 bitmap "Skin" whose left half is pure blue (0xFF0000 as a layout colour) and whose
// right half is green; the layout's own lines follow the bitmap's name.
std::string SkinLayout(const std::string& lines) {
  const std::string base = testsupport::MakeTempDir("skin");
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(QColor(0, 255, 0));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) image.setPixelColor(x, y, QColor(0, 0, 255));
  EXPECT_TRUE(image.save(QString::fromStdString(base + "/Skin"), "BMP"));
  ForgetLayoutTexts();
  WriteAll(base + "/Layout.Test", "[Button]\r\nPos=0,0\r\nSize=40,20\r\nBitmap=Skin\r\nNormal=0,0\r\n" + lines);
  return base + "/Layout.Test";
}

}  // namespace

TEST(SkinButton, RepeatIntervalsShrinkTowardsTheDelay) {
  EXPECT_EQ(NextRepeatInterval(kFirstRepeatInterval, 100, true), 500);
  EXPECT_EQ(NextRepeatInterval(500, 100, true), 460);  // a tenth of the excess, rounded up
  EXPECT_EQ(NextRepeatInterval(101, 100, true), 100);
  EXPECT_EQ(NextRepeatInterval(100, 100, true), 100);
  EXPECT_EQ(NextRepeatInterval(460, 100, false), kFirstRepeatInterval);  // the cursor left the button
  int interval = 500, steps = 0;
  while (interval != 100 && steps < 100) interval = NextRepeatInterval(interval, 100, true), ++steps;
  EXPECT_EQ(interval, 100);
}

// Clicks with the mouse: a command on release inside, none when released outside; DownEvent sends it on press
// and not again on release; the right button does nothing.
TEST(SkinButton, CommandsFollowPressReleaseAndDownEvent) {
  for (bool downEvent : {false, true}) {
    SCOPED_TRACE(downEvent);
    QWidget window;
    window.resize(100, 50);
    CVNCButton button(&window);
    button.m_section = "Button";
    ASSERT_TRUE(button.LoadLayout(SkinLayout(downEvent ? "DownEvent=1\r\n" : "")));
    window.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), downEvent ? 1 : 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent away(QEvent::MouseMove, QPointF(80, 40), button.mapToGlobal(QPointF(80, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &away);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(80, 40));
    EXPECT_EQ(clicks.count(), downEvent ? 2 : 1);  // released outside: nothing more
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), downEvent ? 2 : 1);
  }
}

// Holding a button with RepeatDelay repeats its command until it is released.
TEST(SkinButton, HeldButtonRepeats) {
  QWidget window;
  CVNCButton button(&window);
  button.m_section = "Button";
  ASSERT_TRUE(button.LoadLayout(SkinLayout("RepeatDelay=10\r\n")));
  window.show();
  QSignalSpy clicks(&button, &QAbstractButton::clicked);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  QTRY_VERIFY_WITH_TIMEOUT(clicks.count() >= 3, 10000);
  const qsizetype held = clicks.count();
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::qWait(200);
  EXPECT_EQ(clicks.count(), held + 1);  // the release's own command, then no more
}

// TransparencyColor: the bitmap's pixels of that colour show the window under the button.
TEST(SkinButton, TransparencyColorShowsWhatLiesUnder) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    QWidget window;
    window.resize(40, 20);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    CVNCButton button(&window);
    button.m_section = "Button";
    ASSERT_TRUE(button.LoadLayout(SkinLayout(transparent ? "TransparencyColor=0xFF0000\r\n" : "")));
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), transparent ? QColor(Qt::red) : QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(30, 5), QColor(0, 255, 0));
  }
}

// A scrolling label moves its text by one character per step and starts again from the beginning of a new
// text; a label with no text colour draws no text.
TEST(SkinLabel, ScrollsItsTextAndRestartsOnANewOne) {
  const std::string layout = SkinLayout("[Label]\r\nPos=0,0\r\nSize=80,20\r\nScroll=1\r\nScrollDelay=5\r\n");
  CVNCLabel label(nullptr);
  label.m_section = "Label";
  ASSERT_TRUE(label.LoadLayout(layout));
  label.SetText("abcd");
  QTRY_COMPARE_WITH_TIMEOUT(label.ShownText(), QString("cdab"), 10000);
  label.SetText("wxyz");
  EXPECT_EQ(label.ShownText(), "wxyz");
  QTRY_COMPARE_WITH_TIMEOUT(label.ShownText(), QString("zwxy"), 10000);
}

// A window's shape of rectangles far outside it, up to the limits of the numbers, is the part inside.
TEST(LayoutText, RectanglesAreClippedToTheWindow) {
  const std::string layout = testsupport::MakeTempDir("layout") + "/Layout.Test";
  WriteAll(layout, "[Shape]\nRectangles=4\nR0=-2147483647,0,2147483647,10\nR1=5,-2147483648,6,2147483647\n"
                   "R2=2147483000,0,2147483647,5\nR3=0,-10,-5,20\n");
  const QRegion region = LayoutRegion(layout, "Shape", QSize(40, 30));
  QRegion expected(0, 0, 40, 10);
  expected += QRect(5, 0, 1, 30);
  EXPECT_EQ(region, expected);
}

// The logo button's text lies inside the button in both of its pictures: no dark text pixel in the face's
// columns beside the border.
TEST(SkinBitmap, LogoTextStaysInsideItsButton) {
  const std::string layout = std::string(LAYERLAP_SKIN) + "/Layout.Layerlap2";
  const QImage skin(QString::fromStdString(std::string(LAYERLAP_SKIN) + "/" +
                                           GetLayoutString("VARNU", "Bitmap", "", layout)));
  ASSERT_FALSE(skin.isNull());
  LayoutPoint size;
  ASSERT_TRUE(GetLayoutPair("VARNU", "Size", size, layout));
  for (const char* picture : {"Normal", "Over"}) {
    SCOPED_TRACE(picture);
    LayoutPoint at;
    ASSERT_TRUE(GetLayoutPair("VARNU", picture, at, layout));
    for (const int x : {at.x + 2, at.x + size.x - 2})
      for (int y = at.y + 4; y < at.y + size.y - 4; ++y)
        EXPECT_GT(qGray(skin.pixel(x, y)), 120) << x << "," << y;
  }
}

TEST(RestoreDialog, ShowsTheSetsFilesAndRestoresTheChosenOne) {
  SetResourceLanguage("en");
  const std::string base = testsupport::MakeTempDir("dialog");
  const std::string file = SetFile();
  const std::vector<std::string> discs = MakeTwoDiscSet(base, file);
  CVNCDialog::SetProgramFolder(LAYERLAP_SKIN);
  std::vector<std::string> mounted;
  CRestoreDlg dlg([&mounted] { return FolderVolumes(mounted); });
  ASSERT_TRUE(dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP"));
  dlg.InitDialog();
  dlg.WaitForScan();
  EXPECT_EQ(dlg.size(), QSize(497, 248));
  EXPECT_TRUE(dlg.mask().contains(QPoint(200, 100)));
  EXPECT_FALSE(dlg.mask().contains(QPoint(2, 2))) << "the rounded outline";
  ASSERT_EQ(dlg.FileList()->count(), 1);
  EXPECT_EQ(dlg.FileList()->item(0)->text().toStdString(), LoadResString(1021));

  mounted = discs;
  dlg.StartScan(true);
  dlg.WaitForScan();
  ASSERT_EQ(dlg.FileList()->count(), 1);
  EXPECT_EQ(dlg.FileList()->item(0)->text(), "movie.mpg");
  const std::string target = base + "/restored.mpg";
  dlg.SetDestinationChooser([&](const QString&) { return QString::fromStdString(target); });
  dlg.FileList()->setCurrentRow(0);
  BoxAnswerer answers;
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsIdle());
  WaitUntilIdle(dlg);
  EXPECT_TRUE(dlg.IsIdle());
  EXPECT_EQ(ReadAll(target), file);
  ASSERT_FALSE(answers.texts.empty());
  ASSERT_FALSE(LoadResString(1024).empty());
  EXPECT_EQ(answers.texts.back(), LoadResString(1024));
  dlg.WaitForScan();
}

// Without its layout (a missing or an empty file) the dialog keeps its own size and every control at its own
// place: the buttons show their texts, and a click on Cancel ends the dialog.
TEST(RestoreDialog, WithoutItsLayoutKeepsItsOwnSizeAndControls) {
  SetResourceLanguage("en");
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty layout" : "missing layout");
    const std::string folder = testsupport::MakeTempDir(empty ? "emptylayout" : "nolayout");
    if (empty) WriteAll(folder + "/Layout.Layerlap2", "");
    CVNCDialog::SetProgramFolder(folder);
    CRestoreDlg dlg([] { return std::vector<OpticalVolume>(); });
    EXPECT_FALSE(dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP"));
    dlg.InitDialog();
    dlg.WaitForScan();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.size(), QSize(420, 260));
    std::map<QString, QAbstractButton*> buttons;
    for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>()) {
      EXPECT_TRUE(b->isVisible());
      EXPECT_TRUE(dlg.rect().contains(b->geometry())) << b->text().toStdString();
      EXPECT_GE(b->width(), 60) << b->text().toStdString();
      buttons[b->text()] = b;
    }
    EXPECT_EQ(buttons.size(), 5u);
    ASSERT_TRUE(buttons.count("Restore selected file") && buttons.count("Cancel"));
    EXPECT_TRUE(dlg.rect().contains(dlg.FileList()->geometry()));
    EXPECT_GE(dlg.FileList()->height(), 60);
    QTest::mouseClick(buttons["Cancel"], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 2000));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
}

// Long names in the file list keep the first three characters, "..." and as much of their end as the row
// has room for in the list's font: the name stops before the disc's label, the path before the row's end.
TEST(RestoreDialog, LongNamesAreShortenedToTheRoomTheyHave) {
  SetResourceLanguage("en");
  const std::string base = testsupport::MakeTempDir("longnames");
  const std::string file = SetFile();
  struct Named {
    std::string name, path;
  };
  const std::vector<Named> named = {
      {"The very long name of a holiday film, cut and sorted.mpg", "/home/someone/videos"},
      {"\xc3\x9c" "bersicht der \xc3\x84nderungen f\xc3\xbcr gr\xc3\xb6\xc3\x9f" "ere Dateien am Jahresende.bin",
       "/srv/Fotograf\xc3\xad" "as del a\xc3\xb1o pasado/\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba"
       "\xce\xac \xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xb1/and yet another folder below"},
      {"Cafe\xcc\x81 and re\xcc\x81sume\xcc\x81 written with accents that combine, a long one.txt", "/c"},
  };
  std::vector<std::string> mounted;
  for (size_t i = 0; i < named.size(); ++i)
    for (const std::string& disc : MakeTwoDiscSet(base, file, named[i].name, named[i].path, "LONG" + std::to_string(i)))
      mounted.push_back(disc);
  CVNCDialog::SetProgramFolder(LAYERLAP_SKIN);
  CRestoreDlg dlg([&mounted] { return FolderVolumes(mounted); });
  ASSERT_TRUE(dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP"));
  dlg.InitDialog();
  dlg.WaitForScan();
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QListWidget* list = dlg.FileList();
  ASSERT_EQ(list->count(), int(named.size()));

  QWidget* rows = list->viewport();
  const QFontMetrics metrics(list->font());
  const int width = rows->width();
  // The texts drawn in one row: name, label and path, left to right and top to bottom.
  auto drawnIn = [&](int row) {
    list->scrollToItem(list->item(row));
    const QRect r = list->visualRect(list->model()->index(row, 0));
    TextRecorder drawn(rows->size());
    rows->render(&drawn);
    std::vector<TextRecorder::Drawn> found;
    for (const TextRecorder::Drawn& d : drawn.texts)
      if (d.at.y() > r.top() && d.at.y() <= r.bottom() + 1) found.push_back(d);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    return found;
  };
  // The shortened text: its first three characters and "...", then an end of the whole text that one more
  // character would make too wide for room.
  auto checkShortened = [&](const QString& whole, const QString& shown, int room) {
    EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
    if (shown == whole) return;
    ASSERT_TRUE(shown.startsWith(whole.left(3) + "...")) << shown.toStdString();
    const QString end = shown.mid(6);
    ASSERT_FALSE(end.isEmpty());
    EXPECT_TRUE(whole.endsWith(end)) << shown.toStdString();
    QString longer = whole.left(whole.size() - end.size());
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, longer);
    characters.toEnd();
    longer = whole.left(3) + "..." + whole.mid(characters.toPreviousBoundary());
    EXPECT_GT(metrics.horizontalAdvance(longer), room) << "kept too little: " << shown.toStdString();
  };
  int shortenedNames = 0, shortenedPaths = 0;
  std::set<size_t> seen;
  for (int row = 0; row < list->count(); ++row) {
    const std::vector<TextRecorder::Drawn> texts = drawnIn(row);
    ASSERT_EQ(texts.size(), 3u) << "name, label, path of row " << row;
    // The first line: the name, then the disc's label, whole and inside the row.
    const std::string label = texts[1].text.toStdString();
    ASSERT_EQ(label.substr(0, 4), "LONG");
    const size_t which = std::stoul(label.substr(4));
    ASSERT_LT(which, named.size());
    EXPECT_EQ(label, "LONG" + std::to_string(which) + "_1");
    seen.insert(which);
    EXPECT_LE(texts[1].at.x() + metrics.horizontalAdvance(texts[1].text), width - 5) << "the label is cut off";
    const double nameEnd = texts[0].at.x() + metrics.horizontalAdvance(texts[0].text);
    EXPECT_LE(nameEnd, texts[1].at.x() - 5) << "the name runs under the label in row " << row;
    const QString name = QString::fromStdString(named[which].name);
    checkShortened(name, texts[0].text, int(texts[1].at.x() - 5 - texts[0].at.x()));
    shortenedNames += texts[0].text != name;
    // The second line: the folder and the name.
    const QString path = QString::fromStdString(named[which].path + "/" + named[which].name);
    EXPECT_LE(texts[2].at.x() + metrics.horizontalAdvance(texts[2].text), width - 5) << "row " << row;
    checkShortened(path, texts[2].text, width - 5 - int(texts[2].at.x()));
    shortenedPaths += texts[2].text != path;
  }
  EXPECT_EQ(seen.size(), named.size());
  EXPECT_EQ(shortenedNames, int(named.size())) << "every name here is too long for its row";
  EXPECT_EQ(shortenedPaths, int(named.size()));
  dlg.hide();
  dlg.WaitForScan();
}

// Replacing: an existing file (even read-only) is replaced whole by the finished copy, its mode untouched
// elsewhere; a link at the destination is refused, and what it points to keeps its mode and content.
TEST(RestoreDialog, ReplacesByRenameAndRefusesALink) {
  SetResourceLanguage("en");
  const std::string base = testsupport::MakeTempDir("replace");
  const std::string file = SetFile();
  CVNCDialog::SetProgramFolder(LAYERLAP_SKIN);
  std::vector<std::string> mounted = MakeTwoDiscSet(base, file);
  CRestoreDlg dlg([&mounted] { return FolderVolumes(mounted); });
  ASSERT_TRUE(dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP"));
  dlg.InitDialog();
  dlg.WaitForScan();
  std::string target;
  dlg.SetDestinationChooser([&](const QString&) { return QString::fromStdString(target); });
  struct stat st {};

  const std::string victim = base + "/bashrc";
  WriteAll(victim, "mine\n");
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  target = base + "/link.mpg";
  ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
  {
    dlg.FileList()->setCurrentRow(0);
    BoxAnswerer answers;
    dlg.OnOK();
    WaitUntilIdle(dlg);
    EXPECT_TRUE(dlg.IsIdle()) << "no restore starts";
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find(target), std::string::npos) << answers.texts[0];
  }
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the link's target keeps its mode";
  EXPECT_EQ(ReadAll(victim), "mine\n");
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  target = base + "/old.mpg";
  WriteAll(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  const std::string hardLink = base + "/old-link";
  ASSERT_EQ(link(target.c_str(), hardLink.c_str()), 0);
  {
    dlg.FileList()->setCurrentRow(0);
    BoxAnswerer answers;
    dlg.OnOK();
    WaitUntilIdle(dlg);
    ASSERT_FALSE(answers.texts.empty());
    EXPECT_EQ(answers.texts.back(), LoadResString(1024));
  }
  EXPECT_EQ(ReadAll(target), file);
  EXPECT_EQ(ReadAll(hardLink), "old") << "the old file was replaced by a rename, not rewritten";
  ASSERT_EQ(stat(hardLink.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u) << "no existing file's mode changes";
  dlg.WaitForScan();
}

TEST(LayerlapStart, RunsAPrivateCopyThatLeavesNothingBehind) {
  const std::string run = testsupport::MakeTempDir("llrun");
  // Without the output pipe, which the copy would hold open: the run ends when the first process does.
  const testsupport::ToolOutput first = testsupport::RunTool(
      {"sh", "-c", "exec \"$@\" >/dev/null 2>&1", "sh", "env", "XDG_RUNTIME_DIR=" + run, "QT_QPA_PLATFORM=offscreen",
       "LAYERLAP_AUTOCLOSE_MS=3000", LAYERLAP_BIN});
  EXPECT_EQ(first.status, 0) << first.out;
  // The first process has ended; the copy runs the dialog and holds the single-instance lock meanwhile (a
  // dialog run by the first process itself would have let go of it already). Then the copy ends, and its
  // file is gone.
  enum { kWaiting, kHeld, kDone } state = kWaiting;
  for (int i = 0; i < 2000 && state != kDone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int fd = open((run + "/VNLayerlapRun").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    bool copies = false;
    if (DIR* d = opendir(run.c_str())) {
      while (dirent* e = readdir(d)) copies = copies || std::string(e->d_name).rfind("Del", 0) == 0;
      closedir(d);
    }
    if (!free) state = kHeld;
    else if (state == kHeld && !copies) state = kDone;
  }
  EXPECT_EQ(state, kDone) << (state == kWaiting ? "no private copy ran the dialog" : "the copy did not end");
}

// -h, --help and --version answer on the terminal, another option is refused there; no copy starts and no
// dialog opens, and no display is needed.
TEST(LayerlapStart, HelpAndVersionAnswerOnTheTerminal) {
  const std::string run = testsupport::MakeTempDir("llhelp");
  for (const char* option : {"-h", "--help", "--version", "-x"}) {
    const testsupport::ToolOutput answer = testsupport::RunTool({"env", "XDG_RUNTIME_DIR=" + run,
                                                                 "QT_QPA_PLATFORM=no-such-platform",
                                                                 "LAYERLAP_AUTOCLOSE_MS=1000", LAYERLAP_BIN, option});
    SetResourceLanguage("");
    if (std::string(option) == "-x") {
      EXPECT_EQ(answer.status, 2);
      EXPECT_EQ(answer.out, LoadResString(6170105) + "\n");
      continue;
    }
    EXPECT_EQ(answer.status, 0) << option;
    if (std::string(option) != "--version") {
      EXPECT_EQ(answer.out, LoadResString(6170105) + "\n");
    } else {
      EXPECT_EQ(answer.out.rfind("layerlap 1.", 0), 0u) << answer.out;
    }
  }
  EXPECT_NE(access((run + "/VNLayerlapRun").c_str(), F_OK), 0) << "the dialog's lock was taken";
}

// A relative $TMPDIR names no folder the copy can find itself in again (it knows its own path only whole):
// the copy goes to the shared temporary folder instead, so no copy of the program stays behind.
TEST(LayerlapStart, ARelativeTmpdirLeavesNoCopyBehind) {
  const std::string base = testsupport::MakeTempDir("llrel");
  ASSERT_EQ(mkdir((base + "/rel").c_str(), 0700), 0);
  const testsupport::ToolOutput first = testsupport::RunTool(
      {"sh", "-c", "cd \"$0\" && exec \"$@\" >/dev/null 2>&1", base, "env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=rel",
       "XDG_CACHE_HOME=" + base + "/cache", "QT_QPA_PLATFORM=offscreen", "LAYERLAP_AUTOCLOSE_MS=200", LAYERLAP_BIN});
  EXPECT_EQ(first.status, 0) << first.out;
  std::vector<std::string> left;
  if (DIR* d = opendir((base + "/rel").c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("Del", 0) == 0) left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

// Without a runtime folder the lock lives in the user's own folder: a lock file in the shared temporary
// folder, held by someone else, keeps nobody from restoring.
TEST(LayerlapStart, OneDialogLockIsPerUser) {
  const std::string shared = testsupport::MakeTempDir("tmp");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const int planted = open((shared + "/VNLayerlapRun").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(planted, 0);
  ASSERT_EQ(flock(planted, LOCK_EX | LOCK_NB), 0);
  const testsupport::ToolOutput start = testsupport::RunTool(
      {"env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + shared, "QT_QPA_PLATFORM=offscreen", "LAYERLAP_AUTOCLOSE_MS=200",
       LAYERLAP_BIN});
  EXPECT_EQ(start.status, 0) << start.out;
  const std::string own = shared + "/layerlap-" + std::to_string(getuid());
  bool ran = false;
  for (int i = 0; i < 200 && !ran; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int fd = open((own + "/VNLayerlapRun").c_str(), O_RDWR | O_CLOEXEC);
    ran = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;  // the dialog ran and ended
    if (fd >= 0) close(fd);
  }
  EXPECT_TRUE(ran) << "the dialog ran under the user's own lock";
  struct stat st {};
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  close(planted);
}
