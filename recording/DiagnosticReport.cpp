/*
 * Collects the state of a write and of the machine into one text and stores it as the report file.
 * DiagnosticReportText builds the text from top to bottom: header, failure record, track list,
 * sections taken from the report's section functions, system summary, component files, footer.
 * BuildDiagnosticReport checks the path and its folder before it has the text made and handed to
 * WriteReportFile. Both functions read the path from the settings, so BuildDiagnosticReportAt
 * needs only to swap that setting for the length of its call.
 */
#include "DiagnosticReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CDJob.h"
#include "ComponentList.h"
#include "DiagnosticReportHook.h"
#include "DiagnosticReportSections.h"
#include "DiscSnapshot.h"
#include "PathStrings.h"
#include "RecorderList.h"
#include "RegularFile.h"
#include "ReportFileWrite.h"
#include "ResStrings.h"
#include "SharedFolderNotice.h"
#include "SystemFacts.h"
#include "SystemInfo.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WriteJob.h"
#include "aspi.h"
#include "recjob.h"

namespace {

CString ReportBlockTime(DWORD blocks) { return ReportTime(LONG(blocks)); }

// Each name carries its own "|", so the names are simply strung together: a raw track that starts
// a session gives "RAW|SESSION|".
CString TrackFlags(const ZEB_TRACKINFO& r) {
  CString text;
  const struct {
    DWORD bit;
    const char* name;
  } flags[] = {{TF_COPYPR, "COPYPR|"}, {TF_PREEMP, "PREEMP|"}, {TF_RAW, "RAW|"}};
  for (const auto& f : flags)
    if (r.dwFlags & f.bit) text += f.name;
  // Yellow is compared as a value of the whole colour field and comes before the test of the red
  // bit, so a yellow track is never listed as red.
  if ((r.dwFlags & TF_COLOR_MASK) == TF_YELLOW) text += "YELLOW|";
  else if (r.dwFlags & TF_RED) text += "RED|";
  const bool oversize = GetAppSettings().m_allowOversize != 0;
  const struct {
    DWORD bit;
    const char* name;
  } more[] = {{TF_DEFER, "DEFER|"},   {TF_OTF, "OTF|"},         {TF_PREGAP, "PREGAP|"},
              {TF_SESSION, "SESSION|"}, {TF_FILESYS, "FILESYS|"}, {TF_MAKE_CDI, "MAKE_CDI|"},
              {TF_WRPRE, "WRPRE|"},   {TF_DSCCHG, "DSCCHG|"},   {TF_OVRLEN, "OVRLEN|"},
              {TF_DVD, "DVD|"},       {TF_DAORAW, "DAORAW|"}};
  // The overlength flag is named only while the settings allow oversize; the other flags are named
  // whenever their bit is set.
  for (const auto& f : more)
    if ((r.dwFlags & f.bit) && (f.bit != TF_OVRLEN || oversize)) text += f.name;
  return text;
}

// The text of the record's first name option, or empty.
CString FirstNameOption(const ZEB_TRACKINFO& r) {
  // The walk ends after 1000 options, so a list linked into a circle cannot hang the report.
  int guard = 0;
  for (const ZEB_TRACKOPTION* o = r.pOptions; o && ++guard <= 1000; o = o->pNext)
    if (o->dwKind == TOK_NAME) return GetTrackOptionName(o);
  return {};
}

// The file a failed write read the track from.
CString TrackFileName(const ZEB_TRACKINFO& r, int index, const WRITE_JOB_PARAM* write) {
  // A temporary file comes first, unless the build went straight into the image names; then the
  // image, then the source file of a raw track. An index beyond either name list reads as an empty
  // name and falls through to the next choice.
  if (write && index < write->trackCount) {
    const CString& image = size_t(index) < write->imageNames.size() ? write->imageNames[size_t(index)] : CString();
    const CString& temp = size_t(index) < write->tempNames.size() ? write->tempNames[size_t(index)] : CString();
    if (!temp.empty() && !write->buildIntoImageNames) return ShownTempNames(temp);
    if (!image.empty()) return image;
  }
  if ((r.dwFlags & TF_RAW) && r.szSourceFile[0])
    return CString(r.szSourceFile, strnlen(r.szSourceFile, sizeof r.szSourceFile));
  return "-NONE-";
}

// The start of /proc/cpuinfo (the first processor's block is all the report reads).
CString CpuInfoText() {
  std::string text;
  const RegularFileStatus status = ReadRegularFile("/proc/cpuinfo", 1 << 16, text);
  // A text longer than the 64 KB limit is as good as a complete one, since the first processor's
  // block stands at its start.
  return status == RegularFileStatus::kOk || status == RegularFileStatus::kTooLarge ? text : std::string();
}

}  // namespace

CString DiagnosticReportText(const RECJOB_ERROR* error) {
  const CString path = GetAppSettings().m_errorReportFile;
  CString text;
  text += ReportHeaderLine(path);

  if (error) {
    text += ReportFormat("Error %08x:%08x writing block %08x in Disc %02x Copy %02x, Track %02x\n", error->code,
                   error->code2, error->block, error->disc, error->copy, error->track);
    text += ReportFormat("BID: %08x BOD: %08x\n", error->bid, error->bod);
    text += CString(error->message, strnlen(error->message, sizeof error->message)) + "\n";
    text += CString(error->detail, strnlen(error->detail, sizeof error->detail)) + "\n";
  }

  const WRITE_JOB_PARAM* write = GetCurrentWrite();
  text += "\n#Track list#\n";
  const ZEB_TRACKINFO* table = GetTrackTable();
  // Without a track table the count is 0 and the heading stands alone.
  const int count = table ? GetTrackTableCount() : 0;
  int disc = 0, track = 1;
  for (int i = 0; i < count; ++i) {
    const ZEB_TRACKINFO& r = table[i];
    // Both steps belong to the condition: the disc number rises and the tracks count from 1 again.
    // The first record never raises it, so the first disc is D0.
    if (i > 0 && (r.dwFlags & TF_NEWDISC)) ++disc, track = 1;
    // A lead-in at the start of a disc shows as track 0 and uses up no number: a lead-in and two
    // tracks give T0, T1, T2.
    const int shown = (r.dwFlags & TF_LEADIN) && track == 1 ? 0 : track;
    const CString type = r.pJob ? r.pJob->GetTypeDisplayName() : CString();
    text += ReportFormat("%02x: D%d T%d %5s DM %02x SC %x %08x %10s, %s\n", i, disc, shown, GetTrackModeName(r.wTrackMode),
                   r.wDataMode, r.bSubMode, r.dwLength, type.c_str(), FirstNameOption(r).c_str());
    text += "---> " + TrackFlags(r);
    if (error) text += "\n---> Img:" + TrackFileName(r, i, write);
    // Indices are printed five to a line, so I00 to I04 share the first and I05 opens the second.
    // At most 99 are shown, and none when the record has no index table.
    for (int k = 0; k < r.wIndexCount && k < 99 && r.pIndices; ++k) {
      if (k % 5 == 0) text += "\n--->";
      text += ReportFormat("I%02d: %s ", k, ReportBlockTime(r.pIndices[k]).c_str());
    }
    text += "\n";
    if (r.dwFlags & TF_PREGAP) text += "P: " + ReportBlockTime(r.dwPregap) + "\n";
    // The precision stops the read at 12 characters, whether or not a null follows them.
    if (r.szISRC[0]) text += ReportFormat("ISRC: %.12s\n", r.szISRC);
    if (shown != 0) ++track;
  }

  const char* aspi = GetAspiDllName();
  const char* helper = GetSessionManagerDllName();
  // A null name is printed as an empty one, because "%s" must not be given a null pointer.
  text += ReportFormat("\n\n#DXLAL/DXLTC Info:#\nASPI DLL: %s\nDXL Helper DLL: %s\n", aspi ? aspi : "", helper ? helper : "");
  text += ListCdDrives();
  text += CurrentRecorderSection();
  // These options describe a failed write, so they need both the error and the write that is still
  // current.
  if (error && write) text += DiscOptionsSection(*write, GetDiscSnapshot());

  text += ReportFormat("\n#Dirs#\nImgDir: %s\nTempDir: %s\n", GetAppSettings().m_imageFolder.c_str(),
                 TempFolderShownName(GetAppSettings().m_tempFolder).c_str());

  MemoryStatus memory;
  GetMemoryStatus(memory);
  text += "\n#System Summary#\n";
  text += ReportFormat("Physical Memory: Total %llu KB, Available %llu KB\n", memory.totalPhysical / 1024,
                 memory.availablePhysical / 1024);
  text += ReportFormat("Pagefile Memory: Total %llu KB, Available %llu KB\n", memory.totalPage / 1024,
                 memory.availablePage / 1024);
  text += ReportFormat("Memory Load %u%%\n", memory.load);
  // The library may answer 0 when it cannot tell the number; the line then reads "0 Processors".
  const unsigned processors = std::thread::hardware_concurrency();
  text += ReportFormat("%u Processor%s: ", processors, processors == 1 ? "" : "s");
  text += ProcessorText(CpuInfoText());
  CString id, name, osVersion, extra;
  GetOsVersionInfo(id, name, osVersion, &extra);
  text += ReportFormat("\nOperating System: %s Version %s %s\n", name.c_str(), osVersion.c_str(), extra.c_str());

  text += ScsiConfigSection();

  text += "\n#Files#\n";
  for (const ComponentRecord& c : CollectComponentFiles())
    text += ReportFormat("%-12s, %s, %s, %s\n", c.name.c_str(), c.version.c_str(), c.date.c_str(), c.description.c_str());
  text += ReportFooterLine(path);
  return text;
}

bool BuildDiagnosticReport(const RECJOB_ERROR* error, CString* failure) {
  const CString path = GetAppSettings().m_errorReportFile;
  if (path.empty()) {
    if (failure) *failure = std::strerror(ENOENT);
    return false;
  }
  // The default folder is made on first use, the user's own: nothing is written into one that is not.
  const CString state = UserStateFolder();
  // The slash is part of the comparison, so a folder whose name merely begins like the state
  // folder does not match. errno is tested right after the failed call, before anything can change
  // it. Only EACCES ends here; after another failure the write is still tried and gives its own
  // reason.
  if (!state.empty() && path.compare(0, state.size() + 1, state + "/") == 0 && !CreateUserStateFolder() &&
      errno == EACCES) {
    if (failure) *failure = OwnFolderRefusalText(state);
    return false;
  }
  return WriteReportFile(path, DiagnosticReportText(error), failure);
}

bool BuildDiagnosticReportAt(const RECJOB_ERROR* error, const CString& path, CString* failure) {
  // The swap must live until the report is written, as both the header and the target file take
  // the path from the settings.
  ScopedReportPath swap(path);
  return BuildDiagnosticReport(error, failure);
}

void RegisterDiagnosticReport() {
  // No error record is passed, so this report has neither the failure lines nor the disc options.
  GetDiagnosticReportWriter() = [](CString& failure) { return BuildDiagnosticReport(nullptr, &failure); };
}
