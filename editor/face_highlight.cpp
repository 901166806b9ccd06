#include "editor/face_highlight.h"

#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/volumes.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"

void (*EditorFrustumOfInterest)(CObject3D* object, CVector points[5], float k) = FrustumOfInterest;

namespace {

constexpr float kAlpha = 0.3f;
constexpr int kBlendLayers = 18, kBlendAlpha = 1;
constexpr int kBias = 8;
constexpr int kCullClockwise = 4, kCullCounter = 5;

int marked(const CObject3D* o) {
  if (!o || !o->Faces || !o->Vertices) return 0;
  int n = 0;
  for (int i = 0; i < o->nFaces; i++) n += o->Faces[i].tagSel != 0;
  return n;
}

bool corners_ok(const CObject3D* o, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < o->nVertices && f.n1 < o->nVertices &&
         f.n2 < o->nVertices;
}

void draw(CVertexBuffer* vb) {
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, kBlendLayers);
  Render.SetParams(PARAM_BLEND, kBlendAlpha);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_DEPTH_BIAS, kBias);
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  // The API must not keep the buffer about to be deleted.
  Render.SetVertexBuffer(nullptr);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_BLEND, 0);
}

void release(CVertexBuffer* vb) {
  vb->Release();
  delete vb;
}

}  // namespace

CVertexBuffer* HighlightBuffer(const CObject3D* object, bool calc, float side) {
  const int n = marked(object);
  if (n == 0) return nullptr;
  CVertexBuffer* vb = new CVertexBuffer;
  vb->Type = HIGHLIGHT_FORMAT;
  vb->Init(3 * n, 3 * n);
  vb->LockVertices();
  int j = 0;
  for (int i = 0; i < object->nFaces; i++) {
    const CFace& f = object->Faces[i];
    if (f.tagSel == 0) continue;
    // The vertex indices stand for the corners (a face whose indices lie
    // outside the mesh shows as a point at the origin).
    CVector p[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    if (corners_ok(object, f)) {
      const CVertex* v[3] = {&object->Vertices[f.n0], &object->Vertices[f.n1], &object->Vertices[f.n2]};
      for (int c = 0; c < 3; c++) p[c] = calc ? v[c]->Calc : v[c]->Stok;
    }
    for (int c = 0; c < 3; c++) vb->SetColor(j + c, 1, 1, 0, kAlpha);
    if (calc || side > 0) {
      for (int c = 0; c < 3; c++) vb->SetVertex(j + c, p[c]);
    } else {
      vb->SetVertex(j, p[0]);
      vb->SetVertex(j + 2, p[1]);
      vb->SetVertex(j + 1, p[2]);
    }
    const int t = j / 3;
    if (calc) vb->SetIndices(t, j, j + 2, j + 1);
    else vb->SetIndices(t, j, j + 1, j + 2);
    j += 3;
  }
  vb->UnlockVertices();
  vb->UnlockIndices();
  return vb;
}

void drawSelectedFaces4(CObject3D* object, float side) {
  CVertexBuffer* vb = HighlightBuffer(object, false, side);
  if (!vb) return;
  draw(vb);
  release(vb);
}

void drawSelectedFacesTree4(CObject3D* object, float) {
  CVertexBuffer* vb = HighlightBuffer(object, true, 1);
  if (!vb) return;
  CMatrix id;
  id.Id();
  Render.LoadWorldMatrix(id);
  Render.SetParams(PARAM_CULL, kCullClockwise);
  draw(vb);
  Render.SetParams(PARAM_CULL, kCullCounter);
  release(vb);
}

bool ShowFrustumOfInterest(CObject3D* object) {
  if (!object || !EditorFrustumOfInterest) return false;
  CVector points[5];
  EditorFrustumOfInterest(object, points, 1.0f);
  Render.LoadWorldMatrixId();
  const float r = 0, g = 0.5f, b = 0.8f;
  for (int k = 1; k <= 4; k++) Render.Line(points[0], points[k], r, g, b);
  for (int k = 1; k <= 4; k++) Render.Line(points[k], points[k % 4 + 1], r, g, b);
  return true;
}
