// Expression texts of scripts: encoded, built into trees and evaluated in
// a function with a few variables of each kind; conditions too.
#include <cstdint>
#include <string>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

namespace {

Program* make() {
  Program* p = new Program;
  VirtualTextFile f;
  f.Mem("{\nstruct rec\n{\nint n;\nfloat t[2];\nchar s[3];\n}\nstruct rec rs[2];\nint g[3][4];\n"
        "int len(int a)\n{\n}\nvoid LOOP()\n{\nint i;\nfloat x;\nint a[4];\nstring s;\nchar b[4];\nvector v;\n}\n}\n");
  p->ReadProgramFromFile(&f);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Program* program = make();
  Fonction* fn = program->fn_loop;
  if (!fn || size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  CleanDebug();
  for (int cond = 0; cond < 2; cond++) {
    char* enc = cond ? fn->RecursCompileBooleanExpression(text.c_str()) : fn->RecursCompileSymbolicExpression(text.c_str());
    std::string e = enc ? enc : "";
    OpNode* t = cond ? fn->CompileConditionTree(e.c_str(), 0, static_cast<int>(e.size()))
                     : fn->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
    fn->IntNodeRecursEvalueSymbolicExpression(t);
    fn->FloatNodeRecursEvalueSymbolicExpression(t);
    fn->EvalueOpTreeBoolean(t);
    fn->AffectationAddIntN2(1.0f, t);
    FreeOpNode(t);
    // The raw input read as encoded text as well.
    t = fn->NodeRecursEvalueSymbolicExpression(text.c_str(), 0, static_cast<int>(text.size()));
    fn->FloatNodeRecursEvalueSymbolicExpression(t);
    FreeOpNode(t);
  }
  fn->InitTabStrings();
  CleanDebug();
  ScriptFaultReset();
  return 0;
}
