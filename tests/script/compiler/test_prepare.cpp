// Preparation, the statement driver, call frames, deletion, resets,
// release and the listing, on programs read from script text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/script/prepare_fixture.h"

using namespace prep_test;

namespace {

TEST(Prepare, BindsEveryBuiltinRowAfterTheUserFunctions) {
  Prepared p(std::string("int OPEN()\n{\n}\n") + MAINS);
  ASSERT_TRUE(p.loop) << p.all();
  EXPECT_TRUE(p.messages.empty()) << p.all();
  Fonction* zoom = p.fn("getZoomCamera");
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->call_type, CALL_FLOAT);
  EXPECT_EQ(zoom->nparams, 0);
  Fonction* var = p.fn("executeFunction");
  ASSERT_NE(var, nullptr);
  EXPECT_TRUE(var->variadic);
  EXPECT_EQ(var->nparams, 0);
  Fonction* add = p.fn("addTwo");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->call_type, CALL_INT);
  ASSERT_EQ(add->nparams, 2);
  EXPECT_STREQ(add->params[1].name, "b");
  EXPECT_EQ(add->params[1].type, VAR_INT);
  EXPECT_EQ(p.program->nfunctions, 4);
}

// Bindings are made when first asked for, at the positions an eager table
// gave them: user functions first, then one place per built-in row in
// registry order (a repeated name keeps its first row), then functions
// added after preparation.
TEST(Prepare, BindingsAreMadeOnFirstUseAtTheirRegistryPositions) {
  Prepared p("int first()\n{\nreturn 9;\n}\nint OPEN()\n{\n}\n" + std::string(MAINS));
  ASSERT_TRUE(p.loop) << p.all();
  Program* prog = p.program.get();
  ASSERT_EQ(prog->binding_base, 1);
  ASSERT_EQ(prog->nbindings, 4);
  for (int n = 1; n < 5; n++) EXPECT_EQ(prog->ftable[n], nullptr) << "made before use: " << n;
  struct Case {
    const char* name;
    int position;  // of the name
    int row;       // the built-in row at binding_base + row
  } cases[] = {{"addTwo", 1, 0}, {"getZoomCamera", 2, 1}, {"executeFunction", 3, 2}, {"first", 0, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(prog->FunctionPosition(c.name), c.position) << c.name;
    Fonction* b = prog->FunctionAt(prog->binding_base + c.row);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_STREQ(b->name, c.name);
    EXPECT_EQ(prog->FunctionAt(prog->binding_base + c.row), b) << "made twice: " << c.name;
    EXPECT_EQ(prog->fn_open->QuelleFonctionFromPtr(b), prog->binding_base + c.row) << c.name;
    EXPECT_EQ(b->program, prog);
    EXPECT_EQ(b->ftable, prog->ftable);
    EXPECT_EQ(b->globals, prog->globals);
  }
  EXPECT_EQ(prog->FunctionAt(prog->nfunctions), nullptr);
  // Suggestions name built-ins whether they were bound or not.
  EXPECT_EQ(prog->fn_open->FunctionSeeming("unknown", "getZoomCamra()"), std::string("unknown, did you mean 'getZoomCamera' ?"));
  // A function added after preparation goes after the built-ins' places.
  Fonction* late = prog->CreateFAnnexes("later", 1);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(prog->FunctionPosition("later"), 5);
  EXPECT_EQ(prog->FunctionAt(5), late);
  EXPECT_EQ(prog->fn_open->QuelleFonctionFromPtr(late), 5);
}

// The function table's limit: the program's functions and the four
// built-ins' places fill it to the last entry, one function more is
// refused when preparing, and a function past the table when reading. A
// full table binds its last place and releases cleanly.
TEST(Prepare, FunctionTableLimits) {
  struct Case {
    int functions;
    const char* refusal;  // null: prepared
  } cases[] = {{SCRIPT_MAX_FUNCTIONS - 4, nullptr},
               {SCRIPT_MAX_FUNCTIONS - 3, "too many functions: the program and the built-ins need more than 4096 places..."},
               {SCRIPT_MAX_FUNCTIONS + 1, "Maximum number of functions."}};
  for (const Case& c : cases) {
    std::string text = "int OPEN()\n{\n}\n" + std::string(MAINS);
    for (int i = 0; i < c.functions; i++) text += "int f" + std::to_string(i) + "()\n{\nreturn " + std::to_string(i) + ";\n}\n";
    Prepared p(text);
    if (!c.refusal) {
      ASSERT_TRUE(p.loop) << c.functions;
      EXPECT_TRUE(p.messages.empty()) << p.all();
      Program* prog = p.program.get();
      ASSERT_EQ(prog->nfunctions, SCRIPT_MAX_FUNCTIONS);
      EXPECT_EQ(prog->FunctionPosition("f0"), 0);
      EXPECT_EQ(prog->FunctionPosition("first"), SCRIPT_MAX_FUNCTIONS - 1);
      Fonction* last = prog->FunctionAt(SCRIPT_MAX_FUNCTIONS - 1);
      ASSERT_NE(last, nullptr);
      EXPECT_STREQ(last->name, "first");
      EXPECT_EQ(prog->fn_open->QuelleFonctionFromPtr(last), SCRIPT_MAX_FUNCTIONS - 1);
      EXPECT_EQ(prog->FunctionAt(SCRIPT_MAX_FUNCTIONS), nullptr);
      EXPECT_FLOAT_EQ(p.call("f4091"), 4091.0f);
    } else {
      EXPECT_TRUE(p.has(c.refusal)) << c.functions << "\n" << p.all().substr(0, 400);
    }
  }
}

// Two threads asking for the same binding at once get the one binding.
TEST(BindingThreads, OneBindingWhenTwoThreadsAskAtOnce) {
  Prepared p(std::string("int OPEN()\n{\n}\n") + MAINS);
  Program* prog = p.program.get();
  Fonction* got[2] = {};
  std::thread other([&] { got[1] = prog->FunctionAt(prog->binding_base + 1); });
  got[0] = prog->FunctionAt(prog->binding_base + 1);
  other.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0]->call_type, CALL_FLOAT);
}

// Calls compiled in a script make their bindings; the others stay unmade,
// and both kinds of program release and delete cleanly.
TEST(Prepare, OnlyCalledBuiltinsAreBound) {
  Prepared p("int r;\nint OPEN()\n{\nr = addTwo(2, 5);\n}\n" + std::string(MAINS));
  ASSERT_TRUE(p.loop) << p.all();
  Program* prog = p.program.get();
  EXPECT_NE(prog->ftable[prog->binding_base], nullptr);
  for (int k = 1; k < prog->nbindings; k++) EXPECT_EQ(prog->ftable[prog->binding_base + k], nullptr) << k;
  added = 0;
  p.fn("OPEN")->intExecute(nullptr, nullptr);
  EXPECT_EQ(p.global("r")->value_int, 7);
  EXPECT_EQ(added, 1);
  Prepared none(std::string("int OPEN()\n{\n}\n") + MAINS);
  for (int k = 0; k < none.program->nbindings; k++) EXPECT_EQ(none.program->ftable[none.program->binding_base + k], nullptr);
  none.program.reset();  // deleted without a release
}

TEST(Prepare, ReportsConstantNamesAndMissingMainsAndStillCompiles) {
  Prepared p("int PI;\nint OPEN()\n{\n}\nint LOOP()\n{\n}\n");
  EXPECT_TRUE(p.loop);
  EXPECT_TRUE(p.has("\"PI\" -> [redefinition of variable (conflict with constants)]")) << p.all();
  EXPECT_TRUE(p.has("In line 1, \"CLOSE()\" -> [Missing CLOSE() definition.]")) << p.all();
  EXPECT_EQ(p.messages.size(), 2u) << p.all();
  Prepared local("int OPEN()\n{\nint PI;\nPI = 2;\n}\n" + std::string(MAINS));
  EXPECT_TRUE(local.has("variable \"PI\" in function \"OPEN\"")) << local.all();
  Prepared q("int OPEN()\n{\n}\n");
  EXPECT_FALSE(q.loop);
  EXPECT_TRUE(q.has("Missing LOOP() definition.")) << q.all();
}

TEST(Prepare, RefusesMoreFunctionsThanTheTableHolds) {
  std::vector<std::string> protos;
  std::vector<TranslationVars> rows = {{TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
  for (int i = 0; i < SCRIPT_MAX_FUNCTIONS - 1; i++) protos.push_back("int b" + std::to_string(i) + "()");
  for (const std::string& s : protos) rows.push_back({TR_BUILTIN, s.c_str(), nullptr, nullptr, add_two, nullptr, nullptr});
  rows.push_back({TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  Prepared fits(std::string("int OPEN()\n{\n}\n") + MAINS, rows.data());
  EXPECT_TRUE(fits.loop) << fits.all();
  EXPECT_EQ(fits.program->nfunctions, SCRIPT_MAX_FUNCTIONS - 1);
  Prepared over(std::string("int u1()\n{\n}\nint u2()\n{\n}\nint OPEN()\n{\n}\n") + MAINS, rows.data());
  EXPECT_FALSE(over.loop);
  EXPECT_TRUE(over.has("more than 4096")) << over.all();
}

// Statement kinds the driver leaves, and where its jumps go.
TEST(Driver, KindsAndJumps) {
  Prepared p(
      "int g;\nint h;\nint helper()\n{\nreturn 1;\n}\n"
      "int OPEN()\n{\nint i;\nint n;\nfloat x;\n"
      "g++;\n"                                 // 0: += 1, grouped
      "h *= 3;\n"                              // 1
      "if (x > 0.5) {\ng = 1;\n}\n"            // 2 .. 4
      "if (n < g) {\ng = 2;\n}\nelse {\ng = 3;\n}\n"  // 5 .. 9
      "for (i=0;i<n;i++) {\ng = g + i;\n}\n"  // 10 .. 12
      "addTwo(1, 2);\naddTwo(g, 3);\n"        // 13, 14
      "helper();\naddTwo(4, 5);\n"            // 15, 16
      "}\n" +
      std::string(MAINS));
  ASSERT_TRUE(p.loop) << p.all();
  Fonction* f = p.fn("OPEN");
  ASSERT_EQ(f->nstatements, 17) << kinds(f);
  OperationScaned* s = f->statements;
  EXPECT_STREQ(s[0].text2, "+=");
  EXPECT_STREQ(s[1].text2, "=");
  // An add keeps its own store routine over the block's value; the next
  // plain store opens a group.
  EXPECT_EQ(s[0].kind, ST_ASSIGN);
  EXPECT_NE(s[0].block, nullptr);
  EXPECT_EQ(s[0].op_code, 3 + FNOPS_BLOCK_FIRST);
  EXPECT_EQ(s[1].kind, ST_GROUP);
  // Without else the jump goes past endif; with else, past the else.
  EXPECT_EQ(s[2].jump, 5);
  EXPECT_EQ(s[5].kind, ST_IF_INT);
  EXPECT_EQ(s[5].jump, 8);
  EXPECT_EQ(s[7].jump, 10);
  EXPECT_EQ(s[10].kind, ST_FOR_CONST);
  EXPECT_EQ(s[12].kind, ST_END_FOR_CONST);
  EXPECT_EQ(s[10].jump, 13);
  // Two built-in calls make one group; a script call ends it.
  EXPECT_EQ(s[13].kind, ST_GROUP);
  EXPECT_EQ(s[14].kind, ST_GROUP_MEMBER);
  EXPECT_EQ(s[13].jump, 15);
  EXPECT_EQ(s[15].kind, ST_CALL_NOARGS);
  EXPECT_EQ(s[16].kind, ST_GROUP);
  ScriptFaultReset();
  added = 0;
  f->intExecute(nullptr, nullptr);
  EXPECT_EQ(added, 3);
  EXPECT_EQ(p.global("g")->value_int, 2);
}

TEST(Driver, SizeofAndUnassignedTextLocals) {
  Prepared p(
      "struct thing\n{\nint a;\nfloat b[3];\n};\n"
      "struct thing th;\nint a;\nint b;\nint c;\nint d;\nint e;\n"
      "int OPEN()\n{\nchar * never;\nchar msg[8];\n"
      "a = sizeof(vector) + 0;\nb = sizeof(matrix);\nc = sizeof(msg);\nd = sizeof(th);\ne = sizeof(thing);\n}\n" +
      std::string(MAINS));
  // An unused text local without a buffer is no fault, as in C.
  EXPECT_TRUE(p.messages.empty()) << p.all();
  p.fn("OPEN")->intExecute(nullptr, nullptr);
  EXPECT_EQ(p.global("a")->value_int, 12);
  EXPECT_EQ(p.global("b")->value_int, 64);
  EXPECT_EQ(p.global("c")->value_int, 8);
  EXPECT_EQ(p.global("d")->value_int, 16);
  EXPECT_EQ(p.global("e")->value_int, 16);
  Fonction f;
  char* quoted = static_cast<char*>(malloc(64));
  strcpy(quoted, "strcpy(s,\"sizeof(vector)\")");
  f.ReplaceSizeof(quoted);
  EXPECT_STREQ(quoted, "strcpy(s,\"sizeof(vector)\")");
  free(quoted);
}

// A text local without a buffer that a statement uses, and no assignment
// gives one, is reported at its declaration, on the trees as on blocks;
// one that an assignment gives a buffer is not.
TEST(Driver, AUsedTextLocalWithoutABufferIsReportedWhereDeclared) {
  for (bool blocks : {true, false}) {
    SCOPED_TRACE(blocks);
    Prepared p("char out[8];\nint OPEN()\n{\nint n;\nchar * s;\nchar * t;\nn = 1;\nt = malloc(8);\n"
               "strcpy(out, t);\nstrcpy(out, s);\n}\n" + std::string(MAINS), ROWS, blocks);
    ASSERT_EQ(p.messages.size(), 1u) << p.all();
    EXPECT_EQ(p.messages[0].rfind("In line 5,", 0), 0u) << p.all();
    EXPECT_TRUE(p.has("\"s\" -> [pointer variable not initialized]")) << p.all();
  }
}

TEST(Driver, BindingsAreLeftAlone) {
  Prepared p(std::string("int OPEN()\n{\n}\n") + MAINS);
  Fonction* b = p.fn("addTwo");
  b->Compile();
  EXPECT_EQ(b->nstatements, 0);
  EXPECT_EQ(b->group_end, -666);
}

TEST(Frames, SaveAndRestoreLocalsArraysAndParameters) {
  Prepared p("int rec(int k)\n{\nint t[3][2];\nchar s[8];\nfloat x;\nrec(k);\n}\n" + std::string("int OPEN()\n{\n}\n") + MAINS);
  Fonction* f = p.fn("rec");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->nlocals, 3);
  Variable& t = f->locals[0];
  ASSERT_EQ(t.type, VAR_INT_ARRAY);
  for (int i = 0; i < 6; i++) t.data_int[i] = i + 1;
  f->locals[2].value_float = 1.5f;
  f->params[0].value_int = 7;
  f->POP();  // nothing saved: nothing happens
  EXPECT_EQ(f->params[0].value_int, 7);
  ASSERT_TRUE(f->PUSH());
  for (int i = 0; i < 6; i++) t.data_int[i] = -1;
  f->locals[2].value_float = 0;
  f->params[0].value_int = 8;
  f->locals[1].text[0] = 'z';
  f->POP();
  for (int i = 0; i < 6; i++) EXPECT_EQ(t.data_int[i], i + 1);
  EXPECT_EQ(f->locals[2].value_float, 1.5f);
  EXPECT_EQ(f->params[0].value_int, 7);
  EXPECT_EQ(f->locals[1].text[0], 'z');  // texts are not saved
  for (int i = 0; i < SCRIPT_MAX_FRAMES; i++) ASSERT_TRUE(f->PUSH());
  EXPECT_FALSE(f->PUSH());
  EXPECT_EQ(f->frame_depth, SCRIPT_MAX_FRAMES);
}

TEST(Delete, LaterFunctionsKeepTheirPositions) {
  Prepared p(
      "int r1;\nint r2;\nint first()\n{\nreturn 1;\n}\nint second()\n{\nreturn 2;\n}\n"
      "int third()\n{\nreturn 3;\n}\n"
      "int OPEN()\n{\nr1 = first() + second() * 10 + third() * 100;\n}\n" +
      std::string(MAINS));
  Fonction* open = p.fn("OPEN");
  open->intExecute(nullptr, nullptr);
  EXPECT_EQ(p.global("r1")->value_int, 321);
  p.program->DeleteFunc("first");
  open->intExecute(nullptr, nullptr);
  EXPECT_EQ(p.global("r1")->value_int, 320);
  // The built-in of the same name is now the one the name finds, and is
  // never deleted itself.
  Fonction* b = p.fn("first");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->call_type, CALL_INT);
  p.program->DeleteFunc("first");
  EXPECT_EQ(p.fn("first"), b);
  EXPECT_EQ(p.program->nfunctions, 3 + 4);
}

TEST(Reset, GlobalsAndLocals) {
  Prepared p(
      "int n = 4;\nint t[3][2];\nint OPEN()\n{\nint arr[3] = {1,2,3};\nint plain[2];\nint k;\n}\n" + std::string(MAINS));
  Variable* t = p.global("t");
  for (int i = 0; i < 6; i++) t->data_int[i] = 9;
  p.global("n")->value_int = 40;
  p.program->CleanupVariableGlobale("t");
  for (int i = 0; i < 6; i++) EXPECT_EQ(t->data_int[i], 0);
  p.program->CleanupVariableGlobale("n");
  EXPECT_EQ(p.global("n")->value_int, 4);
  Fonction* open = p.fn("OPEN");
  Variable& arr = open->locals[0];
  Variable& plain = open->locals[1];
  arr.data_int[1] = 50;
  plain.data_int[0] = 60;
  open->locals[2].value_int = 70;
  p.program->CleanupMainFuncs();
  EXPECT_EQ(arr.data_int[1], 2);
  EXPECT_EQ(plain.data_int[0], 0);
  EXPECT_EQ(open->locals[2].value_int, 0);
}

TEST(Release, LeavesAnEmptyProgram) {
  Prepared p("struct thing\n{\nint a;\n};\nint g;\nint OPEN()\n{\ng = 1;\n}\n" + std::string(MAINS));
  p.program->Release();
  EXPECT_EQ(p.program->nstructures, SCRIPT_PREDEFINED_STRUCTURES);
  EXPECT_EQ(p.program->nglobals, 0);
  EXPECT_EQ(p.program->functions, nullptr);
  EXPECT_EQ(p.program->fn_open, nullptr);
  EXPECT_EQ(p.program->nfunctions, 0);
  for (int n = 0; n < SCRIPT_MAX_FUNCTIONS; n++) EXPECT_EQ(p.program->ftable[n], nullptr) << n;
}

// A release clears the structure records a program filled, the one a
// definition broke off half-way included (its names are freed: the leak
// checker of the sanitizer build sees them), so the next program read into
// the same records finds none of their members.
TEST(Release, ClearsTheStructureRecordsItFilled) {
  const std::string long_line(300, 'x');
  Prepared p("struct thing\n{\nint a;\nfloat b;\n};\nstruct broken\n{\nint c;\n" + long_line +
             "\n};\nint OPEN()\n{\n}\n" + std::string(MAINS));
  Program& prog = *p.program;
  const int user = SCRIPT_PREDEFINED_STRUCTURES;
  ASSERT_EQ(prog.nstructures, user + 1);
  ASSERT_EQ(prog.structures[user].nfields, 2);
  ASSERT_EQ(prog.structures[user + 1].nfields, 1);  // "broken": read up to the long line
  prog.Release();
  for (int i = user; i < user + 2; i++) {
    const UDStructure& s = prog.structures[i];
    EXPECT_EQ(s.name, nullptr) << i;
    EXPECT_EQ(s.nfields, 0) << i;
    EXPECT_EQ(s.size, 0) << i;
    EXPECT_EQ(s.members[0].name, nullptr) << i;
    EXPECT_EQ(s.members[0].type, 0) << i;
    EXPECT_EQ(s.members[1].offset, 0) << i;
    EXPECT_EQ(s.members[0].count, 0) << i;
  }
  // The predefined types keep their members through a release.
  EXPECT_GT(prog.structures[0].nfields, 0);

  VirtualTextFile f;
  f.Mem(("{\nstruct other\n{\nint z;\n};\nint OPEN()\n{\n}\n" + std::string(MAINS) + "\n}\n").c_str());
  prog.ReadProgramFromFile(&f);
  CleanDebug();
  ASSERT_EQ(prog.nstructures, user + 1);
  EXPECT_EQ(prog.structures[user].nfields, 1);
  EXPECT_EQ(prog.structures[user].GetPtr("a"), -1);
  EXPECT_EQ(prog.structures[user].GetPtr("z"), 0);
  EXPECT_EQ(prog.structures[user + 1].nfields, 0);
}

TEST(Listing, OneLinePerItem) {
  Prepared p("int OPEN()\n{\nint k;\nfloat x;\nk = 2;\nif (k > 1) {\nx = 1;\n}\nelse {\nx = 2;\n}\n}\n" + std::string(MAINS));
  std::vector<std::string> lines;
  p.fn("OPEN")->Log_Operations_et_Variables(true, [](void* u, const char* l) {
    static_cast<std::vector<std::string>*>(u)->push_back(l);
  }, &lines);
  std::vector<std::string> want = {"[OPEN]", "V0:ENTIER k=0", "V1:FLOTTANT x=0.000000"};
  // The assignments became statement groups, which list no line.
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(lines[i], want[i]);
  EXPECT_EQ(lines[3].rfind("if (", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "else");
  EXPECT_EQ(lines[5], "endif");
}

// Many programs compiled, run, reset and released leave nothing behind
// (checked by the leak checker of the sanitizer build).
TEST(Lifecycle, RepeatedCompileRunRelease) {
  for (int i = 0; i < 20; i++) {
    Prepared p(
        "int g;\nint rec(int k)\n{\nint t[4];\nt[1] = k;\nif (k > 0) {\nrec(k - 1);\n}\ng = g + t[1];\n}\n"
        "int OPEN()\n{\nrec(5);\n}\n" +
        std::string(MAINS));
    p.fn("OPEN")->intExecute(nullptr, nullptr);
    EXPECT_EQ(p.global("g")->value_int, 15);
    p.program->ReInit();
    p.program->CleanupFuncs();
    p.program->DeleteFunc("rec");
  }
}

// A statement the reader reported (two operands side by side, a '(' left
// open) never runs as the number its blanks hide: each, run anyway after
// m = 5, leaves m as it was (a return gives 0), on the trees and the
// bytecode. Read as one number, each would change m.
TEST(Driver, AReportedStatementNeverRunsAsAJoinedNumber) {
  const struct {
    const char* statement;
    int m;
  } cases[] = {
      {"m = 2 3;", 5},
      {"m = (2 3;", 5},
      {"m = 6 7 + 1;", 5},
      {"m += 2 3;", 5},
      {"if (2 3 == 23) m = 9;", 5},
      {"while (m < 2 3) m++;", 5},
      {"for (i = 0; i < 2 3; i++) m++;", 5},
      {"m = twothree();", 0},
  };
  for (const auto& c : cases) {
    for (bool blocks : {true, false}) {
      SCOPED_TRACE(std::string(c.statement) + (blocks ? " bytecode" : " trees"));
      Prepared p(std::string("int m;\nint i;\nint twothree()\n{\n  return 2 3;\n}\nint OPEN()\n{\n  m = 5;\n  ") +
                     c.statement + "\n}\n" + MAINS,
                 ROWS, blocks);
      EXPECT_TRUE(p.has("syntax error")) << p.all();
      p.fn("OPEN")->intExecute(nullptr, nullptr);
      EXPECT_EQ(p.global("m")->value_int, c.m);
    }
  }
}

}  // namespace

// Each argument that does not fit its parameter is reported once, with the
// line of its statement; arguments that fit are not.
TEST(Driver, ArgumentsAreCheckedAgainstTheirParameters) {
  struct Case {
    const char* statement;
    const char* report;  // empty: the call fits
  };
  const Case cases[] = {
      {"n = vint(vv);", "\"vv must be a value not a vector\" -> [Parameter does not match]"},
      {"x = vfloat(pp);", "\"pp must be a value not a pair\" -> [Parameter does not match]"},
      {"n = vtext(n);", "\"Needs a string or $name$ pointer.\" -> [Parameter error]"},
      {"n = vtext(pp.a);", "\"Needs a string field.\" -> [Parameter error]"},
      {"n = vtext(5);", "\"Needs a string or $name$ pointer.\" -> [Parameter error]"},
      {"n = vpair(oo);", "\"oo must be a -pair- not a other\" -> [Parameter do not match]"},
      {"n = vpair(n);", "\"n must be a -pair- not an int\" -> [Parameter do not match]"},
      {"n = vpair(x);", "\"x must be a -pair- not a float\" -> [Parameter do not match]"},
      {"n = vpair(s);", "\"s\" -> [Parameter do not match]"},
      {"n = vpair(PI);", "\"PI is a constant, you must set a -pair-\" -> [Parameter do not match]"},
      {"n = vpair(pp+1);", "\"a pair can not be volatile\" -> [Parameter invalid]"},
      {"n = vpair(pp);", ""},
      {"n = vpair(ps[1]);", ""},
      {"n = vtext(s);", ""},
      {"n = vtext(\"text\");", ""},
      {"n = vtext(pp.name);", ""},
      {"x = vfloat(n * 2);", ""},
      {"n = addTwo(vv, 1);", "\"vv must be a value not a vector\" -> [Parameter does not match]"},
  };
  std::string text =
      "struct pair\n{\nint a;\nchar name[8];\n}\nstruct other\n{\nint c;\n}\n"
      "struct pair pp;\nstruct pair ps[2];\nstruct other oo;\nvector vv;\nint n;\nfloat x;\nstring s;\n"
      "int vint(int a)\n{\nreturn a;\n}\nfloat vfloat(float a)\n{\nreturn a;\n}\n"
      "int vtext(char *t)\n{\nreturn 1;\n}\nint vpair(struct pair q)\n{\nreturn q.a;\n}\n"
      "int OPEN()\n{\n";
  // Lines are counted from 1 in the script's own text: the first line of
  // OPEN's body is one past the line ends so far.
  int line = 1;
  for (char c : text) line += c == '\n';
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    text += std::string(c.statement) + "\n";
    if (c.report[0]) expected.push_back("In line " + std::to_string(line) + ", In function OPEN, " + c.report);
    line++;
  }
  // The fixture's rows with the placeholder row first, so PI is a constant
  // the encoder names by row.
  TranslationVars rows[std::size(ROWS) + 1] = {{TR_INT, "", nullptr, nullptr, nullptr, nullptr, nullptr}};
  std::copy(std::begin(ROWS), std::end(ROWS), rows + 1);
  Prepared p(text + "}\n" + MAINS, rows);
  ASSERT_TRUE(p.loop) << p.all();
  EXPECT_EQ(p.messages, expected) << p.all();
}

// Registry rows carry the size of their storage: reads and stores inside it
// work, one past either end faults and leaves the storage alone, on the
// trees and in compiled blocks alike.
TEST(Registry, ArraysAreBoundedBothWays) {
  static int32_t ints[4] = {};
  static float floats[4] = {};
  TranslationVars rows[] = {
      {TR_INT, "", nullptr, nullptr, nullptr, nullptr, nullptr},
      {TR_INT_ARRAY, "IA", ints, nullptr, nullptr, nullptr, nullptr, 4},
      {TR_FLOAT, "FA", nullptr, floats, nullptr, nullptr, nullptr, 4},
      {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  struct Case {
    const char* body;
    bool faults;
  };
  const Case cases[] = {
      {"IA[3] = 7;\nFA[3] = 2.5;\nn = IA[3];\nx = FA[3];", false},
      {"n = IA[i + 4];", true},  {"x = FA[i + 4];", true},  {"n = IA[i - 1];", true},
      {"IA[i + 4] = 1;", true},  {"FA[i + 4] = 1.0;", true}, {"FA[i - 1] = 1.0;", true},
  };
  for (bool blocks : {false, true}) {
    for (const Case& c : cases) {
      std::fill(std::begin(ints), std::end(ints), 0);
      std::fill(std::begin(floats), std::end(floats), 0.0f);
      Prepared p(std::string("int n;\nfloat x;\nint i;\nint OPEN()\n{\ni = 0;\n") + c.body + "\n}\n" + MAINS, rows,
                 blocks);
      ASSERT_TRUE(p.messages.empty()) << p.all();
      p.fn("OPEN")->intExecute(nullptr, nullptr);
      const char* fault = SCRIPT_RUNTIME_ERROR.load();
      EXPECT_EQ(fault != nullptr, c.faults) << c.body << (blocks ? " (blocks)" : " (trees)");
      if (c.faults) {
        EXPECT_STREQ(fault, SCRIPT_FAULT_SEGFAULT) << c.body;
        EXPECT_EQ(std::count(std::begin(ints), std::end(ints), 0), 4) << c.body;
        EXPECT_EQ(std::count(std::begin(floats), std::end(floats), 0.0f), 4) << c.body;
      } else {
        EXPECT_EQ(p.global("n")->value_int, 7);
        EXPECT_EQ(p.global("x")->value_float, 2.5f);
      }
      ScriptFaultReset();
    }
  }
}

// The mended int paths through the compile driver, on the trees and in
// compiled blocks: an int call keeps all 32 bits in a switch, a case and
// a %d argument; an int-typed quotient over an int zero gives 999999 in
// int and float expressions, computed or not; a fast float if and while
// on one comparison agree (a == trunc(b)).
TEST(Driver, IntPathsKeepTheirValuesOnTreesAndBlocks) {
  const std::string text =
      "int a;\nint b;\nint d;\nint e;\nint k;\nint w;\nint v;\nchar s[32];\nfloat x;\nfloat y;\nfloat f;\nfloat g;\n"
      "int big()\n{\nreturn 50331653;\n}\n"
      "int OPEN()\n{\ne = 0;\nk = 5;\n"
      "switch (big())\n{\ncase 50331652:\na = 2;\nbreak;\ncase 50331653:\na = 1;\nbreak;\n}\n"
      "switch (50331653)\n{\ncase big():\nb = 1;\nbreak;\n}\n"
      "sprintf(s, \"%d\", big() + 1);\n"
      "d = (k + 6) / e;\nx = 1.5 + (k + 6) / e;\ny = 0.5 + (k * 3) / (k - 5);\n"
      "f = 2.5;\ng = 2.0;\nif (g == f)\n{\nw = 1;\n}\nv = 0;\nwhile (g == f)\n{\nv = v + 1;\ng = 9.0;\n}\n}\n";
  for (bool blocks : {false, true}) {
    SCOPED_TRACE(blocks ? "blocks" : "trees");
    Prepared p(text + MAINS, ROWS, blocks);
    ASSERT_TRUE(p.messages.empty()) << p.all();
    p.fn("OPEN")->intExecute(nullptr, nullptr);
    EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), nullptr);
    EXPECT_EQ(p.global("a")->value_int, 1);
    EXPECT_EQ(p.global("b")->value_int, 1);
    EXPECT_STREQ(p.global("s")->text, "50331654");
    EXPECT_EQ(p.global("d")->value_int, 999999);
    EXPECT_EQ(p.global("x")->value_float, 1000000.5f);
    EXPECT_EQ(p.global("y")->value_float, 999999.5f);
    // 2.0 == trunc(2.5): the if and the while agree.
    EXPECT_EQ(p.global("w")->value_int, 1);
    EXPECT_EQ(p.global("v")->value_int, 1);
    ScriptFaultReset();
  }
}

// A reading that stopped leaves the function it was in cut short (LOOP
// here in the last case): preparing such a program refuses it and
// compiles nothing.
TEST(Driver, PrepareRefusesAProgramWhoseReadingStopped) {
  const std::string params = [] {
    std::string s;
    for (int i = 0; i < 60; i++) s += (i ? ",int p" : "int p") + std::to_string(i);
    return s;
  }();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a cut head", "int g(" + params + ")\n{\nreturn 1;\n}\n" + MAINS},
      {"a cut statement in OPEN", "int OPEN()\n{\nint a;\na = (" + std::string(300, '1') + ");\n}\n" + MAINS},
      {"a bracket missing", std::string("int h()\n{\nreturn 1;\n}\nint x[3;\n") + MAINS},
      {"a bracket missing in LOOP", std::string("int LOOP()\n{\nint a[3;\n}\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Prepared p(c.text);
    EXPECT_NE(p.program->read_stopped, 0);
    EXPECT_FALSE(p.loop);
    EXPECT_EQ(p.compiled("LOOP"), 0);
  }
}
