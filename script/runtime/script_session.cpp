// The compile, start, run and release sequence of a script program.
#include "script/runtime/script_session.h"

#include <mutex>

#include "script/codegen/bytecode.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/vtextfile.h"
#include "script/runtime/linked_lists.h"
#include "script/runtime/registry.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_threads.h"

namespace {

int run_int(ScriptProgram* s, Fonction* f) {
  if (!s->program || !f) return 0;
  function_in_execution = f;
  return f->intExecute(nullptr, nullptr);
}

}  // namespace

std::string ScriptWrap(const std::string& text) { return "{\n" + text + "\n}\n"; }

namespace {

}  // namespace

std::mutex& ScriptCompileLock() {
  static std::mutex m;
  return m;
}

namespace {

// The text with CR LF line ends made LF: the reader ends a line at each
// CR and the memory text turns each LF into CR LF, so a CR LF script would
// count two lines for each of its own and every message would name the
// wrong one.
std::string plain_line_ends(const std::string& text) {
  if (text.find("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
  return out;
}

}  // namespace

bool ScriptCompileInto(const std::string& given, Program* p, std::vector<std::string>* diagnostics, int backend) {
  const std::string text = plain_line_ends(given);
  std::lock_guard<std::mutex> hold(ScriptCompileLock());
  ScriptCodegenInstall();
  const bool trees = backend == SCRIPT_BACKEND_TREES;
  const int want = trees || (backend == SCRIPT_BACKEND_NATIVE && script_backend.native_assign) ? 0 : 1;
  // Scripts running meanwhile read the choice: it is written only when it changes.
  if (SCRIPT_PROG_USE_BYTECODE != want) SCRIPT_PROG_USE_BYTECODE = want;
  // At switch 0 without the native generator nothing is compiled; the
  // generator is only read while compiling, under this lock.
  auto* const native_assign = script_backend.native_assign;
  if (trees) script_backend.native_assign = nullptr;
  int mode = active_mode_debug;
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  VirtualTextFile file;
  file.Mem(ScriptWrap(text).c_str());
  // The reports name lines of the text as written (the wrap's first line
  // aside), so their columns are looked up in it.
  SetSourceDebug(text.c_str());
  SetLinesDebug(&p->source_lines);
  p->ReadProgramFromFile(&file);
  // A reading that stopped still has what it read compiled: its faults
  // come before the one that stopped it, in the order of the text.
  p->Prepare(Translate, ClassPlayRender);
  SortDebugBySourceLine();
  SetSourceDebug(nullptr);
  SetLinesDebug(nullptr);
  script_backend.native_assign = native_assign;
  for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) diagnostics->push_back(e->data ? e->data : "");
  active_mode_debug = mode;
  return !p->read_stopped && diagnostics->empty();
}

bool ScriptCompile(const std::string& text, ScriptProgram* s, int backend) {
  ScriptRelease(s);
  s->program = new Program;
  const bool ok = ScriptCompileInto(text, s->program, &s->diagnostics, backend);
  s->read_stopped = s->program->read_stopped != 0;
  s->has_loop = !s->read_stopped && s->program->fn_loop != nullptr;
  return ok;
}

void ScriptStart(ScriptProgram* s) {
  initrandom();
  FreeAllLinkedList();
  ScriptFaultReset();
  if (!s->program) return;
  s->program->ReInit();
  s->program->statement_budget = s->statement_budget;
  s->program->halted.store(false);
}

int ScriptRunOpen(ScriptProgram* s) { return run_int(s, s->program ? s->program->fn_open : nullptr); }

float ScriptRunLoop(ScriptProgram* s) {
  Fonction* f = s->program ? s->program->fn_loop : nullptr;
  if (!f) return 0;
  function_in_execution = f;
  return f->floatExecute(nullptr, nullptr);
}

// The scripts' linked lists end with the run, after CLOSE.
int ScriptRunClose(ScriptProgram* s) {
  int r = run_int(s, s->program ? s->program->fn_close : nullptr);
  FreeAllLinkedList();
  return r;
}

void ScriptRelease(ScriptProgram* s) {
  if (s->program) {
    // Threads that run its functions end before the program does.
    ScriptThreadsEnd(s->program);
    s->program->Release();
    delete s->program;
  }
  s->program = nullptr;
  s->read_stopped = false;
  s->has_loop = false;
  s->diagnostics.clear();
}
