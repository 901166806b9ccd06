// Exact and approximate matchers, the approximate distance checked against
// an independent Python recomputation on random name pairs.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "script/compiler/rsscript.h"

TEST(Match, Exact) {
  struct Case {
    bool got, want;
    const char* what;
  } cases[] = {
      {RSScript::rs_str_match("abcdef", "ab"), true, "match"},
      {RSScript::rs_str_match("ab", "abc"), false, "match shorter"},
      {RSScript::rs_str_match("x", ""), true, "match empty"},
      {RSScript::rs_str_match_gui("a\"cd\"e", "cd"), false, "match_gui in string"},
      {RSScript::rs_str_match_gui("\"abc", ""), false, "match_gui empty, unclosed"},
      {RSScript::rs_str_match_gui("\"a\"", ""), true, "match_gui empty, closed"},
      {RSScript::rs_str_matchg("a'cd'cd", "cd"), true, "matchg second occurrence"},
      {RSScript::rs_str_matchg("a'cd'", "cd"), false, "matchg in apostrophes"},
      {RSScript::rs_str_matchg("", ""), false, "matchg empty a"},
      {RSScript::rs_str_matchg("'ab", ""), false, "matchg empty b, unclosed"},
      {RSScript::rs_str_matching("p q\tr", "pqr"), true, "matching"},
      {RSScript::rs_str_matching("xpq", "pq"), false, "matching prefix"},
      {RSScript::rs_str_matchtab("xx pq\tr", "pq"), true, "matchtab"},
      {RSScript::rs_str_matchtab("pq r", "pq"), false, "matchtab blank"},
      {RSScript::rs_str_matchtab("a\tb", ""), true, "matchtab empty b"},
      {RSScript::rs_str_matchtab_gui("\"int\t\" x", "int"), false, "matchtab_gui in string"},
      {RSScript::rs_str_matchtab_gui("int\tx", "int"), true, "matchtab_gui"},
      {RSScript::rs_str_matchbasictab("int\tx", "int", 3), true, "matchbasictab"},
      {RSScript::rs_str_matchbasictab("\tx", "", 0), true, "matchbasictab n 0"},
      {RSScript::rs_str_matchbasic("abc", "abd", 2), true, "matchbasic"},
      {RSScript::rs_str_matchbasic("abc", "abd", 3), false, "matchbasic differs"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(RSScript::rs_i_str_match("xxab", "ab"), 2);
  EXPECT_EQ(RSScript::rs_i_str_match("xx", ""), 0);
  EXPECT_EQ(RSScript::rs_i_str_match("a", "ab"), -1);
}

TEST(Match, Approximate) {
  EXPECT_TRUE(RSScript::rs_str_match_approx("abcdef", "abxdef"));
  EXPECT_TRUE(RSScript::rs_str_match_approx("abcdef", "axcdxf"));
  EXPECT_FALSE(RSScript::rs_str_match_approx("abcdef", "xyzdef"));
  EXPECT_FALSE(RSScript::rs_str_match_approx("abc", "xyz"));
  EXPECT_TRUE(RSScript::rs_str_match_approx("ab", "x"));
  EXPECT_TRUE(RSScript::rs_str_match_approx("ab", ""));
  struct Case {
    const char *a, *b;
    int d;
  } cases[] = {{"pq", "pqr", 10000}, {"pqr", "pqr", 0},      {"pqrstu", "pqstu", 0},
               {"xpqrstu", "pqstu", 0}, {"pqrs", "qs", 0}, {"abc", "", 0},
               {"abcd", "abxd", 1}};
  for (const Case& c : cases) EXPECT_EQ(RSScript::rs_str_match_approx_err(c.a, c.b), c.d) << c.a << " " << c.b;
  EXPECT_EQ(RSScript::rs_str_matchbasic_approx_err("abcd", "abxd", 4), 1);
  EXPECT_EQ(RSScript::rs_str_matchbasic_approx_err("abcd", "abxd", 2), 0);
  EXPECT_TRUE(RSScript::rs_str_matchbasic_approx("abcd", "xbxd", 4));
  EXPECT_FALSE(RSScript::rs_str_matchbasic_approx("abcd", "xyxd", 4));
}

TEST(Match, ApproximateDistanceAgreesWithPython) {
  std::mt19937 rng(7);
  const char alphabet[] = "abcde_";
  auto word = [&](int lo, int hi) {
    std::string s(std::uniform_int_distribution<int>(lo, hi)(rng), 'a');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<int>(0, 5)(rng)];
    return s;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 400; i++) pairs.push_back({word(1, 12), word(1, 8)});
  std::string in = std::string(QOR_BINARY_DIR) + "/approx_pairs.txt";
  FILE* f = fopen(in.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (auto& p : pairs) fprintf(f, "%s %s\n", p.first.c_str(), p.second.c_str());
  fclose(f);

  std::string cmd = std::string("python3 ") + QOR_SOURCE_DIR +
                    "/tests/script/compiler/peers/approx.py < " + in;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int checked = 0;
  for (auto& pr : pairs) {
    int want = -1;
    ASSERT_EQ(fscanf(p, "%d", &want), 1);
    EXPECT_EQ(RSScript::rs_str_match_approx_err(pr.first.c_str(), pr.second.c_str()), want)
        << pr.first << " " << pr.second;
    checked++;
  }
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(checked, 400);
}
