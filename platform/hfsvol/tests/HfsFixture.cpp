/*
 * Builds HFS volumes by driving the hfsutils programs through a shell, and reads them back the
 * same way, so the reader can be compared with an independent implementation. Each scratch object
 * owns one temporary folder, which is also HOME for its commands; the current hfsutils volume is
 * therefore shared by successive runs of one object. Files are first written to that folder, then
 * copied into the mounted image by a script joined with &&, so the first failing step fails the
 * whole run.
 */
#include "HfsFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Highest bit first, starting from 0. The single byte 0x01 becomes 0x0100, seven shifts make it
// 0x8000, and the eighth drops the top bit and leaves 0x1021.
WORD Crc16Xmodem(const BYTE* p, size_t n) {
  WORD crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= WORD(p[i] << 8);
    for (int b = 0; b < 8; ++b) crc = WORD(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

void Put32(std::string& s, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

// 700 bytes get 68 zeros and become 768; the outer % 128 adds nothing to a length that is already
// a multiple, 0 included.
std::string Padded(const std::string& s) { return s + std::string((128 - s.size() % 128) % 128, '\0'); }

}  // namespace

bool HaveHfsutils() { return std::system("command -v hformat >/dev/null && command -v hcopy >/dev/null") == 0; }

HfsScratch::HfsScratch() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/tessaro_hfs_XXXXXX";
  dir_ = mkdtemp(pattern) ? pattern : "";
}

HfsScratch::~HfsScratch() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

bool HfsScratch::Run(const std::string& line, std::string* output) const {
  // The line stands inside single quotes, so it must not contain one itself; double quotes and $
  // reach the inner shell intact.
  const std::string command = "cd '" + dir_ + "' && HOME='" + dir_ + "' sh -c '" + line + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  // The pipe is read to its end first: a child blocked on a full pipe would never exit, and pclose
  // waits for it.
  const int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HfsScratch::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(Path(name), std::ios::binary) << bytes;
}

std::string HfsScratch::ReadFile(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Type and creator are four bytes without a terminator. Each replace swaps equal lengths, so the
// header stays at 128 bytes.
void HfsScratch::WriteMacBinary(const std::string& name, const std::string& macName, const char type[4],
                                const char creator[4], const std::string& data, const std::string& rsrc) const {
  std::string header(128, '\0');
  header[1] = char(macName.size());
  header.replace(2, macName.size(), macName);
  header.replace(65, 4, type, 4);
  header.replace(69, 4, creator, 4);
  Put32(header, 83, DWORD(data.size()));
  Put32(header, 87, DWORD(rsrc.size()));
  Put32(header, 91, 0xB0000000u);
  Put32(header, 95, 0xB0000000u);
  header[122] = char(129);
  header[123] = char(129);
  // The checksum covers bytes 0 to 123, so it must be computed after all the other fields are set.
  const WORD crc = Crc16Xmodem(reinterpret_cast<const BYTE*>(header.data()), 124);
  header[124] = char(crc >> 8);
  header[125] = char(crc);
  WriteFile(name, header + Padded(data) + Padded(rsrc));
}

std::map<std::string, HfsEntryFacts> HfsScratch::ListWithHls(const std::string& image, int partition) const {
  std::map<std::string, HfsEntryFacts> out;
  std::string text;
  const std::string mount = "hmount " + image + (partition ? " " + std::to_string(partition) : "");
  // The ';' unmounts even when hls fails, and makes humount's status the one that Run reports.
  if (!Run(mount + " >/dev/null && hls -laR; humount >/dev/null", &text)) return out;
  std::istringstream in(text);
  std::string line, folder;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The root's heading ":" leaves an empty prefix; ":Sub:Deep:" leaves "Sub:Deep:", to which
    // names are appended directly.
    if (line.back() == ':' && line[0] == ':') {  // ":Sub:Deep:"
      folder = line.substr(1);
      continue;
    }
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    HfsEntryFacts facts;
    std::string name;
    if (kind == "d") {
      facts.folder = true;
      std::string count, word, mon, day, time;
      fields >> count >> word >> mon >> day >> time;
    } else if (kind == "f" || kind == "F") {
      std::string mon, day, time;
      fields >> facts.typeCreator >> facts.rsrc >> facts.data >> mon >> day >> time;
    } else {
      continue;
    }
    // Takes the rest of the line, so names with spaces stay whole.
    std::getline(fields, name);
    name.erase(0, name.find_first_not_of(' '));
    out[folder + name] = facts;
  }
  return out;
}

bool MakeRichVolume(const HfsScratch& s, const std::string& image, std::map<std::string, std::string>* contents) {
  // 1.6 MB: small enough that the fragmented file must take its blocks from several gaps.
  if (!s.Run("dd if=/dev/zero of=" + image + " bs=1k count=1600 2>/dev/null && hformat -l \"Rich Vol\" " + image +
             " >/dev/null"))
    return false;
  std::map<std::string, std::string> c;
  std::string script;
  auto add = [&](const std::string& macPath, const std::string& data, const std::string& rsrc, const char* type,
                 const char* creator) {
    // The map grows with every call, which keeps host names distinct: ReadMe is mb0 and, having
    // added two entries, is followed by mb2.
    const std::string host = "mb" + std::to_string(c.size());
    // Without a ':' rfind gives npos, and npos + 1 is 0, so the whole path is the name.
    s.WriteMacBinary(host, macPath.substr(macPath.rfind(':') + 1), type, creator, data, rsrc);
    script += "hcopy -m " + host + " \":" + macPath + "\" && ";
    c[macPath] = data;
    if (!rsrc.empty()) c[macPath + "/rsrc"] = rsrc;
  };
  add("ReadMe", "Read me first.\n", std::string(700, 'r'), "TEXT", "ttxt");
  add("Icon\x8A", "", "resource only", "APPL", "????");  // an empty data fork
  script += "hmkdir :Deep && hmkdir :Deep:Er && hmkdir :Deep:Er:And && hmkdir :Deep:Er:And:Deeper && ";
  add("Deep:Er:And:Deeper:leaf.txt", "at the bottom", "", "TEXT", "R*ch");
  script += "hmkdir :Many && ";
  // Lengths run from 0 (File 00) to 29 * 37 = 1073 bytes.
  for (int i = 0; i < 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Many:File %02d", i);
    add(name, std::string(size_t(i) * 37, char('a' + i % 26)), "", "BINA", "dump");
  }
  // Gaps: fill with blocks, then delete every other one; the big file takes them.
  script += "hmkdir :Gaps && ";
  for (int i = 0; i < 12; ++i) {
    const std::string host = "gap" + std::to_string(i);
    s.WriteFile(host, std::string(20000, char('0' + i % 10)));
    script += "hcopy -r " + host + " :Gaps:g" + std::to_string(i) + " && ";
  }
  for (int i = 0; i < 12; i += 2) script += "hdel :Gaps:g" + std::to_string(i) + " && ";
  std::string big;
  // The twelve fillers leave at most 1638400 - 240000 = 1398400 bytes, less than the 1400000 of
  // both forks, so the freed gaps must be used.
  for (int i = 0; i < 1380000; ++i) big += char('A' + (i * 7 + i / 1000) % 26);
  std::string bigRsrc(20000, 'R');
  for (size_t i = 0; i < bigRsrc.size(); i += 3) bigRsrc[i] = char(i % 251);
  add("Gaps:Big", big, bigRsrc, "BIGF", "frag");
  // Only the odd-numbered fillers are still on the volume.
  for (int i = 1; i < 12; i += 2) c["Gaps:g" + std::to_string(i)] = std::string(20000, char('0' + i % 10));
  script += "humount >/dev/null";
  std::string log;
  if (!s.Run("hmount " + image + " >/dev/null && " + script, &log)) {
    std::fprintf(stderr, "hfsutils failed: %s\n", log.c_str());
    return false;
  }
  if (contents) *contents = c;
  return true;
}
