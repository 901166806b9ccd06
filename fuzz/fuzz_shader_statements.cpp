// Compiles one prepared section text per input through the statement
// compiler (vertex or pixel stage, Metal or HLSL), as a user function and as
// a macro body, and through the library-call scans. Every appended line must
// fit its record and every error must leave the object releasable. One
// translator serves every input, freed and reset in between.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

namespace {

void configure(CVertexProgram* vp, uint8_t mode) {
  vp->reset(-1);
  vp->target_family = 0;
  vp->metal_output = (mode & 1) ? 0 : 1;
  vp->model3 = vp->extended_registers = vp->force_model3 = 1;
  vp->statement_mode = 1;
  vp->pixel_stage = (mode >> 1) & 1;
  std::snprintf(vp->discard_statement, sizeof vp->discard_statement, "discard_fragment()");
  vp->new_constant("WORLD", VP_TYPE_MATRIX);
  vp->new_constant("PALETTE", VP_TYPE_MATRIX, 4);
  vp->new_constant("k", VP_TYPE_VECTOR);
  vp->new_constant("trigo_cst", VP_TYPE_VECTOR);
  vp->new_ps_constant("pk");
  vp->new_input_register("iPos", "indexed.v0");
  vp->new_input_register("iNorm", "indexed.v1");
  vp->new_input_register("iWIndices", "WInd");
  vp->new_output_register("oPos", "o.Pos");
}

void check_lines(const CodeList& list) {
  for (CElement<Code>* e = list.first; e; e = e->next)
    if (std::memchr(e->data.text, 0, sizeof e->data.text) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  static CVertexProgram* vp = new CVertexProgram();
  CodeList list;

  configure(vp, mode);
  vp->compile_script(text.c_str(), &list);
  vp->unused_variables();
  check_lines(list);
  list.Free();

  // The same statements as the body of a function and of a macro.
  configure(vp, mode);
  Macro* m = new Macro();
  std::memset(m, 0, sizeof *m);
  std::snprintf(m->name, sizeof m->name, "fn");
  std::snprintf(m->parameters, sizeof m->parameters, "a,b");
  std::snprintf(m->body, sizeof m->body, "%s", text.c_str());
  m->parameter_types[0] = 1 + (mode >> 2) % 8;
  m->parameter_types[1] = 1 + (mode >> 5);
  m->return_type = 1 + (mode >> 4) % 4;
  vp->vs_functions[0] = *m;
  vp->compile_function(&vp->vs_functions[0], &list);
  check_lines(list);
  list.Free();
  vp->macros.Add(*m);
  vp->compile_script("x=iPos\ny=fn(x,k)\nz=fn(x)", &list);
  check_lines(list);
  list.Free();
  delete m;

  configure(vp, mode);
  char* functions = nullptr;
  vp->parse_inner_func(text.c_str(), functions);
  std::free(functions);
  char* position = strdup(text.c_str());
  vp->parse_inner_func_position(position);
  std::free(position);

  vp->Free();
  return 0;
}
