// Whole script texts as scene packages carry them: wrapped in braces and
// read into a program (preprocessor, structures, declarations, bodies),
// then prepared against a small registry of the harness's own, with arrays
// of a registered size, and OPEN and two frames of LOOP run through the
// bytecode under a statement budget. Includes are read from an empty
// folder, so only their refusal runs.
#include <cstdint>
#include <string>

#include "script/codegen/bytecode.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

namespace {

constexpr int64_t STATEMENT_BUDGET = 20000;
constexpr int32_t ARRAY = 4;

int32_t scalar_int = 0;
float scalar_float = 0;
int32_t int_array[ARRAY] = {};
float float_array[ARRAY] = {};

int32_t add_two(Variable* v, ...) { return v[0].value_int + v[1].value_int; }
float half(Variable* v, ...) { return v[0].value_float * 0.5f; }

TranslationVars rows[] = {
    {TR_INT, "", nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_INT, "N", &scalar_int, nullptr, nullptr, nullptr, nullptr},
    {TR_FLOAT, "F", nullptr, &scalar_float, nullptr, nullptr, nullptr},
    {TR_INT_ARRAY, "IA", int_array, nullptr, nullptr, nullptr, nullptr, ARRAY},
    {TR_FLOAT, "FA", nullptr, float_array, nullptr, nullptr, nullptr, ARRAY},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int addTwo(int a,int b)", nullptr, nullptr, add_two, nullptr, nullptr},
    {TR_BUILTIN, "float half(float a)", nullptr, nullptr, nullptr, half, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
TranslationClass classes[] = {{TR_END, 0, nullptr}};

void run(Fonction* f) {
  if (f) f->intExecute(nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  script_include_folder = "/nonexistent-include-folder";
  ScriptCodegenInstall();
  std::string text = "{\n" + std::string(reinterpret_cast<const char*>(data), size) + "\n}\n";
  CleanDebug();
  ScriptFaultReset();
  Program* p = new Program;
  VirtualTextFile f;
  f.Mem(text.c_str());
  p->ReadProgramFromFile(&f);
  if (p->nglobals > SCRIPT_MAX_GLOBALS || p->nstructures > SCRIPT_MAX_STRUCTURES) __builtin_trap();
  SCRIPT_PROG_USE_BYTECODE = 1;
  // As the scene loader does, a program whose reading stopped is not prepared.
  if (!p->read_stopped && p->Prepare(rows, classes)) {
    p->statement_budget = STATEMENT_BUDGET;
    run(p->fn_open);
    run(p->fn_loop);
    run(p->fn_loop);
  }
  p->Release();
  delete p;
  ScriptFaultReset();
  CleanDebug();
  return 0;
}
