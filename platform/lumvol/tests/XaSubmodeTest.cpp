#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "lumvol.h"

namespace {

std::map<DWORD, DWORD> g_v;  // block -> subheader word of the raw write

int Sector(const void*, DWORD block, DWORD v) {
  g_v[block] = v;
  return 1;
}
int Data(void*, DWORD first, DWORD bytes, DWORD v, DWORD vLast) {
  const DWORD blocks = (bytes + 2047) / 2048;
  for (DWORD i = 0; i < blocks; ++i) g_v[first + i] = i + 1 == blocks ? vLast : v;
  return 1;
}
int Open(FileTreeEntry*) { return 1; }
int Close() { return 1; }
DWORD Read(char* buffer, DWORD bytes) {
  std::memset(buffer, 0, bytes);
  return bytes;
}

}  // namespace

// In raw mode the blocks of a file whose XA attributes say Form 2 carry the Form 2 submode bit; other files
// carry the data bit; the last block of each also the end-of-file and end-of-record bits.
TEST(LumvolXa, Form2FilesGetTheForm2Submode) {
  ASSERT_EQ(IsoFmtInit(2048, 0), 0);
  IsoCallbacks cb{};
  cb.WriteSector = Sector;
  cb.WriteData = Data;
  cb.OpenSource = Open;
  cb.CloseSource = Close;
  cb.ReadSource = Read;
  IsoFmtSetFileAccess(&cb);
  const uint8_t form2[7] = {0, 0, 0, 0, 0x55, 0x15, 1}, form1[7] = {0, 0, 0, 0, 0x55, 0x0D, 1};
  FileTreeEntry a{}, b{};
  a.name = "STILL.MPG";
  a.xaRecord = form2;
  FteSetLength(&a, 3 * 2048);
  b.name = "TEXT.TXT";
  b.xaRecord = form1;
  FteSetLength(&b, 2 * 2048);
  ASSERT_EQ(IsoFmtLinkFile(nullptr, &a), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkFile(nullptr, &b), ISOL_OK);
  VOLREC* vol = nullptr;
  IsoFmtGetVolume(&vol, nullptr);
  vol->flags |= VRF_XA | VRF_MODE2;
  g_v.clear();
  ASSERT_EQ(IsoFmtWriteVolume(1), ISOW_OK);
  EXPECT_EQ(g_v[a.start], 0x200001u);
  EXPECT_EQ(g_v[a.start + 2], 0xA10001u);
  EXPECT_EQ(g_v[b.start], 0x080001u);
  EXPECT_EQ(g_v[b.start + 1], 0x890001u);
  IsoFmtReset();
}
