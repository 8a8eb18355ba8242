// The start-up splash: picture choice, dismissal, waiting and placement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "BitmapResources.h"
#include "CSplashWnd.h"
#include "DibBitmap.h"
#include "SplashThread.h"
#include "TestEnv.h"

namespace {

// A bitmap file with the given magic around a packed DIB of `image`.
std::string BitmapFile(const char magic[2], const QImage& image) {
  std::vector<uint8_t> dib = PackedDibFromImage(image);
  std::string file(14, '\0');
  file[0] = magic[0];
  file[1] = magic[1];
  file.append(reinterpret_cast<const char*>(dib.data()), dib.size());
  return file;
}

QImage Picture(QImage::Format format) {
  QImage image(64, 40, QImage::Format_RGB32);
  image.fill(QColor(12, 200, 90));
  return format == QImage::Format_Indexed8
             ? image.convertToFormat(QImage::Format_Indexed8, {qRgb(12, 200, 90), qRgb(0, 0, 0)})
             : image;
}

TEST(Splash, CustomFileOnlyWhenItIsAUsableQrBitmap) {
  const std::string dir = testsupport::MakeTempDir("splash");
  const std::string path = dir + "/ZEB_CSB.DAT";
  const std::vector<uint8_t> resource = LoadBitmapResource(IDB_SPLASH);
  const QSize resourceSize = ImageFromDib(resource.data(), resource.size()).size();
  ASSERT_FALSE(resourceSize.isEmpty());

  const std::string valid24 = BitmapFile("QR", Picture(QImage::Format_RGB32));
  const struct {
    const char* what;
    std::string bytes;  // empty: no file
    bool custom;
    int paletteSize;
  } cases[] = {
      {"no file", "", false, -1},
      {"24-bit QR file: no palette, still shown", valid24, true, 0},
      {"8-bit QR file", BitmapFile("QR", Picture(QImage::Format_Indexed8)), true, 2},
      {"BM file", BitmapFile("BM", Picture(QImage::Format_RGB32)), false, -1},
      {"truncated QR file", valid24.substr(0, valid24.size() - 1), false, -1},
      {"header only", valid24.substr(0, 20), false, -1},
  };
  for (const auto& c : cases) {
    std::remove(path.c_str());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
    }
    auto* splash = new CSplashWnd;
    ASSERT_TRUE(splash->Create(nullptr, path)) << c.what;
    EXPECT_EQ(bool(splash->UsesCustomPicture()), c.custom) << c.what;
    if (c.custom) {
      EXPECT_EQ(splash->Bitmap().size(), QSize(64, 40)) << c.what;
      EXPECT_EQ(splash->Bitmap().toImage().pixelColor(5, 5), QColor(12, 200, 90)) << c.what;
      EXPECT_EQ(splash->Palette().size(), c.paletteSize) << c.what;
    } else {
      EXPECT_EQ(splash->Bitmap().size(), resourceSize) << c.what;
    }
    EXPECT_EQ(splash->size(), splash->Bitmap().size() + QSize(2 * CSplashWnd::kFrame, 2 * CSplashWnd::kFrame));
    EXPECT_TRUE(splash->isVisible());
    delete splash;
  }
}

TEST(Splash, ProgramNameFitsThePicture) {
  const QRect picture(QPoint(0, 0), kSplashPictureSize);
  const QRect disc(30, 40, 160, 160);
  for (const QString& name : {QString("Tessaro 1.0"), QString("Tessaro"), QString("WWWWWWWWWWWW 10.0"),
                             QString("Tessaro Professional Authoring Edition 12.3.4567")}) {
    const SplashNameLayout layout = LayOutSplashName(name);
    const QRect text = QFontMetrics(layout.font).boundingRect(layout.rect, layout.flags, name);
    EXPECT_TRUE(picture.contains(layout.rect)) << name.toStdString();
    EXPECT_TRUE(layout.rect.contains(text)) << name.toStdString();
    EXPECT_FALSE(text.intersects(disc)) << name.toStdString();
    EXPECT_GE(layout.font.pixelSize(), 10) << name.toStdString();
  }
  // A short name keeps the full size; the program's own name stays on one line.
  EXPECT_EQ(LayOutSplashName("Tessaro").font.pixelSize(), 32);
  EXPECT_FALSE(LayOutSplashName("Tessaro 1.0").flags & Qt::TextWordWrap);
}

TEST(Splash, WaitTimeRules) {
  EXPECT_EQ(SplashWaitMs(500, false, 2000), 1500);
  EXPECT_EQ(SplashWaitMs(0, false, 2000), 2000);
  EXPECT_EQ(SplashWaitMs(1999, false, 2000), 1);
  EXPECT_EQ(SplashWaitMs(2000, false, 2000), 1);
  EXPECT_EQ(SplashWaitMs(2600, false, 2000), 1);
  EXPECT_EQ(SplashWaitMs(100, true, 2000), 1);
}

TEST(Splash, FirstKeyOrClickIsSwallowedAndShortensTheWait) {
  EnableSplash(TRUE);
  ASSERT_TRUE(SplashThread::Start());
  CSplashWnd* splash = ShowSplash(nullptr);  // the one that is up
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(ShowSplash(nullptr), splash);

  struct Target : QWidget {
    int keys = 0;
    void keyPressEvent(QKeyEvent*) override { ++keys; }
  } target;
  target.show();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(&target, &key);
  EXPECT_EQ(target.keys, 0);  // swallowed
  EXPECT_TRUE(splash->IsDismissed());
  EXPECT_TRUE(splash->isVisible());  // not closed before the next wait
  QKeyEvent second(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
  QApplication::sendEvent(&target, &second);
  EXPECT_EQ(target.keys, 1);  // only the first one

  QElapsedTimer timer;
  timer.start();
  WaitSplash(60000);
  EXPECT_LT(timer.elapsed(), 30000);  // dismissed: the long wait is cut to nothing
  EXPECT_FALSE(SplashThread::IsRunning());
  EXPECT_EQ(SplashFilterMessage(&key), FALSE);
  WaitSplash(2000);  // no splash: nothing
}

// The splash takes the keyboard focus when it shows, so a key a person presses reaches the program and ends it.
TEST(Splash, TakesTheFocusSoAKeyPressEndsIt) {
  EnableSplash(TRUE);
  ASSERT_TRUE(SplashThread::Start());
  QPointer<CSplashWnd> splash = ShowSplash(nullptr);
  ASSERT_TRUE(splash);
  ASSERT_TRUE(QTest::qWaitForWindowActive(splash));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_EQ(focus, splash.data());
  QTest::keyClick(focus, Qt::Key_Space);
  EXPECT_TRUE(splash->IsDismissed());
  QElapsedTimer timer;
  timer.start();
  WaitSplash(60000);
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_FALSE(SplashThread::IsRunning());
}

TEST(Splash, ClickOrKeyQueuedBeforeOrDuringTheWaitEndsIt) {
  for (bool duringWait : {false, true}) {
    EnableSplash(TRUE);
    ASSERT_TRUE(SplashThread::Start());
    QPointer<CSplashWnd> splash = ShowSplash(nullptr);
    ASSERT_TRUE(splash);
    auto post = [splash, duringWait] {
      if (!splash) return;
      if (duringWait)
        QCoreApplication::postEvent(splash, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
      else
        QCoreApplication::postEvent(splash, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    };
    // Queued while the start-up work runs (no loop sees it yet), or arriving during the wait.
    if (duringWait) QTimer::singleShot(50, splash, post);
    else post();
    QElapsedTimer timer;
    timer.start();
    WaitSplash(20000);
    EXPECT_LT(timer.elapsed(), 10000) << (duringWait ? "during" : "before");
    EXPECT_FALSE(SplashThread::IsRunning());
  }
}

// A request to close (a signal) ends the wait at once and takes no key: the program goes on to close.
TEST(Splash, EndingTheWaitCutsItShortWithoutTakingInput) {
  EnableSplash(TRUE);
  ASSERT_TRUE(SplashThread::Start());
  QPointer<CSplashWnd> splash = ShowSplash(nullptr);
  ASSERT_TRUE(splash);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  BOOL swallowed = TRUE;
  QTimer::singleShot(50, [&] {
    EndSplashWait();
    swallowed = SplashFilterMessage(&key);  // the user's next key reaches the program
  });
  QElapsedTimer timer;
  timer.start();
  WaitSplash(60000);
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_EQ(swallowed, FALSE);
  EXPECT_FALSE(SplashThread::IsRunning());
  EndSplashWait();  // no splash: nothing
}

// A dialog that comes up during the start-up (the data disc's Conflict question on opening a project, for
// one) closes the splash, so it is never hidden behind it.
TEST(Splash, ADialogThatComesUpClosesTheSplash) {
  EnableSplash(TRUE);
  ASSERT_TRUE(SplashThread::Start());
  QPointer<CSplashWnd> splash = ShowSplash(nullptr);
  ASSERT_TRUE(splash);
  QWidget plain;  // a window that is no dialog leaves it
  plain.show();
  EXPECT_TRUE(SplashThread::IsRunning());
  bool splashWhileShown = true;
  QDialog dialog;
  QTimer::singleShot(0, &dialog, [&] {
    splashWhileShown = SplashThread::IsRunning() || (splash && splash->isVisible());
    dialog.accept();
  });
  dialog.exec();
  EXPECT_FALSE(splashWhileShown);
  EXPECT_FALSE(SplashThread::IsRunning());
  WaitSplash(2000);  // nothing left to wait for
}

TEST(Splash, WaitClosesAfterTheRestOfTheTime) {
  EnableSplash(TRUE);
  QWidget owner;
  owner.show();
  ASSERT_TRUE(SplashThread::Start());
  QPointer<CSplashWnd> splash = ShowSplash(nullptr);
  SplashThread::SetOwner(&owner);
  SplashThread::SetParent(&owner);
  SplashThread::CenterSplash(&owner);
  EXPECT_TRUE(splash->isWindow());
  WaitSplash(150);
  EXPECT_GE(SplashThread::ElapsedMs(), 150);
  EXPECT_FALSE(SplashThread::IsRunning());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());

  EnableSplash(FALSE);
  EXPECT_EQ(ShowSplash(nullptr), nullptr);
  EXPECT_FALSE(SplashThread::Start());
  EnableSplash(TRUE);
}

TEST(Splash, CentredAndKeptInsideTheWorkArea) {
  const QRect work(0, 0, 1000, 700);
  const QSize splash(300, 200);
  EXPECT_EQ(CenterSplashPosition(QRect(100, 100, 600, 400), work, splash), QPoint(250, 200));
  EXPECT_EQ(CenterSplashPosition(QRect(-500, -300, 400, 300), work, splash), QPoint(0, 0));
  EXPECT_EQ(CenterSplashPosition(QRect(900, 650, 400, 300), work, splash), QPoint(700, 500));
  EXPECT_EQ(CenterSplashPosition(QRect(0, 0, 301, 201), work, splash), QPoint(0, 0));  // integer halves
  EXPECT_EQ(CenterSplashPosition(QRect(1000, 0, 1000, 700), QRect(1000, 0, 1000, 700), splash),
            QPoint(1350, 250));
}

}  // namespace
