// Texts of engine codes and of the status words of SCSI commands: sense key and ASC/ASCQ of a check
// condition, the transport's own texts for 0x0A codes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "EngineState.h"
#include "MmcDriver.h"
#include "aspi.h"
#include "rechost.h"

namespace {

struct CodeText {
  DWORD code;
  UINT id;
};

const CodeText kEngineTexts[] = {
    {0, 21165}, {RE_NO_RECORDER, 21100}, {RE_INTERFACE, 21109}, {RE_USER_ABORT, 21101}, {RE_PARAMETER, 21102},
    {RE_UNSUPPORTED, 21103}, {RE_BEYOND_CAPACITY, 21104}, {RE_BUFFER_UNDERRUN, 21105}, {RE_NO_WRITE_ACCESS, 21161},
    {RE_NO_DISC_GIVEN, 8070000},
    {0x201, 6010001}, {0x202, 6010002}, {0x20B, 6010003},
};

// ASC << 8 | ASCQ; ASCQ 0xFF stands for any qualifier of the ASC.
const CodeText kAscTexts[] = {
    {0x0401, 21131}, {0x0404, 21132}, {0x0407, 21133}, {0x0408, 21134}, {0x04FF, 21130}, {0x0C09, 21136},
    {0x0CFF, 21135}, {0x11FF, 21137}, {0x2000, 21138}, {0x2102, 21140}, {0x21FF, 21139}, {0x2400, 21141},
    {0x2600, 21142}, {0x2800, 21143}, {0x29FF, 21144}, {0x2C00, 21145}, {0x3005, 21147}, {0x30FF, 21146},
    {0x3101, 21159}, {0x3A01, 21149}, {0x3A02, 21150}, {0x3AFF, 21148}, {0x5302, 21151}, {0x6300, 21152},
    {0x6400, 21153}, {0x7203, 21155}, {0x7204, 21157}, {0x72FF, 21154}, {0x7301, 21158}, {0x7303, 21156},
};

// The first match wins, so an exact pair must stand before its ASC's 0xFF entry: 0x0407 finds
// 21133, while 0x0405 runs on to 0x04FF and gives 21130. 0 means the table holds no text for the
// pair.
UINT AscTextId(int ascAscq) {
  for (const CodeText& t : kAscTexts)
    if (int(t.code) == ascAscq || ((t.code & 0xFF) == 0xFF && int(t.code >> 8) == ascAscq >> 8)) return t.id;
  return 0;
}

CString Hex(DWORD value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Tries the sources from the most exact to the vaguest: engine codes, sense data, refusals by the
// system, the transport's own texts. A code none of them knows ends in text 21106 with its hex
// digits.
CString TextOf(DWORD code) {
  for (const CodeText& t : kEngineTexts)
    if (t.code == code) return receng::Text(t.id);
  // The status word 0x75002102 holds sense key 5 and ASC/ASCQ 0x2102, so it is told as key text
  // 21115 with table text 21140.
  if (receng::SenseKey(code) >= 0) {
    const CString key = receng::Text(21110 + UINT(receng::SenseKey(code)));
    const int asc = receng::AscAscq(code);
    if (const UINT id = AscTextId(asc)) return receng::Text(21108, {key, receng::Text(id)});
    return receng::Text(21107, {key, Hex(DWORD(asc >> 8), 2), Hex(DWORD(asc & 0xFF), 2)});
  }
  if ((code & 0xFFFF00FF) == 0x0A090000) {  // the system refused to pass the command on
    // Bits 8 to 15 carry the errno: 0x0A090D00 holds 13, EACCES on Linux, and gives 21161. The
    // general 0x0A test below would match these codes too, so this one must come first.
    const int error = int(code >> 8 & 0xFF);
    if (error == EPERM || error == EACCES) return receng::Text(21161);
    if (error == ENOMEM) return receng::Text(21162);
    if (error == ENODEV || error == ENXIO) return receng::Text(21163);
    return receng::Text(21164, {std::to_string(error)});
  }
  if ((code >> 24) == 0x0A) {
    char text[kHvlErrorTextMax] = {};
    if (HvlErrorText(0, code, text) == 0) return text;
  }
  return receng::Text(21106, {"0x" + Hex(code, 8)});
}

}  // namespace

// On entry size is the room in text, on return the text's length without its ending zero. A longer
// text is cut: with size 10, a message of 25 bytes leaves 9 bytes and the zero.
extern "C" DWORD Q9RE_TranslateSCSIError(DWORD code, BYTE* text, WORD* size, BYTE, DWORD* error) {
  if (!text || !size || *size == 0) {
    if (error) *error = RE_PARAMETER;
    return RE_PARAMETER;
  }
  const CString message = TextOf(code);
  const size_t length = message.size() < size_t(*size) ? message.size() : size_t(*size) - 1;
  std::memcpy(text, message.data(), length);
  text[length] = 0;
  *size = WORD(length);
  if (error) *error = 0;
  return 0;
}
