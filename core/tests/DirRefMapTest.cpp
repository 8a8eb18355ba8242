#include <gtest/gtest.h>

#include "DirRefMap.h"

namespace {

TEST(DirRefMap, CountsReferencesAndFreesAtZero) {
  CDirRefMap map;
  CDirRefEntry* a = map.AddRef("/src/photos", nullptr);
  EXPECT_EQ(map.AddRef("/src/photos", "other"), a);
  EXPECT_EQ(a->m_refCount, 2);
  EXPECT_EQ(a->m_name, "/src/photos");  // the first registration names it
  map.Release("/src/photos");
  EXPECT_EQ(map.GetCount(), 1u);
  EXPECT_EQ(a->m_refCount, 1);
  map.Release("/src/photos");
  EXPECT_EQ(map.GetCount(), 0u);
  map.Release("/src/photos");  // no longer registered: nothing
  map.Release("/never");
  EXPECT_EQ(map.GetCount(), 0u);

  CDirRefEntry* named = map.AddRef("/src/a", "A");
  EXPECT_EQ(named->m_name, "A");
  EXPECT_EQ(named->m_refCount, 1);
}

TEST(DirRefMap, RunsOfOnePathCountLikeAnyOther) {
  // A folder's files register its path one after the other; a path freed and registered again is a new
  // entry, and another path between them changes no count.
  CDirRefMap map;
  CDirRefEntry* a = map.AddRef("/src/a", nullptr);
  EXPECT_EQ(map.AddRef("/src/a", nullptr), a);
  CDirRefEntry* b = map.AddRef("/src/b", "B");
  EXPECT_EQ(map.AddRef("/src/a", nullptr), a);
  EXPECT_EQ(a->m_refCount, 3);
  EXPECT_EQ(b->m_refCount, 1);
  map.Release("/src/b");
  EXPECT_EQ(map.GetCount(), 1u);
  CDirRefEntry* again = map.AddRef("/src/b", nullptr);
  EXPECT_EQ(again->m_refCount, 1);
  EXPECT_EQ(again->m_name, "/src/b");  // registered anew, without the old entry's name
  for (int i = 0; i < 3; ++i) map.Release("/src/a");
  EXPECT_EQ(map.GetCount(), 1u);
  map.Release("/src/a");  // gone already: nothing
  EXPECT_EQ(map.AddRef("/src/b", nullptr)->m_refCount, 2);
  map.AddKeyed("/src/k", 9);
  map.Release("/src/k");
  EXPECT_EQ(map.LookupKey(9), nullptr);
  EXPECT_EQ(map.GetCount(), 1u);
}

TEST(DirRefMap, PathsDifferingInCaseAreTwoEntries) {
  CDirRefMap map;
  EXPECT_NE(map.AddRef("/src/Music", nullptr), map.AddRef("/src/music", nullptr));
  EXPECT_EQ(map.GetCount(), 2u);
}

TEST(DirRefMap, KeyedRegistrationHoldsNoReference) {
  CDirRefMap map;
  EXPECT_EQ(map.LookupKey(1), nullptr);  // nothing filed by key at all
  CDirRefEntry* keyed = map.AddKeyed("/src/k", 7);
  EXPECT_EQ(keyed->m_refCount, 0);
  EXPECT_EQ(keyed->m_key, 7u);
  EXPECT_EQ(map.LookupKey(7), keyed);
  map.Release("/src/k");  // never referenced: the first release frees it
  EXPECT_EQ(map.LookupKey(7), nullptr);
  EXPECT_EQ(map.GetCount(), 0u);

  // An entry that is already referenced keeps its count; the script reader then adds references.
  CDirRefEntry* shared = map.AddRef("/src/s", nullptr);
  EXPECT_EQ(map.AddKeyed("/src/s", 3), shared);
  EXPECT_EQ(shared->m_refCount, 1);
  map.LookupKey(3)->AdjustRef(TRUE);
  EXPECT_EQ(shared->m_refCount, 2);
  map.Release("/src/s");
  EXPECT_EQ(map.LookupKey(3), shared);
  shared->AdjustRef(FALSE);
  shared->AdjustRef(FALSE);  // never below 0
  EXPECT_EQ(shared->m_refCount, 0);
}

TEST(DirRefMap, KeyFiledAgainBelongsToTheNewEntry) {
  CDirRefMap map;
  map.AddRef("/a", nullptr);
  map.AddKeyed("/a", 1);
  map.AddKeyed("/a", 2);            // the same entry under a second key
  CDirRefEntry* b = map.AddKeyed("/b", 1);  // key 1 now files /b
  map.Release("/a");                // frees /a and its filing under 2, but key 1 is /b's
  EXPECT_EQ(map.LookupKey(2), nullptr);
  EXPECT_EQ(map.LookupKey(1), b);
  EXPECT_EQ(map.Dump(), "CDirRefMap ");
}

}  // namespace
