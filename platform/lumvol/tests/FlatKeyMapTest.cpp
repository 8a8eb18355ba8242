// The flat key map of the volume's linked nodes and the tree's name indexes: the same answers as a
// standard map through inserts and erasures that wrap around the end of the slots and cross runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "FlatKeyMap.h"

using lumvol::FlatKeyMap;

namespace {

// Every key of the reference has its value in the map, and the sizes agree.
void ExpectSame(const FlatKeyMap<int>& map, const std::unordered_map<uint64_t, int>& reference,
                const std::vector<uint64_t>& everKeys) {
  ASSERT_EQ(map.Size(), reference.size());
  for (uint64_t key : everKeys) {
    const auto it = reference.find(key);
    const int* value = map.Find(key);
    if (it == reference.end()) {
      EXPECT_EQ(value, nullptr) << "key " << key << " was erased";
    } else {
      ASSERT_NE(value, nullptr) << "key " << key << " is missing";
      EXPECT_EQ(*value, it->second);
    }
  }
}

}  // namespace

TEST(FlatKeyMap, AgreesWithAStandardMapThroughInsertsAndErasures) {
  // Few distinct keys in many rounds (long runs, erasures that move slots back across the end) and
  // many keys (growth); pointer-like keys share their low bits as node addresses do.
  struct Case {
    size_t keys;
    uint64_t stride;
    int rounds;
  };
  for (const Case c : {Case{40, 1, 4000}, Case{5000, 16, 30000}, Case{200, 0x10000, 20000}}) {
    std::mt19937_64 random(uint64_t(c.keys) * 7 + c.stride);
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < c.keys; ++i) keys.push_back(0x7f0000000000ull + (i + 1) * c.stride);
    FlatKeyMap<int> map;
    std::unordered_map<uint64_t, int> reference;
    for (int round = 0; round < c.rounds; ++round) {
      const uint64_t key = keys[random() % keys.size()];
      if (random() % 3 == 0) {
        EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
      } else {
        bool inserted = false;
        int& value = map.Insert(key, &inserted);
        EXPECT_EQ(inserted, reference.count(key) == 0);
        value += round;
        reference[key] += round;
      }
      if (round % 997 == 0) ExpectSame(map, reference, keys);
    }
    ExpectSame(map, reference, keys);
    for (uint64_t key : keys) map.Erase(key);
    EXPECT_EQ(map.Size(), 0u);
    for (uint64_t key : keys) EXPECT_EQ(map.Find(key), nullptr);
  }
}

TEST(FlatKeyMap, KeyZeroIsNeverHeld) {
  FlatKeyMap<int> map;
  EXPECT_EQ(map.Find(0), nullptr);
  EXPECT_FALSE(map.Erase(0));
  map.Insert(5) = 1;
  EXPECT_EQ(map.Find(0), nullptr);
  EXPECT_FALSE(map.Contains(0));
}
