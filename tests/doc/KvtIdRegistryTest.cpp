/*
 * Exercises the id registry through Item, a template whose objects behave like those of a
 * registered class. Each Tag makes a separate type with its own registry and counter, and no two
 * tests share a Tag, so ids start at 1 whatever other tests ran before. Objects enter on
 * construction and leave on destruction, so the scope of the local variables decides what a
 * registry holds.
 */
#include "doc/KvtIdRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// A registered class in miniature: registers in its constructor, removes
// itself in its destructor and re-keys on SetId.
template <int Tag>
class Item {
public:
  static KvtIdRegistry<Item>& Registry() {
    // Built on first use; the language makes this happen once even when threads race for it, as in
    // the thread test.
    static KvtIdRegistry<Item> registry;
    return registry;
  }
  Item() { m_id = Registry().Register(this); }
  ~Item() { Registry().Remove(this); }
  int GetId() const { return m_id; }
  void SetId(int id) {
    if (id == m_id) return;
    // The registry moves the entry while GetId still returns the old id; m_id follows afterwards.
    Registry().ChangeId(this, id);
    m_id = id;
  }
  // What a layer replacement does: move without re-keying, then Put.
  void SetIdRaw(int id) { m_id = id; }

private:
  int m_id = 0;
};

TEST(KvtIdRegistry, IdsCountUpAndAreNeverReused) {
  using A = Item<1>;
  int first = 0, second = 0;
  {
    A a, b;
    first = a.GetId();
    second = b.GetId();
    EXPECT_EQ(A::Registry().Find(first), &a);
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(A::Registry().Find(first), nullptr);
  EXPECT_EQ(A::Registry().Find(0), nullptr);
  A c;
  EXPECT_EQ(c.GetId(), 3);
  EXPECT_EQ(A::Registry().GetCount(), 1);
}

TEST(KvtIdRegistry, ClassesNumberTheirObjectsSeparately) {
  Item<2> a;
  Item<3> b;
  EXPECT_EQ(a.GetId(), 1);
  EXPECT_EQ(b.GetId(), 1);
  EXPECT_EQ(Item<2>::Registry().Find(1), &a);
  EXPECT_EQ(Item<3>::Registry().Find(1), &b);
}

TEST(KvtIdRegistry, SetIdMovesTheEntry) {
  using A = Item<4>;
  A a;
  int old = a.GetId();
  a.SetId(old);
  EXPECT_EQ(A::Registry().Find(old), &a);
  a.SetId(50);
  EXPECT_EQ(A::Registry().Find(old), nullptr);
  EXPECT_EQ(A::Registry().Find(50), &a);
  EXPECT_TRUE(A::Registry().IsRegistered(&a));
  EXPECT_FALSE(A::Registry().IsRegistered(nullptr));
  EXPECT_EQ(A::Registry().FindId(&a), 50);
  A b;  // the counter did not move
  EXPECT_EQ(b.GetId(), old + 1);
}

TEST(KvtIdRegistry, PutSwapsTwoObjects) {
  using A = Item<5>;
  A a, b;
  int ida = a.GetId(), idb = b.GetId();
  // Both objects leave before either id changes, so neither Put meets an entry still held under
  // the other's id.
  A::Registry().Remove(&a);
  A::Registry().Remove(&b);
  a.SetIdRaw(idb);
  b.SetIdRaw(ida);
  A::Registry().Put(&a);
  A::Registry().Put(&b);
  EXPECT_EQ(A::Registry().Find(ida), &b);
  EXPECT_EQ(A::Registry().Find(idb), &a);
}

TEST(KvtIdRegistry, GetAllAppendsToTheArray) {
  using A = Item<6>;
  A a, b;
  // The null entry shows that GetAll appends, and that it returns the size of the whole array: 1 +
  // 2 = 3.
  std::vector<A*> all{nullptr};
  EXPECT_EQ(A::Registry().GetAll(all), 3);
  EXPECT_EQ(all[0], nullptr);
  EXPECT_TRUE(std::find(all.begin(), all.end(), &a) != all.end());
  EXPECT_TRUE(std::find(all.begin(), all.end(), &b) != all.end());
}

TEST(KvtIdRegistry, ThreadsGetDistinctIds) {
  using A = Item<7>;
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread fills only its own inner vector, and the outer one keeps its size, so ids needs
    // no lock.
    threads.emplace_back([t, &ids] {
      for (int i = 0; i < kEach; ++i) {
        auto item = std::make_unique<A>();
        ids[t].push_back(item->GetId());
        // A lookup that misses the thread's own item is recorded as -1 and judged after the join.
        if (A::Registry().Find(item->GetId()) != item.get()) ids[t].push_back(-1);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<int> all;
  for (const auto& list : ids) {
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.count(-1), 0u);
  // 4 threads with 200 items each need 800 different ids; an id given out twice would make the set
  // smaller.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(A::Registry().GetCount(), 0);
}

}  // namespace
