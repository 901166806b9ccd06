#pragma once
// Render-state values the whole-scene draw and the frame around it send
// through C3DAPIBASE::SetParams, under the script language's names.

namespace qor_draw {

enum : int {
  DEPTH_OFF = 0, DEPTH_ON = 1, DEPTH_WRITEOFF = 17, DEPTH_GREATER = 257, DEPTH_LESSEQUAL = 259,
  CULL_ON = 1, CULL_CW = 4, CULL_CCW = 5,
  BLEND_OFF = 0, BLEND_ON = 1, BLEND_HIGH = 18, BLEND_ADD = 104,  // HIGH: source alpha over one
  PASS_STENCIL = 19, PASS_RENDER = 20, PASS_BOTH = 21, PASS_BOTH_WRITE_Z = 70,
  STENCIL_SET_ONE = 24, STENCIL_EQUAL_ZERO = 25, STENCIL_NOT_ZERO = 29, STENCIL_EQUAL_ONE = 26, STENCIL_ALWAYS = 258,
  PARTS_ALL = 65, PARTS_OPAQUE = 66, PARTS_BLENDED = 67,
  ALPHA_ENABLE = 264, ALPHA_DISABLE = 265,
};

}  // namespace qor_draw
