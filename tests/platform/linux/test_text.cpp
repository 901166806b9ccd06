#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/clipboard.h"
#include "platform/linux/input.h"

namespace {

std::string take(char* p) {
  std::string s = p ? p : "(null)";
  std::free(p);
  return s;
}

TEST(TextConversion, Utf8ToOneBytePerCharacter) {
  struct Case {
    const char* utf8;
    const char* latin1;
  } cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9t\xc3\xa9", "\xe9t\xe9"},                // été
      {"\xc2\xa0\xc3\xbf", "\xa0\xff"},                  // ends of Latin-1
      {"\xe2\x82\xac" "5", "?5"},                        // euro sign
      {"\xc4\x80", "?"},                                 // U+0100, two bytes but past Latin-1
      {"a\xf0\x9f\x98\x80" "b", "a?b"},                  // four-byte character
      {"\xe4\xb8\xad\xe6\x96\x87", "??"},                // two CJK characters
      {"\xff" "x", "?x"},                                // stray byte
      {"\xc3" "x", "?x"},                                // cut sequence keeps the next character
      {"\xe2\x82", "?"},                                 // cut at the end
      {"\xc0\xa9", "??"},                                // overlong form
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(take(UTF8ToLatin1(c.utf8)), c.latin1) << c.utf8;
}

TEST(TextConversion, OneBytePerCharacterToUtf8AndBack) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += char(c);
  const std::string utf8 = take(Latin1ToUTF8(all.c_str()));
  EXPECT_EQ(utf8.size(), 127u + 2u * 128u);
  EXPECT_EQ(take(UTF8ToLatin1(utf8.c_str())), all);
}

TEST(Keys, DeadKeyVowels) {
  EXPECT_EQ(DeadKeyTranslateC(1, 'e'), 234);
  EXPECT_EQ(DeadKeyTranslateC(1, 'O'), 212);
  EXPECT_EQ(DeadKeyTranslateC(2, 'u'), 252);
  EXPECT_EQ(DeadKeyTranslateC(2, 'A'), 196);
  EXPECT_EQ(DeadKeyTranslateC(1, 'x'), 'x');
  EXPECT_EQ(DeadKeyTranslateC(2, 'y'), 'y');
}

TEST(Keys, CharactersToEngineCodes) {
  EXPECT_EQ(CharToKeyCodeC('a'), 'a');
  EXPECT_EQ(CharToKeyCodeC(0xE9), 233);
  EXPECT_EQ(CharToKeyCodeC(0xF700), 256);
  EXPECT_EQ(CharToKeyCodeC(0xF7FF), 511);
  EXPECT_EQ(CharToKeyCodeC(0x20AC), 0);
  EXPECT_EQ(CharToKeyCodeC(0xF800), 0);
}

TEST(Keys, FrenchNumberRowToDigits) {
  EXPECT_EQ(convertkeymap('&', true, false), '1');
  EXPECT_EQ(convertkeymap(0xE9, true, false), '2');
  EXPECT_EQ(convertkeymap(0xE9, false, false), 0xE9);
  EXPECT_EQ(convertkeymap(0xA7, false, false), ' ');
  EXPECT_EQ(convertkeymap('(', false, true), '{');
  EXPECT_EQ(convertkeymap('(', true, true), '[');
  EXPECT_EQ(convertkeymap(0xF9, true, true), 0xD9);
  EXPECT_EQ(convertkeymap('x', false, true), ' ');
  EXPECT_EQ(convertkeymap('x', true, false), 'x');
}

}  // namespace

namespace {

TEST(SmallText, SpaceSeparatedTokens) {
  char out[8][64];
  ASSERT_EQ(str_parse_space("move 12 -3", out), 3);
  EXPECT_STREQ(out[0], "move");
  EXPECT_STREQ(out[2], "-3");
  // Two spaces in a row give an empty token between them.
  ASSERT_EQ(str_parse_space("a  b", out), 3);
  EXPECT_STREQ(out[1], "");
  EXPECT_STREQ(out[2], "b");
  EXPECT_EQ(str_parse_space("", out), 0);
  // A token longer than a row is cut to the row.
  const std::string longer(100, 'x');
  ASSERT_EQ(str_parse_space(longer.c_str(), out), 1);
  EXPECT_EQ(std::string(out[0]), std::string(63, 'x'));
}

TEST(SmallText, CoupletsAndTriplets) {
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(str_parse_couplet("at (12,-3) now", &x, &y), 2);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, -3);
  EXPECT_LT(str_parse_couplet("no parentheses", &x, &y), 2);
  EXPECT_EQ(str_parse_triplet("p(1,2,3)", &x, &y, &z), 3);
  EXPECT_EQ(z, 3);
  EXPECT_EQ(str_parse_triplet("p(1,2)", &x, &y, &z), 2);
}

}  // namespace
