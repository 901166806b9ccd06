#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "foundation/textparse.h"

namespace {

// Runs a scanner over a text until it returns null; records pieces and the
// position after each call.
template <class F>
std::string scan_all(const char* text, F scan) {
  std::string out;
  int pos = 0;
  while (char* piece = scan(text, &pos)) out += std::string("[") + piece + "]@" + std::to_string(pos);
  out += "|" + std::to_string(pos);
  return out;
}

}  // namespace

TEST(TextParse, ScannersSplitAndMove) {
  struct Case {
    const char* name;
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {"parse", scan_all("  abc def", str_parse), "[abc]@6[def]@9|9"},
      {"parse keeps CR", scan_all("ab\r\n", str_parse), "[ab\r]@4|4"},
      {"parse trailing blanks", scan_all("a  \t", str_parse), "[a]@2|4"},
      {"virg", scan_all("a;b", str_parse_virg), "[a]@2|3"},
      {"virg2", scan_all("x;;y;", str_parse_virg2), "[x]@2[]@3[y]@5|5"},
      {"virgkeep", scan_all("x=1;", str_parse_virgkeep), "[x=1;]@4|4"},
      {"virgkeep line end", scan_all("a\nb;c", str_parse_virgkeep), "[a]@2[b;]@4|5"},
      {"rln2", scan_all("l1\nl2", str_parse_rln2), "[l1]@3[l2]@5|5"},
      {"char", scan_all("a,b,", [](const char* s, int* p) { return str_parse_char(s, p, ','); }),
       "[a]@2[b]@4|4"},
      {"char2", scan_all("a:b", [](const char* s, int* p) { return str_parse_char2(s, p, ':'); }),
       "[a]@2[b]@3|3"},
      {"char_prt", scan_all("f(a,b),c", [](const char* s, int* p) { return str_parse_char_prt(s, p, ','); }),
       "[f(a,b)]@7[c]@8|8"},
      {"char_prt unbalanced", scan_all("f(a,b", [](const char* s, int* p) { return str_parse_char_prt(s, p, ','); }),
       "[f(a,b]@5|5"},
      {"char_prths", scan_all("f(a,b)", [](const char* s, int* p) { return str_parse_char_prths(s, p, ','); }),
       "[f(a,]@4[b)]@6|6"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TextParse, LineCounterAdvancesPerLine) {
  VPLINEINSCRIPT = 0;
  EXPECT_EQ(scan_all("a\n\nb", str_parse_rl), "[a]@2[]@3[b]@4|4");
  EXPECT_EQ(VPLINEINSCRIPT, 3);
  // A line too long still counts, before the scanner refuses it.
  std::string longline(300, 'x');
  int pos = 0;
  EXPECT_EQ(str_parse_rl(longline.c_str(), &pos), nullptr);
  EXPECT_EQ(VPLINEINSCRIPT, 4);
}

// A piece of 256 characters is returned, one of 257 is refused with the
// position left on it, so callers can tell a too-long piece from the end.
TEST(TextParse, TokenLimitIs256) {
  for (int n : {256, 257}) {
    std::string word(n, 'w');
    std::string line = word + ";";
    using Scan = char* (*)(const char*, int*);
    for (Scan scan : {Scan(str_parse), Scan(str_parse_virg), Scan(str_parse_rl)}) {
      int pos = 0;
      char* got = scan(scan == Scan(str_parse_virg) ? line.c_str() : word.c_str(), &pos);
      if (n == 256) {
        ASSERT_NE(got, nullptr);
        EXPECT_GE(strlen(got), 256u);
      } else {
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(pos, 0);
      }
    }
  }
}

TEST(TextParse, Predicates) {
  EXPECT_TRUE(numb("1.5f"));
  EXPECT_FALSE(numb("f"));
  EXPECT_TRUE(numb(""));
  EXPECT_FALSE(numb(nullptr));
  EXPECT_FALSE(numb("1ff"));
  EXPECT_FALSE(numb("1e5"));
  EXPECT_TRUE(isentier(""));
  EXPECT_FALSE(isentier("1.0"));
  EXPECT_TRUE(chiffre('.'));
  EXPECT_FALSE(chiffre('-'));

  EXPECT_FALSE(str_valid(""));
  EXPECT_TRUE(str_valid(")(]["));
  EXPECT_FALSE(str_valid("f(a[1)"));

  EXPECT_TRUE(str_parentheses("(a+b)"));
  EXPECT_FALSE(str_parentheses("(a)+(b)"));
  EXPECT_TRUE(str_parentheses("(a"));
  EXPECT_FALSE(str_parentheses("a"));

  EXPECT_TRUE(str_match00("abc", ""));
  EXPECT_FALSE(str_match00("ab", "abc"));
  EXPECT_TRUE(matchouille("texture2D", "tex"));
  EXPECT_TRUE(str_strcmp_match("abc", "ab"));
  std::string long_prefix(2000, 'p');
  EXPECT_TRUE(matchouille((long_prefix + "x").c_str(), long_prefix.c_str()));

  EXPECT_TRUE(str_match0("sample(a)", "sample"));
  EXPECT_FALSE(str_match0("samplex(a)", "sample"));
  EXPECT_FALSE(str_match0("sample", "sample"));

  EXPECT_TRUE(str_match("a+b", "+"));
  EXPECT_TRUE(str_match("a", ""));
  EXPECT_FALSE(str_match("", ""));
  EXPECT_FALSE(str_match("ab", "abc"));
  EXPECT_TRUE(str_cmp_match("xyz", "yz"));
  EXPECT_EQ(ii_str_cmp_match("xyz", "yz"), 1);
  EXPECT_EQ(ii_str_cmp_match("xyz", "q"), 0);

  EXPECT_EQ(str_char("abc", 'c'), 2);
  EXPECT_EQ(str_char("abc", 'q'), -1);
  EXPECT_EQ(str_char_count("a.b.c", '.'), 2);
  EXPECT_EQ(str_char_prt("(a)", ')'), 2);
  EXPECT_EQ(str_char_prt("f(a,b),c", ','), 6);
  EXPECT_EQ(str_char_prt("f(a,b", ','), -1);
}

TEST(TextParse, SimpleOperand) {
  struct {
    const char* text;
    bool simple;
  } cases[] = {{"", true},      {"1.5", true},     {"-2", true},     {"r0.xyz", true},
               {"1-r0", true},  {"-r0.x", true},   {"a+b", false},   {"f(x)", false},
               {"a|b", false},  {"1-a*b", false},  {"-a-b", false},  {"a^b", false}};
  for (const auto& c : cases) EXPECT_EQ(str_simple(c.text), c.simple) << c.text;
  EXPECT_TRUE(str_simple(nullptr));
}

TEST(TextParse, LastCharSkipsRegisterPrefix) {
  struct {
    const char* text;
    int want;
  } cases[] = {
      {"i.xyz", 1},           {"i.pos.x", 5},        {"o.t0", -1},
      {"in_posit.xy", 8},    {"in_positn.xy", 9},
      {"-i.xyz", 2},          {"-i.pos.x", 6},       {"-in_posit.xy", 9},
      {"float4(r0.x).y", 12}, {"float4(r0.x)", -1},  {"float2(indexed.v7)", -1},
      {"pixel.t0.xy", 8},
      {"pixel.x", 5},         {"c[a0.x].xyz", 7},    {"r0.xyz", 2},
      {"-r0.x", 3},           {"i", -1},             {"pixel", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(str_last_char(c.text, '.'), c.want) << c.text;
}

TEST(TextParse, CleaningAndCutting) {
  char a[] = " a b\t\r\nc ";
  str_clean(a);
  EXPECT_STREQ(a, "abc");
  char b[] = " a b\t\r\nc ";
  str_clean2(b);
  EXPECT_STREQ(b, " a bc ");
  std::string big(5000, ' ');
  big += "x";
  str_clean(big.data());
  EXPECT_STREQ(big.c_str(), "x");
  char up[] = "Mip[0] z";
  str_upcase(up);
  EXPECT_STREQ(up, "MIP[0] Z");

  char dst[8];
  EXPECT_TRUE(str_cut("abcdef", 1, 3, dst));
  EXPECT_STREQ(dst, "bcd");
  EXPECT_TRUE(str_cut("abcdef", 1, 0, dst));
  EXPECT_STREQ(dst, "");
  EXPECT_FALSE(str_cut("abcdef", 4, 10, dst));  // runs past the source end
  EXPECT_STREQ(dst, "ef");
  EXPECT_FALSE(str_cut("abcdefghijkl", 0, 12, dst));  // cut to the buffer
  EXPECT_STREQ(dst, "abcdefg");
  EXPECT_FALSE(str_cut("ab", 5, 1, dst));
  EXPECT_STREQ(dst, "");
}

TEST(TextParse, Extractors) {
  EXPECT_STREQ(str_return_parentheses("f(a,(b))+c"), "a,(b)");
  EXPECT_STREQ(str_return_parentheses("abc"), "");
  EXPECT_STREQ(str_return_parentheses("f(a"), "");
  EXPECT_STREQ(str_return_crochets("c[a[1]]"), "a[1]");
  EXPECT_EQ(str_return_crochets("c[1"), nullptr);
  EXPECT_EQ(str_return_crochets("c"), nullptr);
  EXPECT_STREQ(str_apostrophes("x 'name' y"), "name");
  EXPECT_STREQ(str_apostrophes("x 'open"), "open");
  EXPECT_EQ(str_apostrophes("none"), nullptr);
  // An inner text that cannot fit the 4096-byte buffer is not cut silently.
  std::string huge = "(" + std::string(5000, 'a') + ")";
  EXPECT_STREQ(str_return_parentheses(huge.c_str()), "");
  std::string huge2 = "[" + std::string(5000, 'a') + "]";
  EXPECT_EQ(str_return_crochets(huge2.c_str()), nullptr);
}

TEST(TextParse, TranslateFormat) {
  char out[32];
  int offset = 7;
  EXPECT_TRUE(str_translate_format("c[12]", out, sizeof out, &offset));
  EXPECT_STREQ(out, "c[");
  EXPECT_EQ(offset, 12);
  EXPECT_TRUE(str_translate_format("c[a0.x]", out, sizeof out, &offset));
  EXPECT_STREQ(out, "c[A0.x+");
  EXPECT_EQ(offset, 0);
  offset = 5;
  EXPECT_TRUE(str_translate_format("c", out, sizeof out, &offset));
  EXPECT_STREQ(out, "c[");
  EXPECT_EQ(offset, 0);
  offset = 5;
  EXPECT_TRUE(str_translate_format("c[]", out, sizeof out, &offset));
  EXPECT_EQ(offset, 5);
  std::string operand(600, 'c');
  EXPECT_FALSE(str_translate_format(operand.c_str(), out, sizeof out, &offset));
  std::string name(40, 'n');
  EXPECT_FALSE(str_translate_format((name + "[1]").c_str(), out, sizeof out, &offset));
}

TEST(TextParse, NumbersAndVectors) {
  float r = 0, g = 0, b = 0;
  EXPECT_EQ(str_get_color("rgb 0.5 1 -2", &r, &g, &b), 3);
  EXPECT_FLOAT_EQ(r, 0.5f);
  EXPECT_FLOAT_EQ(b, -2.0f);
  EXPECT_EQ(str_get_color("none", &r, &g, &b), 0);
  EXPECT_EQ(str_get_color("x 1", &r, &g, &b), 1);

  float* v = str_get_vector("1,2.5f,-3");
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 2.5f);
  EXPECT_FLOAT_EQ(v[2], -3.0f);
  EXPECT_FLOAT_EQ(v[3], 0.0f);
  v = str_get_vector("1,2,3,4,5");
  EXPECT_FLOAT_EQ(v[3], 4.0f);
  // A field too long is skipped by the vector and ends the matrix.
  std::string longfield(300, '1');
  v = str_get_vector(("7," + longfield + ",9").c_str());
  EXPECT_FLOAT_EQ(v[0], 7.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 9.0f);
  float* m = str_get_matrix(("1,2," + longfield + ",4").c_str());
  EXPECT_FLOAT_EQ(m[1], 2.0f);
  EXPECT_FLOAT_EQ(m[3], 0.0f);
  std::string seventeen;
  for (int i = 1; i <= 17; i++) seventeen += std::to_string(i) + ",";
  m = str_get_matrix(seventeen.c_str());
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[15], 16.0f);

  struct {
    const char* token;
    int value;
  } ints[] = {{"0XFF", 255}, {"0xFF", -1},  {"2.0f", 2},  {"f", -1},   {"VAR3", -666},
              {"MODULATE", 501}, {"1.5", 1}, {"-7", -7},  {"0X1F", 31}, {"128", 128},
              {"0XG1", 1},   {"Modulate", -1}, {"", -1}, {"0X1FF", -1}};
  for (const auto& c : ints) EXPECT_EQ(str_int_value(c.token), c.value) << c.token;
}

TEST(TextParse, HexAndValueNames) {
  EXPECT_STREQ(str_get_int_value_name(501), "MODULATE");
  EXPECT_STREQ(str_get_int_value_name(10), "0x0A");
  EXPECT_STREQ(str_get_int_value_name(255), "0xFF");
  EXPECT_EQ(str_get_int_value_name(999), nullptr);
  EXPECT_STREQ(str_convert_dec_to_hex(0x1AB), "0xAB");
  EXPECT_EQ(hexa_char(15), 'F');
  EXPECT_EQ(hexa_char(16), '0');
  EXPECT_EQ(char_hexa('B'), 11);
  EXPECT_EQ(char_hexa('b'), 0);
}

TEST(TextParse, RenderStateTables) {
  int n = 0;
  while (vals[n].name) n++;
  EXPECT_EQ(n, 73);
  n = 0;
  while (vars[n].name) n++;
  EXPECT_EQ(n, 123);
  // Words and codes are unique, so lookups both ways are unambiguous.
  for (int i = 0; vals[i].name; i++) {
    EXPECT_EQ(rs_find_value(vals[i].name), &vals[i]);
    EXPECT_EQ(rs_find_value_code(vals[i].value), &vals[i]);
  }
  for (int i = 0; vars[i].name; i++) EXPECT_EQ(rs_find_var_field(rs_field(&vars[i])), &vars[i]);

  EXPECT_EQ(str_ptr_to_var("MAG[3]"), &RS.mag_filter[3]);
  EXPECT_EQ(str_ptr_to_var("ADDRESSV[15]"), &RS.address_v[15]);
  EXPECT_EQ(str_ptr_to_var("ALPHAARG2[3]"), &RS.alpha_arg2[3]);
  EXPECT_EQ(str_ptr_to_var("TEXTURECOORDINATE[3]"), &RS.tex_coord_index[3]);
  EXPECT_EQ(str_ptr_to_var("DITHER"), &RS.dither);
  EXPECT_EQ(str_ptr_to_var("Mag[3]"), nullptr);
  EXPECT_STREQ(str_get_ptr_to_var_name(&RS.cull), "CULL");
  EXPECT_STREQ(str_d3d_translate_op("ADDRESSU[2]"), "AddressU[2]");
  EXPECT_STREQ(str_d3d_translate_op("MIP[1]"), "MipFilter[1]");
  EXPECT_EQ(str_d3d_translate_op3("MIP[1]"), nullptr);
  EXPECT_STREQ(str_d3d_translate_op3("ZBUFFERWRITE"), "ZWriteEnable");
  EXPECT_EQ(str_d3d_translate_op("STENCIL"), nullptr);
  EXPECT_STREQ(str_d3d_translate_value("INVDSTCOLOR"), "invDestColor");
  EXPECT_STREQ(str_d3d_translate_value("STENCIL"), "");

  vpRenderState rs;
  memset(&rs, 0x7f, sizeof rs);
  RS_Reset(&rs);
  EXPECT_EQ(rs.alpha_op[0], 500);
  EXPECT_EQ(rs.stencil, 500);
  EXPECT_EQ(rs.address_v[15], 500);
  EXPECT_EQ(rs.textures[15], nullptr);
  EXPECT_EQ(rs.vs_textures[0], nullptr);
}

TEST(TextParse, PoolRefusesWhenExhausted) {
  nstrings = 0;
  char* first = newString();
  ASSERT_EQ(first, (*strings_pool())[0]);
  for (int i = 1; i < STR_POOL_SLOTS; i++) ASSERT_NE(newString(), nullptr);
  EXPECT_EQ(newString(), nullptr);
  EXPECT_EQ(nstrings, STR_POOL_SLOTS);
  nstrings = 0;
  EXPECT_EQ(newString(), (*strings_pool())[0]);
  nstrings2 = STR_POOL_SLOTS - 1;
  EXPECT_EQ(newString2(), (*strings2_pool())[STR_POOL_SLOTS - 1]);
  EXPECT_EQ(newString2(), nullptr);
}

// Each thread scans into its own buffers, so a loader thread does not
// overwrite the main thread's result.
TEST(TextParse, WorkBuffersArePerThread) {
  int pos = 0;
  char* mine = str_parse("main", &pos);
  std::thread other([] {
    int p = 0;
    for (int i = 0; i < 1000; i++) {
      p = 0;
      str_parse("loader", &p);
    }
  });
  other.join();
  EXPECT_STREQ(mine, "main");
}
