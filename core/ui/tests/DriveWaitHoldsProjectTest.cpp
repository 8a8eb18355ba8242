// A road that waits for the drive with the window served keeps the project it was asked for: what the
// served window is given meanwhile to replace or close the project (New, Open, Close, closing the main
// window) is refused with a word; once the drive answered the project may go again.
#include <gtest/gtest.h>

#include <QTimer>
#include <future>

#include "DocTestJobs.h"
#include "DriveAnswers.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

namespace {

TEST(DriveWaitHoldsProject, WhatWouldReplaceOrCloseTheProjectIsRefusedUntilTheDriveAnswered) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  doc.Jobs().push_back(new doctest::CTestJob);
  doc.SetModifiedFlag(TRUE);
  CMainFrame frame;
  frame.show();
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::vector<bool> refused;
  QTimer::singleShot(0, [&] {
    // The window served while the drive is asked.
    refused = {!doc.FileNew(), !doc.FileOpen("other.cpj"), !doc.CloseDocument(), !frame.close()};
    answer.set_value();
  });
  AskDriveServingTheWindow([answered] { answered.wait(); });
  EXPECT_EQ(refused, (std::vector<bool>{true, true, true, true})) << "New, Open, Close, the window's close";
  EXPECT_EQ(doc.Jobs().size(), 1u);
  EXPECT_TRUE(frame.isVisible());
  ASSERT_EQ(messages.Shown().size(), 4u);
  for (const auto& shown : messages.Shown())
    EXPECT_EQ(shown.text, "The recorder is still working for this project. Close the project or open another one once it is done.");
  messages.Answer(IDNO);
  EXPECT_TRUE(doc.CloseDocument()) << "the drive answered";
  EXPECT_TRUE(doc.Jobs().empty());
}

}  // namespace
