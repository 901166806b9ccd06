// The oriented-box overlay: one world-space box mesh per slot, built once at
// upload and drawn as it stands every frame.
#include "editor/pob_display.h"

#include "foundation/matrix.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"

CVertexBuffer* vb_mapping_oriented[POB_DISPLAY_SLOTS] = {};

namespace {

// Positions, diffuse colours and one texture-coordinate set; no normals.
constexpr int kBoxFormat = 135;
constexpr float kAlpha = 0.5f;

void release_slot(int slot) {
  CVertexBuffer*& vb = vb_mapping_oriented[slot];
  if (!vb) return;
  vb->Release();
  delete vb;
  vb = nullptr;
}

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

// Box-local to world: the unit axes as rows, then the box centre, the
// mesh's rotation and the mesh's position.
CMatrix placement(const CObject3D& mesh, const CPOB& box) {
  CMatrix M;
  M.Id();
  const CVector axes[3] = {unit(box.axisX), unit(box.axisY), unit(box.axisZ)};
  for (int r = 0; r < 3; r++) {
    M.m[4 * r] = axes[r].x;
    M.m[4 * r + 1] = axes[r].y;
    M.m[4 * r + 2] = axes[r].z;
  }
  M.Translation(box.centre);
  M.RotationDegre(mesh.Rot);
  M.Translation(mesh.Coo);
  return M;
}

}  // namespace

void UploadVertexBufferPOB(int slot, CObject3D* mesh, CPOB* box) {
  if (!box || !mesh || slot < 0 || slot >= POB_DISPLAY_SLOTS) return;
  CObject3D* cube = new CObject3D();
  cube->Cube2(2 * box->maxX, 2 * box->maxY, 2 * box->maxZ);
  const CMatrix M = placement(*mesh, *box);
  CMatrix N;
  N.Id();
  cube->Calculate(&M, &N);
  const bool red = slot == 0;
  for (int i = 0; i < cube->nVertices; i++) {
    CVertex& v = cube->Vertices[i];
    v.Stok = v.Calc;
    v.SetDiffuse(red ? 1.0f : 0.0f, red ? 0.0f : 1.0f, red ? 0.0f : 1.0f, kAlpha);
  }
  cube->CalculateNormals(-1);
  release_slot(slot);
  vb_mapping_oriented[slot] = new CVertexBuffer;
  vb_mapping_oriented[slot]->CreateFrom2(cube, kBoxFormat);
  cube->Free();
  delete cube;
}

void DrawVertexBuffersPOB(C3DAPIBASE& api) {
  api.LoadWorldMatrixId();
  for (CVertexBuffer* vb : vb_mapping_oriented) {
    if (!vb) continue;
    api.SetParams(PARAM_DEPTH, 1);
    api.SetParams(PARAM_DEPTH, 17);  // test on, writes off
    api.SetParams(PARAM_BLEND, 1);   // source alpha, one minus source alpha
    api.SetVertexBuffer(vb);
    api.SetTexture(TEXTURE_WHITE);
    api.DrawVertexBuffer();
  }
}

void ClearMappingPOB() {
  for (int slot = 0; slot < POB_DISPLAY_SLOTS; slot++) release_slot(slot);
}
