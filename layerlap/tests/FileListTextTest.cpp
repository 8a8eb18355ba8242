// The file list's second line: the folder the split file came from and its name, joined as that folder's
// own path is written.
#include <gtest/gtest.h>

#include "SplitFileCatalog.h"

TEST(FileListText, FolderAndNameJoinWithTheFoldersOwnSeparator) {
  const struct {
    const char* folder;
    const char* shown;
  } cases[] = {
      {"/home/user/src", "/home/user/src/big archive.tar"},
      {"/home/user/src/", "/home/user/src/big archive.tar"},
      {"src/", "src/big archive.tar"},
      {"/home/user/odd\\name", "/home/user/odd\\name/big archive.tar"},
      {"C:\\data", "C:\\data\\big archive.tar"},
      {"C:\\data\\", "C:\\data\\big archive.tar"},
      {"", "big archive.tar"},
  };
  for (const auto& c : cases) {
    CSplitFileEntry e;
    e.fileName = "big archive.tar";
    e.filePath = c.folder;
    EXPECT_EQ(e.GetFilePathName(true), c.shown) << c.folder;
    EXPECT_EQ(e.GetFilePathName(false), "big archive.tar");
  }
}
