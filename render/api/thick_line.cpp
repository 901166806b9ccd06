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

void init_batch() {
  if (thick_line_batch) return;
  thick_line_batch = new CVertexBuffer;
  thick_line_batch->Type = 0x4000087;
  thick_line_batch->Init(3 * kBatchTriangles, 3 * kBatchTriangles);
  for (int i = 0; i < kBatchTriangles; i++) thick_line_batch->SetIndices(i, 3 * i, 3 * i + 1, 3 * i + 2);
  thick_line_batch->UnlockIndices();
  thick_line_batch->LockVertices();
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
  DrawOwnBuffer(Render, &vb, &e);
  thick_line_draws++;
  vb.nVertices = vb.nVerticesMax;
  vb.nIndices = vb.nIndicesMax;
  vb.LockVertices();
}

}  // namespace

namespace {

void fill_batch(const std::vector<qor::stroke::Tri>& tris, const CRGBA* colours, const CRGBA& one) {
  if (tris.empty() || !Render.DrawingEnabled) return;
  init_batch();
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
