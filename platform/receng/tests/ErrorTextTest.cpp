// Texts of engine codes and SCSI status words, in the chosen language.
#include <gtest/gtest.h>

#include <string>

#include "ResStrings.h"
#include "receng.h"

namespace {

// Returns the text for a code. The error starts at 1, so a call that leaves it untouched fails the
// check, and the size must come back as the text's length without its final zero. Capacity may be
// at most 256, the size of the local buffer.
std::string Text(DWORD code, WORD capacity = 256) {
  BYTE buffer[256] = {};
  WORD size = capacity;
  DWORD error = 1;
  EXPECT_EQ(Q9RE_TranslateSCSIError(code, buffer, &size, 0, &error), 0u);
  EXPECT_EQ(error, 0u);
  std::string text(reinterpret_cast<char*>(buffer));
  EXPECT_EQ(size, text.size());
  return text;
}

// In a sense code such as 0x73000C09, the 3 is the sense key, 0C the ASC and 09 the ASCQ. Pairs
// without a text of their own fall back to a general one or to the bare numbers. In 0x0A091C00 the
// byte 1C is the system's error, 28.
TEST(ErrorText, NamesEngineCodesSenseKeysAndAscAscq) {
  SetResourceLanguage("en");
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {
      {0, "No error."},
      {0x203, "Cancelled by the user."},
      {0x210, "Write failure beyond the capacity of the disc."},
      {0x10001, "Buffer underrun."},
      {0x202, "The track data cannot be read."},
      {RE_NO_RECORDER, "No recorder is available."},
      {0x75082400, "Illegal request: Invalid field in CDB"},
      {0x73000C09, "Medium error: Write error - loss of streaming (buffer underrun)"},
      {0x72003A02, "Not ready: Medium not present - tray open"},
      {0x72000407, "Not ready: Operation in progress"},
      {0x720004FE, "Not ready: Logical unit not ready"},
      {0x75005599, "Illegal request (ASC 55, ASCQ 99)"},
      {0x0A050000, "Time out waiting for completion of SCSI command."},
      {0x12345, "Unknown error 0x00012345."},
      // The system refused to pass a command on: its own reason, not a selection time-out.
      {0x0A090100, "The system does not allow this command on the drive: no permission."},
      {0x0A090C00, "Not enough memory to pass the command to the drive."},
      {0x0A091300, "The drive is no longer there."},
      {0x0A091C00, "The system refused the command (error 28)."},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorText, FollowsTheLanguageAndCutsToTheBuffer) {
  SetResourceLanguage("de");
  EXPECT_EQ(Text(0x72003A00), "Nicht bereit: Kein Medium eingelegt");
  SetResourceLanguage("en");
  // Ten bytes hold the nine letters of "Cancelled" and the final zero.
  EXPECT_EQ(Text(0x203, 10), "Cancelled");
  // With size 0 not even the final zero fits, so the call must fail.
  WORD size = 0;
  BYTE byte = 0;
  EXPECT_NE(Q9RE_TranslateSCSIError(0x203, &byte, &size, 0, nullptr), 0u);
}

}  // namespace
