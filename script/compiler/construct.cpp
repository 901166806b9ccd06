// Program construction helpers: variable creators of programs and
// functions, and the statement adders of the function reader.
#include <cstdlib>
#include <cstring>

#include "foundation/checked.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

using script_detail::copy_name;

namespace script_detail {

int structure_size(const UDStructure* table, int count, int s) {
  if (!table || !qor::in_range(s, count)) return 0;
  return table[s].size;
}

}  // namespace script_detail

namespace {

const char* const MAX_VARIABLES = "Maximum number of variables.";

// Storage of dim1 x dim2 elements of 4 bytes, zeroed; null when the count
// is not positive or past the cap.
void* element_block(long long dim1, long long dim2) {
  long long n = dim1 * dim2;
  if (dim1 < 1 || dim2 < 1 || n > SCRIPT_MAX_ELEMENTS) return nullptr;
  return calloc(static_cast<size_t>(n), 4);
}

void fresh(Variable& v, const char* name) {
  v = Variable();
  v.name = copy_name(name);
  v.line = position_in_script_debug;
}

void make_array(Variable& v, int type, int dim1, int dim2) {
  v.type = type;
  void* block = element_block(dim1, dim2);
  if (type == VAR_INT_ARRAY) v.data_int = static_cast<int32_t*>(block);
  else v.data_float = static_cast<float*>(block);
  v.length = dim1;
  v.dim2 = dim2;
}

// A structure variable of count x dim2 elements of the named structure.
// A name that names no structure is refused (false) with a diagnostic.
bool make_struct(Variable& v, const UDStructure* table, int nstructs, const char* sname,
                 long long count, long long dim2, bool two_dims) {
  int s = -1;
  for (int i = 0; i < nstructs; i++)
    if (table[i].name && sname && strcmp(table[i].name, sname) == 0) {
      s = i;
      break;
    }
  if (s < 0) {
    AddDebug2("unknown structure...", sname);
    return false;
  }
  long long elements = two_dims ? count * dim2 : count;
  long long bytes = elements * table[s].size;
  if (elements < 0 || bytes > 4LL * SCRIPT_MAX_ELEMENTS) {
    AddDebug2("error defining struct array...", v.name);
    return false;
  }
  v.type = VAR_STRUCT;
  v.structure = s;
  v.count = static_cast<int32_t>(elements);
  v.length = static_cast<int32_t>(bytes);
  if (two_dims) v.dim2 = static_cast<int32_t>(dim2);
  void* block = calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1);
  v.data_int = static_cast<int32_t*>(block);
  v.data_float = static_cast<float*>(block);
  return true;
}

void make_fixed_struct(Variable& v, int s, int bytes) {
  v.type = VAR_STRUCT;
  v.structure = s;
  v.count = 1;
  v.length = bytes;
  v.data_float = static_cast<float*>(calloc(bytes, 1));
}

int find_variable(const Variable* table, int count, const char* name) {
  for (int i = 0; table && name && i < count; i++)
    if (table[i].name && strcmp(table[i].name, name) == 0) return i;
  return -1;
}

}  // namespace

// A variable's type and initial values; a text gets a copy of its own.
static void set_initial(Variable& v, int type, float f, int i, const char* text) {
  v.type = type;
  v.value_int = v.init_int = i;
  v.value_float = v.init_float = f;
  if (text) {
    v.text = copy_name(text);
    v.length = static_cast<int32_t>(strlen(text)) + 1;
  }
}

// ---- globals ----
Variable* Program::NextGlobal(const char* vname) {
  if (nglobals >= SCRIPT_MAX_GLOBALS) {
    AddDebug(MAX_VARIABLES, vname);
    return nullptr;
  }
  Variable& v = globals[nglobals++];
  fresh(v, vname);
  return &v;
}

Variable* Program::NewVarGlobale(const char* vname, int type) {
  Variable* v = NextGlobal(vname);
  if (v) v->type = type;
  return v;
}

Variable* Program::NewVarGlobale1(const char* vname, int type, int dim1, int dim2) {
  Variable* v = NextGlobal(vname);
  if (v) make_array(*v, type, dim1, dim2);
  return v;
}

Variable* Program::NewVarGlobale2(const char* vname, int type, float f, int i, const char* text) {
  Variable* v = NextGlobal(vname);
  if (v) set_initial(*v, type, f, i, text);
  return v;
}

Variable* Program::NewStruct(const char* vname, const char* structure, int count) {
  if (nglobals >= SCRIPT_MAX_GLOBALS) {
    AddDebug(MAX_VARIABLES, vname);
    return nullptr;
  }
  Variable tmp;
  fresh(tmp, vname);
  if (!make_struct(tmp, structures, nstructures, structure, count, 0, false)) {
    FreeVariable(tmp);
    return nullptr;
  }
  globals[nglobals] = tmp;
  return &globals[nglobals++];
}

Variable* Program::NewStruct1(const char* vname, const char* structure, int count, int dim2) {
  if (dim2 < 1) return NewStruct(vname, structure, count);
  if (nglobals >= SCRIPT_MAX_GLOBALS) {
    AddDebug(MAX_VARIABLES, vname);
    return nullptr;
  }
  Variable tmp;
  fresh(tmp, vname);
  if (!make_struct(tmp, structures, nstructures, structure, count, dim2, true)) {
    FreeVariable(tmp);
    return nullptr;
  }
  globals[nglobals] = tmp;
  return &globals[nglobals++];
}

Variable* Program::NewVecteur(const char* vname) {
  Variable* v = NextGlobal(vname);
  if (v) make_fixed_struct(*v, 0, 12);
  return v;
}

Variable* Program::NewMatrice(const char* vname) {
  Variable* v = NextGlobal(vname);
  if (v) make_fixed_struct(*v, 1, 64);
  return v;
}

int Program::QuelleVariableGlobale(const char* vname) const {
  return find_variable(globals, nglobals, vname);
}

int Program::FindStructure(const char* sname) const {
  for (int i = 0; sname && i < nstructures; i++)
    if (structures[i].name && strcmp(structures[i].name, sname) == 0) return i;
  return -1;
}

OperationScaned* Program::ScratchStatements(int32_t count) {
  if (count > SCRIPT_MAX_STATEMENTS) return nullptr;
  if (count <= scratch_capacity && scratch_statements) return scratch_statements;
  int32_t grown = scratch_capacity > 0 ? scratch_capacity : 64;
  while (grown < count) grown *= 2;
  if (grown > SCRIPT_MAX_STATEMENTS) grown = SCRIPT_MAX_STATEMENTS;
  // The records move: they own their texts and trees by pointer.
  OperationScaned* bigger = new OperationScaned[static_cast<size_t>(grown)];
  for (int32_t i = 0; i < scratch_capacity; i++) bigger[i] = scratch_statements[i];
  delete[] scratch_statements;
  scratch_statements = bigger;
  scratch_capacity = grown;
  return scratch_statements;
}

Fonction* Program::CreateFAnnexes(const char* fname, int returns) {
  int n = 0;
  Fonction** tail = &functions;
  while (*tail) {
    tail = &(*tail)->next;
    n++;
  }
  // After preparation the new function's position follows the built-ins'.
  if (ListPosition(n) >= SCRIPT_MAX_FUNCTIONS) {
    AddDebug2("Maximum number of functions.", fname);
    return nullptr;
  }
  Fonction* f = new Fonction;
  f->InitName(fname);
  f->returns_value = returns;
  f->head = functions ? functions : f;
  f->binding_head = f->head;
  *tail = f;
  return f;
}

// ---- locals ----
Variable* Fonction::NextLocal(const char* vname) {
  if (!locals) {
    locals = new Variable[SCRIPT_MAX_LOCALS];
  }
  if (nlocals >= SCRIPT_MAX_LOCALS) {
    AddDebug(MAX_VARIABLES, name);
    return nullptr;
  }
  Variable& v = locals[nlocals++];
  fresh(v, vname);
  return &v;
}

Variable* Fonction::NewVar(const char* vname, int type) {
  Variable* v = NextLocal(vname);
  if (v) v->type = type;
  return v;
}

Variable* Fonction::NewVar1(const char* vname, int type, int dim1, int dim2) {
  Variable* v = NextLocal(vname);
  if (v) make_array(*v, type, dim1, dim2);
  return v;
}

Variable* Fonction::NewVar2(const char* vname, int type, float f, int i, const char* text) {
  Variable* v = NextLocal(vname);
  if (v) set_initial(*v, type, f, i, text);
  return v;
}

Variable* Fonction::NewStruct(const char* vname, const char* structure, int count) {
  if (locals && nlocals >= SCRIPT_MAX_LOCALS) {
    AddDebug(MAX_VARIABLES, name);
    return nullptr;
  }
  Variable tmp;
  fresh(tmp, vname);
  if (!make_struct(tmp, structures, nstructures ? *nstructures : 0, structure, count, 0, false)) {
    FreeVariable(tmp);
    return nullptr;
  }
  Variable* v = NextLocal(vname);
  free(v->name);
  *v = tmp;
  return v;
}

Variable* Fonction::NewStruct1(const char* vname, const char* structure, int count, int dim2) {
  if (locals && nlocals >= SCRIPT_MAX_LOCALS) {
    AddDebug(MAX_VARIABLES, name);
    return nullptr;
  }
  Variable tmp;
  fresh(tmp, vname);
  if (!make_struct(tmp, structures, nstructures ? *nstructures : 0, structure, count,
                   dim2 < 0 ? 0 : dim2, true)) {
    FreeVariable(tmp);
    return nullptr;
  }
  Variable* v = NextLocal(vname);
  free(v->name);
  *v = tmp;
  return v;
}

Variable* Fonction::NewVecteur(const char* vname) {
  Variable* v = NextLocal(vname);
  if (v) make_fixed_struct(*v, 0, 12);
  return v;
}

Variable* Fonction::NewMatrice(const char* vname) {
  Variable* v = NextLocal(vname);
  if (v) make_fixed_struct(*v, 1, 64);
  return v;
}

int Fonction::QuelleVariable(const char* vname) const { return find_variable(locals, nlocals, vname); }
int Fonction::QuelleVariableGlobale(const char* vname) const {
  return find_variable(globals, nglobals, vname);
}
int Fonction::QuelParametre(const char* vname) const { return find_variable(params, nparams, vname); }

bool Fonction::AddOperation(unsigned char kind, const char* t1, const char* t2, const char* t3) {
  return AddOperation2(kind, t1, t2, t3, nullptr);
}

bool Fonction::AddOperation2(unsigned char kind, const char* t1, const char* t2, const char* t3,
                             const char* t4) {
  if (nstatements >= SCRIPT_MAX_STATEMENTS) {
    AddDebug("Maximum number of lines in a function reached.", t3);
    return false;
  }
  if (!program) return false;
  OperationScaned* scratch = program->ScratchStatements(nstatements + 1);
  if (!scratch) return false;
  OperationScaned& s = scratch[nstatements];
  FreeStatement(s);
  s.line = position_in_script_debug;
  s.kind = kind;
  s.text1 = t1 ? script_detail::text_block(t1) : nullptr;
  s.text2 = t2 ? script_detail::text_block(t2) : nullptr;
  s.text3 = t3 ? script_detail::text_block(t3) : nullptr;
  s.text4 = t4 ? script_detail::text_block(t4) : nullptr;
  nstatements++;
  if (nstatements > program->scratch_used) program->scratch_used = nstatements;
  return true;
}

char* Fonction::NewStringP(const char* text) {
  // The pool is sized by the parameter reader; this appends within it.
  if (!param_names || !text) return nullptr;
  char* at = param_names + param_names_used;
  size_t n = strlen(text);
  memcpy(at, text, n + 1);
  param_names_used += static_cast<int32_t>(n + 1);
  return at;
}

void Fonction::InitName(const char* text) {
  free(name);
  name = copy_name(text);
}
