// The tree callbacks as a plug-in uses them: folders and files from its records, twin updates, removal.
#include <gtest/gtest.h>

#include "FSysFixture.h"
#include "FindNext.h"
#include "HostTreeCallbacks.h"

namespace {

using HostTreeCallbacksTest = FSysJobTest;

FileTreeEntry Record(const void* name, DWORD flags, FileTreeEntry* parent = nullptr) {
  FileTreeEntry r{};
  r.name = name;
  r.flags = flags;
  r.parent = parent;
  FteSetLength(&r, flags & FTE_DIRECTORY ? 2048 : 1000);
  r.date[0] = 100;
  r.date[1] = r.date[2] = 1;
  return r;
}

TEST_F(HostTreeCallbacksTest, PluginBuildsAndRemovesItsEntries) {
  ScopedScriptedMessages messages;
  CFsDirEntry* root = job->GetRoot();
  new CFsDirEntry(root, "OTHER", "Other");
  EXPECT_EQ(AddTreeEntryFromRecord(nullptr), nullptr);

  FileTreeEntry folderRecord = Record("MPEGAV", FTE_DIRECTORY);
  FileTreeEntry* folderNode = AddTreeEntryFromRecord(&folderRecord);
  ASSERT_NE(folderNode, nullptr);
  auto* folder = static_cast<CFsEntry*>(folderNode->owner);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folderRecord.owner, folder);
  EXPECT_EQ(root->GetFirstSubdir(), folder);  // at the head of the subfolders
  EXPECT_TRUE(folder->TestFlags(FSE_EXTERNAL));

  FileTreeEntry fileRecord = Record("AVSEQ01.DAT", 0, folderNode);
  FileTreeEntry* fileNode = AddTreeEntryFromRecord(&fileRecord);
  ASSERT_NE(fileNode, nullptr);
  auto* file = static_cast<CFsEntry*>(fileNode->owner);
  EXPECT_EQ(file->GetParent(), folder);
  EXPECT_EQ(file->GetIsoName(), "AVSEQ01.DAT");

  // An update of the other tree: the twin record fills the entry's Joliet node.
  const char16_t jolietName[] = u"avseq01.dat";
  FileTreeEntry twinRecord = Record(jolietName, FTE_JOLIET | FTE_TWIN, folderNode);
  twinRecord.twin = fileNode;
  EXPECT_EQ(AddTreeEntryFromRecord(&twinRecord), file->GetJolietNode());
  EXPECT_EQ(file->GetJolietName(), "avseq01.dat");

  // A parent node without entry, and a twin without one, are refused with their messages.
  FileTreeEntry stranger{};
  FileTreeEntry orphan = Record("X.DAT", 0, &stranger);
  EXPECT_EQ(AddTreeEntryFromRecord(&orphan), nullptr);
  FileTreeEntry lonelyTwin = Record(jolietName, FTE_JOLIET | FTE_TWIN);
  EXPECT_EQ(AddTreeEntryFromRecord(&lonelyTwin), nullptr);
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[0].text, "Could not find parent item");
  EXPECT_EQ(messages.Shown()[1].text, "Could not find shared item");

  // Removal: a twin Joliet node is left alone; the owner's node takes the entry; the search forgets it.
  CFsEntry* found = folder;
  ASSERT_TRUE(GetFindNext().Find("AVSEQ01.DAT", &found, 0));
  EXPECT_EQ(GetFindNext().GetLastFound(), file);
  FileTreeEntry sharing{};
  sharing.flags = FTE_JOLIET | FTE_TWIN;
  EXPECT_EQ(RemoveTreeEntryByNode(&sharing), 1);
  EXPECT_EQ(RemoveTreeEntryByNode(nullptr), 0);
  EXPECT_EQ(RemoveTreeEntryByNode(&stranger), 0);
  EXPECT_EQ(RemoveTreeEntryByNode(&fileRecord), 1);  // the plug-in's own record leads to the entry
  EXPECT_EQ(static_cast<CFsDirEntry*>(folder)->GetFiles().size(), 0u);
  EXPECT_EQ(GetFindNext().GetLastFound(), nullptr);
  EXPECT_EQ(RemoveTreeEntryByNode(folderNode), 1);
  EXPECT_EQ(root->FindSubdir("MPEGAV", FALSE), nullptr);
}

}  // namespace
