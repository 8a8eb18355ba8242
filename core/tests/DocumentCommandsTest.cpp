// The document's record commands: each enabled by its rule, the Assistant started from the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AppSettings.h"
#include "CommandRouter.h"
#include "DocTestJobs.h"
#include "DocumentWriteCommands.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

struct Enabled {
  bool makeDisc, info, close, erase;
};

// Asks the router afresh on each call, so a result is a snapshot: take it again after every change
// to the services or the jobs.
Enabled States() {
  CommandRouter& r = GetCommandRouter();
  return {r.Update(ID_MAKE_DISC).enabled, r.Update(ID_DISC_INFO).enabled, r.Update(ID_CLOSE_SESSION).enabled,
          r.Update(ID_ERASE_DISC).enabled};
}

}  // namespace

TEST(DocumentCommands, RecordCommandsFollowTheRecorderListAndTheProject) {
  GetCommandRouter().Clear();
  CTessaroDoc doc;
  RegisterDocumentWriteCommands(doc);
  // The service lambdas capture these by reference, so flipping a flag changes the next Update
  // without registering anything again, and pages collects the dialog pages in call order.
  bool list = false, erase = false;
  std::vector<int> pages;
  DiscCommandServices services;
  services.recorderListExists = [&] { return list; };
  services.firstRecorderCanErase = [&] { return erase; };
  services.discDialog = [&](int page) { pages.push_back(page); };
  services.discDialogAvailable = [] { return true; };
  SetDiscCommandServices(services);

  Enabled e = States();
  EXPECT_FALSE(e.makeDisc || e.info || e.close || e.erase) << "no recorder list";
  list = true;
  e = States();
  EXPECT_FALSE(e.makeDisc) << "no jobs";
  EXPECT_TRUE(e.info && e.close);
  EXPECT_FALSE(e.erase) << "the recorder cannot erase";
  erase = true;
  // One job is what Make Disc still lacked, while Erase follows from the flag set just above.
  doc.Jobs().push_back(new doctest::CTestJob);
  e = States();
  EXPECT_TRUE(e.makeDisc && e.erase);
  // Info, Close Session and Erase share one dialog and differ only in the page they open: 0, 3 and
  // 4 in this order.
  for (UINT id : {UINT(ID_DISC_INFO), UINT(ID_CLOSE_SESSION), UINT(ID_ERASE_DISC)}) GetCommandRouter().Execute(id);
  EXPECT_EQ(pages, (std::vector<int>{0, 3, 4}));
  EXPECT_FALSE(GetCommandRouter().Update(ID_SECTOR_VIEWER).enabled) << "not available";

  // An empty set of services disables all four although the job is still in the document. It also
  // replaces the lambdas that refer to this test's locals.
  SetDiscCommandServices({});
  e = States();
  EXPECT_FALSE(e.makeDisc || e.info || e.close || e.erase) << "without the recording module";
  // The commands were registered for the local doc, so they are removed before it goes out of
  // scope.
  RemoveDocumentWriteCommands();
  GetCommandRouter().Clear();
}

TEST(DocumentCommands, AssistantNeedsItsProgramAndSaysWhyItDidNotStart) {
  SetResourceLanguage("en");
  GetCommandRouter().Clear();
  CTessaroDoc doc;
  RegisterDocumentWriteCommands(doc);
  CAppSettings& s = GetAppSettings();
  const std::string folder = testsupport::MakeTempDir("wizard") + "/";
  s.m_programFolder = folder;
  s.m_wizardFile = "Wizard.Q9X";
  ResetAssistantCheck();
  EXPECT_FALSE(GetCommandRouter().Update(ID_ASSISTANT).enabled);
  // The answer is kept for the run.
  ASSERT_TRUE(testsupport::WriteFile(folder + "Wizard.Q9X", "#!/bin/sh\ntouch \"$0.ran\"\n"));
  ::chmod((folder + "Wizard.Q9X").c_str(), 0755);
  // The program now exists and is executable, yet the earlier refusal stands until
  // ResetAssistantCheck.
  EXPECT_FALSE(GetCommandRouter().Update(ID_ASSISTANT).enabled);
  ResetAssistantCheck();
  EXPECT_TRUE(GetCommandRouter().Update(ID_ASSISTANT).enabled);
  EXPECT_TRUE(StartAssistant());

  // The name changes without a reset, so the start itself has to fail and report the full path,
  // whatever the check answered before.
  s.m_wizardFile = "Missing.Q9X";
  ScopedScriptedMessages messages;
  EXPECT_FALSE(StartAssistant());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text.rfind("Error: Could not start external application. [", 0), 0u);
  EXPECT_NE(messages.Shown()[0].text.find(folder + "Missing.Q9X"), std::string::npos);
  RemoveDocumentWriteCommands();
  GetCommandRouter().Clear();
}
