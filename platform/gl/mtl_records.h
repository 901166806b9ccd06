#pragma once
// Plain data that the 3D API hands to the GPU back end through the bridge.
// The back end sits below the 3D API and cannot see its classes, so the 3D
// API keeps these records inside its own objects (a vertex buffer holds one
// MTLVertexBuffer, a translated effect one MTLProgram, its parameter list is
// a chain of ShaderParameter records) and passes their addresses.
#include <cstdint>

#include "foundation/renderstate.h"

constexpr int MTL_MAX_PASSES = 16;
// Render-target ids: the screen, and the secondary targets from this id on.
constexpr int MTL_FIRST_SECONDARY_ID = 50038;
constexpr int MTL_TEXTURE_STAGES = 16;
constexpr int MTL_ARRAY_ELEMENTS = 256;

// One named effect parameter, written by the vertex buffer's binders.
// The back end reads the array elements 0..highest_index; the binders clear
// the elements as highest_index comes to them, so that a record (20 KB, of
// which most parameters use none) is not cleared whole when it is made.
struct ShaderParameter {
  float matrix_array[MTL_ARRAY_ELEMENTS][16];
  float vector_array[MTL_ARRAY_ELEMENTS][4];
  float matrix[16] = {};
  float vector[4] = {};
  int32_t highest_index = 0;  // highest array element written so far
  char name[24] = {};
  int32_t texture_id = 0;     // 0..16383 texture handle, -1..-24 secondary target
  int32_t kind = 0;           // 0 vector, 1 matrix, 2 matrix array, 3 vector array,
                              // 4 pixel-stage texture, 5 vertex-stage texture
  int32_t sampler_slot = -1;  // texture index 0..15 of the stage, -1 when not declared
  uint8_t changed = 0;
  int32_t reserved[2] = {-1, -1};  // back end: cached vertex and pixel constant offsets
  ShaderParameter* next = nullptr; // the program's list, in order
};

// The render-state block of one pass: codes of the effect text, 500 = not set.
struct MTLRenderStateBlock {
  int32_t blend_enable = RS_UNDEFINED;
  int32_t src_blend = RS_UNDEFINED;
  int32_t dst_blend = RS_UNDEFINED;
  int32_t depth_enable = RS_UNDEFINED;
  int32_t depth_write = RS_UNDEFINED;
  int32_t depth_bias = RS_UNDEFINED;
  int32_t cull = RS_UNDEFINED;
  int32_t stencil_mode = RS_UNDEFINED;
  int32_t stencil_func = RS_UNDEFINED;
  int32_t depth_func = RS_UNDEFINED;  // ZFunc
};

// What the back end reads of one translated effect.
struct MTLProgram {
  int32_t pass_count = 0;
  const char* metal_text = nullptr;  // the whole Metal text of all passes
  MTLRenderStateBlock states[MTL_MAX_PASSES];  // technique 0, per pass
  // Declared parameters in declaration order (the vertex constant layout).
  int32_t constant_count = 0;
  const char* const* constant_names = nullptr;   // entries may be null
  const int32_t* constant_types = nullptr;       // low 16 bits base type, high 16 bits count
  const void* const* constant_values = nullptr;  // non-null: declared with a fixed value
  // Pixel-stage vectors, in order (the pixel constant layout).
  int32_t ps_vector_count = 0;
  const char* const* ps_vector_names = nullptr;
  ShaderParameter* parameters = nullptr;  // first record of the parameter list
};

// What the back end reads and writes of one vertex buffer.
struct MTLVertexBuffer {
  int32_t format = 0;          // vertex format code 0..10 (32 and up: code - 32)
  bool skinning = false;       // sign bit of the component flags
  int32_t vertex_capacity = 0, index_capacity = 0;
  int32_t vertex_count = 0, index_count = 0;  // counts in use
  // Arrays (null where absent).
  const uint32_t* indices = nullptr;
  const float* positions = nullptr;  // 3 per vertex
  const float* colours = nullptr;    // 4
  const float* normals = nullptr;    // 3
  const float* texcoords[4] = {};    // 2 each
  const float* skin = nullptr;       // 4 packed values
  int32_t morph_count = 0;
  const float* const* morph_positions = nullptr;  // per stream, 3 per vertex
  const float* const* morph_normals = nullptr;
  int32_t* morph_slots = nullptr;    // per stream, filled by MTLCreateBuffer
  int32_t morph_selected[2] = {0, 1};  // the two streams drawn
  // Set by the back end.
  int32_t slot_vertex = -1, slot_index = -1;
  uint8_t* packed = nullptr;  // packed vertex block (code 8: written by the caller)
  int32_t packed_size = 0;
  // The effect.
  MTLProgram* program = nullptr;
  int32_t effect_slot = -1;
  bool shares_program = false;  // the program belongs to another buffer
  uint8_t dirty = 0;            // parameters changed since the last draw
};
