#include "render/api/thick_line.h"

#include "foundation/reserved.h"
#include "render/api/api.h"
#include "render/api/batch2d.h"
#include "render/api/builtin_effects.h"

namespace {

constexpr int kBatchTriangles = 4096;

// The batch, made on first use and kept for the process.
CVertexBuffer* thick_line_batch = nullptr;
int thick_line_draws = 0;

// The batch once the back end exists: a buffer made before it has no GPU
// slots and would never draw, so without a back end it is not made (there
// is nothing to draw on then anyway).
bool init_batch() {
  if (thick_line_batch) return true;
  if (!RenderBackEndAlive()) return false;
  thick_line_batch = new CVertexBuffer;
  thick_line_batch->Type = 0x4000087;
  thick_line_batch->Init(3 * kBatchTriangles, 3 * kBatchTriangles);
  for (int i = 0; i < kBatchTriangles; i++) thick_line_batch->SetIndices(i, 3 * i, 3 * i + 1, 3 * i + 2);
  thick_line_batch->UnlockIndices();
  thick_line_batch->LockVertices();
  return true;
}

// Every triangle of the batch's users is wound the same way on the screen,
// and a draw leaves culling on behind it (clockwise after a draw made with
// culling off): the batch draws with culling off, so no stroke is lost to
// the culling an earlier draw left, and the culling the draw would have
// left is put back.
void draw_unculled(CVertexBuffer& vb, CVertexBuffer& e) {
  const int cull = Render.getState(STATE_CULL);
  Render.SetParams(PARAM_CULL, 0);
  DrawOwnBuffer(Render, &vb, &e);
  if (cull == 0 || cull == 1) Render.SetParams(PARAM_CULL, cull == 1 ? 5 : 4);
}

// Draws the first `count` triangles written into the batch and empties it.
void flush_batch(int count) {
  if (count <= 0) return;
  CVertexBuffer& vb = *thick_line_batch;
  vb.nVertices = vb.nIndices = 3 * count;
  vb.UnlockVertices();
  CVertexBuffer& e = effect_hll_quads_alphatest;
  e.setTexture("Tex", BoundTextureNumber(Render.StageTexture[0]));
  e.setFloat("ALPHA", Render.AlphaReference);
  e.setMatrix("PROJ", Render.Matrix2D);
  draw_unculled(vb, e);
  thick_line_draws++;
  vb.nVertices = vb.nVerticesMax;
  vb.nIndices = vb.nIndicesMax;
  vb.LockVertices();
}

}  // namespace

namespace {

void fill_batch(const std::vector<qor::stroke::Tri>& tris, const CRGBA* colours, const CRGBA& one) {
  if (tris.empty() || !Render.DrawingEnabled || !init_batch()) return;
  CVertexBuffer& vb = *thick_line_batch;
  // The 2D screen matrix's translation: half the surface.
  const float tx = Render.ViewportMatrix.m[12], ty = Render.ViewportMatrix.m[13];
  int used = 0;
  for (size_t i = 0; i < tris.size(); i++) {
    const qor::stroke::Tri& t = tris[i];
    const CRGBA& k = colours ? colours[i] : one;
    if (used == kBatchTriangles) {
      flush_batch(used);
      used = 0;
    }
    for (int c = 0; c < 3; c++) {
      const int j = 3 * used + c;
      vb.SetColor(j, k.r, k.g, k.b, k.a);
      vb.SetVertex(j, t.x[c] - tx, t.y[c] - ty, 0.5f);
      vb.SetTexCoo(j, t.u[c], t.v[c]);
    }
    used++;
  }
  flush_batch(used);
}

}  // namespace

void DrawTriangleBatch2D(const std::vector<qor::stroke::Tri>& tris, float r, float g, float b, float a) {
  fill_batch(tris, nullptr, CRGBA{r, g, b, a});
}

void DrawColouredTriangleBatch2D(const std::vector<qor::stroke::Tri>& tris, const std::vector<CRGBA>& colours) {
  if (colours.size() < tris.size()) return;
  fill_batch(tris, colours.data(), CRGBA{0, 0, 0, 0});
}

int TriangleBatchDraws() { return thick_line_draws; }

void Drawlinestuff(float x1, float y1, float x2, float y2, float R, float R2, float r, float g, float b, float a) {
  std::vector<qor::stroke::Tri> tris;
  if (!qor::stroke::RoundStroke(x1, y1, x2, y2, R, R2, tris)) return;
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetTexture(TEXTURE_WHITE);
  DrawTriangleBatch2D(tris, r, g, b, a);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 0);
}
