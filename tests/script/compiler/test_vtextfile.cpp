// In-memory text files: building, line reading, substitution, and packed
// files written by python3's zlib read back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "script/compiler/vtextfile.h"

namespace {

std::string mem(const char* src) {
  VirtualTextFile f;
  EXPECT_TRUE(f.Mem(src));
  return std::string(f.text, f.end);
}

std::string replaced(const char* src, const char* name, const char* value, int* result = nullptr) {
  VirtualTextFile f;
  f.Mem(src);
  int r = f.Replace(name, value);
  if (result) *result = r;
  return std::string(f.text, f.end);
}

std::string scratch(const std::string& name) { return std::string(QOR_BINARY_DIR) + "/" + name; }

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool python_pack(const char* kind, const std::string& text, const std::string& out) {
  std::string in = out + ".txt";
  write(in, text);
  std::string cmd = std::string("python3 ") + QOR_SOURCE_DIR + "/tests/script/compiler/peers/zfile.py " +
                    kind + " " + in + " " + out;
  return system(cmd.c_str()) == 0;
}

}  // namespace

TEST(VirtualTextFile, Mem) {
  VirtualTextFile f;
  f.Mem("");
  EXPECT_EQ(f.end, 0);
  EXPECT_EQ(f.text[0], '\n');
  EXPECT_EQ(f.text[1], 0);
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a$b", "a\"b"},
      {"s=\"$\";", "s=\"$\";"},
      {"#x $", "#x $"},
      // A "//" comment is left out to its line end, with the quotes,
      // brackets and ';' it holds; in a string it is text.
      {"a // c $\nb$", "a \r\nb\""},
      {"a = 1; // b = 2; c = (3;\nd", "a = 1; \r\nd"},
      // A lone CR ends a comment, a '#' line and an open quote as an LF.
      {"a // c\rb; // d\r\ne", "a \rb; \r\ne"},
      {"# x /*\rs = \"a\r/* c */b", "# x /*\rs = \"a\rb"},
      {"s = $http://x$; // it's", "s = \"http://x\"; "},
      {"s = \"a//b\"; t = 'x'; // c", "s = \"a//b\"; t = 'x'; "},
      // On a #define or #class line comments are no part of the value,
      // nor on a conditional line of its condition; other '#' lines stay
      // whole for the readers.
      {"#define A 1 // one", "#define A 1 "},
      {"#define B 2 /* two */+1", "#define B 2 +1"},
      {"#class K 3 /* c */", "#class K 3 "},
      {"#ifdef 1 /* c */", "#ifdef 1 "},
      {"#if A /* a\nb */ > 1 // c", "#if A \r\n > 1 "},
      {"#include \"a/*b.qs\" // c", "#include \"a/*b.qs\" // c"},
      {"# endif /* A */", "# endif "},
      {"a/*x*/b", "ab"},
      {"a /* one\ntwo */ b", "a \r\n b"},
      {"a/*/b*/c", "ab*/c"},
      {"x\r\ny", "x\r\r\ny"},
      {"'/*'b", "'/*'b"},
      {"s=\"a\\\"/*\";", "s=\"a\\\"/*\";"},      // Unspaced block heads get the blank of their spaced form; words
      // that only end or start like a keyword, quotes and '#' lines not.
      {"if(a){b;}else{c;}else if(d)", "if (a) {b;} else {c;} else if (d)"},
      {"gif(x); elif(y); x}elsewhere", "gif(x); elif(y); x}elsewhere"},
      {"s = \"if(){}else\"; t = '{'; #if(x){", "s = \"if(){}else\"; t = '{'; #if(x){"},
  };
  for (const Case& c : cases) EXPECT_EQ(mem(c.in), c.out) << c.in;
}

// Columns count in the line as written: the comments left out of the
// text still stand before what follows them, on every line they cover,
// also after a substitution moved the text.
TEST(VirtualTextFile, SourceColumnsCountTheCommentsLeftOut) {
  const char* src = "  /* was 3 */ n = 2 3;\n/* a\nb */ m = 1; /**/ k;\nx = 1; // note\ny";
  const struct {
    const char* find;
    int column;
  } cases[] = {{"3;", 21}, {"n =", 15}, {"m =", 6}, {"k;", 18}, {"x =", 1}, {"y", 1}};
  for (bool substituted : {false, true}) {
    VirtualTextFile f;
    f.Mem(src);
    if (substituted) {
      EXPECT_EQ(f.Replace("n", "longer_name"), -1);
      ASSERT_NE(std::string(f.text, f.end).find("longer_name = 2 3;"), std::string::npos);
    }
    const std::string text(f.text, f.end);
    for (const auto& c : cases) {
      const size_t at = text.find(c.find);
      // The substituted line itself no longer reads as written.
      if (substituted && (at == std::string::npos || at < text.find('\n'))) continue;
      ASSERT_NE(at, std::string::npos) << c.find;
      EXPECT_EQ(f.SourceColumn(static_cast<int32_t>(at)), c.column) << c.find << (substituted ? " substituted" : "");
    }
  }
}

// The blanks put in unspaced block heads take no column: what follows
// them stands where the source line has it.
TEST(VirtualTextFile, SourceColumnsLeaveOutTheBlanksPutIn) {
  VirtualTextFile f;
  f.Mem("x;\n  if(a){b = 1;}else{c /**/= 2;}\nd");
  const std::string text(f.text, f.end);
  const struct {
    const char* find;
    int column;
  } cases[] = {{"a)", 6}, {"b =", 9}, {"else", 16}, {"c =", 21}, {"2;", 29}, {"d", 1}};
  for (const auto& c : cases) {
    const size_t at = text.find(c.find);
    ASSERT_NE(at, std::string::npos) << c.find;
    EXPECT_EQ(f.SourceColumn(static_cast<int32_t>(at)), c.column) << c.find;
  }
}

TEST(VirtualTextFile, LineReaders) {
  VirtualTextFile f;
  std::string long_line(300, 'x');
  f.Mem((long_line + "\nnext\n\nlast").c_str());
  char line[256] = "";
  f.GetS(line, 256);
  EXPECT_EQ(strlen(line), 255u);
  EXPECT_TRUE(f.cut);
  f.GetS(line, 256);
  EXPECT_STREQ(line, "next");
  EXPECT_FALSE(f.cut);
  f.GetS(line, 256);
  EXPECT_STREQ(line, "");
  f.GetS(line, 256);
  EXPECT_STREQ(line, "last");
  strcpy(line, "kept");
  int before = f.line;
  f.GetS(line, 256);  // at the end
  EXPECT_STREQ(line, "kept");
  EXPECT_EQ(f.line, before + 1);

  VirtualTextFile g;
  g.Mem("a\r\nb");  // CR CR LF: an empty line first
  g.GetS(line, 256);
  EXPECT_STREQ(line, "a");
  g.GetS(line, 256);
  EXPECT_STREQ(line, "");
  g.GetS(line, 256);
  EXPECT_STREQ(line, "b");

  VirtualTextFile d;
  d.Mem("int x;\nfloat y = 2;");
  char init[64];
  int at = d.position;
  EXPECT_FALSE(d.GetEng('=', ';', init, sizeof init));  // no '=' before the ';'
  EXPECT_EQ(d.position, at);
  d.Seek('\n');
  d.position++;
  EXPECT_TRUE(d.GetEng('=', ';', init, sizeof init));
  EXPECT_STREQ(init, " 2");
  EXPECT_EQ(d.line, 1);

  VirtualTextFile p;
  p.Mem("ab;cd}ef");
  char piece[16];
  EXPECT_TRUE(p.ParseC(';', '}', piece, sizeof piece));
  EXPECT_STREQ(piece, "ab");
  EXPECT_FALSE(p.ParseC(';', '}', piece, sizeof piece));
  EXPECT_STREQ(piece, "cd");
  p.Scan("%s", piece, sizeof piece);
  EXPECT_STREQ(piece, "ef");
}

TEST(VirtualTextFile, Replace) {
  // Whole names only, as C replaces them.
  EXPECT_EQ(replaced("a=N;b=MAXN;c=N1;d=N_x;e=_N;f=(N);s=\"N;\";", "N", "5"),
            "a=5;b=MAXN;c=N1;d=N_x;e=_N;f=(5);s=\"N;\";");
  // A value holding the name is not replaced again.
  EXPECT_EQ(replaced("x=N+1;", "N", "(N*2)"), "x=(N*2)+1;");
  EXPECT_EQ(replaced("o.m(1,2);", "o", "7"), "secondarySceneExecuteMethod(7,\"m\",1,2);");
  EXPECT_EQ(replaced("of[3].m(1);", "o", "7"),
            "secondarySceneExecuteMethodFloat(7+(3),\"m\",1);");
  EXPECT_EQ(replaced("o.&m(x);", "o", "7"), "secondarySceneExecuteMethodPtr(7,m,x);");
  EXPECT_EQ(replaced("of.m();", "o", "7"), "secondarySceneExecuteMethodFloat(7,\"m\");");
  EXPECT_EQ(replaced("o[2].m(o.n(1));", "o", "7"),
            "secondarySceneExecuteMethod(7+(2),\"m\",secondarySceneExecuteMethod(7,\"n\",1));");
  EXPECT_EQ(replaced("a=o;", "o", "7"), "a=7;");
  EXPECT_EQ(replaced("o.m", "o", "7"), "m");  // no call: name and '.' dropped

  struct Fail {
    const char* text;
    int at;
  } fails[] = {{"f(o[3]);", 6}, {"o[x.y].m(1)", 3}, {"o[3](1)", 4}, {"o[3]", 4}};
  for (const Fail& c : fails) {
    int r = 0;
    EXPECT_EQ(replaced(c.text, "o", "7", &r), c.text);
    EXPECT_EQ(r, c.at) << c.text;
  }
  int r = 0;
  replaced("nothing", "N", "5", &r);
  EXPECT_EQ(r, -1);
}

TEST(VirtualTextFile, PackedFilesFromPythonZlib) {
  std::string text;
  for (int i = 0; i < 400; i++) text += "int v" + std::to_string(i * 7919 % 1000) + " = " + std::to_string(i) + ";\r\n";
  for (const char* kind : {"zzz", "zzw"}) {
    std::string path = scratch(std::string("packed.") + kind);
    ASSERT_TRUE(python_pack(kind, text, path)) << kind;
    VirtualTextFile f;
    ASSERT_TRUE(f.Open(path.c_str())) << kind;
    ASSERT_EQ(f.end, static_cast<int>(text.size()));
    EXPECT_EQ(std::string(f.text, f.end), text) << kind;
    char line[256];
    f.GetS(line, sizeof line);
    EXPECT_STREQ(line, "int v0 = 0;");

    std::string packed = read(path);
    // Truncated stream, lying text length, lying packed length, short header.
    std::vector<std::string> broken = {packed.substr(0, packed.size() - 20), packed, packed,
                                       packed.substr(0, 10)};
    uint32_t big = 0x7fffffff;
    memcpy(broken[1].data() + 4, &big, 4);
    uint32_t more = static_cast<uint32_t>(packed.size());
    memcpy(broken[2].data() + 8, &more, 4);
    for (size_t i = 0; i < broken.size(); i++) {
      std::string bad = scratch(std::string("broken.") + kind);
      write(bad, broken[i]);
      VirtualTextFile b;
      EXPECT_FALSE(b.Open(bad.c_str())) << kind << " case " << i;
      EXPECT_EQ(b.end, 0);
      ASSERT_NE(b.text, nullptr);
      EXPECT_EQ(b.text[0], 0);
    }
  }
}

TEST(VirtualTextFile, PlainAndMissingFiles) {
  std::string path = scratch("plain.txt");
  write(path, "a\r\nb");
  VirtualTextFile f;
  ASSERT_TRUE(f.Open(path.c_str()));
  EXPECT_EQ(f.end, 4);
  EXPECT_EQ(f.text[4], '\n');
  VirtualTextFile m;
  EXPECT_FALSE(m.Open(scratch("no-such-file").c_str()));
  EXPECT_EQ(m.end, 0);
  char line[8] = "kept";
  m.GetS(line, sizeof line);
  EXPECT_STREQ(line, "kept");
}

namespace {

// A substitution that would make the text longer than its limit leaves the
// text as it was and says so; one that fits goes through.
TEST(VirtualTextFileBudget, SubstitutionPastTheLimitIsRefused) {
  const char* src = "a N b N c N\n";
  const std::string before = mem(src);
  const std::string value(100, 'x');
  const size_t full = before.size() - 3 + 300;
  for (size_t limit : {size_t{50}, full - 1, full, SIZE_MAX}) {
    SCOPED_TRACE(limit);
    VirtualTextFile f;
    f.Mem(src);
    const int r = f.Replace("N", value.c_str(), limit);
    const std::string got(f.text, f.end);
    if (limit < full) {
      EXPECT_EQ(r, VirtualTextFile::VTF_TOO_LARGE);
      EXPECT_EQ(got, before);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(got.size(), full);
    }
  }
}

}  // namespace
