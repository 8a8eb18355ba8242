/*
 * Answers small questions about the program, the system and its running instances, and holds a few
 * helpers for memory, sorting and SCSI requests. The two module version functions register the
 * program's own record before they look one up. GetOsVersionInfo collects the system's answers and
 * leaves the choice between them to OsVersionFrom. Instances find each other through numbered
 * named mutexes: MarkRunningInstance holds one, CountRunningInstances counts them, and
 * SetInstanceAffinity turns the count into a processor.
 */
#include "SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "ResStrings.h"
#include "ipc.h"

namespace {

constexpr const char* kInstanceMarkPrefix = "TessaroMainWndClass#";
constexpr int kMaxInstanceMarks = 64;

std::string InstanceMarkName(int slot) { return kInstanceMarkPrefix + std::to_string(slot); }

// The static initializer makes the registration happen once, even with several threads, however
// often the lookups call this.
void RegisterOwnVersionRecord() {
  static const bool registered =
      osinfo::RegisterVersionRecord(osinfo::ProductVersionRecord("tessaro", "Tessaro"));
  (void)registered;
}

// Leading "a.b.c" numbers of a kernel release such as "6.1.0-13-amd64" (missing parts are 0).
CString KernelVersionText(const std::string& release) {
  // "6.1.0-13-amd64" stops at the first '-' and gives 6.1.0; "6.1-rc2" stops after two numbers and
  // gives 6.1.0 as well, the last part keeping its 0.
  unsigned long parts[3] = {0, 0, 0};
  const char* p = release.c_str();
  for (int i = 0; i < 3 && *p; ++i) {
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
    if (end == p) break;
    parts[i] = v;
    p = end;
    if (*p != '.') break;
    ++p;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu", parts[0], parts[1], parts[2]);
  return text;
}

}  // namespace

BOOL GetModuleVersionInfo(const char* file, CString* version, CString* legal, CString* description) {
  if (version) version->clear();
  if (legal) legal->clear();
  if (description) description->clear();
  RegisterOwnVersionRecord();
  osinfo::VersionRecord record;
  if (!file || !osinfo::FindVersionRecord(file, record)) return 0;
  // The version text alone does not raise the result: a record with neither legal text,
  // description nor pre-release mark fills version and still returns 0.
  BOOL result = 0;
  if (version) {
    char text[128];
    // The resource text is used as the printf format, so a translation must keep four unsigned
    // conversions in this order. Numbers 1, 2, 3, 4 give "Version 1.23.004" with the default.
    CString format = LoadResString(kIdsVersionFormat);
    if (format.empty()) format = "Version %u.%u%u.%03u";
    std::snprintf(text, sizeof text, format.c_str(), record.fileVersion[0], record.fileVersion[1],
                  record.fileVersion[2], record.fileVersion[3]);
    *version = text;
  }
  if (record.prerelease) {
    if (version) *version += " (Beta)";
    result = 1;
  }
  if (!record.legalCopyright.empty()) {
    if (legal) *legal = record.legalCopyright;
    result = 1;
  }
  if (!record.fileDescription.empty()) {
    if (description) *description = record.fileDescription;
    result = 1;
  }
  return result;
}

CString ModuleVersionNumber(const char* file) {
  RegisterOwnVersionRecord();
  osinfo::VersionRecord record;
  if (!file || !osinfo::FindVersionRecord(file, record)) return CString();
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u%u.%03u", record.fileVersion[0], record.fileVersion[1], record.fileVersion[2],
                record.fileVersion[3]);
  return CString(text) + (record.prerelease ? " (Beta)" : "");
}

void OsVersionFrom(const osinfo::KernelInfo* kernel, const osinfo::OsRelease* release, CString& id,
                   CString& name, CString& version, CString* extra) {
  if (!kernel && !release) return;
  id = "LINUX";
  if (release && !release->prettyName.empty()) {
    name = release->prettyName;
  } else if (release && !release->name.empty()) {
    name = release->name;
  } else if (kernel && !kernel->sysname.empty()) {
    name = kernel->sysname;
  }
  if (kernel) version = KernelVersionText(kernel->release);
  // Once a release record is given, extra is overwritten even if both of its texts are empty.
  if (extra && release) *extra = !release->version.empty() ? release->version : release->versionId;
}

void GetOsVersionInfo(CString& id, CString& name, CString& version, CString* extra) {
  osinfo::KernelInfo kernel;
  osinfo::OsRelease release;
  bool haveKernel = osinfo::GetKernelInfo(kernel);
  bool haveRelease = osinfo::ReadOsRelease(release);
  OsVersionFrom(haveKernel ? &kernel : nullptr, haveRelease ? &release : nullptr, id, name, version, extra);
}

int ChooseInstanceProcessor(int otherInstances, const std::vector<int>& allowed) {
  if (allowed.size() < 2) return -1;
  int count = otherInstances < 1 ? 1 : otherInstances;
  int processors = int(allowed.size());
  // With allowed processors {0, 2, 4, 6}, a count of 3 gives k = 3 and processor 4; a count of 5
  // wraps to k = 1 and processor 0. The result is an entry of the list, not its index.
  int k = (count - 1) % processors + 1;
  return allowed[size_t(k - 1)];
}

int CountRunningInstances() {
  int count = 0;
  // All slots are tried because an instance that ended can leave a gap below those still held. Any
  // existing mark counts, with no test for whose it is.
  for (int slot = 0; slot < kMaxInstanceMarks; ++slot) {
    if (ipc::NamedMutex::Exists(InstanceMarkName(slot))) ++count;
  }
  return count;
}

void MarkRunningInstance() {
  // The lock keeps two threads from taking a slot each, and the static pointer holds the mutex
  // after the function returns.
  static std::mutex lock;
  static std::unique_ptr<ipc::NamedMutex> mark;
  std::lock_guard<std::mutex> guard(lock);
  if (mark) return;
  for (int slot = 0; slot < kMaxInstanceMarks; ++slot) {
    bool existed = false;
    auto candidate = ipc::NamedMutex::Create(InstanceMarkName(slot), &existed);
    if (!candidate) return;
    // A mutex that already existed belongs to another instance; the candidate is released and the
    // next slot tried. When all are taken, the process stays unmarked.
    if (!existed) {
      mark = std::move(candidate);
      return;
    }
  }
}

void SetInstanceAffinity() {
  // A result of -1 leaves the process's processors as they are.
  int cpu = ChooseInstanceProcessor(CountRunningInstances(), osinfo::AllowedProcessors());
  if (cpu >= 0) osinfo::BindProcessToProcessor(cpu);
}

// Zero bytes are raised to one, so a null result means that the allocation failed.
void* GlobalAllocZero(UINT /*flags*/, DWORD bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void* GlobalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

std::unique_ptr<DWORD[]> CopyDWordArrayData(const std::vector<DWORD>& array, int count) {
  // The sign is tested before the cast, since a negative count would become a huge size. The array
  // has at least one element, so the returned pointer is not null even for an empty copy.
  size_t n = count < 0 ? 0 : std::min(size_t(count), array.size());
  auto copy = std::make_unique<DWORD[]>(n ? n : 1);
  if (n) std::memcpy(copy.get(), array.data(), n * sizeof(DWORD));
  return copy;
}

int CompareItemDataDescending(LPARAM first, LPARAM second, LPARAM /*sortParam*/) {
  // Comparing instead of subtracting avoids overflow and the loss of high bits in the int result:
  // 5 and 9 give 1, so 9 sorts first.
  return (second > first) - (second < first);
}

SCSI_REQUEST* InitScsiRequest(SCSI_REQUEST* request, const BYTE* cdbTemplate, BYTE hostAdapter, BYTE target,
                              BYTE lun, BYTE direction, BYTE* sense, WORD senseLength, void* data,
                              DWORD dataLength) {
  request->status = 0;
  request->hostAdapter = hostAdapter;
  request->target = target;
  request->lun = lun;
  request->direction = direction;
  request->senseLength = senseLength;
  // Only the pointers are stored, so the sense and data buffers must outlive the use of the
  // request.
  request->sense = sense;
  request->data = data;
  request->dataLength = dataLength;
  request->flags = 0;
  request->completion = nullptr;
  request->reserved[0] = request->reserved[1] = 0;
  request->timeout = 0;
  std::memset(request->cdb, 0, sizeof request->cdb);
  BYTE length = cdbTemplate ? cdbTemplate[0] : 0;
  if (length > kMaxCdbLength) length = 0;  // refused: no transport sends an empty command
  request->cdbLength = length;
  if (length) std::memcpy(request->cdb, cdbTemplate + 1, length);
  // LUN 3 becomes 0x60; the OR leaves the template's low five bits of that byte as they were.
  if (length) request->cdb[1] |= BYTE((lun & 0x07) << 5);
  return request;
}
