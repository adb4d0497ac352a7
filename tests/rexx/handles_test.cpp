/*
 * Checks the table that turns objects into numbers for the interpreter: IssueHandle takes
 * ownership, FindHandle lends a shared pointer, and ReleaseHandle drops the table's share. A
 * number works only for the type it was issued with and only until it is released.
 */
#include "rexx/handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace rexx {
namespace {

struct Apple {
  int n = 0;
};
struct Pear {};

TEST(Handles, NumbersGrowAndAreNeverReused) {
  std::int32_t a = IssueHandle(std::make_unique<Apple>());
  std::int32_t b = IssueHandle(std::make_unique<Apple>());
  EXPECT_GE(a, 1);
  EXPECT_GT(b, a);
  EXPECT_TRUE(ReleaseHandle<Apple>(a));
  std::int32_t c = IssueHandle(std::make_unique<Apple>());
  EXPECT_GT(c, b);
  EXPECT_EQ(FindHandle<Apple>(a), nullptr);
  EXPECT_FALSE(ReleaseHandle<Apple>(a));  // freed twice
  ReleaseHandle<Apple>(b);
  ReleaseHandle<Apple>(c);
}

TEST(Handles, KindIsChecked) {
  std::int32_t a = IssueHandle(std::make_unique<Apple>());
  EXPECT_EQ(FindHandle<Pear>(a), nullptr);
  // A release under the wrong type must leave the object in place, which the lookup below
  // confirms.
  EXPECT_FALSE(ReleaseHandle<Pear>(a));
  EXPECT_NE(FindHandle<Apple>(a), nullptr);
  for (std::int32_t bad : {0, -1, 2147483647}) EXPECT_EQ(FindHandle<Apple>(bad), nullptr);
  ReleaseHandle<Apple>(a);
}

TEST(Handles, ObjectOutlivesAConcurrentFree) {
  std::int32_t a = IssueHandle(std::make_unique<Apple>());
  std::shared_ptr<Apple> held = FindHandle<Apple>(a);
  ReleaseHandle<Apple>(a);
  held->n = 5;  // still valid while held
  EXPECT_EQ(held->n, 5);
}

TEST(Handles, ManyThreadsAtOnce) {
  // Other tests may leave handles behind, so the end is compared with this count and not with 0.
  std::size_t before = LiveHandleCount();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Each thread fills its own set, so no lock is needed; a number issued twice would leave the
  // union below 4 * 2000 = 8000.
  std::vector<std::set<std::int32_t>> issued(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::int32_t h = IssueHandle(std::make_unique<Apple>());
        issued[t].insert(h);
        if (FindHandle<Apple>(h) == nullptr) ++wrong;
        if (!ReleaseHandle<Apple>(h)) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  std::set<std::int32_t> all;
  for (const auto& s : issued) all.insert(s.begin(), s.end());
  EXPECT_EQ(all.size(), 8000u);
  EXPECT_EQ(LiveHandleCount(), before);
}

}  // namespace
}  // namespace rexx
