/*
 * Tests RunFrame with small exports that echo their arguments, so that what is checked is the
 * frame's own work: counting arguments, reading them and delivering the result. Invoke supplies a
 * buffer with a guard byte and reports whether the frame wrote past it or swapped it for another.
 * Ordinary exports get texts cut at a zero byte or at 255 bytes; those marked Texts::kWhole get
 * and return them in full. Tests that make allocation fail reset the fake afterwards, because its
 * state outlives the test.
 */
#include "rexx/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/saa_fake.h"

namespace rexx {
namespace {

// An export whose result is its first argument, to watch the frame alone.
ReturnCode Echo(Frame& f) {
  // This is also reached with no arguments at all; Arg(0) must then give an empty text.
  f.SetResult(f.Arg(0));
  return ReturnCode::kDone;
}
constexpr Export kEcho{"echo", ArgCount::AtLeast(0), &Echo};
constexpr Export kOneArg{"one", ArgCount::Exactly(1), &Echo};

// The text is copied out before Invoke's buffer goes away. own_buffer is false once the frame has
// put another pointer into the result.
struct Outcome {
  APIRET rc;
  std::string text;
  bool guard_intact;
  bool own_buffer;
};

Outcome Invoke(const Export& e, std::vector<RXSTRING> argv, std::size_t capacity = 256) {
  std::vector<char> buffer(capacity + 1, '#');
  RXSTRING result{capacity, buffer.data()};
  APIRET rc = RunFrame(e, static_cast<ULONG>(argv.size()), argv.data(), &result);
  return {rc, std::string(result.strptr, result.strlength), buffer[capacity] == '#', result.strptr == buffer.data()};
}

// The RXSTRING only borrows the bytes, so the string must live until the call returns; taking a
// non-const reference keeps temporaries out.
RXSTRING Arg(std::string& s) { return RXSTRING{s.size(), s.data()}; }

// The extensions take arguments whole and give results of any length.
ReturnCode EchoWhole(Frame& f) {
  f.SetLongResult(std::string(f.Arg(0)) + (f.HasArg(1) ? "+" : "-"));
  return ReturnCode::kDone;
}
constexpr Export kEchoWhole{"whole", ArgCount::AtLeast(0), &EchoWhole, Texts::kWhole};

TEST(Frame, WholeTextsAreReadByLengthAndReturnedInFull) {
  saa_fake::Reset();
  // The echo adds one byte and the buffer needs one more than the text: 254 gives 255 and fits
  // into 256, while 255 gives 256 and needs an allocated buffer.
  for (std::size_t n : {0u, 254u, 255u, 256u, 65536u}) {
    SCOPED_TRACE(n);
    std::string s(n, 'w');
    if (n > 10) s[5] = '\0';  // a zero byte is text like any other
    Outcome o = Invoke(kEchoWhole, {Arg(s), RXSTRING{0, nullptr}});
    EXPECT_EQ(o.rc, 0u);
    EXPECT_EQ(o.text, s + "-");  // the omitted second argument is not given
    EXPECT_TRUE(o.guard_intact);
    EXPECT_EQ(o.own_buffer, n + 1 < 256);  // longer results come from RexxAllocateMemory
  }
  saa_fake::state().fail_allocation = true;
  std::string big(1000, 'b');
  Outcome refused = Invoke(kEchoWhole, {Arg(big)});
  EXPECT_EQ(refused.rc, 40u);  // no memory for the result: an incorrect call, never a cut one
  EXPECT_EQ(refused.text, "");
  saa_fake::Reset();
}

TEST(Frame, ResultsUpTo255BytesFitTheDefaultBuffer) {
  for (std::size_t n : {0u, 1u, 254u, 255u, 256u, 300u}) {
    SCOPED_TRACE(n);
    std::string s(n, 'x');
    Outcome o = Invoke(kEcho, {Arg(s)});
    EXPECT_EQ(o.rc, 0u);
    // Input beyond 255 bytes is cut without an error: 300 bytes come back as 255 with code 0.
    EXPECT_EQ(o.text.size(), std::min<std::size_t>(n, 255));
    EXPECT_TRUE(o.guard_intact);
    EXPECT_TRUE(o.own_buffer);
  }
}

TEST(Frame, SmallResultBufferGetsAnAllocatedOne) {
  saa_fake::Reset();
  std::string s(100, 'y');
  // A capacity of 100 is still too small for 100 bytes, as one byte beyond the text is needed; 101
  // is the first that fits.
  for (std::size_t capacity : {0u, 1u, 100u}) {
    Outcome o = Invoke(kEcho, {Arg(s)}, capacity);
    EXPECT_EQ(o.text, s);
    EXPECT_TRUE(o.guard_intact);
    EXPECT_FALSE(o.own_buffer);
  }
  Outcome fits = Invoke(kEcho, {Arg(s)}, 101);
  EXPECT_TRUE(fits.own_buffer);
  saa_fake::state().fail_allocation = true;
  Outcome failed = Invoke(kEcho, {Arg(s)}, 10);
  EXPECT_EQ(failed.rc, 40u);
  EXPECT_EQ(failed.text, "");
  saa_fake::Reset();
}

TEST(Frame, ArgumentsAreBoundedText) {
  std::string zero_inside("ab\0cd", 5);
  Outcome o = Invoke(kEcho, {Arg(zero_inside)});
  EXPECT_EQ(o.text, "ab");
  // No terminator and a length shorter than the bytes behind it.
  std::string longer = "abcdef";
  RXSTRING partial{3, longer.data()};
  EXPECT_EQ(Invoke(kEcho, {partial}).text, "abc");
  // The null pointer decides, not the length: an omitted argument reads as empty even with a
  // length of 5.
  RXSTRING omitted{5, nullptr};
  Outcome none = Invoke(kEcho, {omitted});
  EXPECT_EQ(none.rc, 0u);
  EXPECT_EQ(none.text, "");
}

TEST(Frame, WrongCountIsAnIncorrectCallWithEmptyResult) {
  std::string a = "a";
  EXPECT_EQ(Invoke(kOneArg, {}).rc, 40u);
  Outcome two = Invoke(kOneArg, {Arg(a), Arg(a)});
  EXPECT_EQ(two.rc, 40u);
  EXPECT_EQ(two.text, "");
  EXPECT_EQ(Invoke(kOneArg, {Arg(a)}).rc, 0u);
}

TEST(Frame, NoArgumentVectorAndNoResult) {
  std::vector<char> buffer(257);
  RXSTRING result{256, buffer.data()};
  EXPECT_EQ(RunFrame(kEcho, 0, nullptr, &result), 0u);
  // With nowhere to put a result the call is refused, whereas a missing argument vector is fine
  // when the count is 0.
  EXPECT_EQ(RunFrame(kEcho, 0, nullptr, nullptr), 40u);
}

}  // namespace
}  // namespace rexx
