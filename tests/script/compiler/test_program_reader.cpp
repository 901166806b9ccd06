// Whole program texts: preprocessor, structures, headers and includes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "reader_fixture.h"

namespace {

const Variable* global(const ReadResult& r, const char* name) {
  int i = r.program->QuelleVariableGlobale(name);
  return i < 0 ? nullptr : &r.program->globals[i];
}

std::string folder(const char* suite) {
  std::string d = std::string(QOR_BINARY_DIR) + "/script_reader/" + suite;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d + "/scene");
  return d;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(ProgramReader, FreshProgram) {
  Program p;
  EXPECT_EQ(p.nstructures, 4);
  EXPECT_EQ(p.nglobals, 0);
  EXPECT_EQ(p.functions, nullptr);
  EXPECT_EQ(p.bg_compile.load(), 1);
  EXPECT_STREQ(p.structures[0].name, "vector");
  EXPECT_EQ(p.structures[0].GetPtr("x"), 0);
  EXPECT_EQ(p.structures[0].GetPtr("z"), 2);
  EXPECT_EQ(p.structures[0].size, 12);
  EXPECT_EQ(p.structures[1].nfields, 16);
  EXPECT_EQ(p.structures[1].members[p.structures[1].GetPtr("a21")].offset, 1);
  EXPECT_STREQ(p.structures[3].name, "quaternion");
}

// The predefined structures a program starts with are the ones their
// declarations read as a script's own structures give, member for member.
TEST(ProgramReader, PredefinedStructuresMatchTheirDeclarations) {
  const struct {
    const char* name;
    const char* body;
  } cases[SCRIPT_PREDEFINED_STRUCTURES] = {
      {"vector", "{\nfloat x;\nfloat y;\nfloat z;\n}\n"},
      {"matrix",
       "{\nfloat a11;\nfloat a21;\nfloat a31;\nfloat a41;\nfloat a12;\nfloat a22;\nfloat a32;\nfloat a42;\n"
       "float a13;\nfloat a23;\nfloat a33;\nfloat a43;\nfloat a14;\nfloat a24;\nfloat a34;\nfloat a44;\n}\n"},
      {"pixel", "{\nfloat x;\nfloat y;\n}\n"},
      {"quaternion", "{\nfloat s;\nfloat x;\nfloat y;\nfloat z;\n}\n"},
  };
  Program p;
  ASSERT_EQ(p.nstructures, SCRIPT_PREDEFINED_STRUCTURES);
  for (int i = 0; i < SCRIPT_PREDEFINED_STRUCTURES; i++) {
    auto want = std::make_unique<UDStructure>();
    VirtualTextFile f;
    f.Mem(cases[i].body);
    CleanDebug();
    ASSERT_TRUE(want->ReadStructureFromFile(cases[i].name, &f, nullptr)) << cases[i].name;
    EXPECT_EQ(DebugCount(), 0) << cases[i].name;
    const UDStructure& got = p.structures[i];
    EXPECT_STREQ(got.name, cases[i].name);
    EXPECT_EQ(got.owner, &p);
    ASSERT_EQ(got.nfields, want->nfields) << cases[i].name;
    EXPECT_EQ(got.size, want->size) << cases[i].name;
    for (int m = 0; m < want->nfields; m++) {
      EXPECT_STREQ(got.members[m].name, want->members[m].name) << cases[i].name << " " << m;
      EXPECT_EQ(got.members[m].type, want->members[m].type) << cases[i].name << " " << m;
      EXPECT_EQ(got.members[m].offset, want->members[m].offset) << cases[i].name << " " << m;
      EXPECT_EQ(got.members[m].count, want->members[m].count) << cases[i].name << " " << m;
    }
    EXPECT_EQ(p.FindStructure(cases[i].name), i);
    FreeStructure(*want);
  }
}

// A program holds up to 4096 defines, each replaced in the text after it;
// the next one is refused.
TEST(ProgramReader, DefinesLimit) {
  std::string text;
  for (int i = 0; i <= SCRIPT_MAX_DEFINES; i++) text += "#define D" + std::to_string(i) + "X " + std::to_string(i) + "\n";
  text += "int t[D4095X];\n";
  ReadResult r = read_program(text);
  ASSERT_EQ(r.program->defines.size(), static_cast<size_t>(SCRIPT_MAX_DEFINES));
  EXPECT_STREQ(r.program->defines.back(), "D4095X");
  ASSERT_NE(global(r, "t"), nullptr) << all_messages(r);
  EXPECT_EQ(global(r, "t")->length, 4095);
  EXPECT_TRUE(has_message(r, "\"D4096X\" -> [too many defines...]")) << all_messages(r).substr(0, 400);
}

TEST(ProgramReader, DefinesAndConditions) {
  ReadResult r = read_program(
      "#define N 10\nint t[N];\n#define DEBUG\n#ifdef DEBUG\nint kept;\n#endif\n#ifdef UNDEFINED\nint gone;\n#endif\n"
      "#ifdef 0\nint a0;\n#elseif\nint a1;\n#endif\n#ifdef 1\nint b0;\n#elseif\nint b1;\n#endif\n"
      "\t#ifdef 1\nint tabbed;\n#endif\n\t#ifndef 1\nint tabbed2;\n#endif\n"
      "#define NAME other\nint v = NAME;\n#define P 3.5\nfloat w = P;\nint MAXN;\n"
      "x = a / b; // a note\n");
  ASSERT_NE(global(r, "t"), nullptr) << all_messages(r);
  EXPECT_EQ(global(r, "t")->length, 10);
  EXPECT_NE(global(r, "kept"), nullptr);
  EXPECT_EQ(global(r, "gone"), nullptr);
  EXPECT_EQ(global(r, "a0"), nullptr);
  EXPECT_NE(global(r, "a1"), nullptr);
  EXPECT_NE(global(r, "b0"), nullptr);
  EXPECT_EQ(global(r, "b1"), nullptr);
  EXPECT_NE(global(r, "tabbed"), nullptr);  // an indented directive is read as C reads it
  EXPECT_EQ(global(r, "tabbed2"), nullptr);
  EXPECT_EQ(global(r, "v")->init_int, 1);
  EXPECT_FLOAT_EQ(global(r, "w")->init_float, 3.5f);
  // #define names are replaced where they stand whole only.
  EXPECT_NE(global(r, "MAXN"), nullptr) << all_messages(r);
  EXPECT_EQ(global(r, "MAX10"), nullptr);
  EXPECT_EQ(r.program->defines.size(), 4u);
  EXPECT_STREQ(r.program->defines[0], "N");
  EXPECT_STREQ(r.program->defines[0] + SCRIPT_DEFINE_TEXT, "10");
  // The division line keeps its // comment and is no declaration.
  EXPECT_TRUE(has_message(r, "definition syntax error...")) << all_messages(r);
}

TEST(ProgramReader, DefinesAgreeWithCpp) {
  // Where the two agree: whole-word names, #ifdef of a defined name.
  const char* text = "#define A 4\n#define B 7\nint x[A];\nint y[B];\n#ifdef A\nint z;\n#endif\n";
  std::string path = std::string(QOR_BINARY_DIR) + "/cpp_input.txt";
  write(path, text);
  FILE* p = popen(("cpp -P " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0);
  ReadResult r = read_program(text);
  ReadResult c = read_program(out);
  for (const char* name : {"x", "y", "z"}) {
    ASSERT_NE(global(r, name), nullptr) << name;
    ASSERT_NE(global(c, name), nullptr) << name << "\n" << out;
    EXPECT_EQ(global(r, name)->length, global(c, name)->length) << name;
    EXPECT_EQ(global(r, name)->type, global(c, name)->type) << name;
  }
}

TEST(ProgramReader, Classes) {
  ReadResult r = read_program("#class enemy 3\nvoid LOOP()\n{\nenemy.attack(2);\n}\n");
  ASSERT_NE(r.program->fn_loop, nullptr);
  ASSERT_EQ(r.program->fn_loop->nstatements, 1);
  EXPECT_STREQ(r.program->fn_loop->statements[0].text2, "secondarySceneExecuteMethod(3,\"attack\",2);");
  ReadResult k = read_program("#class K\nint K;\n");
  EXPECT_TRUE(has_message(k, "error in class define"));
  EXPECT_STREQ(k.program->defines[0] + SCRIPT_DEFINE_TEXT, "");
  ReadResult bad = read_program("#class enemy 3\nenemy[1](2);\n");
  EXPECT_TRUE(has_message(bad, "Class enemy is not translated")) << all_messages(bad);
}

TEST(ProgramReader, Structures) {
  ReadResult r = read_program(
      "struct point\n{\nvector v;\nfloat w;\nchar name[5];\nint t[10];\n}\nstruct point p;\nstruct point q[3][2];\n"
      "void LOOP()\n{\n}\n");
  ASSERT_EQ(r.program->nstructures, 5) << all_messages(r);
  const UDStructure& s = r.program->structures[4];
  EXPECT_STREQ(s.name, "point");
  EXPECT_EQ(s.members[0].type, 128);
  EXPECT_EQ(s.members[0].count, 3);
  EXPECT_EQ(s.GetPtr("v.z"), 3);
  EXPECT_EQ(s.members[s.GetPtr("w")].offset, 3);
  EXPECT_EQ(s.members[s.GetPtr("name")].count, 8);
  EXPECT_EQ(s.GetType("t"), MEMBER_INT_ARRAY);
  EXPECT_EQ(s.size, 12 + 4 + 8 + 40);
  ASSERT_NE(global(r, "p"), nullptr);
  EXPECT_EQ(global(r, "p")->structure, 4);
  EXPECT_EQ(global(r, "q")->count, 6);
  EXPECT_TRUE(r.ok) << all_messages(r);

  ReadResult zero = read_program("struct point\n{\nint a;\n}\nstruct point q[0];\n");
  EXPECT_FALSE(zero.ok);
  EXPECT_TRUE(has_message(zero, "error defining struct array..."));
  ReadResult unknown = read_program("struct nothing n;\n");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.program->nglobals, 0);

  // 128 structure types at most; the 129th is refused and its body skipped.
  std::string many;
  for (int i = 0; i < 125; i++) many += "struct s" + std::to_string(i) + "\n{\nint a;\n}\n";
  ReadResult full = read_program(many + "int after;\n");
  EXPECT_EQ(full.program->nstructures, 128);
  EXPECT_TRUE(has_message(full, "too many structures")) << all_messages(full);
  EXPECT_NE(global(full, "after"), nullptr);

  ReadResult wide = read_program("struct w\n{\nmatrix " + [] {
    std::string names;
    // 62 matrices of 17 entries each pass the 1,024-entry table within one line.
    for (int i = 0; i < 62; i++) names += (i ? "," : "") + std::string("m") + std::to_string(i);
    return names;
  }() + ";\n}\n");
  EXPECT_TRUE(has_message(wide, "structures are limited to 256 fields")) << all_messages(wide);
}

TEST(ProgramReader, FunctionHeaders) {
  ReadResult r = read_program("void f()\n{\n}\nvoid f()\n{\n}\nfloat g(int a)\n{\nreturn a;\n}\n"
                              "void LOOP ()\n{\n}\nf()\n{\n}\n");
  Fonction* g = find_function(r.program.get(), "g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->return_type, RET_FLOAT);
  EXPECT_EQ(g->returns_value, 1);
  EXPECT_EQ(r.program->nuser_functions, 3);
  EXPECT_TRUE(has_message(r, "function already defined..."));
  EXPECT_NE(r.program->fn_loop, nullptr);  // a blank before '(' is no part of the name, as in C
  EXPECT_TRUE(has_message(r, "error definition function..."));
  // A header without a name is told; its body's faults are told at the
  // top level, never in a function of no name.
  ReadResult nameless = read_program("int ()\n{\nx = 2 3;\n}\n");
  EXPECT_TRUE(has_message(nameless, "a function without a name...")) << all_messages(nameless);
  EXPECT_TRUE(has_message(nameless, "at the top level, \"3\"")) << all_messages(nameless);
  ReadResult cosine = read_program("float f = cos(1.0);\n");
  EXPECT_FALSE(cosine.ok);
}

TEST(ProgramReader, Includes) {
  std::string d = folder("includes");
  write(d + "/scene/lib.txt", "int fromlib;\r\n");
  write(d + "/scene/self.txt", "int again;\r\n#include \"self.txt\"\r\n");
  write(d + "/secret.txt", "int secret;\r\n");
  script_include_folder = d + "/scene";
  ReadResult r = read_program("#include \"lib.txt\"\nint after;\n#include \"lib.txt\"\n");
  EXPECT_NE(global(r, "fromlib"), nullptr) << all_messages(r);
  EXPECT_NE(global(r, "after"), nullptr);
  EXPECT_EQ(r.program->nglobals, 2);  // both identical lines stand for one text

  for (const char* escape : {"../secret.txt", "/etc/passwd", "missing.txt"}) {
    ReadResult e = read_program(std::string("#include \"") + escape + "\"\nint next;\n");
    EXPECT_TRUE(has_message(e, "Error include file")) << escape;
    EXPECT_EQ(global(e, "secret"), nullptr);
    EXPECT_NE(global(e, "next"), nullptr) << escape;  // reading goes on
  }

  ReadResult self = read_program("#include \"self.txt\"\nint last;\n");
  EXPECT_FALSE(self.ok);
  EXPECT_TRUE(has_message(self, "too many include expansions")) << all_messages(self);
  EXPECT_NE(global(self, "last"), nullptr);

  // An include holds 16,381 bytes at most: a longer one is refused whole,
  // with its name and the limit, never read cut.
  const std::string most = std::string(16381 - 10, '\n') + "int last;\n";
  write(d + "/scene/most.txt", most);
  ReadResult fits = read_program("#include \"most.txt\"\n");
  EXPECT_TRUE(fits.messages.empty()) << all_messages(fits);
  EXPECT_NE(global(fits, "last"), nullptr);
  write(d + "/scene/big.txt", "\n" + most);
  ReadResult big = read_program("#include \"big.txt\"\n");
  EXPECT_TRUE(has_message(big, "\"big.txt\" -> [include file too large: 16382 bytes, 16381 at most...]"))
      << all_messages(big);
  EXPECT_EQ(global(big, "last"), nullptr);
  script_include_folder = ".";
}

// Lines outside functions are read 255 characters at a time. Directives,
// structure members and function heads longer than that are refused with
// the line, never taken cut; a global declaration is read again whole and
// a line that holds only a comment has nothing to take.
TEST(ProgramReader, LinesPastTheLineBufferAreRefusedOrReadWhole) {
  std::string sum = "1";
  for (int i = 0; i < 160; i++) sum += "+1";  // 321 characters
  std::string ints, params;
  for (int i = 0; i < 80; i++) ints += (i ? ",v" : "v") + std::to_string(i);
  for (int i = 0; i < 40; i++) params += (i ? ",int p" : "int p") + std::to_string(i);
  const std::string mains = "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"define", "#define BIG " + sum + "\nint x = BIG;\n", false},
      {"define of 255", "#define B " + std::string(244, '7') + "\nint x;\n", true},
      {"function head", "int g(" + params + ")\n{\nreturn 1;\n}\n", false},
      {"structure member", "struct wide\n{\nint " + ints + ";\n}\n", false},
      {"declaration", "int " + ints + ";\n", true},
      {"comment", "// " + std::string(400, 'c') + "\nint x;\n", true},
  };
  for (const Case& c : cases) {
    ReadResult r = read_program(c.text + mains);
    EXPECT_EQ(r.ok, c.reads) << c.what << "\n" << all_messages(r);
    // A structure's reading fails alone; the program reading goes on.
    if (std::string(c.what) != "structure member") {
      EXPECT_EQ(r.program->read_stopped != 0, !c.reads) << c.what;
    }
    EXPECT_EQ(has_message(r, "line too long (255 characters at most)..."), !c.reads) << c.what << "\n" << all_messages(r);
  }
  ReadResult d = read_program("int " + ints + ";\n" + mains);
  EXPECT_NE(global(d, "v79"), nullptr);
  ReadResult head = read_program("int g(" + params + ")\n{\nreturn 1;\n}\n" + mains);
  EXPECT_TRUE(has_message(head, "int g(int p0,int p1")) << all_messages(head);
}
