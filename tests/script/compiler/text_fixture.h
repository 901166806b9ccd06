#pragma once
// A small program whose LOOP function holds one variable of each kind, for
// the direct text evaluator, the stores by text, the pseudo-functions and
// the vector statements. Texts are encoded by the function's own encoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reader_fixture.h"

struct TextMachine {
  ReadResult r;
  Fonction* f = nullptr;
  std::vector<char*> blocks;

  TextMachine() {
    r = read_program(
        "struct rec\n{\nint n;\nfloat t[2];\nchar s[8];\n}\n"
        "struct body\n{\nvector p;\nfloat mass;\n}\n"
        "struct rec rs[3];\nint gi;\nvector gv;\n"
        "void LOOP()\n{\nint i;\nint j;\nfloat x;\nfloat y;\nint arr[4];\nfloat farr[3];\nstring s;\nstring t;\n"
        "string u;\nstruct rec lr[3];\nstruct rec one;\nvector a;\nvector b;\nvector c;\nmatrix m;\nmatrix n;\n"
        "pixel px;\npixel py;\nstruct body bd[2];\nvector vs[3];\n}\n");
    f = r.program->fn_loop;
    ScriptFaultReset();
  }
  ~TextMachine() {
    // Blocks handed to variables are the variables' to free; detach the
    // ones this fixture made inside guarded areas.
    ScriptFaultReset();
  }
  Variable* var(const char* name) { return f->QuelleVar(name); }
  std::string enc(const std::string& source) { return f->RecursCompileSymbolicExpression(source.c_str()); }
  std::string cond(const std::string& source) { return f->RecursCompileBooleanExpression(source.c_str()); }
  int ival(const std::string& source) { return f->IntEvalueSymbolicExpression(enc(source).c_str()); }
  float fval(const std::string& source) { return f->FloatEvalueSymbolicExpression(enc(source).c_str()); }
  int bval(const std::string& source) { return f->EvalueBooleanExpression(cond(source).c_str()); }
  // Gives a text variable its own block of cap bytes holding text.
  void give_text(const char* name, size_t cap, const char* text = "") {
    Variable* v = var(name);
    char* b = static_cast<char*>(calloc(cap, 1));
    strncpy(b, text, cap - 1);
    f->AffectationCharPtr(enc(name).c_str(), b, static_cast<int32_t>(cap));
    (void)v;
  }
  std::string text_of(const char* name) {
    Variable* v = var(name);
    return v && v->text ? std::string(v->text) : std::string("<null>");
  }
  // Runs a pseudo-function call written in script form, such as
  // strcpy(s,"abc"): encoded, then run through DoXFunction.
  int x(const std::string& call) {
    std::string e = enc(call);
    if (e.empty() || e[0] != 'X') {
      ADD_FAILURE() << "not a pseudo-function: " << call;
      return -12345;
    }
    return f->DoXFunction(static_cast<uint8_t>(e[1]) - 128, e.c_str() + 2);
  }
};
