// Bootable discs built by the data-disc job from boot code made with nasm: the catalogue as xorriso,
// isoinfo and dumpet read it, and the disc booting in qemu (the boot code reports on the debug console
// and ends qemu through the debug-exit port).
#include <sys/stat.h>

#include <cstring>

#include "BootImageInfo.h"
#include "FSysFixture.h"
#include "OutsideTools.h"

namespace {

// Boot code that needs no particular address: writes "BOOT-<tag>" to port 0xE9 and leaves qemu.
std::string MarkerCode(const std::string& dir, const std::string& tag) {
  std::string src = "bits 16\n";
  for (char c : "BOOT-" + tag) src += "mov al, " + std::to_string(int(c)) + "\nout 0xE9, al\n";
  src += "mov al, 0x10\nout 0xF4, al\ncli\nhlt\n";
  const std::string asmPath = dir + "/" + tag + ".asm", bin = dir + "/" + tag + ".bin";
  if (!testsupport::WriteFile(asmPath, src)) return {};
  int status = -1;
  Capture({"nasm", "-f", "bin", "-o", bin, asmPath}, &status);
  return status == 0 ? testsupport::ReadFile(bin) : std::string();
}

// A FAT file system of the size (KiB) whose boot sector runs the code.
std::string FatWithCode(const std::string& path, const char* fatBits, const char* kib, const std::string& code) {
  int status = -1;
  Capture({"mkfs.fat", "-F", fatBits, "-s", "1", "-C", path, kib}, &status);
  if (status != 0) return {};
  std::string bytes = testsupport::ReadFile(path);
  bytes.replace(62, code.size(), code);  // where the boot sector's jump goes
  return testsupport::WriteFile(path, bytes) ? bytes : std::string();
}

class BootDiscTest : public FSysJobTest {
 protected:
  CBootImageInfo& Boot() { return *job->GetBootInfo(); }

  // Boots the disc: the text the boot code wrote to the debug console.
  std::string BootInQemu(const std::string& iso) {
    const std::string log = iso + ".debugcon";
    unlink(log.c_str());
    Capture({"timeout", "20", "qemu-system-x86_64", "-cdrom", iso, "-boot", "d", "-m", "32", "-display", "none",
             "-vga", "none", "-no-reboot", "-debugcon", "file:" + log, "-device",
             "isa-debug-exit,iobase=0xf4,iosize=0x04"});
    return testsupport::ReadFile(log);
  }
};

TEST_F(BootDiscTest, DiscsBootFromEverySourceKind) {
  TESSARO_REQUIRE_TOOL("nasm");
  TESSARO_REQUIRE_TOOL("mkfs.fat");
  TESSARO_REQUIRE_TOOL("qemu-system-x86_64");
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("dumpet");
  ASSERT_EQ(mkdir((base + "/Data").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Data/readme.txt", "a bootable disc"));
  AddFolder("Data");
  struct Case {
    const char* tag;
    const char* xorrisoEntry;  // the entry's columns: emulation, load segment, partition type, sectors
    const char* isoinfoMedia;
    const char* dumpetMedia;
  } cases[] = {
      {"FLOPPY", "BIOS y fd1.4 0x07c0 0x06 1 ", "Boot media 2 (1.44MB Floppy)", "1.44MB floppy diskette emulation"},
      {"NOEMU", "BIOS y none 0x07c0 0x06 4 ", "Boot media 0 (No Emulation Boot)", "no emulation"},
      {"HDFILE", "BIOS y hd 0x07c0 0x06 1 ", "Boot media 4 (Hard Disk Emulation)", "hard disk emulation"},
      {"PARTITION", "BIOS y hd 0x07c0 0x06 1 ", "Boot media 4 (Hard Disk Emulation)", "hard disk emulation"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string code = MarkerCode(base, c.tag);
    ASSERT_FALSE(code.empty());
    const std::string tag = c.tag;
    if (tag == "FLOPPY") {
      ASSERT_FALSE(FatWithCode(base + "/floppy.img", "12", "1440", code).empty());
      Boot().SetImageFile(base + "/floppy.img");
      EXPECT_EQ(Boot().m_emulation, 2);
    } else if (tag == "NOEMU") {
      std::string loader = code;
      loader.resize(2048, '\0');
      ASSERT_TRUE(testsupport::WriteFile(base + "/loader.bin", loader));
      Boot().SetImageFile(base + "/loader.bin");
      // As the Advanced page sets it: no emulation, four virtual sectors.
      Boot().m_emulation = 0;
      Boot().m_dwSectorCount = 4;
      Boot().UpdateBootImage();
    } else {
      const std::string partPath = base + "/" + tag + "-part.img";
      const std::string part = FatWithCode(partPath, "16", "4200", code);
      ASSERT_FALSE(part.empty());
      if (tag == "HDFILE") {
        // A hard-disk image of its own: a master boot record, 31 zero sectors and the partition.
        BYTE mbr[512];
        BuildBootMbr(part.size() / 512, 6, mbr);
        std::string disk(reinterpret_cast<char*>(mbr), 512);
        disk.resize(16384, '\0');
        std::string patched = part;
        PatchPartitionBootSector(reinterpret_cast<BYTE*>(patched.data()), 512, 6);
        ASSERT_TRUE(testsupport::WriteFile(base + "/hd.img", disk + patched));
        Boot().SetImageFile(base + "/hd.img");
        EXPECT_EQ(Boot().m_emulation, 4);
      } else {
        ASSERT_TRUE(Boot().SetDriveSource(partPath));
        EXPECT_TRUE(Boot().m_bMbr);
      }
    }
    const std::string iso = BuildAndStream();
    std::string eltorito = Capture({"xorriso", "-indev", iso, "-report_el_torito", "plain"});
    for (size_t at; (at = eltorito.find("  ")) != std::string::npos;) eltorito.erase(at, 1);
    EXPECT_NE(eltorito.find("El Torito boot img : 1 " + std::string(c.xorrisoEntry)), std::string::npos) << eltorito;
    const std::string info = Capture({"isoinfo", "-d", "-i", iso});
    EXPECT_NE(info.find("Arch 0 (x86)"), std::string::npos) << info;
    EXPECT_NE(info.find("ID 'MOLVANTIX'"), std::string::npos) << info;
    EXPECT_NE(info.find("Bootid 88 (bootable)"), std::string::npos) << info;
    EXPECT_NE(info.find(c.isoinfoMedia), std::string::npos) << info;
    const std::string dump = Capture({"dumpet", "-i", iso});
    EXPECT_NE(dump.find("Boot Media emulation type: " + std::string(c.dumpetMedia)), std::string::npos) << dump;
    EXPECT_NE(dump.find("PlatformId: 0x00 (80x86)"), std::string::npos) << dump;
    EXPECT_EQ(BootInQemu(iso), "BOOT-" + tag);
  }
}

}  // namespace
