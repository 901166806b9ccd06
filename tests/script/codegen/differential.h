#pragma once
// Runs one scalar expression of a small program two ways: through the
// interpreter's tree evaluator and through a generated, flattened block,
// and tells whether the two values agree.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "script/codegen/bytecode.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/optimise.h"
#include "script/compiler/vtextfile.h"

struct Differential {
  enum Outcome { NOT_COMPILED, AGREE, DISAGREE };

  std::unique_ptr<Program> program;
  Fonction* f = nullptr;
  float interpreted = 0, compiled = 0;

  ~Differential() {
    if (program) program->Release();
  }

  Differential() {
    CleanDebug();
    program = std::make_unique<Program>();
    VirtualTextFile file;
    file.Mem("{\nvoid LOOP()\n{\nint i;\nint j;\nint k;\nfloat a;\nfloat b;\nfloat c;\n"
             "int t[8];\nfloat u[8];\n}\n}\n");
    if (program->ReadProgramFromFile(&file)) f = program->fn_loop;
    CleanDebug();
  }

  // The interpreter's fast sine and cosine round their steps in another
  // order than the bytecode's (same formula): a few units in the last
  // place, which later operations may scale.
  static bool close(float a, float b) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return true;
    if (std::isinf(a) || std::isinf(b) || std::isnan(a) || std::isnan(b)) return false;
    float scale = std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= 1e-5f * scale;
  }

  void set(const char* name, float v) {
    Variable* x = f->QuelleVar(name);
    if (!x) return;
    x->value_float = v;
    x->value_int = static_cast<int32_t>(v);
  }

  // True when the tree may be compiled.
  bool optimise(OpNode* t) {
    f->code_class = 1;
    f->register_stack = 1;
    f->user_calls = 0;
    f->user_call_limit = 2;
    OptimiseNodeRecursEvalueSymbolicExpression(f, t);
    return f->code_class >= 1;
  }

  OpNode* tree(const char* source) {
    std::string enc = f->RecursCompileSymbolicExpression(source);
    if (enc.empty()) return nullptr;
    return f->NodeRecursEvalueSymbolicExpression(enc.c_str(), 0, static_cast<int>(enc.size()));
  }

  Outcome run(const char* source) {
    if (!f) return NOT_COMPILED;
    OpNode* reference = tree(source);
    OpNode* code = tree(source);
    Outcome r = NOT_COMPILED;
    if (reference && code) {
      // Trees are always optimised before they run.
      optimise(reference);
      ScriptFaultReset();
      interpreted = f->FloatNodeRecursEvalueSymbolicExpression(reference);
      bool faulted = ScriptFaultPending();
      ScriptFaultReset();
      if (optimise(code) && !faulted) {
        ByteCodeBlock block(f);
        f->ntemp_float = f->ntemp_int = 0;
        block.CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, code);
        if (!block.failed) {
          block.Set();
          compiled = block.Exec();
          bool same = close(compiled, interpreted);
          r = ScriptFaultPending() ? NOT_COMPILED : same ? AGREE : DISAGREE;
        }
      }
    }
    FreeOpNode(reference);
    FreeOpNode(code);
    ScriptFaultReset();
    CleanDebug();
    return r;
  }
};
