#pragma once
// A translator object in the Metal configuration of the player, with a few
// declared names, and helpers that compile statement texts into a code list.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/textparse.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"
#include "tests/render/shader/code_lines.h"

struct MetalShader : ::testing::Test {
  std::unique_ptr<CVertexProgram> vp = std::make_unique<CVertexProgram>();
  CodeList list;

  void SetUp() override {
    vp->reset(-1);
    vp->target_family = TARGET_D3D;
    vp->metal_output = 1;
    vp->model3 = 1;
    vp->extended_registers = 1;
    vp->force_model3 = 1;
    vp->statement_mode = 1;
    std::snprintf(vp->discard_statement, sizeof vp->discard_statement, "discard_fragment()");
    vp->new_constant("WORLD", VP_TYPE_MATRIX);
    vp->new_constant("PALETTE", VP_TYPE_MATRIX, 3);
    vp->new_constant("k", VP_TYPE_VECTOR);
    vp->new_constant("trigo_cst", VP_TYPE_VECTOR);
    vp->new_input_register("iPos", "indexed.v0");
    vp->new_input_register("iNorm", "indexed.v1");
    vp->new_input_register("iWIndices", "WInd");
    vp->new_output_register("oPos", "o.Pos");
  }
  void TearDown() override {
    list.Free();
    vp->Free();
  }
  // Compiles a section text (statements separated by blanks or line feeds).
  std::vector<std::string> run(const char* text) {
    vp->compile_script(text, &list);
    return lines_of(list);
  }
  bool any_error() const {
    return vp->error_syntax || vp->error_modifiers || vp->error_unknown || vp->error_parameters ||
           vp->error_loop;
  }
  // Line (from 1) of the failing statement kept in error_text, as the
  // effect's owner finds it for its message; 0 when it is not there.
  int error_line_in(const std::string& text) const {
    int line = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      std::string l = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (l == vp->error_text) return line;
      if (end == std::string::npos) break;
      start = end + 1;
      ++line;
    }
    return 0;
  }
};

using Lines = std::vector<std::string>;
