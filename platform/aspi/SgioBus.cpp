// Real drives through Linux SG_IO: /dev/srN found by probing, grouped into adapters by SCSI host,
// commands sent through the drive's /dev/sgN when it may be opened, else through /dev/srN.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "OpeningAside.h"
#include "ScsiBus.h"

namespace aspi {

namespace {

constexpr WORD kDidOk = 0x00, kDidNoConnect = 0x01, kDidBusBusy = 0x02, kDidTimeOut = 0x03, kDidBadTarget = 0x04,
               kDidAbort = 0x05, kDidParity = 0x06, kDidReset = 0x08, kDidSoftError = 0x0B,
               kDidImmRetry = 0x0C, kDidRequeue = 0x0D;
constexpr WORD kDriverTimeout = 0x06;

struct Drive {
  BYTE target;
  BYTE lun;
  std::string blockPath;  // /dev/srN
  std::string sgPath;     // /dev/sgN or empty
  int fd = -1;
  bool readOnly = false;  // only a read-only open succeeded
  int openError = 0;      // errno of the last open that failed
  // Guards fd, readOnly and openError; held while the drive works on a command, so only this drive's
  // other commands wait for it.
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
};

class SgioBus : public ScsiBus {
 public:
  SgioBus(int /*host*/, std::string identifier) : identifier_(std::move(identifier)) {}
  ~SgioBus() override {
    for (Drive& d : drives_)
      if (d.fd >= 0) close(d.fd);
  }
  void Add(Drive drive) { drives_.push_back(std::move(drive)); }
  std::string Identifier() const override { return identifier_; }
  bool HasTarget(BYTE target, BYTE lun) const override {
    return std::any_of(drives_.begin(), drives_.end(), [&](const Drive& d) { return d.target == target && d.lun == lun; });
  }
  std::string DevicePath(BYTE target, BYTE lun) const override {
    for (const Drive& d : drives_)
      if (d.target == target && d.lun == lun) return d.blockPath;
    return {};
  }
  ExecOutcome Execute(BYTE target, BYTE lun, Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                      DWORD length, DWORD timeoutMs) override {
    ExecOutcome out;
    Drive* drive = nullptr;
    for (Drive& d : drives_)  // the list is fixed once the scan made the bus
      if (d.target == target && d.lun == lun) drive = &d;
    if (!drive) {
      out.srbStatus = 0x04;
      out.haStat = 0x11;
      return out;
    }
    std::lock_guard<std::mutex> lock(*drive->lock);
    int fd = OpenDrive(*drive);
    if (fd < 0) {
      out.srbStatus = 0x04;
      out.haStat = 0x11;
      out.systemError = drive->openError;
      return out;
    }
    sg_io_hdr_t io{};
    BYTE sense[64] = {};
    BYTE command[16];
    std::memcpy(command, cdb, size_t(cdbLength));
    io.interface_id = 'S';
    io.dxfer_direction = dir == Direction::kIn ? SG_DXFER_FROM_DEV : dir == Direction::kOut ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
    if (length == 0) io.dxfer_direction = SG_DXFER_NONE;
    io.cmd_len = BYTE(cdbLength);
    io.cmdp = command;
    io.dxferp = data;
    io.dxfer_len = length;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = timeoutMs;
    if (ioctl(fd, SG_IO, &io) < 0) {
      out.srbStatus = 0x04;
      out.systemError = errno ? errno : EIO;
      if (out.systemError == ENODEV || out.systemError == ENXIO) {  // the drive went: close and open again later
        close(fd);
        drive->fd = -1;
      }
      return out;
    }
    return MapSgioResult(io.status, io.host_status, io.driver_status, sense, io.sb_len_wr, io.resid);
  }

  KernelDevice KernelDeviceOf(BYTE target, BYTE lun) const override {
    for (const Drive& d : drives_)
      if (d.target == target && d.lun == lun) {
        KernelDevice device = ReadKernelDevice("/sys", d.blockPath.substr(d.blockPath.rfind('/') + 1));
        device.node = d.sgPath.empty() ? d.blockPath : d.blockPath + ", " + d.sgPath;
        return device;
      }
    return {};
  }

  bool WriteAccess(BYTE target, BYTE lun) override {
    for (Drive& d : drives_)
      if (d.target == target && d.lun == lun) {
        std::lock_guard<std::mutex> lock(*d.lock);
        return OpenDrive(d) >= 0 && !d.readOnly;
      }
    return false;
  }

 private:
  int OpenDrive(Drive& d) {
    if (d.fd >= 0) return d.fd;
    d.readOnly = false;
    if (!d.sgPath.empty()) d.fd = open(d.sgPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (d.fd < 0) d.fd = open(d.blockPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (d.fd < 0) {
      d.fd = open(d.blockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      d.readOnly = d.fd >= 0;
    }
    d.openError = d.fd < 0 ? errno : 0;
    return d.fd;
  }

  std::string identifier_;
  std::vector<Drive> drives_;
};

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string SgNodeOf(const std::string& name) {
  std::string folder = "/sys/block/" + name + "/device/scsi_generic";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, "sg", 2) == 0) found = std::string("/dev/") + e->d_name;
  closedir(dir);
  return found;
}

// The last part of a symbolic link's target; empty when the link cannot be read.
std::string LinkBaseName(const std::string& link) {
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  const std::string text(target, size_t(n));
  return text.substr(text.rfind('/') + 1);
}

}  // namespace

KernelDevice ReadKernelDevice(const std::string& sysRoot, const std::string& blockName) {
  KernelDevice device;
  if (blockName.empty() || blockName.find('/') != std::string::npos || blockName[0] == '.') return device;
  const std::string folder = sysRoot + "/block/" + blockName + "/device";
  device.driver = LinkBaseName(folder + "/driver");
  device.address = LinkBaseName(folder);
  device.node = "/dev/" + blockName;
  return device;
}

ExecOutcome MapSgioResult(BYTE status, WORD hostStatus, WORD driverStatus, const BYTE* sense, int senseLength,
                          int residual) {
  ExecOutcome out;
  out.residual = residual > 0 ? DWORD(residual) : 0;
  if (hostStatus == kDidTimeOut || (driverStatus & 0x0F) == kDriverTimeout) {
    out.timedOut = true;
    return out;
  }
  switch (hostStatus) {
    case kDidOk: break;
    case kDidNoConnect:
    case kDidBadTarget: out.haStat = 0x11; break;
    case kDidParity: out.haStat = 0x0F; break;
    case kDidReset: out.haStat = 0x0E; break;
    case kDidAbort: out.srbStatus = 0x02; return out;
    case kDidBusBusy:
    case kDidSoftError:
    case kDidImmRetry:
    case kDidRequeue: out.targStat = 0x08; break;  // sent again like a busy target
    default: out.haStat = 0x14; break;
  }
  status &= 0xFE;
  if (out.haStat || out.targStat) {
    out.srbStatus = 0x04;
    return out;
  }
  if (status == 0x00 || status == 0x04 || status == 0x10 || status == 0x14) return out;  // good; a short transfer too
  out.srbStatus = 0x04;
  out.targStat = status;
  if (status != 0x02 || !sense || senseLength <= 0) return out;
  const BYTE code = sense[0] & 0x7F;
  if ((code == 0x72 || code == 0x73) && senseLength >= 4) {  // descriptor format to fixed format
    out.sense[0] = BYTE(code == 0x72 ? 0x70 : 0x71);
    out.sense[2] = sense[1] & 0x0F;
    out.sense[7] = 10;
    out.sense[12] = sense[2];
    out.sense[13] = sense[3];
  } else {
    std::memcpy(out.sense, sense, size_t(std::min(senseLength, 18)));
  }
  return out;
}

UnopenedDrive DescribeUnopenedDrive(const std::string& path, int error) {
  UnopenedDrive drive{path, error, {}};
  struct stat st {};
  if (error == EACCES && stat(path.c_str(), &st) == 0 && (st.st_mode & S_IRGRP)) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) drive.group = found->gr_name;
  }
  return drive;
}

namespace {

// What one node told the scan: its drive and SCSI host, or nothing when it is no SCSI drive.
struct NodeAnswer {
  bool drive = false;
  int host = -1;
  Drive found;
  bool unopened = false;
  UnopenedDrive why;
};

NodeAnswer ProbeNode(const std::string& path) {
  NodeAnswer answer;
  RunNodeOpenHook(path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return answer;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    answer.unopened = true;
    answer.why = DescribeUnopenedDrive(path, errno);
    return answer;
  }
  struct {
    int devId;
    int hostUniqueId;
  } idlun{};
  int host = -1;
  const bool ok = ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idlun) == 0 && ioctl(fd, SCSI_IOCTL_GET_BUS_NUMBER, &host) == 0;
  close(fd);
  if (!ok) return answer;
  answer.drive = true;
  answer.host = host;
  answer.found.target = BYTE(idlun.devId & 0xFF);
  answer.found.lun = BYTE((idlun.devId >> 8) & 0xFF);
  answer.found.blockPath = path;
  answer.found.sgPath = SgNodeOf(path.substr(path.rfind('/') + 1));
  return answer;
}

std::shared_ptr<SgioBus> NewBus(int host) {
  std::string id = ReadLine("/sys/class/scsi_host/host" + std::to_string(host) + "/proc_name");
  if (id.empty()) id = "host" + std::to_string(host);
  return std::make_shared<SgioBus>(host, id.substr(0, 16));
}

// The nodes of one scan, opened at once; owned by the scan and by every node's thread, so a node that
// opens after the scan went on (or after the program began to end) finds it still there.
struct NodeBoard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<NodeAnswer>> answers;
  size_t waiting = 0;
  bool passed = false;  // the scan went on: a node opening now is handed to the late handler
  LateDriveHandler late;
};

}  // namespace

std::vector<std::string> DriveNodesToScan() {
  const char* noReal = std::getenv("TESSARO_NO_REAL_DRIVES");
  if (noReal && std::strcmp(noReal, "1") == 0) {
    // Only the simulated drive a preloaded library presents in place of a real node, if any.
    if (const char* disc = std::getenv("SIMDRIVE_DISC"); disc && *disc) {
      const char* dev = std::getenv("SIMDRIVE_DEV");
      return {dev && *dev ? dev : "/dev/sr9"};
    }
    return {};
  }
  std::vector<std::string> nodes;
  for (int n = 0; n < 32; ++n) nodes.push_back("/dev/sr" + std::to_string(n));
  return nodes;
}

std::vector<std::shared_ptr<ScsiBus>> ScanSgioBuses(std::vector<UnopenedDrive>* unopened, LateDriveHandler late,
                                                    std::chrono::milliseconds wait) {
  RunScanHook();
  const std::vector<std::string> nodes = DriveNodesToScan();
  auto board = std::make_shared<NodeBoard>();
  board->answers.resize(nodes.size());
  board->waiting = nodes.size();
  board->late = std::move(late);
  for (size_t i = 0; i < nodes.size(); ++i) {
    auto probe = [board, i, path = nodes[i]] {
      NodeAnswer answer = ProbeNode(path);
      std::unique_lock<std::mutex> lock(board->mutex);
      --board->waiting;
      board->changed.notify_all();
      if (!board->passed) {
        board->answers[i] = std::move(answer);
        return;
      }
      if (!answer.drive || !board->late) return;
      const LateDriveHandler tell = board->late;
      lock.unlock();
      std::shared_ptr<SgioBus> bus = NewBus(answer.host);
      bus->Add(answer.found);
      tell(bus);
    };
    try {
      std::thread(probe).detach();  // the thread holds the board; the scan does not wait beyond its time
    } catch (const std::system_error&) {
      probe();  // no thread to be had: opened here
    }
  }
  std::unique_lock<std::mutex> lock(board->mutex);
  board->changed.wait_for(lock, wait, [&] { return board->waiting == 0; });
  board->passed = true;
  std::map<int, std::shared_ptr<SgioBus>> byHost;
  for (const std::optional<NodeAnswer>& answer : board->answers) {
    if (!answer) continue;
    if (answer->unopened && unopened) unopened->push_back(answer->why);
    if (!answer->drive) continue;
    auto& bus = byHost[answer->host];
    if (!bus) bus = NewBus(answer->host);
    bus->Add(answer->found);
  }
  std::vector<std::shared_ptr<ScsiBus>> buses;
  for (auto& [host, bus] : byHost) buses.push_back(bus);
  return buses;
}

}  // namespace aspi
