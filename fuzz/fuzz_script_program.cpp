// Whole script texts as scene packages carry them: wrapped in braces and
// read into a program (preprocessor, structures, declarations, bodies),
// then prepared against a small registry of the harness's own, with arrays
// of a registered size, and OPEN and two frames of LOOP run through the
// bytecode under a statement budget. The first byte is the length of an
// include file "inc.h" that the rest of the input may include, read from
// disk as the scene loader reads include files beside its script.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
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

// Wraps as the engine's int sums do: scripts pass any two ints.
int32_t add_two(Variable* v, ...) {
  return static_cast<int32_t>(static_cast<uint32_t>(v[0].value_int) + static_cast<uint32_t>(v[1].value_int));
}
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
  if (size < 1 || size > 65536) return 0;
  const size_t include = data[0] < size - 1 ? data[0] : size - 1;
  const std::string inc = fuzz::write_file("inc.h", data + 1, include);
  script_include_folder = fuzz::scratch_dir();
  ScriptCodegenInstall();
  const size_t from = 1 + include;
  std::string text = "{\n" + std::string(reinterpret_cast<const char*>(data + from), size - from) + "\n}\n";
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
  fuzz::remove_file(inc);
  ScriptFaultReset();
  CleanDebug();
  return 0;
}
