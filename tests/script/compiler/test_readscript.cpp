// Grouped descriptor files read into a table's targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "script/compiler/readscript.h"

namespace {

struct Targets {
  int32_t shadow = 0, shadow_x = 0, count = 0;
  int32_t ints[4] = {};
  int32_t list[2 * LONGUEUR_DE_LISTE_MAX] = {};
  char* name = nullptr;
  char* body_names[3] = {};
  ReadScriptArea areas[3] = {};
  float colour[4] = {};
  int32_t body_count[3] = {};
};

std::string write_file(const std::string& text) {
  std::string path = std::string(QOR_BINARY_DIR) + "/readscript_" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

// CR LF line ends, as the reader splits lines.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Reading {
  Targets t;
  std::vector<els> table;
  Reading() {
    table = {
        {ELS_GROUP, "GROUP", nullptr, nullptr, nullptr, nullptr, 0},
        {ELS_INT, "SHADOW", nullptr, &t.shadow, nullptr, nullptr, 0},
        {ELS_INT, "SHADOW_X", nullptr, &t.shadow_x, nullptr, nullptr, 0},
        {ELS_INT, "COUNT", nullptr, &t.count, nullptr, nullptr, 0},
        {ELS_TEXT, "NAME", &t.name, nullptr, nullptr, nullptr, 0},
        {ELS_RECT, "RECT", nullptr, nullptr, t.areas, nullptr, 0},
        {ELS_INT_LIST, "LIST", nullptr, t.list, nullptr, nullptr, 0},
        {ELS_FLOAT4, "COLOUR", nullptr, nullptr, nullptr, t.colour, 0},
        {ELS_SUBGROUP, "BODY", nullptr, nullptr, nullptr, nullptr, 3},
        {ELS_TEXT, "LABEL", t.body_names, nullptr, nullptr, nullptr, 0},
        {ELS_INT, "N", nullptr, t.body_count, nullptr, nullptr, 0},
        {ELS_SUBGROUP_END, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
        {ELS_GROUP_END, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
        {ELS_END, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    };
  }
  bool read(const std::string& text) {
    std::string path = write_file(text);
    bool ok = ReadScript(table.data(), path.c_str());
    remove(path.c_str());
    return ok;
  }
};

TEST(ReadScript, GroupsSubGroupsAndValues) {
  Reading r;
  ASSERT_TRUE(r.read(crlf(
      "# a comment line\nMYGROUPX {\nSHADOW_X = 3\nSHADOW = 1\nCOUNT = 5\nNAME = \"hello\"\n"
      "RECT =(16,32),(48,64)\nLIST = 1,2,3\nBODY : 2\n{\nLABEL = \"second\"\nN = 7\n}\n"
      "BODY : 9\n{\nN = 8\n}\n}\n")));
  EXPECT_EQ(r.t.shadow_x, 3);
  EXPECT_EQ(r.t.shadow, 1);
  EXPECT_EQ(r.t.count, 5);
  ASSERT_NE(r.t.name, nullptr);
  EXPECT_STREQ(r.t.name, "hello");
  EXPECT_FLOAT_EQ(r.t.areas[0].rect[0], 16);
  EXPECT_FLOAT_EQ(r.t.areas[0].rect[3], 64);
  EXPECT_EQ(r.t.areas[0].has_rect, 1);
  EXPECT_EQ(r.t.list[0], 1);
  EXPECT_EQ(r.t.list[2], 3);
  EXPECT_EQ(r.t.list[3], -1);
  ASSERT_NE(r.t.body_names[2], nullptr);
  EXPECT_STREQ(r.t.body_names[2], "second");
  EXPECT_EQ(r.t.body_count[2], 7);
  // An element index past the caller's arrays stores nothing.
  for (int32_t n : r.t.body_count) EXPECT_NE(n, 8);
  EXPECT_EQ(nlist_chaine_readscript, 2);
  FreeScript();
  EXPECT_EQ(nlist_chaine_readscript, 0);
  EXPECT_EQ(list_chaine_readscript[0], nullptr);
}

TEST(ReadScript, BoundsAndRefusals) {
  Reading r;
  std::string many = "GROUP {\nLIST = ";
  for (int i = 0; i < 100; i++) many += std::to_string(i) + ",";
  many += "7\nNAME = \"" + std::string(2000, 'x') + "\"\nRECT = (1,2),(3,4)\nCOLOUR =\t (0.5,0.25,1,0.75)\n}\n";
  ASSERT_TRUE(r.read(crlf(many)));
  EXPECT_EQ(r.t.list[LONGUEUR_DE_LISTE_MAX - 2], LONGUEUR_DE_LISTE_MAX - 2);
  EXPECT_EQ(r.t.list[LONGUEUR_DE_LISTE_MAX - 1], -1);
  EXPECT_EQ(r.t.list[LONGUEUR_DE_LISTE_MAX], 0);  // the next row is untouched
  // A line longer than the line buffer is cut, so its string has no
  // closing quote and stores nothing.
  EXPECT_EQ(r.t.name, nullptr);
  // Blanks between '=' and the bracket are skipped.
  EXPECT_FLOAT_EQ(r.t.areas[0].rect[0], 1);
  EXPECT_FLOAT_EQ(r.t.areas[0].rect[3], 4);
  EXPECT_EQ(r.t.areas[0].has_rect, 1);
  EXPECT_FLOAT_EQ(r.t.colour[0], 0.5f);
  EXPECT_FLOAT_EQ(r.t.colour[3], 0.75f);
  FreeScript();
  Reading lf;
  ASSERT_TRUE(lf.read("GROUP {\nCOUNT = 5\n}\n"));  // line feeds alone: nothing
  EXPECT_EQ(lf.t.count, 0);
  EXPECT_FALSE(ReadScript(lf.table.data(), "/nonexistent/descriptor.txt"));
  FreeScript();
}

}  // namespace
