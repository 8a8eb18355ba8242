// The first start's windows (the New Project box, then the main window) fit the screen's available area,
// also when the desktop scales the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "AppState.h"
#include "CNewProjectDlg.h"
#include "MainFrame.h"
#include "ProgramRun.h"
#include "ScopedEnv.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

// Gives frame size, frame position and area size in one string: a 600x400 frame at 10,20 in a
// 1280x1024 area reads "600x400+10+20 on 1280x1024".
std::string Describe(const QRect& frame, const QRect& available) {
  return std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + "+" + std::to_string(frame.x()) + "+" +
         std::to_string(frame.y()) + " on " + std::to_string(available.width()) + "x" +
         std::to_string(available.height());
}

// Never blocks: on a miss it re-arms a 20 ms timer and returns. The timer holds a copy of the
// action, since the caller's function object may be gone when it fires.
void WhenNewProjectShown(const std::function<void(CNewProjectDlg*)>& action) {
  auto* dialog = qobject_cast<CNewProjectDlg*>(QApplication::activeModalWidget());
  if (!dialog || !dialog->isVisible()) {
    QTimer::singleShot(20, [action] { WhenNewProjectShown(action); });
    return;
  }
  action(dialog);
}

struct Scale {
  const char* factor;
  // Ends the test's name, where gtest takes no dot, so "2.5" needs a word.
  const char* name;
};

// Found by gtest through the argument's namespace; without it a failure would show the struct's
// raw bytes.
void PrintTo(const Scale& scale, std::ostream* out) { *out << scale.factor; }

class FirstWindowSize : public ::testing::TestWithParam<Scale> {};

TEST_P(FirstWindowSize, FitsAScreenOf1280x1024) {
  const std::string config = testsupport::MakeTempDir("screen") + "/screen.json";
  ASSERT_TRUE(testsupport::WriteFile(config, R"({"screens":[{"name":"S","x":0,"y":0,"width":1280,"height":1024,)"
                                             R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})"));
  testsupport::ScopedEnv env("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  // Qt reads these variables as the application starts, so they are set before the run. Factor 2
  // leaves the windows 640x512 logical pixels.
  env.Set("QT_SCALE_FACTOR", GetParam().factor);
  env.Set("XDG_CONFIG_HOME", testsupport::MakeTempDir("home"));  // a first start: no settings of earlier tests
  // Filled by reference from the callbacks; still empty if a window was never measured, which the
  // asserts below catch.
  QRect box, boxArea, frame, frameArea;
  const ProgramRun run = RunProgramThen(
      [&] {
        CMainFrame* main = CMainFrame::GetMainFrame();
        frame = main->frameGeometry();
        frameArea = main->screen()->availableGeometry();
      },
      [&] {
        WhenNewProjectShown([&](CNewProjectDlg* dialog) {
          box = dialog->frameGeometry();
          boxArea = dialog->screen()->availableGeometry();
          // Comes after the measuring, because accepting hides the box and ends its modal state.
          dialog->accept();
        });
      });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(box.isEmpty());
  ASSERT_FALSE(frame.isEmpty());
  EXPECT_TRUE(boxArea.contains(box)) << "New Project " << Describe(box, boxArea);
  EXPECT_TRUE(frameArea.contains(frame)) << "main window " << Describe(frame, frameArea);
}

INSTANTIATE_TEST_SUITE_P(Scales, FirstWindowSize,
                         ::testing::Values(Scale{"1", "Unscaled"}, Scale{"2", "Double"}, Scale{"2.5", "TwoAndAHalf"}),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

}  // namespace
