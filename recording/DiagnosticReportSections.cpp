/*
 * Turns what the recorder, the disc snapshot, the host adapters and the processor tell into blocks
 * of report text. The sections build their lines with ReportFormat, cut fixed-width device fields
 * to length with Fixed first, and show block addresses through ReportTime. DiscOptionsSection and
 * ProcessorText work only from what they are given, while CurrentRecorderSection and
 * ScsiConfigSection query the devices when called. CurrentRecorderSection may also select a
 * recorder for its own use and then gives the selection up again.
 */
#include "DiagnosticReportSections.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "AppMessages.h"
#include "DiscSnapshot.h"
#include "LocaleDateTime.h"
#include "OleDateTime.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "SpeedCodes.h"
#include "SystemInfo.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WriteJob.h"
#include "aspi.h"
#include "receng.h"

CString ReportFormat(const char* format, ...) {
  // vsnprintf cuts a longer text to fit and still ends it with a null. Text that may be long is
  // better appended outside the call, since whatever stands at the end of the format is lost
  // first.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

CString ReportTime(LONG blocks) {
  if (blocks == -1) return "none";  // no position (any writable address, no writable address)
  CString text;
  // The sign is turned in 64 bits, because the lowest LONG has no positive counterpart in 32. A
  // value of -150 is shown as "-" before the time of 150 blocks.
  FormatBlockTime(text, DWORD(blocks < 0 ? -int64_t(blocks) : blocks), TRUE);
  return blocks < 0 ? "-" + text : text;
}

CString ReportHeaderLine(const CString& path) {
  constexpr UINT kIdsReportHeader = 444;  // "File %s created %s by %s Version %s"
  COleDateTime now = COleDateTime::GetCurrentTime();
  CString when;
  FormatLocaleDateTime(&now, when);
  const CString version = ModuleVersionNumber("tessaro");  // the text says "Version" itself
  // The format comes from the resources, where the compiler cannot check it: the text must take
  // four strings in this order. The line break is added afterwards, so a very long path cannot cut
  // it off.
  return ReportFormat(LoadResString(kIdsReportHeader).c_str(), path.c_str(), when.c_str(), GetAppName().c_str(),
                      version.c_str()) +
         "\n";
}

CString ReportFooterLine(const CString& path) {
  constexpr UINT kIdsReportFooter = 421;  // "EOF: %s\n"
  // The resource text must take exactly one string, the path.
  return ReportFormat(LoadResString(kIdsReportFooter).c_str(), path.c_str());
}

namespace {

CString Time(LONG blocks) { return ReportTime(blocks); }

// A field of /proc/cpuinfo's first processor ("name\t: value"); -1 when missing.
long CpuField(const CString& text, const char* name) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) break;  // the first processor's block ends here
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The name is followed by tabs up to the colon. They are trimmed so that the whole name can be
    // compared: "model" must not match the line "model name".
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    // strtol skips the blank after the colon and stops at the first character that is no digit; a
    // value without a number reads as 0.
    if (key == name) return std::strtol(line.c_str() + colon + 1, nullptr, 10);
  }
  return -1;
}

// Device fields need not end in a null: the text runs to the first null or, without one, to the
// full size of the field.
CString Fixed(const char* field, size_t size) {
  CString text(field, strnlen(field, size));
  return text;
}

CString ProgramPath() {
  char path[4096];
  // readlink writes no closing null, so the text is made from the returned length; a failure gives
  // an empty path.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? CString(path, size_t(n)) : CString();
}

}  // namespace

CString ProcessorText(const CString& cpuinfo) {
  const long level = CpuField(cpuinfo, "cpu family");
  const long model = CpuField(cpuinfo, "model");
  const long stepping = CpuField(cpuinfo, "stepping");
  if (level < 0 || model < 0 || stepping < 0) return "unknown";
  // Model and stepping are packed into one byte each, the model in the upper one. Family 6, model
  // 158, stepping 10 gives 0x9E0A and prints "Pentium Pro / II Model 9e Stepping a".
  const unsigned revision = unsigned(model & 0xFF) << 8 | unsigned(stepping & 0xFF);
  const unsigned high = revision >> 8, low = revision & 0xFF;
  switch (level) {
    case 3:
    case 4:
      // With a model byte of FF the lower byte holds both parts: B3 gives model letter B and
      // stepping 3.
      if (high == 0xFF)
        return ReportFormat("%u86 Model %c Stepping %x", unsigned(level), char('A' + (int(low >> 4) - 10)), low & 0xF);
      // Otherwise the model becomes a letter counted from A: family 4, model 4, stepping 3 prints
      // "486 Stepping E 3".
      return ReportFormat("%u86 Stepping %c %x", unsigned(level), char('A' + high), low);
    case 5:
      return ReportFormat("Pentium Model %hx Stepping %hx", (unsigned short)high, (unsigned short)low);
    case 6:
      return ReportFormat("Pentium Pro / II Model %hx Stepping %hx", (unsigned short)high, (unsigned short)low);
    default:
      return ReportFormat("Level %d Model %hx Stepping %hx", int(level), (unsigned short)high, (unsigned short)low);
  }
}

CString CurrentRecorderSection() {
  _q9recengdevice* device = GetSelectedRecorder();
  // Remembers whether the selection was made here, so that a recorder selected before the call
  // stays selected after it.
  const bool selectedHere = !device && SelectCurrentRecorder() != 0;
  if (selectedHere) device = GetSelectedRecorder();
  if (!device) return {};
  CString text = "\n#Current Recorder#\n";
  _RECORDER_EX* info = nullptr;
  if (Q9RE_GetRecorderInfo(PackedRecorderId(*device), &info) == 0 && info) {
    text += ReportFormat("%s at Host %d ID %d LUN %d - %8s %16s %4s\n", Fixed(device->name, sizeof device->name).c_str(),
                   device->host, device->target, device->lun, Fixed(info->vendor, sizeof info->vendor).c_str(),
                   Fixed(info->product, sizeof info->product).c_str(),
                   Fixed(info->revision, sizeof info->revision).c_str());
    // The speed mask goes first; the plain speeds stand in when it is 0.
    const DWORD speeds = info->speedMask ? info->speedMask : info->speeds;
    text += ReportFormat("F1:%08x F2:%08x S:%08x B:%08x\n", info->writeModes, info->features, speeds, DWORD(info->bufferKb));
  } else {
    // Without the recorder's details the line still gives its name and address.
    text += ReportFormat("%s at Host %d ID %d LUN %d\n", Fixed(device->name, sizeof device->name).c_str(), device->host,
                   device->target, device->lun);
  }
  // The recorder's driver is part of the program itself.
  const CString program = ProgramPath();
  CString version;
  GetModuleVersionInfo("tessaro", &version, nullptr, nullptr);
  text += program + " " + version + "\n";
  if (selectedHere) DeselectRecorder();
  return text;
}

CString DiscOptionsSection(const WRITE_JOB_PARAM& param, const DiscSnapshot& snapshot) {
  CString text = "\n#Disc Options#\n";
  const struct {
    DWORD bit;
    const char* name;
  } options[] = {{DISCOPT_KEEP, "KEEP|"},     {DISCOPT_TSTWR, "TSTWR|"}, {DISCOPT_TSTONLY, "TSTONLY|"},
                 {DISCOPT_IMGONLY, "IMGONLY|"}, {DISCOPT_CLSDSC, "CLSDSC|"}, {DISCOPT_DAO, "DAO|"},
                 {DISCOPT_NOOTF, "NOOTF|"},   {DISCOPT_CDXTRA, "CDXTRA|"}, {DISCOPT_NOCLS, "NOCLS|"},
                 {DISCOPT_CDI, "CDI|"}};
  for (const auto& o : options)
    if (param.discOptions & o.bit) text += o.name;
  text += "\n";
  // A write position of -1 prints as "none" through ReportTime.
  text += ReportFormat("SizeReq: %s, WritePos %s\n", Time(LONG(param.sizeRequired)).c_str(), Time(param.writePosition).c_str());
  text += ReportFormat("Speed: %02d, Copies: %02d\n", SpeedMultiplier(param.speed), param.copies);
  if (!snapshot.valid) return text;
  const _DISC_EX& d = snapshot.disc;
  text += "\n#Disc in Recorder#\nDisc Type: ";
  text += GetMediaTypeName(d.mediumType);
  text += ", ";
  text += d.discSize == 0 ? "12cm " : d.discSize == 1 ? "8cm " : "unknown Disc size ";
  // A0 holds the disc's first track number.
  const unsigned a0 = snapshot.tracks.empty() ? 1u : snapshot.tracks.front().trackNumber;
  text += ReportFormat("\nA0: %02x", a0);
  text += ReportFormat(" current LO: (%s), Outermost LO: (%s), NRA: (%s)\n", Time(d.currentLeadOut).c_str(),
                 Time(d.leadOut).c_str(), Time(d.nextWritable).c_str());
  text += ReportFormat("%d Sessions (%d finished), %d Tracks\n", d.sessions, d.completeSessions, d.tracks);
  for (size_t k = 0; k < snapshot.tracks.size(); ++k) {
    const _DISC_TRACK_EX& t = snapshot.tracks[k];
    // Only the last track of an open disc has room after it.
    const bool open = k + 1 == snapshot.tracks.size() && d.nextWritable > 0;
    // For the other tracks NRA repeats the track's end and Free is 0. With a next writable block
    // of 10000 and a lead-out at 330000, the last track shows 320000 free blocks.
    const LONG nra = open ? d.nextWritable : t.end;
    const long free = open && d.leadOut > d.nextWritable ? long(d.leadOut - d.nextWritable) : 0L;
    text += ReportFormat("%02d: Ses %02d Start %s Stop %s Ctl %02x NRA %s Free %ld\n", t.trackNumber, t.sessionNumber,
                   Time(t.start).c_str(), Time(t.end).c_str(), t.flags, Time(nra).c_str(), free);
  }
  return text;
}

CString ScsiConfigSection() {
  CString text = "\n#SCSI Config#\n";
  // Both transports list the SCSI layer's adapters: each adapter is listed once.
  std::set<unsigned> listed;
  for (HOST_ADAPTER* list : {HvlAdapters(), PlainAdapters()}) {
    // The guard starts afresh for each list and ends the walk after 64 adapters, even if the list
    // is circular.
    int guard = 0;
    for (const HOST_ADAPTER* a = list; a && ++guard <= 64; a = a->next) {
      // insert tells whether the number was new; an adapter seen in the first list is skipped in
      // the second.
      if (!listed.insert(unsigned(a->number)).second) continue;
      text += ReportFormat("Host %u: %s %.16s (HAID:%u, Flags: %x)\n", unsigned(a->number),
                     Fixed(a->identifier, sizeof a->identifier).c_str(),
                     Fixed(a->managerId, sizeof a->managerId).c_str(), unsigned(a->scsiId), unsigned(a->flags));
      for (BYTE target = 0; target < 16; ++target) {
        // The adapter's own ID is no device to query.
        if (target == a->scsiId) continue;
        // Cleared for each target, so a short answer cannot show text left from the target before.
        BYTE inquiry[44] = {};
        // An adapter with flags of 0 is asked through ASPI, another through HVL; the arguments are
        // the same, always for LUN 0.
        const DWORD code = a->flags == 0 ? AspiInquiry(0, 0, a->number, target, 0, inquiry, sizeof inquiry)
                                         : HvlInquiry(0, 0, a->number, target, 0, inquiry, sizeof inquiry);
        if (!ScsiResultOk(code)) continue;
        // Vendor, product and revision stand at bytes 8, 16 and 32 of the INQUIRY answer. The
        // lower five bits of byte 0 are the device type: 05 prints as 5, a CD or DVD drive.
        text += ReportFormat("\tID %u: %8s %16s %4s (%u) ", unsigned(target),
                       Fixed(reinterpret_cast<char*>(inquiry + 8), 8).c_str(),
                       Fixed(reinterpret_cast<char*>(inquiry + 16), 16).c_str(),
                       Fixed(reinterpret_cast<char*>(inquiry + 32), 4).c_str(), unsigned(inquiry[0] & 0x1F));
        const std::string letter = GetDriveLetterFromSCSIId(a->number, target, 0);
        if (!letter.empty()) text += "DLA:" + letter;
        text += "\n";
      }
      text += "\n";
    }
  }
  return text;
}
