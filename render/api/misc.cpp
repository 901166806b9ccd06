// The API set-up run by the first video initialisation: the built-in effects
// used constantly, the batch and immediate buffers with their fixed indices,
// the white texture and the secondary surface sizes; and their release.
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "render/api/effect_link.h"

namespace {

constexpr int kQuadsPerBatch = 512;
constexpr int kTrianglesPerBatch = 4096;

void release_if_made(CVertexBuffer& vb) {
  if (vb.Initialised) vb.Release();
}

// The makers first give back what an earlier set-up made in the buffer.

// `quads` quads of two triangles (4k, 4k + 1, 4k + 2) and (4k, 4k + 2,
// 4k + 3), indices uploaded.
void make_quads(CVertexBuffer& vb, uint32_t flags, int quads) {
  release_if_made(vb);
  vb.Type = flags;
  vb.Init(4 * quads, 6 * quads);
  for (int k = 0; k < quads; k++) {
    vb.SetIndices(2 * k, 4 * k, 4 * k + 1, 4 * k + 2);
    vb.SetIndices(2 * k + 1, 4 * k, 4 * k + 2, 4 * k + 3);
  }
  vb.UnlockIndices();
}

// `triangles` triangles of consecutive corners, indices uploaded.
void make_triangles(CVertexBuffer& vb, uint32_t flags, int triangles) {
  release_if_made(vb);
  vb.Type = flags;
  vb.Init(3 * triangles, 3 * triangles);
  for (int k = 0; k < triangles; k++) vb.SetIndices(k, 3 * k, 3 * k + 1, 3 * k + 2);
  vb.UnlockIndices();
}

void make_lines(CVertexBuffer& vb) {
  release_if_made(vb);
  vb.Type = 0x4000003;
  vb.Init(512, 3);
  vb.SetIndices(0, 0, 1, 2);
  vb.UnlockIndices();
  vb.LockVertices();
}

void make_immediate(CVertexBuffer& vb, uint32_t flags) {
  release_if_made(vb);
  vb.Type = flags;
  vb.Init(20000, 20000);
}

// The GPU program of each is compiled at its first draw: a scene draws a
// few of them.
void compile_builtins() {
  EffectLinkAtFirstDraw deferred;
  for (const BuiltinEffect* row = BUILTIN; row->effect; row++) {
    if (!row->effect->Initialised) row->effect->BasicEffect();
    if (!row->setup) continue;
    if (LOGING) LIB3DLog(row->name);
    SetBUILTINVertexBuffer(row->effect);
  }
}

}  // namespace

void C3DAPIBASE::Misc() {
  lib3d_prevdt = getLIB3DTime();
  SetParams(PARAM_CULL, 1);
  SetParams(PARAM_CULL, 5);
  compile_builtins();

  make_quads(QuadBatch, 0x4000087, kQuadsPerBatch);
  make_quads(OverQuadBatch, 0x40004c7, kQuadsPerBatch);
  make_quads(TriMappedBuffer, 0x4000087, 1);
  make_quads(TriFlatBuffer, 0x4000003, 1);
  make_triangles(TriMappedBatch, 0x4000087, kTrianglesPerBatch);
  make_quads(TexturedQuad, 0x40000c7, 1);
  make_lines(LineBatch2D);
  make_quads(LineQuadBatch, 0x4000087, 128);
  LineQuadBatch.LockVertices();
  make_lines(LineBatch3D);
  LineVertexCount2D = LineVertexCount3D = 0;
  make_quads(ScreenQuad, 0x6000000, 1);

  static uint8_t white[16 * 16 * 4];
  for (uint8_t& b : white) b = 255;
  if (WhiteTexture < 0) WhiteTexture = MTLAddTextureMipMap(white, 16, 16, 0);

  OverQuadBatch.LockVertices();
  OverQuadCount = 0;
  Matrix2DFor(float(RenderWidth), float(RenderHeight));
  QuadBatch.LockVertices();
  QuadCount = 0;
  QuadsKeepDepth = 0;

  if (!SecondarySizesSet) {
    for (int i = 0; i < API_SECONDARY; i++)
      SecondaryRequest[i] = i == 0 ? SecondaryDefaultSize / 2 : SecondaryDefaultSize;
    SecondarySizesSet = 1;
  }
  const int most = getState(STATE_MAX_TEXTURE_SIDE);
  for (int& r : SecondaryRequest)
    if (r > most) r = most;

  make_immediate(PlaneShadowBuffer, 0x83);
  make_immediate(ProjectionBuffer, 0x87);
  make_immediate(ShadowVolumeBuffer, 3);
  ProjectionTarget = &ProjectionBuffer;
}

void C3DAPIBASE::MiscFree() {
  release_if_made(ShadowVolumeBuffer);
  release_if_made(PlaneShadowBuffer);
  release_if_made(ProjectionBuffer);
  for (const BuiltinEffect* row = BUILTIN; row->effect; row++) release_if_made(*row->effect);
  if (QuadBatch.Initialised) QuadBatch.UnlockVertices();
  if (OverQuadBatch.Initialised) OverQuadBatch.UnlockVertices();
  QuadCount = OverQuadCount = 0;
  if (LineQuadBatch.Initialised) LineQuadBatch.UnlockVertices();
  for (CVertexBuffer* vb : {&OverQuadBatch, &QuadBatch, &TexturedQuad, &LineBatch2D, &LineQuadBatch, &LineBatch3D,
                            &ScreenQuad, &TriMappedBuffer, &TriFlatBuffer, &TriMappedBatch})
    release_if_made(*vb);
  if (WhiteTexture >= 0 && RenderBackEndAlive()) MTLFreeTexture(WhiteTexture);
  WhiteTexture = -1;
}
