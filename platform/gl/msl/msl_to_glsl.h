#pragma once
// Converts the Metal text of an effect (the shader translator's output: the
// headers, then per pass a vertex and a fragment function) into GLSL 4.50,
// one vertex and one fragment shader per pass. Only the forms the translator
// writes are understood; anything else is an error with a message.
//
// GLSL bindings keep the Metal numbers: vertex records in shader storage
// buffer 0 (second stream 1) read by gl_VertexID; vertex constants in uniform
// block 1 (2 with two streams); pixel constants in uniform block 0. Fragment
// texture i sampled through sampler k reads texture unit 2i + k, vertex
// texture i unit 32 + 2i + k.
#include <string>
#include <vector>

constexpr int MSL_VERTEX_TEXTURE_UNIT = 32;

// One field of the vertex record a pass reads from buffer 0.
struct MSLInputField {
  std::string name;  // the Metal field name (v0, v3, ...)
  int floats = 0;
};

struct MSLPass {
  std::string vertex;    // GLSL vertex shader
  std::string fragment;  // GLSL fragment shader
  std::vector<MSLInputField> input;  // the record of buffer 0, in order
  bool two_streams = false;          // a second record is read from buffer 1
};

struct MSLConversion {
  std::vector<MSLPass> passes;  // index = pass number
  std::string error;            // empty on success
  int error_line = 0;           // 1-based line of the Metal text at fault
};

// Converts the whole text; `pass_count` passes named RenderPassVS<n> and
// RenderPassPS<n> must be present. Returns false with `out.error` set.
bool msl_to_glsl(const char* metal_text, int pass_count, MSLConversion& out);
