// Several threads create, use and free objects of all three kinds through
// the exports at once. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rexx/call.h"
#include "support/temp_file.h"

namespace {

using rexx_test::Call;

TEST(Threads, AllFamiliesAtOnce) {
  testing_support::TempDir dir;
  std::string ctl = dir.Write("t.ctl", "key value\r\n#define X y\r\nk2 X\r\n");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::string mp3 = dir.Write("t" + std::to_string(t) + ".mp3", std::string("\xFF\xFB\x90\x64", 4) + std::string(400, 'a'));
      for (int i = 0; i < 200; ++i) {
        std::string e = Call(macCreateEngine, {}).text;
        Call(macAddMacro, {e, "N", std::to_string(i)});
        if (Call(macProcess, {e, "=N="}).text != "=" + std::to_string(i) + "=") ++wrong;
        std::string c = Call(ctlCreate, {ctl}).text;
        if (Call(ctlGetValue, {c, "k2"}).text != "y") ++wrong;
        std::string m = Call(mpgCreateTag, {mp3, "2"}).text;
        Call(mpgReadTag, {m});
        Call(mpgSetTitle, {m, "thread " + std::to_string(t)});
        Call(mpgWriteTag, {m});
        if (Call(mpgGetTitle, {m}).text != "thread " + std::to_string(t)) ++wrong;
        if (Call(cpX2Y, {"\xC0\xE0", "1", "2"}).text != "\x80\xA0") ++wrong;
        for (auto [fn, h] : {std::pair{&macFreeEngine, e}, {&ctlFree, c}, {&mpgFreeTag, m}})
          if (Call(fn, {h}).rc != 0) ++wrong;
        // Another thread's freed or live handles are never this thread's to use.
        if (Call(macProcess, {e, "x"}).rc != 40) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
