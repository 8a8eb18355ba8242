// libFuzzer target: any bytes as an INF file, parsed and asked for what the driver installer reads
// ([Version] Class and ClassGUID, the manufacturers, their models and install sections).
#include <cstdint>
#include <string>

#include "InfFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setupapi::InfFile inf;
  if (inf.Parse(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
  inf.Value("Version", "Class");
  inf.Value("Version", "ClassGUID");
  if (const setupapi::InfSection* makers = inf.Section("Manufacturer"))
    for (const setupapi::InfEntry& maker : makers->entries)
      if (!maker.fields.empty())
        if (const setupapi::InfSection* models = inf.Section(maker.fields[0]))
          for (const setupapi::InfEntry& model : models->entries)
            if (!model.fields.empty()) inf.Section(model.fields[0]);
  return 0;
}
