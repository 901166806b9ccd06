// Lifecycle of the program model: the fault record, construction and
// release of the records.
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

// The leak checker scans the heap and the globals, not pages a program
// maps: it is told about them, or what only they point at would look lost.
#include "foundation/sanitizers.h"
#ifdef QOR_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include "script/compiler/program.h"
#include "foundation/textbuf.h"
#include "script/compiler/activation.h"
#include "script/compiler/xcall.h"
#include "script/compiler/diagnostics.h"

// ---- fault record ----
std::atomic<const char*> SCRIPT_RUNTIME_ERROR{nullptr};
std::atomic<const char*> SCRIPT_RUNTIME_ERROR_FN{nullptr};
std::atomic<uint8_t> SCRIPT_RUNTIME_ERROR_BOUNDS{0};
std::atomic<int32_t> SCRIPT_RUNTIME_ERROR_AT_LINE{0};
constinit thread_local int32_t SCRIPT_RUNTIME_ERROR_LINE = 0;
constinit thread_local Fonction* function_in_execution = nullptr;
constinit thread_local std::atomic<const char*>* SCRIPT_FAULT_VIEW = &SCRIPT_RUNTIME_ERROR;
constinit thread_local ScriptHeldFault* SCRIPT_FAULT_HELD = nullptr;

const char* const SCRIPT_FAULT_SEGFAULT = "Indices are overpassing array boundary.";
const char* const SCRIPT_FAULT_PTRFAULT = "Pointer is invalid.";
const char* const SCRIPT_FAULT_CALLS = "Too many nested calls.";
const char* const SCRIPT_FAULT_CALL_DEPTH = "Too many nested calls on one thread.";
const char* const SCRIPT_FAULT_FRAME_BYTES = "Too many nested calls: the saved frames are too large.";
const char* const SCRIPT_FAULT_BUDGET = "Statement budget exhausted.";
const char* const SCRIPT_FAULT_INTERRUPT = "Script call interrupted.";
const char* const SCRIPT_FAULT_PARALLEL_SELF = "A parallel function started inside its own run.";
const char* const SCRIPT_FAULT_NO_BUFFER = "A text without a buffer is written: give it one first (s = malloc(16);).";
const char* const SCRIPT_FAULT_WAIT_SELF = "waitParallels inside a parallel run would wait for itself";
const char* const SCRIPT_FAULT_JOIN_WAIT = "A thread joined where the join would wait for ever: the thread waits on the run that joins it.";
const char* const SCRIPT_FAULT_PARALLEL_WAIT = "A parallel function started where its start would wait for ever: the runs it waits for wait on it.";

namespace {

// The function's name outlives the program it came from: keep a copy. Two
// buffers alternate so a reader of the previous name never sees it half
// rewritten.
char fault_names[2][256];
std::atomic<int> fault_name_slot{0};

}  // namespace

namespace {

// The record's first fault, with its function's name and its line.
void publish(const char* message, const Fonction* f, int32_t line) {
  const char* expected = nullptr;
  if (SCRIPT_RUNTIME_ERROR.compare_exchange_strong(expected, message)) {
    SCRIPT_RUNTIME_ERROR_AT_LINE.store(line);
    int slot = fault_name_slot.fetch_add(1) & 1;
    qor::str_copy(fault_names[slot], (f && f->name) ? f->name : "");
    SCRIPT_RUNTIME_ERROR_FN.store(fault_names[slot]);
    // Every running call sees it at its next statement, which it does not
    // run (budget_refill).
    script_run::requests.store(true);
  }
  SCRIPT_RUNTIME_ERROR_BOUNDS.store(1);
}

}  // namespace

void ScriptRecordFaultIn(const char* message, const Fonction* f) {
  // The first fault is kept with its function's name: a later one (the
  // rest of the statement that faulted, or another thread) changes neither.
  // Statement lines count the wrapper's first line, as the diagnostics'
  // counter does; the line told is the script's own (for a line an
  // #include brought in, the script's #include line).
  int line = SCRIPT_RUNTIME_ERROR_LINE > 1 ? SCRIPT_RUNTIME_ERROR_LINE - 1 : 0;
  if (line > 0 && f && f->program) line = f->program->source_lines.ScriptLine(line);
  ScriptHeldFault* held = SCRIPT_FAULT_HELD;
  if (!held) return publish(message, f, line);
  // Inside a parallel run: the run's own, told at its program's wait. The
  // run's next statement goes to the full check, which ends the run.
  const char* expected = nullptr;
  if (held->message.compare_exchange_strong(expected, message)) {
    held->fn = f;
    held->line = line;
  }
  script_run::ticks = 0;
  SCRIPT_RUNTIME_ERROR_BOUNDS.store(1);
}

void ScriptPublishFault(const ScriptHeldFault& held) {
  if (const char* message = held.message.load()) publish(message, held.fn, held.line);
}

namespace {

void record_fault(const char* message) { ScriptRecordFaultIn(message, function_in_execution); }

}  // namespace

void SEGFAULT() { record_fault(SCRIPT_FAULT_SEGFAULT); }
void PTRFAULT() { record_fault(SCRIPT_FAULT_PTRFAULT); }
void CALLFAULT() { record_fault(SCRIPT_FAULT_CALLS); }

void ScriptRefuseCall(const Fonction* callee) {
  if (script_run::call_depth >= SCRIPT_CALL_DEPTH_MAX) record_fault(SCRIPT_FAULT_CALL_DEPTH);
  else if (callee && callee->frame_depth < SCRIPT_MAX_FRAMES) record_fault(SCRIPT_FAULT_FRAME_BYTES);
  else record_fault(SCRIPT_FAULT_CALLS);
}

void ScriptFaultReset() {
  SCRIPT_RUNTIME_ERROR.store(nullptr);
  SCRIPT_RUNTIME_ERROR_FN.store(nullptr);
  SCRIPT_RUNTIME_ERROR_BOUNDS.store(0);
  SCRIPT_RUNTIME_ERROR_AT_LINE.store(0);
}

ScriptBackend script_backend;

// ---- record release ----
void FreeVariable(Variable& v) {
  free(v.name);
  if (v.text && v.length > 0 && !v.shared_text) free(v.text);
  if (v.owned) {
    if (v.data_int) free(v.data_int);
    if (v.data_float && static_cast<void*>(v.data_float) != static_cast<void*>(v.data_int))
      free(v.data_float);
  }
  free(v.init_data);
  v = Variable();
}

void FreeOpNode(OpNode* node) {
  if (!node) return;
  if (node->kind == NK_BUILTIN_CALL) ScriptXListForget(node);
  FreeOpNode(node->first);
  FreeOpNode(node->second);
  FreeOpNode(node->index);
  FreeOpNode(node->member_index);
  free(node->text);
  delete[] node->saved_args;
  delete node;
}

void FreeStatement(OperationScaned& s) {
  free(s.text1);
  free(s.text2);
  free(s.text3);
  free(s.text4);
  FreeOpNode(s.tree1);
  FreeOpNode(s.tree2);
  FreeOpNode(s.tree3);
  FreeOpNode(s.step_value);
  if (script_backend.free_block) {
    if (s.block) script_backend.free_block(s.block);
    if (s.block2) script_backend.free_block(s.block2);
  }
  s = OperationScaned();
}

void FreeStructure(UDStructure& s) {
  // Entries are only ever appended, so the names end at nfields; an unused
  // slot (most of a program's 128) has nothing to free or reset.
  if (!s.name && s.nfields == 0 && s.size == 0) return;
  // Entries past nfields were never written, so only the used ones are
  // cleared: a whole record is 24 KB, six pages mostly never touched.
  free(s.name);
  s.name = nullptr;
  const int used = s.nfields < SCRIPT_MEMBER_ENTRIES ? s.nfields : SCRIPT_MEMBER_ENTRIES;
  for (int i = 0; i < used; i++) {
    free(s.members[i].name);
    s.members[i] = {};
  }
  s.nfields = 0;
  s.size = 0;
}

void AddPredefinedStructures(Program* p);  // structure.cpp

// ---- Fonction ----
Fonction::Fonction(BindingForm) {
  initialised = 0;
  sharing = -1;
  arg_depth = 0;
  angle_factor = 1.0f;
  Init();
}

Fonction::Fonction() : Fonction(BindingForm{}) {
  work = std::make_unique<FonctionWork>();
  conditions = work->conditions;
  temp_int = work->temp_int;
  temp_float = work->temp_float;
  param_text = work->param_text;
  suggestion = work->suggestion;
}

void Fonction::Init() {
  user_call_limit = 1;
  if (param_text) param_text[0] = 0;
  reserved = 0;
  patch_cursor = 0;
  struct_compile = 0;
  parallel = variadic = 0;
  code_class = 1;
  recursive = 0;
  nlocals = nstatements = 0;
  call_type = CALL_SCRIPT;
  nparams = 0;
  nclasses = 0;
  int_target = copy_back = 0;
  frame_depth = 0;
  values_frame = 0;
  slim_run = short_call = one_value_frame = 0;
}

Fonction::~Fonction() {
  // The diagnostics keep the name of the function being read by pointer.
  if (function_in_script_debug == name) function_in_script_debug = nullptr;
  if (function_in_execution == this) function_in_execution = nullptr;
  free(name);
  if ((function_code[0] || function_code[1] || loop_code) && script_backend.free_function) script_backend.free_function(this);
  for (int i = 0; i < nstatements && statements; i++) FreeStatement(statements[i]);
  delete[] statements;
  if (locals) {
    for (int i = 0; i < SCRIPT_MAX_LOCALS; i++) FreeVariable(locals[i]);
    delete[] locals;
  }
  for (Variable& p : params) {
    // Parameters never own their names (they live in the name pool) and
    // share or borrow argument data; only an owned text copy is freed.
    p.name = nullptr;
    p.owned = 0;
    FreeVariable(p);
  }
  FreeFrames(this);
  free(param_names);
  FreeOpNode(reserved_tree);
  InitTabStrings();
}

void Fonction::CloneRSS(Program* p) {
  sharing = 1;
  buf = p->buf;
}

// ---- Program ----
namespace {

// A table of count zeroed records on pages mapped for it alone. A page is
// paid for when first written, so a table sized for its limit costs what
// its use reaches; calloc would clear heap pages it hands out again.
template <class T>
T* zero_pages(size_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  void* p = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef QOR_ADDRESS_SANITIZER
  __lsan_register_root_region(p, count * sizeof(T));
#endif
  return static_cast<T*>(p);
}

template <class T>
void free_pages(T* table, size_t count) {
  if (!table) return;
#ifdef QOR_ADDRESS_SANITIZER
  __lsan_unregister_root_region(table, count * sizeof(T));
#endif
  munmap(table, count * sizeof(T));
}

}  // namespace

Program::Program() {
  initialised = 0;
  sharing = -1;
  InitRSS();
  globals = new Variable[SCRIPT_MAX_GLOBALS];
  ftable = zero_pages<Fonction*>(SCRIPT_MAX_FUNCTIONS);
  // UDStructure is an aggregate whose members all start at zero or null,
  // so zero pages hold empty records.
  static_assert(std::is_aggregate_v<UDStructure>);
  structures = zero_pages<UDStructure>(SCRIPT_MAX_STRUCTURES);
  AddPredefinedStructures(this);
}

Program::~Program() {
  // The three main functions are kept apart from the function list; one
  // that a later stage also linked into the list is deleted with it.
  for (Fonction** main_fn : {&fn_loop, &fn_open, &fn_close}) {
    bool listed = false;
    for (Fonction* g = functions; g && !listed; g = g->next) listed = g == *main_fn;
    if (!listed) delete *main_fn;
    *main_fn = nullptr;
  }
  Fonction* f = functions;
  while (f) {
    Fonction* n = f->next;
    delete f;
    f = n;
  }
  functions = nullptr;
  ScriptDeleteBindings(this, false);
  if (globals) {
    for (int i = 0; i < SCRIPT_MAX_GLOBALS; i++) FreeVariable(globals[i]);
    delete[] globals;
  }
  if (structures) {
    for (int i = 0; i < StructuresWritten(); i++) FreeStructure(structures[i]);
    free_pages(structures, SCRIPT_MAX_STRUCTURES);
  }
  free_pages(ftable, SCRIPT_MAX_FUNCTIONS);
  for (char* d : defines) free(d);
  if (scratch_statements) {
    for (int i = 0; i < scratch_used; i++) FreeStatement(scratch_statements[i]);
    delete[] scratch_statements;
  }
  free(class_ints);
  FreeRSS();
}

void Program::InitRSS() {
  if (sharing == 0) return;
  AllocateBuffers();
  sharing = 0;
}

void Program::FreeRSS() {
  if (sharing != 0) return;
  ReleaseBuffers();
  InitTabStrings();
  sharing = -1;
}
