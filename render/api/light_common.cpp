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

TargetWriter::TargetWriter(CVertexBuffer* target, bool afresh) : T(target) {
  if (!afresh) {
    nv = T->nVertices;
    nt = T->nIndices / 3;
  }
  T->LockVertices();
}

bool TargetWriter::Room() const { return nv < T->nVerticesMax; }

int TargetWriter::Vertex(const CVector& p) {
  if (nv >= T->nVerticesMax) return -1;
  T->SetVertex(nv, p);
  return nv++;
}

bool TargetWriter::Triangle(int a, int b, int c) {
  if (a < 0 || b < 0 || c < 0 || nt >= T->nIndicesMax / 3) return false;
  T->SetIndices(nt++, a, b, c);
  return true;
}

void TargetWriter::ClearGroups() {
  for (T->Groups.cursor = T->Groups.first; T->Groups.cursor; T->Groups.cursor = T->Groups.cursor->next)
    delete T->Groups.cursor->data;
  T->Groups.Free();
  T->Groups.cursor = nullptr;
}

CIndicesSE* TargetWriter::AddRange(int t0, int t1, int v0, int v1, int texture) {
  CIndicesSE* g = new CIndicesSE;
  g->start_index = 3 * t0;
  g->end_index = 3 * t1;
  g->start_vertex = v0;
  g->end_vertex = v1;
  g->nt = texture;
  g->nt2 = 0;
  g->nl = 0;
  g->nlv = 0;
  g->render_bits = 0;
  g->part = 0;
  g->tag = -1;
  g->strip = 0;
  T->Groups.Add(g);
  T->Groups.cursor = nullptr;
  return g;
}

void TargetWriter::Finish() {
  T->nVertices = nv;
  T->nIndices = 3 * nt;
  T->UnlockVertices();
  T->UnlockIndices();
}
