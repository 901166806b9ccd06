// The one reader of a number's text and of a directive line: each form
// with what C makes of it.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/conditional_lines.h"
#include "script/compiler/number_text.h"

using script_detail::DirectiveWord;
using script_detail::NumberText;

TEST(NumberText, EachFormWithCsValueOrItsRefusal) {
  struct Case {
    const char* text;
    NumberText::Form form;
    long long value;
    const char* refusal;  // "" for a number read as C reads it
  };
  const Case cases[] = {
      {"0", NumberText::PLAIN, 0, ""},
      {"00", NumberText::PLAIN, 0, ""},
      {"07", NumberText::PLAIN, 7, ""},
      {"10", NumberText::PLAIN, 10, ""},
      {"010", NumberText::OCTAL, 8, "octal numbers are not part of this language (a leading 0 makes C read 010 as 8): write 8..."},
      {"0777", NumberText::OCTAL, 511, "octal numbers are not part of this language (a leading 0 makes C read 0777 as 511): write 511..."},
      {"08", NumberText::NOT_OCTAL, 0, "syntax error: 08 is no number in C (a leading 0 makes it octal): write 8..."},
      {"0019", NumberText::NOT_OCTAL, 0, "syntax error: 0019 is no number in C (a leading 0 makes it octal): write 19..."},
      {"010.5", NumberText::FLOAT, 0, ""},
      {"08e1", NumberText::FLOAT, 0, ""},
      {".25", NumberText::FLOAT, 0, ""},
      {"10u", NumberText::INT_SUFFIX, 0, "the u suffix is not part of this language: write 10 (every int is a plain int)..."},
      {"10U", NumberText::INT_SUFFIX, 0, "the U suffix is not part of this language: write 10 (every int is a plain int)..."},
      {"3ul", NumberText::INT_SUFFIX, 0, "the ul suffix is not part of this language: write 3 (every int is a plain int)..."},
      {"0x10", NumberText::HEXADECIMAL, 16, "hexadecimal numbers are not part of this language: write 0x10 as 16..."},
      {"1.5f", NumberText::FLOAT_SUFFIX, 0, "the f suffix is not part of this language: write 1.5..."},
      {"2.f", NumberText::FLOAT_SUFFIX, 0, "the f suffix is not part of this language: write 2.0..."},
      {"1.2.3", NumberText::RUNS_ON, 0, ""},
      {"x1", NumberText::NONE, 0, ""},
  };
  for (const Case& c : cases) {
    const NumberText n = script_detail::ReadNumberText(c.text);
    EXPECT_EQ(n.form, c.form) << c.text;
    EXPECT_EQ(n.length, c.form == NumberText::NONE ? 0u : std::string(c.text).size()) << c.text;
    if (c.form == NumberText::PLAIN || c.form == NumberText::OCTAL || c.form == NumberText::HEXADECIMAL) {
      EXPECT_EQ(n.value, c.value) << c.text;
    }
    EXPECT_EQ(script_detail::NumberRefusal(n, c.text), c.refusal) << c.text;
  }
}

TEST(DirectiveLines, TheWordAfterALeadingHash) {
  struct Case {
    const char* line;
    DirectiveWord word;
  };
  const Case cases[] = {
      {"#if 0", DirectiveWord::IF},           {"  #ifdef A", DirectiveWord::IFDEF},
      {"\n#ifndef A", DirectiveWord::IFNDEF}, {"# elif 1", DirectiveWord::ELIF},
      {"#else", DirectiveWord::ELSE},         {"#elseif", DirectiveWord::ELSEIF},
      {"#endif // x", DirectiveWord::ENDIF},  {"#include \"a.txt\"", DirectiveWord::INCLUDE},
      {"#define N 4", DirectiveWord::DEFINE}, {"#class K 2", DirectiveWord::CLASS},
      {"#iffy", DirectiveWord::NONE},         {"# a note", DirectiveWord::NONE},
      {"char m[16] = \"a#include\";", DirectiveWord::NONE},
      {"x = 1; #define A 2", DirectiveWord::NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(script_detail::ReadDirective(c.line).word, c.word) << c.line;
}

// The names a #define leaves as written: what #ifdef, #ifndef and defined test.
TEST(DirectiveLines, NamesTestedByDefined) {
  const std::string text = "#ifdef A\n#ifndef  B\n#if defined(C) && defined D && E\nx = F;";
  for (const char* name : {"A", "B", "C", "D"})
    EXPECT_TRUE(script_detail::TestedByDefined(text.c_str(), text.find(name))) << name;
  for (const char* name : {"E", "F"}) EXPECT_FALSE(script_detail::TestedByDefined(text.c_str(), text.find(name))) << name;
}
