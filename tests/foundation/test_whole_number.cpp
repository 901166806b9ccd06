// The command lines' number reader: digits only, within the range, with
// the 64-bit boundary read exactly.
#include <gtest/gtest.h>

#include "foundation/whole_number.h"

TEST(WholeNumber, DigitsOnlyWithinTheRange) {
  const struct {
    const char* text;
    uint64_t lo, hi;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"007", 0, 10, true, 7},
      {"10", 0, 10, true, 10},
      {"11", 0, 10, false, 0},
      {"0", 1, 10, false, 0},
      {"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, false, 0},
      {"99999999999999999999", 0, UINT64_MAX, false, 0},
      {"4294967296", 0, 4294967295u, false, 0},
      {"", 0, 10, false, 0},
      {" 5", 0, 10, false, 0},
      {"5 ", 0, 10, false, 0},
      {"+5", 0, 10, false, 0},
      {"-0", 0, 10, false, 0},
      {" -18446744073709551615", 0, UINT64_MAX, false, 0},
      {"5x", 0, 10, false, 0},
      {"0x5", 0, 10, false, 0},
      {"1e3", 0, 10000, false, 0},
      {"\t5", 0, 10, false, 0},
  };
  for (const auto& c : cases) {
    uint64_t got = 12345;
    EXPECT_EQ(qor::whole_number(c.text, c.lo, c.hi, got), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(got, c.ok ? c.value : 12345u) << '"' << c.text << '"';
  }
  uint64_t got = 0;
  EXPECT_FALSE(qor::whole_number(nullptr, 0, 10, got));
}
