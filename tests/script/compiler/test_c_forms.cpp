// C forms the language lacks, found where they stand; the language's own
// forms that look like them pass.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/c_forms.h"

using script_detail::FindMissingForm;

TEST(CForms, FoundWhereTheyStand) {
  const struct {
    const char* statement;
    const char* shown;  // the form as the report quotes it
    size_t at;
  } cases[] = {
      {"  continue;", "continue", 2},
      {"if (k == 1) continue;", "continue", 12},
      {"do { a = 1; } while (a < 3);", "do", 0},
      {"a = b = 3;", "b = 3", 6},
      {"t[i] = (k += 2) * 3;", "k += 2", 10},
      {"f(a = 1);", "a = 1", 4},
      {"while (x = next) n = 1;", "x = next", 9},
      {"x = c ? 5 : 6;", "?", 6},
      {"if (!done) a = 1;", "!done", 4},
      {"else if (n > 0x1F) a = 1;", "0x1F", 13},
      {"for (int i = 0; i < 3; i++) a = a + i;", "int i", 5},
      {"x %= 3;", "%=", 2},
      {"x <<= 1;", "<<=", 2},
      {"x = y >> 2;", ">>", 6},
      {"sscanf(s, \"%d\", &n);", "&n", 16},
      {"x = y & 1;", "&", 6},
      {"x = 'ab';", "'ab'", 4},
      {"case 1: x = (a = 2);", "a = 2", 15},
      {"default: x = (a = 2);", "a = 2", 16},
      {"g = 5 > 3;", "5 > 3", 4},
      {"g = i % 2 == 1;", "i % 2 == 1", 4},
      {"g = (i != 3) || (i == 3);", "(i != 3) || (i == 3)", 4},
      {"t[k] = f(a, (b <= c) && d) * 2;", "(b <= c) && d", 12},
      {"return a >= b;", "a >= b", 7},
      {"f(a == b);", "a == b", 2},
      {"g = (int)3.7;", "(int)", 4},
      {"x = (float) i / 2;", "(float)", 4},
      {"x = y * (double)(k);", "(double)", 8},
      {"return (int)x;", "(int)", 7},
      {"case (int)2.5: x = 1;", "(int)", 5},
      {"for (k = 0, k < 3, k++) a = 1;", "(k = 0, k < 3, k++)", 4},
      {"for (s = 0; s < 3; s++) { for (q = 0; q = 3; q++) { w = 1; } }", "q = 3", 40},
  };
  for (const auto& c : cases) {
    const script_detail::MissingForm m = FindMissingForm(c.statement, false);
    EXPECT_FALSE(m.message.empty()) << c.statement;
    EXPECT_EQ(m.shown, c.shown) << c.statement;
    EXPECT_EQ(m.at, c.at) << c.statement;
  }
  EXPECT_EQ(FindMissingForm("int g = 0x10; int h = 2;", true).shown, "0x10");
  // Heads that do not close, and texts that end inside a form, are read
  // to their end.
  for (const char* cut : {"if (a", "for (i = 0; i <", "x = 'ab", "x = a <", "while (x) ", "do"})
    EXPECT_NO_THROW(FindMissingForm(cut, false)) << cut;
  EXPECT_EQ(FindMissingForm("int g = 1, h = !g;", true).shown, "!g");
  // A comparison that is the whole value of an assignment gets the if that
  // assigns its 1 or 0; one inside a longer value the general cure.
  EXPECT_EQ(FindMissingForm("t[k] = a < b;", false).message,
            "a comparison is no value in this language (C's 1 or 0): write if (a < b) t[k] = 1; else t[k] = 0;...");
  EXPECT_EQ(FindMissingForm("g = f(a < b);", false).message,
            "a comparison is no value in this language (C's 1 or 0): write if (...) x = 1; else x = 0;...");
}

TEST(CForms, TheLanguagesOwnFormsPass) {
  const char* statements[] = {
      "x = a + b * -c;", "t[i] = t[i - 1] % 3;", "i++;", "--k;", "s += 2;", "v /= 4;",
      "if (a != b && c <= d || e >= f) x = 1;", "while (i < n) i++;", "for (i = 0; i < 10; i += 2) s = s + i;",
      "c = a ^ b;", "x = a | b + 2;", "n = strlen(\"a?b!c=d&e\");", "c = 'A' + '\\n';",
      "case 2:", "case 3: x = 1; break;", "case -1: t[k] = 2;", "default:", "default: x = 1;",
      "return x * 2;", "else x = 2;", "#ifdef 1", "v = {1, 2, 3};",
      "for (s = 0; s < 3; s++) { for (q = 0; q < 3; q++) { w = w + 1; } }", "for (;;) a = 1;",
      "for (; i < 5; i++) a = 1;", "n = sizeof(int) * k;", "x = (k) + 1;", "for (i = 0; i < 3; i == 3) a = 1;",
  };
  for (const char* s : statements) EXPECT_EQ(FindMissingForm(s, false).message, "") << s;
  EXPECT_EQ(FindMissingForm("int t[3] = {1, 2, 3};", true).message, "");
  EXPECT_EQ(FindMissingForm("string s = \"a = b ? c\";", true).message, "");
}
