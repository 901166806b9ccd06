// Whole functions run with their assignments and conditions compiled into
// blocks give the results they give on trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script/codegen/bytecode.h"
#include "script/compiler/optimise.h"
#include "tests/script/compiler/reader_fixture.h"

namespace {

OpNode* expr(Fonction* f, const char* text) {
  if (!text) return nullptr;
  std::string e = f->RecursCompileSymbolicExpression(text);
  OpNode* t = f->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
  f->InitTabStrings();
  return t;
}

OpNode* cond(Fonction* f, const char* text) {
  std::string e = f->RecursCompileBooleanExpression(text);
  OpNode* t = f->CompileConditionTree(e.c_str(), 0, static_cast<int>(e.size()));
  f->InitTabStrings();
  return t;
}

// Trees and jump targets, as the compile driver gives them.
void prepare(Fonction* f) {
  std::vector<int> open;
  for (int i = 0; i < f->nstatements; i++) {
    OperationScaned& s = f->statements[i];
    switch (s.kind) {
      case ST_ASSIGN: s.tree3 = expr(f, s.text1); s.tree1 = expr(f, s.text3); break;
      case ST_IF: case ST_WHILE: s.tree1 = cond(f, s.text2); open.push_back(i); break;
      case ST_RETURN: s.tree1 = expr(f, s.text3); break;
      case ST_FOR:
        s.tree1 = expr(f, s.text2);
        s.tree2 = expr(f, s.text3);
        s.tree3 = cond(f, s.text4);
        s.step = !strcmp(s.text1, "--") ? -1 : !strcmp(s.text1, "++") ? 1 : (s.text1[0] == '-' ? -1 : 1) * (s.text1[2] - '0');
        open.push_back(i);
        break;
      case ST_ELSE:
        f->statements[open.back()].jump = i + 1;
        open.back() = i;
        break;
      case ST_END_IF: case ST_END_FOR: case ST_END_WHILE:
        f->statements[open.back()].jump = i + 1;
        open.pop_back();
        break;
      default: break;
    }
  }
}

bool plain_operator(const char* op) { return op && (!strcmp(op, "=") || !strcmp(op, "+=") || !strcmp(op, "-=")); }

// Stands in for the compile driver: every tree optimised; with blocks,
// assignments into groups and if conditions into condition blocks, and
// everything else breaks a run.
int compile(Fonction* f, bool with_blocks) {
  int compiled = 0;
  f->group_end = f->group_head = -1;
  for (int i = 0; i < f->nstatements; i++) {
    OperationScaned& s = f->statements[i];
    if (s.kind == ST_ASSIGN && s.tree1 && s.tree3 && plain_operator(s.text2)) {
      f->code_class = -1;
      f->user_call_limit = 2;
      f->user_calls = 0;
      OptimiseNodeRecursEvalueSymbolicExpression(f, s.tree3);
      int target_class = f->code_class;
      f->code_class = 1;
      f->register_stack = 1;
      OptimiseNodeRecursEvalueSymbolicExpression(f, s.tree1);
      if (target_class == 0 || !with_blocks) {
        f->group_end = f->group_head = -1;
        continue;
      }
      s.block = new ByteCodeBlock(f);
      s.block2 = new ByteCodeBlock(f);
      bool ok = s.block->FGenCode(i, &s, target_class, false);
      if (!ok || s.kind == ST_ASSIGN) {
        // Values whose store stays with the statement's routine are left
        // to the trees here (their routines belong to the driver).
        delete s.block;
        s.block = nullptr;
        f->group_end = f->group_head = -1;
      } else {
        compiled++;
      }
      delete s.block2;
      s.block2 = nullptr;
      continue;
    }
    if (s.kind == ST_IF && s.tree1) {
      f->code_class = 1;
      f->user_call_limit = 0;
      f->user_calls = 0;
      OptimiseNodeRecursEvalueSymbolicExpression(f, s.tree1);
      if (f->code_class >= 1 && with_blocks) {
        s.block = new ByteCodeBlock(f);
        f->ntemp_float = f->ntemp_int = f->ncond = 0;
        s.block->CodeOpTreeBoolean(s.tree1);
        if (s.block->failed) {
          delete s.block;
          s.block = nullptr;
        } else {
          s.kind = ST_IF_COMPILED;
          compiled++;
        }
      }
    }
    if (s.kind != ST_IF_COMPILED) {
      f->code_class = 1;
      f->user_call_limit = 1;
      for (OpNode* t : {s.tree1, s.tree2, s.tree3}) OptimiseNodeRecursEvalueSymbolicExpression(f, t);
    }
    f->group_end = f->group_head = -1;
  }
  for (int i = 0; i < f->nstatements; i++) {
    ByteCodeBlock*& b = f->statements[i].block;
    if (!b) continue;
    if (f->statements[i].kind == ST_GROUP_MEMBER) {
      delete b;
      b = nullptr;
    } else {
      b->Set();
    }
  }
  return compiled;
}

struct Script {
  ReadResult r;
  int compiled = 0;
  Script(const std::string& text, bool with_blocks) {
    ScriptCodegenInstall();
    r = read_program(text);
    for (Fonction* f = r.program->functions; f; f = f->next) {
      f->globals = r.program->globals;
      f->nglobals = r.program->nglobals;
      prepare(f);
      compiled += compile(f, with_blocks);
    }
  }
  float call(const char* name, std::vector<float> args) {
    Fonction* f = find_function(r.program.get(), name);
    for (size_t i = 0; i < args.size(); i++) {
      f->params[i].value_int = static_cast<int>(args[i]);
      f->params[i].value_float = args[i];
    }
    return f->floatExecute(nullptr, nullptr);
  }
};

const char* PROGRAM =
    "int sum(int n)\n{\nint i;\nint t;\nt = 0;\nfor (i=0;i<n;i++) t += i;\nreturn t;\n}\n"
    "int mix(int n)\n{\nint a;\nint b;\nfloat x;\na = n * 3;\nb = a - n - 1;\nx = b / 2;\n"
    "a = x + a;\nif (a > 10 && b < 30) {\na = a * 2;\n}\nelse {\na = 0 - a;\n}\nreturn a;\n}\n"
    "float waves(float v)\n{\nfloat y;\nfloat z;\ny = sin(v) * 2 + cosq(v);\nz = abs(y - 3) + sqrt(v * v + 1);\n"
    "return z * 1000;\n}\n"
    "int arrays(int n)\n{\nint t[8];\nint i;\nint s;\ns = 0;\nfor (i=0;i<8;i++) {\nt[i] = i * n + 1;\n}\n"
    "for (i=1;i<7;i++) {\nt[i+1] += t[i-1];\ns = s + t[i] % 7;\n}\nreturn s * 100 + t[7];\n}\n"
    "int equal(float a)\n{\nfloat b;\nint r;\nb = a + 0.5;\nr = 0;\nif (a == b) {\nr = 1;\n}\nreturn r;\n}\n";

TEST(Programs, BlocksGiveTheTreesResults) {
  Script trees(PROGRAM, false);
  Script blocks(PROGRAM, true);
  ASSERT_TRUE(trees.r.ok) << all_messages(trees.r);
  EXPECT_GE(blocks.compiled, 15);
  struct {
    const char* fn;
    std::vector<float> args;
  } calls[] = {{"sum", {5}},   {"sum", {0}},     {"mix", {4}},      {"mix", {9}},       {"mix", {-7}},
               {"waves", {0.5f}}, {"waves", {3}}, {"arrays", {3}},  {"arrays", {-2}},   {"equal", {0.2f}},
               {"equal", {1.7f}}};
  for (auto& c : calls) {
    float want = trees.call(c.fn, c.args);
    float got = blocks.call(c.fn, c.args);
    EXPECT_NEAR(got, want, 1e-3f * std::max(1.0f, std::fabs(want))) << c.fn << "(" << c.args[0] << ")";
  }
  // Float == compares truncated ints: 0.2 and 0.7 are equal, 1.7 and 2.2 not.
  EXPECT_EQ(blocks.call("equal", {0.2f}), 1);
  EXPECT_EQ(blocks.call("equal", {1.7f}), 0);
  ScriptFaultReset();
}

}  // namespace
