#include "SampleProject.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ShotHome.h"

namespace shots {
namespace {

bool WriteBytes(const std::string& path, size_t size, unsigned seed) {
  std::ofstream file(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) file.put(char((i * seed + i / 251) & 0xFF));
  return bool(file.flush());
}

// A WAVE file of silence: 44.1 kHz, 16 bits, stereo.
bool WriteWave(const std::string& path, unsigned seconds) {
  const unsigned data = seconds * 44100u * 4u;
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](unsigned v) { for (int i = 0; i < 4; ++i) f.put(char((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&f](unsigned v) { f.put(char(v & 0xFF)); f.put(char((v >> 8) & 0xFF)); };
  f.write("RIFF", 4); u32(36 + data); f.write("WAVEfmt ", 8); u32(16); u16(1); u16(2);
  u32(44100); u32(44100 * 4); u16(4); u16(16); f.write("data", 4); u32(data);
  const std::string zeros(data, '\0');
  f.write(zeros.data(), std::streamsize(zeros.size()));
  return bool(f.flush());
}

}  // namespace

std::string MakeSampleProject(const std::string& home) {
  std::error_code error;
  const std::string photos = home + "/Pictures/Holiday 2026";
  for (const char* sub : {"/Desktop", "/Music", "/Projects", "/Pictures/Holiday 2026/Beach"})
    std::filesystem::create_directories(home + sub, error);
  bool ok = !error;
  const unsigned lengths[] = {185, 242, 97};
  for (int i = 0; i < 3; ++i) ok = WriteWave(home + "/Music/song" + std::to_string(i + 1) + ".wav", lengths[i]) && ok;
  const struct {
    const char* name;
    size_t size;
  } files[] = {{"Harbour.jpg", 412345}, {"Old Town.jpg", 387210}, {"Notes.txt", 1840},
               {"Beach/Sunset.jpg", 502117}, {"Beach/Waves.jpg", 455002}};
  unsigned seed = 3;
  for (const auto& file : files) ok = WriteBytes(photos + "/" + file.name, file.size, seed += 2) && ok;
  const std::string project = home + "/Projects/Holiday.CPJ";
  {
    std::ofstream cpj(project, std::ios::binary);
    cpj << "[Tessaro Project]\r\nDescription=Holiday 2026\r\nImage Folder=\r\nJob1=ISO9660 0\r\n"
        << "[Tessaro Options]\r\nCopies=1\r\nFinalize Mode=1\r\nDAO=0\r\n\r\n[ISO9660]\n"
        << "VOLUME \"HOLIDAY\"\nJOLIET VD\nVOLUME \"Holiday\"\nNAMES WINNT\n"
        << "ROOT\n";
    for (const char* name : {"Harbour.jpg", "Notes.txt", "Old Town.jpg"}) {
      std::string iso = name;
      for (char& c : iso) c = c == ' ' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
      cpj << "FILE \"" << name << "\" \"" << photos << "/" << name << "\" /ISO \"" << iso << "\"\n";
    }
    ok = bool(cpj.flush()) && ok;
  }
  StampFixedTime(home);
  if (!ok) {
    std::fprintf(stderr, "could not write the sample files below %s\n", home.c_str());
    return {};
  }
  return project;
}

}  // namespace shots
