/*
 * Runs the conversions between integers and text over tables of inputs and expected results; a
 * mismatch prints its input and the loop goes on to the next row.
 */
#include "text/convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace text {
namespace {

TEST(IntToText, ShortestDecimal) {
  const struct {
    std::int64_t n;
    std::string_view want;
  } rows[] = {{0, "0"}, {-1, "-1"}, {7, "7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& r : rows) EXPECT_EQ(IntToText(r.n).view(), r.want) << r.n;
}

// Failure yields 0, the same as a real zero. Decimal digits are limited to 2147483647 before the
// sign applies, so -2147483648 gives 0, while hex fills all 32 bits and reads as signed: $FFFFFFFF
// is -1.
TEST(TextToInt, DecimalHexAndFailures) {
  const struct {
    std::string_view in;
    std::int32_t want;
  } rows[] = {
      {"", 0},           {"   42", 42},        {"42 ", 0},           {"+7", 7},
      {"-7", -7},        {"-", 0},             {"+", 0},             {"$", 0},
      {"-$", 0},         {"$1f", 31},          {"$1F", 31},          {"-$10", -16},
      {"$FFFFFFFF", -1}, {"$80000000", INT_MIN}, {"-$FFFFFFFF", 1},  {"$100000000", 0},
      {"$000000001", 1}, {"2147483647", INT_MAX}, {"2147483648", 0}, {"-2147483648", 0},
      {"4294967297", 0}, {"12a", 0},           {"1.5", 0},           {"\t5", 0},
      {"   ", 0},        {"--5", 0},           {"5$", 0},            {"0007", 7},
      {"$g", 0},         {" -12", -12},        {"- 12", 0},          {"00000000000000000012", 12},
  };
  for (const auto& r : rows) EXPECT_EQ(TextToInt(r.in), r.want) << "[" << r.in << "]";
}

// 300 is 256 + 44, so 44 remains; -1 has its low eight bits set, giving 255.
TEST(TextToByte, LowEightBits) {
  const struct {
    std::string_view in;
    int want;
  } rows[] = {{"255", 255}, {"256", 0}, {"257", 1}, {"300", 44}, {"-1", 255}, {"abc", 0}, {"", 0}};
  for (const auto& r : rows) EXPECT_EQ(TextToByte(r.in), r.want) << "[" << r.in << "]";
}

}  // namespace
}  // namespace text
