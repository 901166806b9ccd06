#pragma once
// Programs read and prepared by the real compile driver against a small
// registry of the tests' own, with the bytecode back end installed; with
// blocks off the driver leaves every statement on the trees. The compiler's
// and the code generator's tests share it.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/codegen/bytecode.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

namespace prep_test {

inline int32_t added = 0;
inline int32_t PI_VALUE = 3;

inline int32_t add_two(Variable* v, ...) {
  added += 1;
  return static_cast<int32_t>(static_cast<uint32_t>(v[0].value_int) + static_cast<uint32_t>(v[1].value_int));  // wraps
}
inline float zoom(Variable*, ...) { return 2.5f; }
inline int32_t count_args(Variable*, ...) { return 0; }

inline TranslationVars ROWS[] = {
    {TR_INT, "PI", &PI_VALUE, nullptr, nullptr, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int addTwo(int a,int b)", nullptr, nullptr, add_two, nullptr, nullptr},
    {TR_BUILTIN, "float getZoomCamera()", nullptr, nullptr, nullptr, zoom, nullptr},
    {TR_BUILTIN, "int executeFunction(...)", nullptr, nullptr, count_args, nullptr, nullptr},
    {TR_BUILTIN, "int first(int a,int b)", nullptr, nullptr, add_two, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
inline TranslationClass CLASSES[] = {{TR_END, 0, nullptr}};

struct Prepared {
  std::unique_ptr<Program> program;
  bool loop = false;
  std::vector<std::string> messages;

  explicit Prepared(const std::string& text, TranslationVars* rows = ROWS, bool blocks = true) {
    ScriptCodegenInstall();
    CleanDebug();
    ScriptFaultReset();
    program = std::make_unique<Program>();
    VirtualTextFile f;
    f.Mem(("{\n" + text + "\n}\n").c_str());
    program->ReadProgramFromFile(&f);
    const int saved = SCRIPT_PROG_USE_BYTECODE;
    SCRIPT_PROG_USE_BYTECODE = blocks ? 1 : 0;
    loop = program->Prepare(rows, CLASSES);
    SCRIPT_PROG_USE_BYTECODE = saved;
    for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) messages.push_back(e->data);
    CleanDebug();
  }
  ~Prepared() {
    if (program) program->Release();
  }
  Fonction* fn(const char* name) {
    std::string n = name;
    if (n == "OPEN") return program->fn_open;
    if (n == "LOOP") return program->fn_loop;
    if (n == "CLOSE") return program->fn_close;
    int p = program->FunctionPosition(name);
    return p >= 0 ? program->FunctionAt(p) : nullptr;
  }
  // Runs a function with its parameters set as the given values (ints
  // truncated) and answers its float result.
  float call(const char* name, const std::vector<float>& args = {}) {
    Fonction* f = fn(name);
    if (!f) return NAN;
    for (size_t i = 0; i < args.size() && i < SCRIPT_MAX_PARAMS; i++) {
      f->params[i].value_int = static_cast<int32_t>(args[i]);
      f->params[i].value_float = args[i];
    }
    return f->floatExecute(nullptr, nullptr);
  }
  // Statements of a function the driver left in a block or a group.
  int compiled(const char* name) {
    Fonction* f = fn(name);
    int n = 0;
    for (int i = 0; f && i < f->nstatements; i++) n += f->statements[i].block != nullptr;
    return n;
  }
  Variable* global(const char* name) {
    int i = program->QuelleVariableGlobale(name);
    return i >= 0 ? &program->globals[i] : nullptr;
  }
  bool has(const std::string& part) const {
    for (const std::string& m : messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const std::string& m : messages) s += m + "\n";
    return s;
  }
};

inline std::string kinds(const Fonction* f) {
  std::string s;
  for (int i = 0; f && i < f->nstatements; i++) {
    if (!s.empty()) s += ',';
    s += std::to_string(f->statements[i].kind);
  }
  return s;
}

inline const char* MAINS = "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n";

// A test built-in "int waitAll()": the program's wait for its parallel
// runs, as the scene's waitParallels calls it.
inline int32_t wait_all(Variable*, ...) {
  Fonction* caller = function_in_execution;
  if (caller && caller->program) caller->program->WaitParallels();
  return 0;
}

// The seeds of a seeded test: 1 to first, then the further seeds given.
inline std::vector<uint32_t> seed_list(uint32_t first, const std::vector<uint32_t>& further) {
  std::vector<uint32_t> seeds;
  for (uint32_t seed = 1; seed <= first; seed++) seeds.push_back(seed);
  seeds.insert(seeds.end(), further.begin(), further.end());
  return seeds;
}

}  // namespace prep_test
