// The wait dialog with its animation, the filtered edit and the date control.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <semaphore>
#include <thread>

#include "BitmapResources.h"
#include "CAnimBitmapWnd.h"
#include "CDateCtrl.h"
#include "CFilterEdit.h"
#include "CWaitDlg.h"
#include "DialogDriver.h"
#include "DialogTextIds.h"
#include "DibBitmap.h"

namespace {

// The worker waits for the dialog's event before it ends the dialog, so even a worker with nothing to
// do finds the dialog up.
TEST(WaitDlg, WorkerWaitsForTheEventThenEndsTheDialogWithZero) {
  for (const char* lang : {"en", "de", "fr", "it", "es"}) {
    ScopedLanguage language(lang);
    std::binary_semaphore event(0);
    CWaitDlg* seen = nullptr;
    CWaitDlg dlg;
    dlg.m_hEvent = &event;
    dlg.m_phWnd = &seen;
    std::thread worker([&] {
      event.acquire();
      dlg.EndWait();
    });
    WhenShown<CWaitDlg>([&](CWaitDlg* d) {
      EXPECT_EQ(d->windowTitle(), Res(kIdsWaitCaption));
      EXPECT_EQ(d->findChild<QLabel*>("text")->text(), Res(kIdsWaitText));
    });
    EXPECT_EQ(dlg.DoModal(), 0);
    worker.join();
    EXPECT_EQ(seen, &dlg);
    ASSERT_NE(dlg.Animation(), nullptr);
    EXPECT_TRUE(dlg.Animation()->IsAlive());
    EXPECT_EQ(dlg.Animation()->FrameCount(), 8);
    EXPECT_EQ(dlg.Animation()->size(), QSize(120, 120));
    EXPECT_EQ(dlg.Animation()->FrameOffset(), QPoint(10, 10));
  }
  EXPECT_EQ(LoadResStringIn("en", kIdsWaitCaption), "Operation in Progress");
}

TEST(AnimBitmapWnd, PingPongOverTheFrames) {
  const struct {
    int count;
    std::vector<int> run;
  } cases[] = {{3, {1, 2, 1, 0, 1, 2, 1}}, {2, {1, 0, 1, 0}}, {1, {0, 0, 0}}, {5, {1, 2, 3, 4, 3, 2, 1, 0, 1}}};
  for (const auto& c : cases) {
    int index = 0;
    bool forward = true;
    std::vector<int> run;
    for (size_t i = 0; i < c.run.size(); ++i) run.push_back(index = CAnimBitmapWnd::NextFrame(index, forward, c.count));
    EXPECT_EQ(run, c.run) << c.count;
  }
}

// A strip of 3 frames of 4 x 2 pixels in an 8-bit picture: colour 0 magenta, 1 red, 2 green, 3 blue.
std::vector<uint8_t> Strip(int framesWide, int framesHigh) {
  QImage image(4 * framesWide, 2 * framesHigh, QImage::Format_Indexed8);
  image.setColorTable({qRgb(255, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
  image.fill(0);
  for (int f = 0; f < framesWide * framesHigh; ++f) {
    image.setPixel((f % framesWide) * 4 + 1, (f / framesWide) * 2, uint(1 + f % 3));
  }
  return PackedDibFromImage(image);
}

TEST(AnimBitmapWnd, DrawsTheCurrentFrameCentredOnTheBackground) {
  QWidget parent;
  parent.resize(50, 50);
  CAnimBitmapWnd anim;
  ASSERT_TRUE(anim.CreateFromDib(QRect(0, 0, 10, 6), &parent, Strip(3, 1), 4, 2, QColor(10, 20, 30),
                                 QColor(255, 0, 255)));
  EXPECT_EQ(anim.FrameCount(), 3);
  EXPECT_EQ(anim.FrameOffset(), QPoint(3, 2));
  auto grab = [&] { return anim.grab().toImage(); };
  QImage shot = grab();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(10, 20, 30));   // around the frame
  EXPECT_EQ(shot.pixelColor(3, 2), QColor(10, 20, 30));   // magenta replaced
  EXPECT_EQ(shot.pixelColor(4, 2), QColor(255, 0, 0));    // frame 0
  anim.Step();
  EXPECT_EQ(anim.CurrentFrame(), 1);
  EXPECT_EQ(grab().pixelColor(4, 2), QColor(0, 255, 0));  // frame 1
  anim.DestroyWindow();
  EXPECT_FALSE(anim.IsAlive());
  anim.Step();
  EXPECT_EQ(anim.CurrentFrame(), 1);

  // Frames in two rows are counted row by row; the same colours leave the table alone.
  ASSERT_TRUE(anim.CreateFromDib(QRect(0, 0, 4, 2), &parent, Strip(2, 2), 4, 2, QColor(255, 0, 255),
                                 QColor(255, 0, 255)));
  EXPECT_EQ(anim.FrameCount(), 4);
  EXPECT_EQ(grab().pixelColor(0, 0), QColor(255, 0, 255));

  // No whole frame, no frame size, no picture: no window.
  EXPECT_FALSE(anim.CreateFromDib(QRect(0, 0, 4, 2), &parent, Strip(1, 1), 5, 2, Qt::gray, Qt::magenta));
  EXPECT_FALSE(anim.CreateFromDib(QRect(0, 0, 4, 2), &parent, Strip(1, 1), 0, 0, Qt::gray, Qt::magenta));
  EXPECT_FALSE(anim.Create(QRect(0, 0, 4, 2), &parent, 9999, 4, 2, Qt::gray, Qt::magenta));
}

TEST(FilterEdit, RemovesCharactersAndPutsTheCaretAtTheLastRemoval) {
  CFilterEdit edit;
  edit.setText("AxBxC");  // nothing set yet: no filtering
  EXPECT_EQ(edit.text(), "AxBxC");

  edit.m_allowed = "ABC";
  edit.clear();
  edit.insert("AxBxC");  // as pasted
  EXPECT_EQ(edit.text(), "ABC");
  EXPECT_EQ(edit.cursorPosition(), 2);

  // Both sets: a character must be allowed and not forbidden.
  edit.m_allowed = "abcdé";
  edit.m_forbidden = "c";
  edit.setText("abcdé!");
  EXPECT_EQ(edit.text(), "abdé");
  EXPECT_EQ(edit.cursorPosition(), 4);

  // Characters, not bytes: a forbidden character outside the BMP goes whole, the accents stay.
  edit.m_allowed.reset();
  edit.m_forbidden = "\\/:*?\"<>|\xF0\x9F\x92\xBF";
  edit.setText(QString::fromUtf8("Ä/ö\xF0\x9F\x92\xBFü"));
  EXPECT_EQ(edit.text(), QString::fromUtf8("Äöü"));
  EXPECT_EQ(edit.cursorPosition(), 2);

  edit.m_forbidden.reset();
  edit.m_allowed = "0123456789";
  edit.ApplyFilter();  // on the text as it stands
  EXPECT_EQ(edit.text(), "");
}

TEST(DateCtrl, ShowNoneOffersAnEmptyDate) {
  CDateCtrl plain;
  plain.show();
  EXPECT_FALSE(plain.NoneCheck()->isVisible());
  SYSTEMTIME t{};
  EXPECT_FALSE(plain.SetTime(nullptr));
  SYSTEMTIME leap{2024, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_TRUE(plain.SetTime(&leap));
  EXPECT_EQ(plain.GetTime(&t), GDT_VALID);
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(t.wMonth, 2);
  EXPECT_EQ(t.wDay, 29);
  EXPECT_EQ(t.wDayOfWeek, 4);  // a Thursday
  SYSTEMTIME impossible{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(plain.SetTime(&impossible));

  CDateCtrl none;
  none.m_bShowNone = TRUE;
  none.show();
  EXPECT_TRUE(none.NoneCheck()->isVisible());
  EXPECT_EQ(none.GetTime(&t), GDT_VALID);
  none.NoneCheck()->setChecked(false);  // the user leaves the date empty
  EXPECT_EQ(none.GetTime(&t), GDT_NONE);
  EXPECT_FALSE(none.DateEdit()->isEnabled());
  EXPECT_TRUE(none.SetTime(&leap));
  EXPECT_EQ(none.GetTime(&t), GDT_VALID);
  EXPECT_TRUE(none.SetTime(nullptr));
  EXPECT_EQ(none.GetTime(&t), GDT_NONE);
}

}  // namespace
