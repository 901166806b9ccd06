#pragma once
// What the 2D batches and the immediate primitives share: the corners of one
// quad, the writer that puts them into a quad batch, and the draw of one of
// the API's own buffers through a built-in effect.
#include "render/api/api.h"

// One quad, corners 0..3 in the batch's order (top-left, top-right,
// bottom-right, bottom-left for a rectangle); positions in pixels of the
// target, before the quad offset and the viewport centre.
struct QuadCorners {
  float x[4], y[4];
  float u[4], v[4];
  CRGBA c[4];

  void Rectangle(float x0, float y0, float w, float h);
  // The rectangle of half sizes (hw, hh) around (cx, cy), turned by `degrees`.
  void Rotated(float cx, float cy, float hw, float hh, float degrees);
  // Texture coordinates (u1, v1), (u2, v1), (u2, v2), (u1, v2).
  void Standard(float u1, float v1, float u2, float v2);
  void Colour(float r, float g, float b, float a);
};

// Writes the quad as quad k of the batch: colours, positions shifted by
// `QuadOffset` and the viewport centre at depth z, first texture coordinates.
void WriteQuad(C3DAPIBASE& api, CVertexBuffer& batch, int k, const QuadCorners& q, float z);
// The same without the colours: the batch keeps the ones it holds.
void WriteQuadShape(C3DAPIBASE& api, CVertexBuffer& batch, int k, const QuadCorners& q, float z);

// Draws `vb` through `effect` as the API's own buffer: the pending quads stay
// pending meanwhile (`Flushing` raised), and the caller's current buffer and
// effect are put back afterwards.
void DrawOwnBuffer(C3DAPIBASE& api, CVertexBuffer* vb, CVertexBuffer* effect);

// The texture number the API's own effects are given for stage value t:
// -1..-24 name the secondary surfaces; any other negative value (-555 among
// them) means no texture, never a surface.
inline int BoundTextureNumber(int t) { return t >= -API_SECONDARY ? t : RS_NO_TEXTURE; }
