// hivebench: reads registry hives of 10,000 to 160,000 sibling keys (each with one value) and prints the
// time per key of the parse alone and of a whole enumeration through the registry calls. Fails when the
// time per key of the largest hive is more than four times that of the smallest (the work must stay
// linear in the number of keys).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "HiveFormat.h"
#include "HiveStore.h"
#include "registry.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string MakeHive(int keys) {
  registry::HiveKey root;
  registry::HiveKey* parent = registry::CreateKey(root, "B", nullptr);
  for (int i = 0; i < keys; ++i) {
    std::string name = "k" + std::to_string(i);
    parent->AddSubkey(name)->SetValue("v", REG_SZ, std::vector<BYTE>{'1', 0});
  }
  return registry::SerializeHive(root);
}

}  // namespace

int main() {
  char folder[] = "/tmp/hivebench.XXXXXX";
  if (!mkdtemp(folder)) return 2;
  setenv("XDG_CONFIG_HOME", folder, 1);
  std::string hive = registry::HiveFolder(HKEY_CURRENT_USER) + "/HKEY_CURRENT_USER.hive";
  std::printf("%8s %10s %12s %14s %14s\n", "keys", "bytes", "parse s", "parse ns/key", "enum ns/key");
  double firstPerKey = 0, lastPerKey = 0;
  bool ok = true;
  for (int keys : {10000, 40000, 160000}) {
    std::string text = MakeHive(keys);
    auto t0 = std::chrono::steady_clock::now();
    auto tree = registry::ParseHive(text);
    double parse = Seconds(std::chrono::steady_clock::now() - t0);
    ok = ok && tree && tree->FindSubkey("B")->subkeys.size() == size_t(keys);

    registry::UpdateHive(hive, [&](registry::HiveKey& root, bool* changed) {
      root = std::move(*tree->Clone());
      *changed = true;
      return LONG(ERROR_SUCCESS);
    });
    t0 = std::chrono::steady_clock::now();
    auto names = registry::SubkeyNames(HKEY_CURRENT_USER, "B");
    double enumerate = Seconds(std::chrono::steady_clock::now() - t0);
    ok = ok && names.size() == size_t(keys);

    double perKey = (parse + enumerate) * 1e9 / keys;
    if (!firstPerKey) firstPerKey = perKey;
    lastPerKey = perKey;
    std::printf("%8d %10zu %12.3f %14.0f %14.0f\n", keys, text.size(), parse, parse * 1e9 / keys,
                enumerate * 1e9 / keys);
  }
  unlink(hive.c_str());
  unlink((hive + ".lock").c_str());
  rmdir((std::string(folder) + "/varnu/tessaro").c_str());
  rmdir((std::string(folder) + "/varnu").c_str());
  rmdir(folder);
  if (!ok) {
    std::fprintf(stderr, "hivebench: a hive did not read back whole\n");
    return 1;
  }
  if (lastPerKey > 4 * firstPerKey) {
    std::fprintf(stderr, "hivebench: time per key grew %.1f times from 10,000 to 160,000 keys\n",
                 lastPerKey / firstPerKey);
    return 1;
  }
  return 0;
}
