// Function bodies: the records each construct produces, the language's
// own rules pinned, and hostile bodies refused with their line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "reader_fixture.h"

namespace {

ReadResult body(const std::string& statements) {
  return read_program("void OPEN()\n{\n}\nvoid CLOSE()\n{\n}\nvoid LOOP()\n{\n" + statements + "\n}\n");
}

}  // namespace

TEST(FunctionReader, RecordKinds) {
  struct Case {
    const char* body;
    const char* kinds;
  } cases[] = {
      {"if (a) x = 1; else y = 2;", "2,1,12,1,5"},
      // The dangling else binds to the inner if.
      {"if (a) if (b) x = 1; else y = 2;", "2,2,1,12,1,5,5"},
      {"if (a) if (b) x = 1; else { y = 2; } else z = 3;", "2,2,1,12,1,5,12,1,5"},
      // After a braceless loop too, on one line or over several; the loop
      // and the outer if close after the else's body.
      {"if (a) for (i=0;i<3;i++) if (b) x = 1; else y = 2;", "2,6,2,1,12,1,5,7,5"},
      {"if (a)\nfor (i=0;i<3;i++)\nif (b) x = 1;\nelse y = 2;", "2,6,2,1,12,1,5,7,5"},
      {"while (a) if (b) { x = 1; } else { y = 2; }", "13,2,1,12,1,5,14"},
      // A braced if keeps its else away from an if inside its block.
      {"if (a) { if (b) x = 1; } else y = 2;", "2,2,1,5,12,1,5"},
      // A head between a head and its '{' is the braceless body of the
      // first; the block is its own.
      {"if (a) if (b) { x = 1; }", "2,2,1,5,5"},
      {"if (a) for (i=0;i<3;i++) { x = 1; }", "2,6,1,7,5"},
      {"if (a) for (i=0;i<3;i++) x = 1;", "2,6,1,7,5"},
      {"if (a) while (b) x = 1;", "2,13,1,14,5"},
      {"if (a) x = 1;\nelse for (i=0;i<3;i++) y = 2;", "2,1,12,6,1,7,5"},
      // An else-if chain of blocks: each else binds to the if before it.
      {"if (a) {\nx = 1;\n} else if (b) {\nx = 2;\n} else {\nx = 3;\n}", "2,1,12,2,1,12,1,5,5"},
      {"if (a) x = 1;\nelse if (c) x = 1;", "2,1,12,2,1,5,5"},
      {"for (i=0;i<10;i+=2) s+=i;", "6,1,7"},
      {"while (i < 3) i++;", "13,1,14"},
      {"switch (n) {\ncase 2:\nbreak;\n}", "8,10,9,11"},
      {"return(x);", "4"},
      {"x = 1; y = 2;", "1,1"},
      // A statement after a case label on its line is read after it.
      {"switch (n) {\ncase 1: x = 2; break;\ncase 2: if (a) x = 3;\n}", "8,10,1,9,10,2,1,5,11"},
      // A switch's block wherever its brace stands, its labels on one line
      // or in a row, a default label, blocks of their own in a case, and
      // a switch inside a case.
      {"switch (n) { case 1: x = 2; }", "8,10,1,11"},
      {"switch (n) { default: x = 1; break; case 5: }", "8,37,1,9,10,11"},
      {"switch (n) { case 1: x = 2; break; default: x = 3; }", "8,10,1,9,37,1,11"},
      {"switch (n)\n{\ncase 1: case 2:\ncase 3: x = 2;\n}", "8,10,10,10,1,11"},
      {"switch (n) {\ncase 1: {\nx = 2;\n}\n{ y = 1; }\n}", "8,10,1,1,11"},
      {"switch (n) {\ncase 1:\nswitch (m) {\ncase 2:\nbreak;\n}\nbreak;\n}", "8,10,8,10,9,11,9,11"},
      {"if (a) switch (n) { case 1: x = 2; }\nelse y = 1;", "2,8,10,1,11,12,1,5"},
      {"for (i=0;i<3;i++) switch (i) { default: x = 1; }", "6,8,37,1,11,7"},
      {"{\nx = 1;\n{\ny = 2;\n}\n}", "1,1"},
      {"if (a) {\nx = 1;\n}\ny = 2;", "2,1,5,1"},
      {"while (a) {\nif (b) {\nbreak;\n}\n}", "13,2,9,5,14"},
      // A break as a braceless body closes its if.
      {"for (i=0;i<3;i++) {\nif (b) break;\nx = 1;\n}", "6,2,9,5,1,7"},
      {"while (a) {\nif (b) break;\nelse x = 1;\n}", "13,2,9,12,1,5,14"},
  };
  for (const Case& c : cases) {
    ReadResult r = body(c.body);
    Fonction* loop = find_function(r.program.get(), "LOOP");
    ASSERT_NE(loop, nullptr) << c.body;
    EXPECT_EQ(kinds(loop), c.kinds) << c.body << "\n" << all_messages(r);
  }
}

TEST(FunctionReader, RecordTexts) {
  ReadResult r = body("for (i=0;i<10;i+=2) s+=i;\nwhile (i < 3) i++;\nc = 'A';\nif (x) y = 1;");
  ASSERT_TRUE(r.ok) << all_messages(r);
  Fonction* f = r.program->fn_loop;
  ASSERT_EQ(kinds(f), "6,1,7,13,1,14,1,2,1,5");
  const OperationScaned* s = f->statements;
  EXPECT_STREQ(s[0].text1, "i+=2");  // the step clause as written
  EXPECT_STREQ(s[0].text2, "i");
  EXPECT_STREQ(s[0].text3, "0");
  EXPECT_STREQ(s[0].text4, "i<10");
  EXPECT_STREQ(s[1].text1, "s");
  EXPECT_STREQ(s[1].text2, "+=");
  EXPECT_STREQ(s[1].text3, "i");
  EXPECT_STREQ(s[2].text2, "i");
  EXPECT_STREQ(s[3].text2, "i<3");
  EXPECT_STREQ(s[4].text2, "++");
  EXPECT_STREQ(s[4].text3, "");
  EXPECT_STREQ(s[5].text2, "i<3");
  EXPECT_STREQ(s[6].text3, "65");  // a character literal becomes its code
  EXPECT_STREQ(s[7].text2, "x");
  EXPECT_EQ(s[9].depth, 1);
  EXPECT_EQ(s[9].braceless, 1);
}

TEST(FunctionReader, KeywordsBySubstring) {
  // A name holding a keyword makes its statement that keyword's: each is
  // told once, as such, and the reading goes on.
  const struct {
    const char* body;
    const char* message;  // nullptr: a plain name
  } cases[] = {
      {"meanwhile = 2;", "the name 'meanwhile' holds the keyword 'while', which the reader takes for a while loop"},
      {"elsewhere = 2;", "the name 'elsewhere' holds the keyword 'else', which the reader takes for an else"},
      {"showcase = 1;", "the name 'showcase' holds the keyword 'case', which the reader takes for a case label"},
      {"x = myif + 1;", "the name 'myif' holds the keyword 'if', which the reader takes for an if"},
      {"mybreak;", "the name 'mybreak' holds the keyword 'break', which the reader takes for a break"},
      {"y = xfor(2);", "the name 'xfor' holds the keyword 'for', which the reader takes for a for loop"},
      {"if (x) mywhile = 1;", "the name 'mywhile' holds the keyword 'while'"},
      {"switch (n) {\ncase 1: showcase = 2; break;\n}", "the name 'showcase' holds the keyword 'case'"},
      {"x = \"elsewhere\";", nullptr},
      {"iffy = 1;", nullptr},
      {"showcase=1;", nullptr},
  };
  for (const auto& c : cases) {
    ReadResult r = body(std::string(c.body) + "\nx = 1;");
    if (!c.message) {
      EXPECT_FALSE(has_message(r, "holds the keyword")) << c.body << "\n" << all_messages(r);
      continue;
    }
    EXPECT_TRUE(has_message(r, c.message)) << c.body << "\n" << all_messages(r);
    EXPECT_EQ(r.messages.size(), 1u) << c.body << "\n" << all_messages(r);
  }
}

// A case label's value is the whole text between its word and its colon.
TEST(FunctionReader, CaseValueIsTheTextBeforeItsColon) {
  ReadResult r = body("switch (n) {\ncase - 4: x = 1;\ncase 1 + 2:\ncase (2 * 3) - 1:\n}");
  ASSERT_TRUE(r.ok) << all_messages(r);
  const OperationScaned* s = r.program->fn_loop->statements;
  ASSERT_EQ(kinds(r.program->fn_loop), "8,10,1,10,10,11");
  EXPECT_STREQ(s[1].text2, "-4");
  EXPECT_STREQ(s[3].text2, "1+2");
  EXPECT_STREQ(s[4].text2, "(2*3)-1");
}

// Labels a switch cannot reach as C's does, and a switch without its block,
// are refused where they stand.
TEST(FunctionReader, LabelsOutsideTheirSwitchBlockAreRefused) {
  const struct {
    const char* body;
    const char* message;
    const char* text;
  } cases[] = {
      {"case 1:", "case label outside a switch...", "case 1:"},
      {"while (a) {\ndefault: x = 1;\n}", "default label outside a switch...", "default:"},
      {"switch (n) {\ncase 1:\nfor (i=0;i<2;i++) {\ncase 2: x = 1;\n}\n}",
       "a case label stands in its switch's own block, not in a loop or an if inside it...", "case 2:"},
      {"switch (n) {\ncase 1: if (a) case 2: x = 1;\n}",
       "a case label stands in its switch's own block, not in a loop or an if inside it...", "case 2:"},
      {"switch (n) {\ndefault:\nx = 1;\ndefault:\n}", "a switch has one default label...", "default:"},
      {"switch (n) {\ncase :\n}", "syntax error: a case label needs its value...", "case :"},
      {"switch (n) {\ndefault 2:\n}", "syntax error: a default label is default: alone...", "default 2:"},
      {"switch (n) x = 1;", "syntax error: a switch's cases stand in a block { } after its head...",
       "switch (n) x = 1;"},
      {"switch n {\ncase 1:\n}", "bad argument...", "switch n {"},
      {"{\nif (a) x = 1;\n}\nelse y = 2;", "no if matching else...", "else y = 2;"},
  };
  for (const auto& c : cases) {
    ReadResult r = body(c.body);
    EXPECT_TRUE(has_message(r, c.message)) << c.body << "\n" << all_messages(r);
    EXPECT_NE(all_messages(r).find(c.text), std::string::npos) << c.body << "\n" << all_messages(r);
  }
}

// A break leaves a loop or a switch: one outside them all, or with words
// around it, is refused where it stands.
TEST(FunctionReader, BreakStandsAloneInsideALoopOrSwitch) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"break;", "break outside a loop or switch..."},
      {"if (a) break;", "break outside a loop or switch..."},
      {"while (a) {\ndone: break;\n}", "syntax error: a break is a statement of its own..."},
  };
  for (const auto& c : cases) {
    ReadResult r = body(c.body);
    EXPECT_TRUE(has_message(r, c.message)) << c.body << "\n" << all_messages(r);
  }
}

TEST(FunctionReader, RecursionMark) {
  ReadResult r = read_program(
      "int f(int n)\n{\nreturn n*f(n-1);\n}\nint g(int n)\n{\nwhile (g(n)) n--;\n}\n"
      "void OPEN()\n{\n}\nvoid LOOP()\n{\n}\nvoid CLOSE()\n{\n}\n");
  ASSERT_TRUE(r.ok) << all_messages(r);
  Fonction* f = find_function(r.program.get(), "f");
  Fonction* g = find_function(r.program.get(), "g");
  ASSERT_TRUE(f && g);
  EXPECT_EQ(f->recursive, 1);
  EXPECT_NE(f->frames_locals, nullptr);
  EXPECT_EQ(g->recursive, 0);
  EXPECT_EQ(f->nparams, 1);
  EXPECT_STREQ(f->params[0].name, "n");
}

TEST(FunctionReader, HostileBodies) {
  // 31 nested blocks read; the 32nd is refused with its line.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; i++) s += "if (a) {\n";
    s += "x = 1;\n";
    for (int i = 0; i < depth; i++) s += "}\n";
    return s;
  };
  ReadResult ok = body(nested(31));
  EXPECT_TRUE(ok.ok) << all_messages(ok);
  ReadResult deep = body(nested(32));
  EXPECT_FALSE(deep.ok);
  EXPECT_TRUE(has_message(deep, "In line 40, In function LOOP")) << all_messages(deep);
  EXPECT_TRUE(has_message(deep, "too many nested blocks")) << all_messages(deep);

  // A statement longer than the buffer is refused, never cut and run.
  ReadResult longer = body("x = " + std::string(300, '1') + ";\ny = 2;");
  EXPECT_FALSE(longer.ok);
  EXPECT_TRUE(has_message(longer, "statement too long")) << all_messages(longer);
  // Refused inside an open loop, the reading stops (so the program never
  // runs) and the body keeps the statements read before with the loop
  // closed, whole for the compile that finds their own faults.
  ReadResult in_loop = body("while (a < 3) {\na = a + 1;\nx = " + std::string(300, '1') + ";\n}\n");
  EXPECT_FALSE(in_loop.ok);
  EXPECT_TRUE(has_message(in_loop, "statement too long")) << all_messages(in_loop);
  EXPECT_NE(in_loop.program->read_stopped, 0);
  const Fonction* loop = in_loop.program->fn_loop;
  ASSERT_NE(loop, nullptr);
  ASSERT_EQ(loop->nstatements, 3);
  EXPECT_EQ(loop->statements[0].kind, ST_WHILE);
  EXPECT_EQ(loop->statements[2].kind, ST_END_WHILE);

  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {"g \"abc;", "In line 9, column 3, In function LOOP, \"\"abc;\" -> [a text without its closing quote"},
      {"g 'a;", "In line 9, column 3, In function LOOP, \"'a;\" -> [a character without its closing apostrophe"},
      {"t[1;", "hooks missing ???"},
      {"else x = 1;", "no if matching else..."},
      // A second else of one if.
      {"if (a) {\nx = 1;\n}\nelse {\ny = 1;\n}\nelse z = 1;", "no if matching else..."},
      {"f(x)", "missing semicolon..."},
      {"void h()", "brace missing ???"},
      {"struct vec v", "structure definition inside function..."},
  };
  for (const Case& c : cases) {
    ReadResult r = body(c.body);
    EXPECT_FALSE(r.ok) << c.body;
    EXPECT_TRUE(has_message(r, c.message)) << c.body << "\n" << all_messages(r);
  }
}

// A '(' left open at a brace, on a later line than the statement's first
// line end: the report takes its bracket where it stands, within the
// statement, instead of past its end (which threw out of the compiler).
TEST(FunctionReader, ABracketLeftOpenLinesAfterTheStatementStartIsReported) {
  ReadResult r;
  ASSERT_NO_THROW(r = read_program("int ()\n{\n(\n)("));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(has_message(r, "In line 4, column 2, at the top level, \"(\" -> [syntax error: '(' without its ')'...]"))
      << all_messages(r);
  // The inputs the fuzzer found, kept as its seeds: every one compiles to
  // diagnostics.
  for (const char* seed : {"bracket_fault_min", "bracket_fault"}) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/fuzz/seeds/script_native/" + seed, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << seed;
    ReadResult seeded;
    ASSERT_NO_THROW(seeded = read_program(text)) << seed;
    // A text its line ends before it closes is told first, at its quote.
    EXPECT_TRUE(has_message(seeded, "syntax error: '(' without its ')'...") ||
                has_message(seeded, "a text without its closing quote"))
        << seed << "\n" << all_messages(seeded);
  }
}

TEST(FunctionReader, PreprocessorInBodies) {
  ReadResult r = body("\t#ifdef 1\nx = 1;\n#endif\n#ifdef 1\ny = 2;\n#endif\n#ifdef 0\nz = 3;\n#elseif\nw = 4;\n#endif");
  ASSERT_TRUE(r.ok) << all_messages(r);
  Fonction* f = r.program->fn_loop;
  // An indented #ifdef is read as C reads it.
  ASSERT_EQ(kinds(f), "1,1,1");
  EXPECT_STREQ(f->statements[0].text1, "x");
  EXPECT_STREQ(f->statements[1].text1, "y");
  EXPECT_STREQ(f->statements[2].text1, "w");
}

// A #define in a body holds from its next line on; a #class there is
// refused where it stands, not passed over as a comment.
TEST(FunctionReader, DirectiveLinesInBodies) {
  ReadResult r = body("x = N;\n#define N 4\ny = N;");
  ASSERT_EQ(kinds(r.program->fn_loop), "1,1") << all_messages(r);
  EXPECT_STREQ(r.program->fn_loop->statements[0].text3, "N");
  EXPECT_STREQ(r.program->fn_loop->statements[1].text3, "4");
  r = body("x = 1;\n  #class K 2");
  EXPECT_TRUE(has_message(r, "#class inside a function is not read: put it before the function..."))
      << all_messages(r);
}

TEST(FunctionReader, ParallelFunctions) {
  ReadResult r = read_program("parallel void p(int a)\n{\nreturn 1;\n}\n");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(has_message(r, "parallels can not have parameters..."));
  EXPECT_TRUE(has_message(r, "parallels can not return a value"));
  Fonction* p = find_function(r.program.get(), "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->parallel, 1);
}

TEST(FunctionReader, LoopNestingLimits) {
  auto loops = [](const char* head, int depth) {
    std::string s;
    for (int i = 0; i < depth; i++) s += std::string(head) + " {\n";
    s += "x = 1;\n";
    for (int i = 0; i < depth; i++) s += "}\n";
    return s;
  };
  EXPECT_TRUE(body(loops("for (i=0;i<2;i++)", 16)).ok);
  ReadResult deep_for = body(loops("for (i=0;i<2;i++)", 17));
  EXPECT_FALSE(deep_for.ok);
  EXPECT_TRUE(has_message(deep_for, "too many nested loops")) << all_messages(deep_for);
  EXPECT_TRUE(body(loops("while (i < 2)", 16)).ok);
  EXPECT_FALSE(body(loops("while (i < 2)", 17)).ok);
}
