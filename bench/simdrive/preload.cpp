// libsimdrive.so: with SIMDRIVE_DISC=DISC preloaded into a program, the device path SIMDRIVE_DEV
// (default /dev/sr9) looks like an optical recorder to the program's open, stat and ioctl calls, and its
// SG_IO and CD-ROM ioctls reach a simulated recorder whose medium is DISC. SIMDRIVE_TRACE=1 lists every
// command and unknown ioctl on standard error. SIMDRIVE_FAULTS injects faults (see ParseFaults), and
// TESSARO_SIMULATED_PACE=F gives the recorder a drive's pace times F, as the program's recorders take them
// (unset: everything at once), and TESSARO_SIMULATED_ANSWER_DELAY=S makes it take S seconds to answer each
// command. SIMDRIVE_OPEN_DELAY=S makes its node take S seconds to open.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimRecorder.h"

namespace {

// Descriptors from this number on have no slot in the tables, and IsFake answers false for them.
constexpr int kMaxFd = 4096;
// Marks the descriptors that OpenFake handed out. The wrappers look here to choose between the
// simulated drive and the next library's function.
std::atomic<bool> g_fake[kMaxFd];
// The file position of a fake descriptor, used by read and lseek; pread brings its own offset and
// leaves this alone.
off_t g_offset[kMaxFd];
// Guards the one-time creation of the recorder in Recorder.
std::mutex g_mutex;
std::unique_ptr<simrec::SimRecorder> g_recorder;
// Set before loading, so a disc file that cannot be loaded is tried and reported once, and later
// opens fail without another attempt.
bool g_tried = false;

const char* DevicePath() {
  const char* dev = getenv("SIMDRIVE_DEV");
  return dev && *dev ? dev : "/dev/sr9";
}
// Takes the digits at the end of the path: /dev/sr9 gives 9, and a path without any gives 0.
int DeviceMinor() {
  const char* p = DevicePath();
  size_t n = strlen(p);
  while (n && p[n - 1] >= '0' && p[n - 1] <= '9') --n;
  return atoi(p + n);
}
bool Tracing() {
  const char* t = getenv("SIMDRIVE_TRACE");
  return t && *t == '1';
}
// Compares the text of the path only, so a link or a relative path to the device is not
// recognised. Without SIMDRIVE_DISC nothing matches and calls pass through.
bool IsDevice(const char* path) {
  // Reading the pointer through this copy keeps the null test: the compiler may otherwise drop it,
  // because the C library declares these path parameters as never null.
  const volatile char* p = path;  // callers may pass null despite the declarations
  return p && getenv("SIMDRIVE_DISC") && strcmp(path, DevicePath()) == 0; }
// Another drive node (/dev/srN, /dev/sgN, /dev/scdN): hidden while the simulated drive is presented, so a
// program that looks for drives finds the simulated one only and never reaches a real drive.
bool IsOtherDrive(const char* path) {
  const volatile char* p = path;
  if (!p || !getenv("SIMDRIVE_DISC") || strcmp(path, DevicePath()) == 0) return false;
  for (const char* family : {"/dev/sr", "/dev/sg", "/dev/scd"}) {
    const size_t n = strlen(family);
    // A digit must follow the family name, so /dev/sr1 is hidden while a longer name such as
    // /dev/srx is left to the system.
    if (strncmp(path, family, n) == 0 && path[n] >= '0' && path[n] <= '9') return true;
  }
  return false;
}
// The error of a path that does not exist, so a probing program moves on as if no such drive were
// installed.
int Hidden() {
  errno = ENOENT;
  return -1;
}
// The range is tested first because the descriptor comes straight from the program and may be -1
// or beyond the table.
bool IsFake(int fd) { return fd >= 0 && fd < kMaxFd && g_fake[fd]; }

// Creates the recorder at the first call and returns the same one afterwards, or null when the
// disc could not be loaded. Faults, pace and answer delay are read from the environment at that
// moment, so later changes to them have no effect.
simrec::SimRecorder* Recorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_tried) {
    g_tried = true;
    auto recorder = std::make_unique<simrec::SimRecorder>();
    std::string error;
    if (recorder->Load(getenv("SIMDRIVE_DISC"), error)) {
      std::vector<simrec::Fault> faults;
      if (const char* f = getenv("SIMDRIVE_FAULTS"); f && simrec::ParseFaults(f, faults))
        for (const simrec::Fault& fault : faults) recorder->InjectFault(fault);
      if (const char* pace = getenv("TESSARO_SIMULATED_PACE"); pace && *pace) {
        char* end = nullptr;
        const double factor = strtod(pace, &end);
        // The whole text must be a number within range: 2.5 is taken, while 2x, -1 or 2000 leaves
        // the pace as it was.
        if (end && !*end && factor >= 0 && factor <= 1000) recorder->SetPace(factor);
      }
      if (const char* delay = getenv("TESSARO_SIMULATED_ANSWER_DELAY"); delay && *delay) {
        char* end = nullptr;
        const double seconds = strtod(delay, &end);
        // The delay is rounded to the nearest millisecond, so 0.25 becomes 250 ms. Unreadable
        // values and those outside 0 to 600 are ignored.
        if (end && !*end && seconds >= 0 && seconds <= 600)
          recorder->SetAnswerDelay(std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5)));
      }
      // Handed over only after a successful load with its settings made, so callers never see a
      // half-prepared recorder.
      g_recorder = std::move(recorder);
    } else {
      fprintf(stderr, "libsimdrive: %s\n", error.c_str());
    }
  }
  return g_recorder.get();
}

template <typename F>
F Next(const char* name) {
  // RTLD_NEXT looks for the name in the libraries after this one. An ordinary call from a wrapper
  // would find the wrapper again and recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// SIMDRIVE_READONLY=1: the device node may only be opened for reading, and the system then refuses the
// commands that change the medium, as it does for a drive node the user may only read.
bool ReadOnlyNode() {
  const char* value = getenv("SIMDRIVE_READONLY");
  return value && *value == '1';
}

// The SCSI commands to format, write, flush the cache, reserve a track, select mode pages, close a
// track or session, send a cue sheet and blank. FakeIoctl refuses them over SG_IO when the node is
// read-only.
bool ChangesMedium(uint8_t opcode) {
  switch (opcode) {
    case 0x04: case 0x2A: case 0x35: case 0x53: case 0x55: case 0x5B: case 0x5D: case 0xA1: case 0xAA:
      return true;
    default:
      return false;
  }
}

// Declared ahead because OpenFake sends a command through it.
simrec::ScsiOutcome KernelRun(const uint8_t* cdb, int cdbLength, simrec::DataDir dir, uint8_t* data, uint32_t length);

// Gives the program a descriptor for the simulated drive, or -1 with errno set when there is no
// disc file to work with or the node is read-only and writing was asked for.
int OpenFake(int flags) {
  if (!Recorder()) {
    errno = ENOMEDIUM;
    return -1;
  }
  // Only the access mode is compared, so O_RDONLY together with O_NONBLOCK still opens a read-only
  // node.
  if (ReadOnlyNode() && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  // An empty memory file supplies a real descriptor number from the kernel, which cannot clash
  // with the program's other open files. Its contents are never used; the wrappers catch the calls
  // by its number.
  int fd = static_cast<int>(syscall(SYS_memfd_create, "simdrive", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0));
  if (fd >= 0 && fd < kMaxFd) {
    g_fake[fd] = true;
    // The kernel reuses descriptor numbers, so the position left by an earlier open must not carry
    // over.
    g_offset[fd] = 0;
  }
  // The system's driver checks for a changed medium when the node is opened: the unit attention of a disc
  // that went in is taken there, not by the program's first command.
  const uint8_t tur[6] = {};
  // The outcome is ignored, so the node also opens when the drive holds no ready disc.
  KernelRun(tur, 6, simrec::DataDir::kNone, nullptr, 0);
  return fd;
}

// Describes a block device with major number 11, which Linux gives to SCSI CD-ROM drives, and the
// minor from the path: 11:9 for the default device. Programs that identify drives by device number
// rely on this pair.
void FillStat(struct stat* st) {
  memset(st, 0, sizeof *st);
  st->st_mode = S_IFBLK | 0660;
  st->st_rdev = makedev(11, unsigned(DeviceMinor()));
  st->st_blksize = 2048;
  st->st_nlink = 1;
}

// One command on the recorder; the outcome as SG_IO reports it.
simrec::ScsiOutcome Run(const uint8_t* cdb, int cdbLength, simrec::DataDir dir, uint8_t* data, uint32_t length) {
  // The recorder is there whenever a fake descriptor exists, since OpenFake refuses to hand one
  // out without it.
  simrec::ScsiOutcome out = Recorder()->Execute(cdb, cdbLength, dir, data, length);
  if (Tracing()) {
    fprintf(stderr, "simdrive:");
    for (int i = 0; i < cdbLength; ++i) fprintf(stderr, " %02X", cdb[i]);
    fprintf(stderr, " len %u -> status %u", length, out.status);
    // Prints sense key, additional code and qualifier, which stand at bytes 2, 12 and 13 of
    // fixed-format sense data.
    if (out.status == simrec::kStatusCheck) fprintf(stderr, " sense %X/%02X/%02X", out.sense[2], out.sense[12], out.sense[13]);
    if (cdb[0] == 0x5D || cdb[0] == 0x55)  // cue sheet and mode pages as sent
      for (uint32_t i = 0; i < length && data; ++i) fprintf(stderr, "%s%02X", i % 8 ? " " : "\n  ", data[i]);
    fprintf(stderr, "\n");
  }
  return out;
}

// A command the system's CD-ROM driver sends for an ioctl or a block read: it takes a unit attention (a disc
// that went in) itself and sends the command again.
simrec::ScsiOutcome KernelRun(const uint8_t* cdb, int cdbLength, simrec::DataDir dir, uint8_t* data, uint32_t length) {
  simrec::ScsiOutcome out = Run(cdb, cdbLength, dir, data, length);
  // Sense key 6 is the unit attention. The command is repeated once only, so a second attention
  // reaches the caller. SgIo and SendPacket call Run directly, so there the program sees the
  // attention itself.
  if (out.status == simrec::kStatusCheck && (out.sense[2] & 0x0F) == 0x06) out = Run(cdb, cdbLength, dir, data, length);
  return out;
}

// Runs one command from an SG_IO header and fills in the result fields as the sg driver does.
// Headers of another interface, commands over 16 bytes and scatter lists are refused before
// anything is sent.
int SgIo(sg_io_hdr_t* io) {
  if (!io || io->interface_id != 'S' || io->cmd_len > 16 || io->iovec_count) {
    errno = EINVAL;
    return -1;
  }
  simrec::DataDir dir = io->dxfer_direction == SG_DXFER_TO_DEV ? simrec::DataDir::kOut
                        : (io->dxfer_direction == SG_DXFER_FROM_DEV || io->dxfer_direction == SG_DXFER_TO_FROM_DEV)
                            ? simrec::DataDir::kIn
                            : simrec::DataDir::kNone;
  // A command without a data phase gets length 0 whatever the header says, which also keeps resid
  // from counting bytes that were never asked for.
  uint32_t length = dir == simrec::DataDir::kNone ? 0 : io->dxfer_len;
  simrec::ScsiOutcome out = Run(io->cmdp, io->cmd_len, dir, static_cast<uint8_t*>(io->dxferp), length);
  io->status = out.status;
  // The old masked form is the status shifted right by one, so a check condition, 2, shows as 1.
  io->masked_status = uint8_t(out.status >> 1);
  // Host status 3 is the system's code for a timeout, and driver status 8 says that sense data is
  // present.
  io->host_status = out.timedOut ? 0x03 : 0;
  io->driver_status = out.status == simrec::kStatusCheck ? 0x08 : 0;
  // The bytes not transferred: a request for 96 answered with 36 leaves 60.
  io->resid = int(length - out.transferred);
  io->duration = 1;
  io->info = out.status || out.timedOut ? SG_INFO_CHECK : 0;
  io->sb_len_wr = 0;
  if (out.status == simrec::kStatusCheck && io->sbp && io->mx_sb_len) {
    // Copies no more than the caller's buffer holds and no more than 18 bytes of sense, and
    // reports the length copied.
    io->sb_len_wr = uint8_t(std::min<int>(io->mx_sb_len, 18));
    memcpy(io->sbp, out.sense, io->sb_len_wr);
  }
  // A failed command still returns 0, since with SG_IO the ioctl itself succeeded and the program
  // has to read the status fields.
  return 0;
}

// The CD-ROM driver's packet interface. Unlike SG_IO, a bad status or a timeout makes the ioctl
// itself fail with EIO, with the sense copied if the caller gave a place for it.
int SendPacket(cdrom_generic_command* cgc) {
  simrec::DataDir dir = cgc->data_direction == CGC_DATA_WRITE ? simrec::DataDir::kOut
                        : cgc->data_direction == CGC_DATA_READ ? simrec::DataDir::kIn
                                                               : simrec::DataDir::kNone;
  uint32_t length = dir == simrec::DataDir::kNone ? 0 : cgc->buflen;
  // This interface carries no command length, so it follows from the opcode's top three bits: 0x2A
  // is in group 1 and has 10 bytes, 0xBE in group 5 has 12. The packet size caps the 16-byte
  // group.
  static const uint8_t kLengths[8] = {6, 10, 10, 12, 16, 12, 10, 10};
  simrec::ScsiOutcome out = Run(cgc->cmd, std::min<int>(kLengths[cgc->cmd[0] >> 5], CDROM_PACKET_SIZE), dir, cgc->buffer, length);
  cgc->stat = out.status;
  if (out.status == simrec::kStatusCheck && cgc->sense) memcpy(cgc->sense, out.sense, sizeof(struct request_sense) < 18 ? sizeof(struct request_sense) : 18);
  if (out.status || out.timedOut) {
    errno = EIO;
    return -1;
  }
  return 0;
}

// READ TOC format 0 for the CD-ROM ioctls.
bool Toc(std::vector<uint8_t>& toc, bool msf) {
  // Bit 1 of the second byte asks for addresses as minutes, seconds and frames. Bytes 7 and 8 give
  // 4096 as the allocation length, which must match the buffer.
  uint8_t cdb[10] = {0x43, uint8_t(msf ? 2 : 0), 0, 0, 0, 0, 0, 0x10, 0x00, 0};
  toc.assign(4096, 0);
  return KernelRun(cdb, 10, simrec::DataDir::kIn, toc.data(), 4096).status == 0;
}

// READ CD of blocks from lba with an expected sector type and the fields byte 9 selects, as the system's
// driver sends it for the read ioctls.
bool ReadCd(int lba, int blocks, uint8_t sectorType, uint8_t fields, uint8_t* out, uint32_t bytes) {
  // Made unsigned so that addresses below zero, in the lead-in area, split into the right bytes:
  // -150 becomes FF FF FF 6A.
  const uint32_t a = uint32_t(lba);
  uint8_t cdb[12] = {0xBE, uint8_t(sectorType << 2), uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
                     uint8_t(blocks >> 16), uint8_t(blocks >> 8), uint8_t(blocks), fields, 0, 0};
  return KernelRun(cdb, 12, simrec::DataDir::kIn, out, bytes).status == 0;
}

// CDROMREADMODE1, CDROMREADMODE2 and CDROMREADRAW: the block's address comes as minutes, seconds and frames
// at the start of the buffer, and the buffer receives the block.
int ReadBlockIoctl(unsigned long request, void* arg) {
  auto* msf = static_cast<cdrom_msf*>(arg);
  if (!msf) return (errno = EFAULT), -1;
  // Must be worked out before the buffer is overwritten, as the address and the data share it.
  // 00:02:16 gives 2 * 75 + 16 - 150 = 16.
  const int lba = (msf->cdmsf_min0 * 60 + msf->cdmsf_sec0) * 75 + msf->cdmsf_frame0 - 150;
  const uint32_t bytes = request == CDROMREADMODE1 ? 2048 : request == CDROMREADMODE2 ? 2336 : 2352;
  const uint8_t type = request == CDROMREADMODE1 ? 2 : request == CDROMREADMODE2 ? 3 : 0;
  // The fields must add up to the byte count above: user data alone is 2048, subheader, user data
  // and error correction make 2336, and the full sector with sync and headers is 2352.
  const uint8_t fields = request == CDROMREADMODE1 ? 0x10 : request == CDROMREADMODE2 ? 0x58 : 0xF8;
  // Read into a separate block first, so a failed read leaves the caller's buffer with its address
  // unchanged.
  std::vector<uint8_t> block(bytes);
  if (!ReadCd(lba, 1, type, fields, block.data(), bytes)) return (errno = EIO), -1;
  std::memcpy(arg, block.data(), bytes);
  return 0;
}

// Answers the CD-ROM driver's ioctls by sending the matching commands to the recorder. It returns
// -2 for a request it does not know, which FakeIoctl tells apart from a failure, -1 with errno
// set.
int CdromIoctl(unsigned long request, void* arg) {
  switch (request) {
    case CDROMREADMODE1:
    case CDROMREADMODE2:
    case CDROMREADRAW:
      return ReadBlockIoctl(request, arg);
    case CDROMREADAUDIO: {
      auto* ra = static_cast<cdrom_read_audio*>(arg);
      // One call is limited to 75 frames, a second of sound, and an empty or negative count is
      // refused.
      if (!ra || !ra->buf || ra->nframes < 1 || ra->nframes > 75) return (errno = EINVAL), -1;
      const int lba = ra->addr_format == CDROM_MSF
                          ? (ra->addr.msf.minute * 60 + ra->addr.msf.second) * 75 + ra->addr.msf.frame - 150
                          : ra->addr.lba;
      // Sector type 1 expects audio, whose user data is the full 2352 bytes of a frame.
      if (!ReadCd(lba, ra->nframes, 1, 0x10, ra->buf, uint32_t(ra->nframes) * 2352)) return (errno = EIO), -1;
      return 0;
    }
    case CDROM_DRIVE_STATUS: {
      uint8_t tur[6] = {};
      simrec::ScsiOutcome out = KernelRun(tur, 6, simrec::DataDir::kNone, nullptr, 0);
      if (out.status == 0) return CDS_DISC_OK;
      // Additional sense 3A means no medium, with qualifier 02 for an open tray. 28 means the
      // medium may have changed, so there is a disc.
      if (out.sense[12] == 0x3A) return out.sense[13] == 0x02 ? CDS_TRAY_OPEN : CDS_NO_DISC;
      if (out.sense[12] == 0x28) return CDS_DISC_OK;
      return CDS_DRIVE_NOT_READY;
    }
    case CDROM_DISC_STATUS: {
      std::vector<uint8_t> toc;
      if (!Toc(toc, false)) return CDS_NO_INFO;
      // Byte 5 is the control field of the first track listed, after the 4-byte header. That track
      // alone decides, so a mixed disc beginning with data counts as data.
      return (toc[5] & 0x04) ? CDS_DATA_1 : CDS_AUDIO;
    }
    case CDROMREADTOCHDR: {
      std::vector<uint8_t> toc;
      if (!Toc(toc, false)) {
        errno = EIO;
        return -1;
      }
      auto* hdr = static_cast<cdrom_tochdr*>(arg);
      hdr->cdth_trk0 = toc[2];
      hdr->cdth_trk1 = toc[3];
      return 0;
    }
    case CDROMREADTOCENTRY: {
      auto* entry = static_cast<cdrom_tocentry*>(arg);
      std::vector<uint8_t> toc;
      // The recorder is asked for the address form the caller wants, so the fields can be copied
      // without conversion.
      if (!Toc(toc, entry->cdte_format == CDROM_MSF)) {
        errno = EIO;
        return -1;
      }
      // The length field does not count its own two bytes. Two tracks and the lead-out give 26, so
      // 28 bytes in all: a 4-byte header and three 8-byte entries. The loop also stops at the end
      // of the buffer.
      size_t length = size_t(toc[0] << 8 | toc[1]) + 2;
      for (size_t p = 4; p + 8 <= length && p + 8 <= toc.size(); p += 8) {
        // The lead-out is found the same way, as the entry with track number 0xAA. A number that
        // is not listed falls through to EIO.
        if (toc[p + 2] != entry->cdte_track) continue;
        entry->cdte_adr = toc[p + 1] >> 4;
        entry->cdte_ctrl = toc[p + 1] & 0x0F;
        if (entry->cdte_format == CDROM_MSF) {
          entry->cdte_addr.msf.minute = toc[p + 5];
          entry->cdte_addr.msf.second = toc[p + 6];
          entry->cdte_addr.msf.frame = toc[p + 7];
        } else {
          entry->cdte_addr.lba = int(uint32_t(toc[p + 4]) << 24 | uint32_t(toc[p + 5]) << 16 | uint32_t(toc[p + 6]) << 8 | toc[p + 7]);
        }
        entry->cdte_datamode = (entry->cdte_ctrl & 0x04) ? 1 : 0;
        return 0;
      }
      errno = EIO;
      return -1;
    }
    case CDROMMULTISESSION: {
      auto* ms = static_cast<cdrom_multisession*>(arg);
      // READ TOC format 1 returns the number of the last session in byte 3 and the start of that
      // session's first track in bytes 8 to 11.
      uint8_t cdb[10] = {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0};
      uint8_t data[12] = {};
      bool ok = KernelRun(cdb, 10, simrec::DataDir::kIn, data, 12).status == 0;
      int lba = ok ? int(uint32_t(data[8]) << 24 | uint32_t(data[9]) << 16 | uint32_t(data[10]) << 8 | data[11]) : 0;
      // Set only when the disc has more than one session. A failed command is not reported as an
      // error but looks like a single session at address 0.
      ms->xa_flag = ok && data[3] > 1;
      if (ms->addr_format == CDROM_MSF) {
        // Minutes, seconds and frames count from 150 frames before block 0, so address 0 becomes
        // 00:02:00.
        int a = lba + 150;
        ms->addr.msf.minute = uint8_t(a / 4500);
        ms->addr.msf.second = uint8_t(a / 75 % 60);
        ms->addr.msf.frame = uint8_t(a % 75);
      } else {
        ms->addr.lba = ms->xa_flag ? lba : 0;
      }
      return 0;
    }
    case CDROM_GET_MCN: {  // READ SUB-CHANNEL, media catalogue number
      auto* mcn = static_cast<cdrom_mcn*>(arg);
      uint8_t cdb[10] = {0x42, 0, 0x40, 0x02, 0, 0, 0, 0, 24, 0};
      uint8_t data[24] = {};
      if (!mcn || KernelRun(cdb, 10, simrec::DataDir::kIn, data, sizeof data).status != 0) {
        errno = EIO;
        return -1;
      }
      // Cleared first, so a disc without a number gives an empty string, and the byte after the 13
      // digits ends the text.
      std::memset(mcn->medium_catalog_number, 0, sizeof mcn->medium_catalog_number);
      // The top bit of byte 8 says whether the number that follows is valid.
      if (data[8] & 0x80) std::memcpy(mcn->medium_catalog_number, data + 9, 13);
      return 0;
    }
    case CDROMEJECT:
    case CDROMCLOSETRAY: {
      // START STOP UNIT with 2 ejects the medium, and with 3 loads it and starts the drive.
      uint8_t cdb[6] = {0x1B, 0, 0, 0, uint8_t(request == CDROMEJECT ? 0x02 : 0x03), 0};
      return KernelRun(cdb, 6, simrec::DataDir::kNone, nullptr, 0).status ? (errno = EIO, -1) : 0;
    }
    case CDROM_LOCKDOOR: {
      // The argument is the value itself and not a pointer: zero unlocks the door, anything else
      // locks it.
      uint8_t cdb[6] = {0x1E, 0, 0, 0, uint8_t(reinterpret_cast<uintptr_t>(arg) ? 1 : 0), 0};
      KernelRun(cdb, 6, simrec::DataDir::kNone, nullptr, 0);
      return 0;
    }
    case CDROM_GET_CAPABILITY:
      // A fixed list that does not depend on the disc file or its medium.
      return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION | CDC_MCN |
             CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET | CDC_CD_R | CDC_CD_RW |
             CDC_DVD | CDC_DVD_R | CDC_MRW | CDC_MRW_W | CDC_RAM;
    case CDROM_MEDIA_CHANGED:
      return 0;
    // Accepted without effect, so programs that set options or speed carry on.
    case CDROM_SET_OPTIONS:
    case CDROM_CLEAR_OPTIONS:
    case CDROM_SELECT_SPEED:
      return 0;
    case CDROM_SEND_PACKET:
      return SendPacket(static_cast<cdrom_generic_command*>(arg));
    default:
      return -2;
  }
}

// The descriptor is not needed, because all fake descriptors share the one recorder.
int FakeIoctl(int fd, unsigned long request, void* arg) {
  (void)fd;
  switch (request) {
    case SG_IO: {
      auto* io = static_cast<sg_io_hdr_t*>(arg);
      // The pointers and the length are checked before the opcode is read; a header that fails
      // these tests goes on to SgIo.
      if (ReadOnlyNode() && io && io->cmdp && io->cmd_len && ChangesMedium(io->cmdp[0])) {
        errno = EPERM;
        return -1;
      }
      return SgIo(io);
    }
    // A version number of 30000 or more tells programs that the sg_io_hdr interface can be used.
    case SG_GET_VERSION_NUM:
      *static_cast<int*>(arg) = 30536;
      return 0;
    case SG_EMULATED_HOST:
      *static_cast<int*>(arg) = 0;
      return 0;
    // The sg driver hands the timeout back as the ioctl's result and not through the argument.
    case SG_GET_TIMEOUT:
      return 6000;
    case SG_SET_TIMEOUT:
    case SG_SET_RESERVED_SIZE:
    case SG_SET_COMMAND_Q:
    case SG_SET_FORCE_PACK_ID:
    case SG_SET_DEBUG:
      return 0;
    case SG_GET_RESERVED_SIZE:
      *static_cast<int*>(arg) = 65536;
      return 0;
    case SG_GET_SG_TABLESIZE:
      *static_cast<int*>(arg) = 128;
      return 0;
    case SCSI_IOCTL_GET_IDLUN: {
      int* idlun = static_cast<int*>(arg);
      // Packs target, LUN and channel, here all 0, below the host number in the top byte. The host
      // is the minor plus 20, 29 for /dev/sr9; the bus number and SG_GET_SCSI_ID answers use the
      // same sum and must stay in step, or a program matching them sees different drives.
      idlun[0] = 0 | (0 << 8) | (0 << 16) | (DeviceMinor() + 20) << 24;
      idlun[1] = DeviceMinor() + 20;
      return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
      *static_cast<int*>(arg) = DeviceMinor() + 20;
      return 0;
    case SG_GET_SCSI_ID: {
      auto* id = static_cast<sg_scsi_id*>(arg);
      memset(id, 0, sizeof *id);
      id->host_no = DeviceMinor() + 20;
      // Device type 5 is a CD or DVD drive.
      id->scsi_type = 5;
      return 0;
    }
    case BLKSSZGET:
      *static_cast<int*>(arg) = 2048;
      return 0;
    case BLKGETSIZE64: {
      uint8_t cdb[10] = {0x25};
      uint8_t data[8] = {};
      uint64_t size = 0;
      // READ CAPACITY returns the address of the last block, so one more block is added: a last
      // address of 99 gives 204800 bytes. When the command fails, the size reported is 0.
      if (KernelRun(cdb, 10, simrec::DataDir::kIn, data, 8).status == 0)
        size = (uint64_t(data[0]) << 24 | uint64_t(data[1]) << 16 | uint64_t(data[2]) << 8 | data[3]) * 2048 + 2048;
      *static_cast<uint64_t*>(arg) = size;
      return 0;
    }
    default: {
      int r = CdromIoctl(request, arg);
      // Anything but -2 is a final answer, including -1 with errno already set.
      if (r != -2) return r;
      if (Tracing()) fprintf(stderr, "simdrive: ioctl 0x%lx not known\n", request);
      errno = ENOTTY;
      return -1;
    }
  }
}

// Data reads through the block device: 2048-byte blocks by READ(10).
ssize_t FakePread(int fd, void* buffer, size_t count, off_t offset) {
  (void)fd;
  // As with direct access to a block device, offset and length must be whole 2048-byte blocks;
  // other requests are refused, not rounded.
  if (offset % 2048 || count % 2048) {
    errno = EINVAL;
    return -1;
  }
  size_t done = 0;
  while (done < count) {
    uint32_t lba = uint32_t((offset + off_t(done)) / 2048);
    // At most 32 blocks, 64 KiB, go into one command, so a request for 100 blocks is sent as 32,
    // 32, 32 and 4.
    uint16_t blocks = uint16_t(std::min<size_t>((count - done) / 2048, 32));
    uint8_t cdb[10] = {0x28, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                       uint8_t(blocks >> 8), uint8_t(blocks), 0};
    // A failed command ends the loop. Blocks read before it are returned as a short count, and EIO
    // is given only when nothing was read.
    if (KernelRun(cdb, 10, simrec::DataDir::kIn, static_cast<uint8_t*>(buffer) + done, blocks * 2048u).status) break;
    done += blocks * 2048u;
  }
  if (!done && count) {
    errno = EIO;
    return -1;
  }
  return ssize_t(done);
}

// SIMDRIVE_OPEN_DELAY=S: the simulated drive's node takes S seconds to open, as a drive spinning up does.
void OpenDelay() {
  const char* text = getenv("SIMDRIVE_OPEN_DELAY");
  const long seconds = text ? strtol(text, nullptr, 10) : 0;
  // Missing text, text that is no number and values outside 1 to 600 mean no delay.
  if (seconds <= 0 || seconds > 600) return;
  timespec left{seconds, 0};
  // nanosleep puts the remaining time back into left, so a signal neither shortens the wait nor
  // starts it again.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Shared by the open wrappers. It returns -2 when the path is not a drive node handled here and
// the real function must be called; any other value, -1 with errno set included, goes back to the
// program.
int OpenCommon(const char* path, int flags) {
  if (IsOtherDrive(path)) return Hidden();
  if (!IsDevice(path)) return -2;
  OpenDelay();
  return OpenFake(flags);
}

}  // namespace

extern "C" {

// This and the functions below take the place of the C library's functions of the same names. The
// 64-bit and underscore variants are needed too, since a program may have been built to call any
// of them.
int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  int fd = OpenCommon(path, flags);
  return fd != -2 ? fd : Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  int fd = OpenCommon(path, flags);
  return fd != -2 ? fd : Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
// The C library's checked form of open, called by programs built with fortified headers when no
// mode is passed.
int __open_2(const char* path, int flags) {
  int fd = OpenCommon(path, flags);
  return fd != -2 ? fd : Next<int (*)(const char*, int)>("__open_2")(path, flags);
}
int __open64_2(const char* path, int flags) {
  int fd = OpenCommon(path, flags);
  return fd != -2 ? fd : Next<int (*)(const char*, int)>("__open64_2")(path, flags);
}
// The folder descriptor plays no part in the comparison: the device is recognised by its absolute
// path, for which openat ignores dirfd.
int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  int fd = OpenCommon(path, flags);
  return fd != -2 ? fd : Next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  int fd = OpenCommon(path, flags);
  return fd != -2 ? fd : Next<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

int close(int fd) {
  // Cleared before the real close, because the kernel may give the number to another thread's file
  // as soon as it is free, and that file would then be taken for the drive.
  if (IsFake(fd)) g_fake[fd] = false;
  return Next<int (*)(int)>("close")(fd);
}

int stat(const char* path, struct stat* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(st), 0;
  return Next<int (*)(const char*, struct stat*)>("stat")(path, st);
}
int lstat(const char* path, struct stat* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(st), 0;
  return Next<int (*)(const char*, struct stat*)>("lstat")(path, st);
}
int stat64(const char* path, struct stat64* st) {
  if (IsOtherDrive(path)) return Hidden();
  // The cast relies on stat and stat64 having the same layout, as they have on 64-bit Linux with
  // glibc.
  if (IsDevice(path)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(const char*, struct stat64*)>("stat64")(path, st);
}
int lstat64(const char* path, struct stat64* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(const char*, struct stat64*)>("lstat64")(path, st);
}
int fstat(int fd, struct stat* st) {
  // Without this the program would see the memory file behind the descriptor, a regular file, and
  // not a block device.
  if (IsFake(fd)) return FillStat(st), 0;
  return Next<int (*)(int, struct stat*)>("fstat")(fd, st);
}
int fstat64(int fd, struct stat64* st) {
  if (IsFake(fd)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(st), 0;
  // With AT_EMPTY_PATH and an empty path the call asks about the descriptor itself, so it is
  // answered like fstat.
  if ((flags & AT_EMPTY_PATH) && IsFake(dirfd) && path[0] == 0) return FillStat(st), 0;
  return Next<int (*)(int, const char*, struct stat*, int)>("fstatat")(dirfd, path, st, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  if ((flags & AT_EMPTY_PATH) && IsFake(dirfd) && path[0] == 0) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(dirfd, path, st, flags);
}
// Older C libraries turn stat calls into these versioned functions. The version number is passed
// on unchanged for files that are not the drive.
int __xstat(int ver, const char* path, struct stat* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(st), 0;
  return Next<int (*)(int, const char*, struct stat*)>("__xstat")(ver, path, st);
}
int __lxstat(int ver, const char* path, struct stat* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(st), 0;
  return Next<int (*)(int, const char*, struct stat*)>("__lxstat")(ver, path, st);
}
int __fxstat(int ver, int fd, struct stat* st) {
  if (IsFake(fd)) return FillStat(st), 0;
  return Next<int (*)(int, int, struct stat*)>("__fxstat")(ver, fd, st);
}
int __xstat64(int ver, const char* path, struct stat64* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(int, const char*, struct stat64*)>("__xstat64")(ver, path, st);
}
int __lxstat64(int ver, const char* path, struct stat64* st) {
  if (IsOtherDrive(path)) return Hidden();
  if (IsDevice(path)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(int, const char*, struct stat64*)>("__lxstat64")(ver, path, st);
}
int __fxstat64(int ver, int fd, struct stat64* st) {
  if (IsFake(fd)) return FillStat(reinterpret_cast<struct stat*>(st)), 0;
  return Next<int (*)(int, int, struct stat64*)>("__fxstat64")(ver, fd, st);
}
int access(const char* path, int mode) {
  // Succeeds for any mode, without asking the recorder.
  if (IsDevice(path)) return 0;
  return Next<int (*)(const char*, int)>("access")(path, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  // Taken as a pointer whatever the request is; CdromIoctl turns it back into a number where the
  // ioctl passes a plain value.
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (IsFake(fd)) return FakeIoctl(fd, request, arg);
  return Next<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, arg);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (IsFake(fd)) return FakePread(fd, buffer, count, offset);
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
}
ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  if (IsFake(fd)) return FakePread(fd, buffer, count, offset);
  return Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buffer, count, offset);
}
ssize_t read(int fd, void* buffer, size_t count) {
  if (IsFake(fd)) {
    ssize_t n = FakePread(fd, buffer, count, g_offset[fd]);
    // Moves on by the bytes really read, so after a short read the next one continues at the block
    // that failed. An error leaves the position alone.
    if (n > 0) g_offset[fd] += n;
    return n;
  }
  return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, count);
}
off_t lseek(int fd, off_t offset, int whence) {
  if (IsFake(fd)) {
    // Only positions from the start or the current place are supported; SEEK_END falls to EINVAL.
    // The new position is not compared with the disc's size.
    if (whence == SEEK_SET) g_offset[fd] = offset;
    else if (whence == SEEK_CUR) g_offset[fd] += offset;
    else return (errno = EINVAL), -1;
    return g_offset[fd];
  }
  return Next<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
}
off64_t lseek64(int fd, off64_t offset, int whence) {
  // Goes through lseek above, so both variants move the same position.
  if (IsFake(fd)) return lseek(fd, off_t(offset), whence);
  return Next<off64_t (*)(int, off64_t, int)>("lseek64")(fd, offset, whence);
}

}  // extern "C"
