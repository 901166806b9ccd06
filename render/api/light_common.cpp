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
  T->NoteGroupsChanged();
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
  // The caller may set the range's layer after this.
  T->NoteGroupsChanged();
  return g;
}

void TargetWriter::Finish() {
  T->nVertices = nv;
  T->nIndices = 3 * nt;
  T->UnlockVertices();
  T->UnlockIndices();
}

bool FaceCornersValid(const CObject3D* o, int f) {
  if (f < 0 || f >= o->nFaces) return false;
  const CFace& face = o->Faces[f];
  const unsigned n = unsigned(o->nVertices);
  return unsigned(face.n0) < n && unsigned(face.n1) < n && unsigned(face.n2) < n;
}

CVector CalcCentroid(const CObject3D* o, const CFace& f) {
  return (o->Vertices[f.n0].Calc + o->Vertices[f.n1].Calc + o->Vertices[f.n2].Calc) * (1.0f / 3.0f);
}

static bool mark_tagged(const CBSPVolumic& vol, std::vector<uint8_t>* marked) {
  marked->assign(size_t(vol.nbVertexMaps), 0);
  bool any = false;
  for (int r = 0; r < vol.nbFaceMaps; r++) {
    const CShortFaceMap& t = vol.faceMaps[r];
    if (t.tag != -1) continue;
    any = true;
    for (int c = 0; c < 3; c++) (*marked)[size_t(t.index[c])] = 1;
  }
  return any;
}

bool CutAndMark(CBSPVolumic& vol, std::vector<uint8_t>* marked) {
  vol.plans.Free();
  vol.ListePlans(vol.root);
  vol.nbFaceMaps = vol.CutFaces(0, vol.nbFaceMaps, -1.0f);
  vol.plans.Free();
  if (vol.overflow) return false;
  for (int r = 0; r < vol.nbFaceMaps; r++)
    vol.faceMaps[r].tag = vol.ShortFaceInside(vol.root, &vol.faceMaps[r]) ? -1 : -2;
  return mark_tagged(vol, marked);
}

bool ClassifyAndMark(CBSPVolumic& vol, std::vector<uint8_t>* marked) {
  vol.InOutNoMap(0, 0, vol.root, -1.0f);
  if (vol.overflow) return false;
  return mark_tagged(vol, marked);
}

ReceiverFrame::ReceiverFrame(const CObject3D* o, const CFace& f) {
  A0 = o->Vertices[f.n0].Calc;
  E1 = o->Vertices[f.n1].Calc - A0;
  E2 = o->Vertices[f.n2].Calc - A0;
  W1 = cross(E1, f.NormCalc);
  W1.Normalise();
  W2 = cross(E2, f.NormCalc);
  W2.Normalise();
  t0 = o->Vertices[f.n0].Map;
  const CVector2 t1 = o->Vertices[f.n1].Map, t2 = o->Vertices[f.n2].Map;
  d1 = {t1.x - t0.x, t1.y - t0.y};
  d2 = {t2.x - t0.x, t2.y - t0.y};
  k1 = dot(W2, E1);
  k2 = dot(W1, E2);
}

void ReceiverFrame::Coordinates(const CVector& Q, float* alpha, float* beta) const {
  *alpha = k1 != 0 ? dot(W2, Q - A0) / k1 : 0.0f;
  *beta = k2 != 0 ? dot(W1, Q - A0) / k2 : 0.0f;
}

CVector2 ReceiverFrame::Map(const CVector& Q) const {
  float a, b;
  Coordinates(Q, &a, &b);
  return {t0.x + a * d1.x + b * d2.x, t0.y + a * d1.y + b * d2.y};
}
