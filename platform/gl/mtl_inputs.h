#pragma once
// Vertex record layouts: the components of one packed vertex, in order. A
// buffer packs its arrays in the layout of its format code; a program reads
// the layout of its input record. Where the two differ, the back end packs
// the buffer's arrays again in the program's layout (mtl_inputs.cpp) with the
// one packer of mtl_resources.cpp.
#include <cstdint>
#include <vector>

#include "platform/gl/msl/msl_to_glsl.h"
#include "platform/gl/mtl_records.h"

namespace mtl_layout {
// Col2 (a second colour) has no buffer array: it packs zeros.
enum Component : int8_t { Pos, Col, Nor, T0, T1, T2, T3, Skin, Col2, End };
}  // namespace mtl_layout

constexpr int MTL_LAYOUT_SIZE = 12;  // components of a layout and its end mark

struct MTLInputLayout {
  mtl_layout::Component components[MTL_LAYOUT_SIZE] = {mtl_layout::End};
  int floats = 0;            // per record
  bool known = false;        // every field maps to a component the packer writes
  bool two_streams = false;  // a second record stream at buffer 1 (morph)
  bool same(const MTLInputLayout& o) const;  // the same record (streams aside)
};

// The program's input layout from the record its converted vertex stage reads.
MTLInputLayout MTLProgramLayout(const MSLPass& pass);
// The buffer's own packed layout; not known for blocks the caller writes.
MTLInputLayout MTLBufferLayout(const MTLVertexBuffer* vb);
// Packs n vertices of the buffer's arrays in `layout` (floats * n floats).
void MTLPackLayout(const MTLVertexBuffer* vb, const MTLInputLayout& layout, int n, float* out);
