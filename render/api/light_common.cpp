// Mesh placement and buffer capacity for the light operations.
#include "render/api/light_common.h"

#include "mesh/object3d.h"
#include "render/api/api.h"

bool (*PhysicBodyMatrices)(const CObject3D* mesh, CMatrix* world, CMatrix* orientation) = nullptr;

LightPlacement PlaceMesh(const CObject3D* mesh, bool stored) {
  LightPlacement p;
  if ((mesh->Placed & PLACED_PHYSICS) && PhysicBodyMatrices && PhysicBodyMatrices(mesh, &p.M, &p.R)) return p;
  if (stored && (mesh->Placed & PLACED_STORED)) {
    p.M = mesh->M;
    p.R = mesh->MR;
    return p;
  }
  p.M.Id();
  p.M.RotationDegre(mesh->Rot);
  p.R = p.M;
  p.M.Translation(mesh->Coo);
  return p;
}

bool LightPosition(const C3DAPIBASE* api, int light, CVector* L) {
  if (light < 0 || light >= API_LIGHTS) return false;
  *L = api->Lights[light].Position;
  return true;
}

void EnsureCapacity(CVertexBuffer* vb, unsigned type, int vertices, int indices) {
  if (vb->Initialised && vb->nVerticesMax >= vertices && vb->nIndicesMax >= indices) return;
  const int v = vb->nVerticesMax > vertices ? vb->nVerticesMax : vertices;
  const int i = vb->nIndicesMax > indices ? vb->nIndicesMax : indices;
  C3DAPIBASE* api = vb->Api;
  vb->Release();
  vb->Api = api;
  vb->Type = type;
  vb->Init(v, i, 0);
}
