// What the program's window layer installs for the jobs: Tab reaching a plug-in's job that does not take it
// focuses the job's window when it shows.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "CDJobDLL.h"
#include "ProgramServices.h"

namespace {

TEST(ProgramServices, TabFocusesAPluginsJobWindow) {
  InstallProgramServices();
  QWidget top;
  auto* layout = new QVBoxLayout(&top);
  auto* other = new QLineEdit(&top);
  auto* jobWindow = new QLineEdit(&top);
  layout->addWidget(other);
  layout->addWidget(jobWindow);
  top.show();
  top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([other] { return other->hasFocus(); }));
  CCDJobDLL job;  // a plug-in without ZEB_OnTabulator
  job.m_pWnd = jobWindow;
  EXPECT_EQ(job.OnTabulator(1), 0);
  EXPECT_TRUE(QTest::qWaitFor([jobWindow] { return jobWindow->hasFocus(); })) << "the job's window was not focused";
  job.m_pWnd = nullptr;
  RemoveProgramServices();
}

}  // namespace
