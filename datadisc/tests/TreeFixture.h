// A formatter volume and a root folder for the tree tests, with files and folders made from find data.
#pragma once

#include <gtest/gtest.h>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FsEntry.h"
#include "KeptAppSettings.h"
#include "ResStrings.h"
#include "lumvol.h"

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    AppSettingKeys();  // the key table before the settings object, so it outlives it at exit
    GetAppSettings().m_isoNames = 1;  // MS-DOS
    GetAppSettings().m_appendDot = TRUE;
    GetAppSettings().m_timeZoneOffset = 60;
    ASSERT_EQ(IsoFmtInit(2048, 1), 0);
    IsoFmtGetVolume(&volume, &violations);
    root = new CFsDirEntry(nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    delete root;
    IsoFmtReset();
    SetFsSlowSourceTest(nullptr);
    SetFsTreeChangedHandler(nullptr);
  }

  static FsFindData Find(const char* name, ULONGLONG size = 0, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE,
                         long long unixTime = 1025444709 /* 2002-06-30 13:45:09 UTC */) {
    FsFindData d;
    d.longName = name;
    d.size = size;
    d.attributes = attributes;
    d.lastWrite = FileTimeFromUnix(unixTime);
    return d;
  }
  CFsFileEntry* File(CFsDirEntry* parent, const char* name, ULONGLONG size = 0, int bits = 3,
                     long long unixTime = 1025444709) {
    auto* f = new CFsFileEntry(Find(name, size, FILE_ATTRIBUTE_ARCHIVE, unixTime), "/src", parent, bits);
    parent->AddFile(f, FALSE);
    return f;
  }
  CFsDirEntry* Dir(CFsDirEntry* parent, const char* name, int bits = 3) {
    return new CFsDirEntry(Find(name, 0, FILE_ATTRIBUTE_DIRECTORY), "/src", parent, bits);
  }
  // Number of nodes in the formatter's placement list.
  int Placed() const {
    int n = 0;
    for (FileTreeEntry* e = volume->firstPlaced; e; e = e->next) ++n;
    return n;
  }

  KeptAppSettings keptSettings;  // what a test sets is back for the next one
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  CFsDirEntry* root = nullptr;
};
