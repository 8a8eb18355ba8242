// The set of linked nodes: the same answers as a standard set through inserts and erasures of addresses that
// share a page, neighbour each other within it, lie on either side of a page's edge or far apart, including
// pages whose last member went and came back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "NodeSet.h"

using lumvol::NodeSet;

TEST(NodeSet, AgreesWithAStandardSetThroughInsertsAndErasures) {
  struct Case {
    size_t nodes;
    uint64_t stride;  // bytes between neighbouring addresses
    int rounds;
  };
  // 8-byte neighbours (every bit of a page's words), entry-sized strides crossing page edges, one node a
  // page and nodes far apart; few nodes in many rounds empty pages again and again.
  for (const Case c : {Case{1200, 8, 40000}, Case{3000, 456, 40000}, Case{300, 4096, 20000},
                       Case{50, 0x10000008, 20000}, Case{6, 120, 5000}}) {
    std::mt19937_64 random(uint64_t(c.nodes) * 31 + c.stride);
    std::vector<const void*> nodes;
    for (size_t i = 0; i < c.nodes; ++i)
      nodes.push_back(reinterpret_cast<const void*>(uintptr_t(0x7f0000001000ull - 8 * 64 + i * c.stride)));
    NodeSet set;
    std::unordered_set<const void*> reference;
    for (int round = 0; round < c.rounds; ++round) {
      const void* node = nodes[random() % nodes.size()];
      if (random() % 3 == 0)
        ASSERT_EQ(set.Erase(node), reference.erase(node) == 1) << "round " << round;
      else
        ASSERT_EQ(set.Insert(node), reference.insert(node).second) << "round " << round;
      if (round % 997 == 0 || round + 1 == c.rounds) {
        ASSERT_EQ(set.Size(), reference.size());
        for (const void* n : nodes) ASSERT_EQ(set.Contains(n), reference.count(n) == 1) << "round " << round;
      }
    }
  }
}
