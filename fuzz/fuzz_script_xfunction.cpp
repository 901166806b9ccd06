// The memory and text pseudo-functions on random argument texts, with text
// targets of small capacities, and the direct text evaluator on the same
// bytes: no write may leave its target, no read its source.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

namespace {

Program* make() {
  Program* p = new Program;
  VirtualTextFile f;
  f.Mem("{\nstruct rec\n{\nint n;\nfloat t[2];\nchar s[5];\n}\nstruct rec rs[2];\n"
        "void LOOP()\n{\nstring s;\nstring t;\nint i;\nfloat x;\nint a[3];\nstruct rec one;\nvector v;\n}\n}\n");
  p->ReadProgramFromFile(&f);
  return p;
}

// Gives a text variable a fresh owned block of cap bytes holding text.
void give(Variable* v, size_t cap, const std::string& text) {
  if (v->text && v->length > 0 && !v->shared_text) free(v->text);
  v->text = nullptr;
  v->length = 0;
  if (!cap) return;
  v->text = static_cast<char*>(calloc(cap, 1));
  memcpy(v->text, text.data(), text.size() < cap - 1 ? text.size() : cap - 1);
  v->length = static_cast<int32_t>(cap);
  v->shared_text = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Program* program = make();
  Fonction* fn = program->fn_loop;
  if (!fn || size < 3 || size > 4096) return 0;
  const int code = data[0] % 20;  // a few codes past the table too
  const size_t cap_s = data[1] % 17;
  const size_t cap_t = data[2] % 33;
  std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t cut = rest.find('\x01');
  std::string args = rest.substr(0, cut);
  std::string content = cut == std::string::npos ? "" : rest.substr(cut + 1);
  give(fn->QuelleVar("s"), cap_s, content);
  give(fn->QuelleVar("t"), cap_t, content);
  fn->DoXFunction(code, args.c_str());
  fn->IntEvalueSymbolicExpression(args.c_str());
  fn->FloatEvalueSymbolicExpression(args.c_str());
  fn->EvalueBooleanExpression(args.c_str());
  fn->AffectationInt(args.c_str(), 1);
  int32_t n = 0;
  free(fn->CharPtrEvalueSymbolicExpression(args.c_str(), 0, static_cast<int>(args.size()), &n));
  fn->InitTabStrings();
  CleanDebug();
  ScriptFaultReset();
  return 0;
}
