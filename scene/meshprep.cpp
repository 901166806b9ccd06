// Preparation steps of skinned and cloth-like meshes: smoothing the first
// bone number of each vertex over its edge neighbours, and the cloth
// set-up (pins, rest positions, state arrays, edge springs).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

constexpr int BONE_BINS = 32;
// Distinct neighbours counted per vertex.
constexpr int NEIGHBOUR_CAP = 128;
// A bone wins a vertex over when more than this many neighbours carry it.
constexpr int BONE_MAJORITY = 2;
constexpr int CLOTH_STATUS = 3;
constexpr float PIN_BAND = 0.1f;  // pinned below the lowest point + this x radius
constexpr float LOWEST_START = 3.0f;  // the search starts this many radii above the position

// Skinned meshes keep four 16-bit bone numbers in the eight bytes of Map2.
uint16_t first_bone(const CVertex& v) {
  uint16_t bones[4];
  memcpy(bones, &v.Map2, sizeof bones);
  return bones[0];
}

void set_first_bone(CVertex& v, uint16_t bone) {
  uint16_t bones[4];
  memcpy(bones, &v.Map2, sizeof bones);
  bones[0] = bone;
  memcpy(&v.Map2, bones, sizeof bones);
}

void add_neighbour(std::vector<int>& list, int v) {
  if ((int)list.size() >= NEIGHBOUR_CAP) return;
  for (int n : list)
    if (n == v) return;
  list.push_back(v);
}

bool valid_face(const CObject3D* o, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < o->nVertices && f.n1 < o->nVertices &&
         f.n2 < o->nVertices;
}

}  // namespace

bool QOR::Fix_bugs(CObject3D* mesh) {
  if (!mesh || mesh->nVertices <= 0 || !mesh->Vertices) return false;
  std::vector<std::vector<int>> near((size_t)mesh->nVertices);
  for (int i = 0; i < mesh->nFaces; i++) {
    const CFace& f = mesh->Faces[i];
    if (!valid_face(mesh, f)) continue;
    const int c[3] = {f.n0, f.n1, f.n2};
    for (int k = 0; k < 3; k++) {
      add_neighbour(near[c[k]], c[(k + 1) % 3]);
      add_neighbour(near[c[(k + 1) % 3]], c[k]);
    }
  }
  bool changed = false;
  for (int v = 0; v < mesh->nVertices; v++) {
    int count[BONE_BINS] = {};
    for (int n : near[v]) {
      const uint16_t bone = first_bone(mesh->Vertices[n]);
      if (bone < BONE_BINS) count[bone]++;
    }
    int best = 0;
    for (int bone = 1; bone < BONE_BINS; bone++)
      if (count[bone] > count[best]) best = bone;
    if (best != first_bone(mesh->Vertices[v]) && count[best] > BONE_MAJORITY) {
      set_first_bone(mesh->Vertices[v], (uint16_t)best);
      changed = true;
    }
  }
  return changed;
}

void QOR::MakeObjectDoingLikeClothe(CObject3D* mesh) {
  if (!mesh || mesh->nVertices <= 0 || !mesh->Vertices) return;
  CObject3D& o = *mesh;
  o.Status = CLOTH_STATUS;
  o.Attribut4 = 0;  // the wearer's world object number
  o.Calculate();
  const float r = o.CalculateRadius();
  float h = LOWEST_START * r + o.Coo.y;
  for (int i = 0; i < o.nVertices; i++) h = o.Vertices[i].Calc.y < h ? o.Vertices[i].Calc.y : h;
  // The radius about the mesh's own centre.
  const CVector centre = o.Center();
  float c2 = 0;
  for (int i = 0; i < o.nVertices; i++) {
    const float d = (o.Vertices[i].Stok - centre).NormeCarree();
    c2 = d > c2 ? d : c2;
  }
  o.Radius = sqrtf(c2);
  CMatrix turn = o.PlacementMatrix();
  turn.m[12] = turn.m[13] = turn.m[14] = 0;
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    v.Fixed = v.Calc.y < h + PIN_BAND * r ? 1 : 0;
    v.Calc2 = v.Stok;
    v.Stok = v.Stok * turn;
    v.Calc = {0, v.Calc.y - h, 0};
  }
  o.Modified.Touch();
  delete[] o.Velocities;
  delete[] o.Forces;
  o.Velocities = new CVector[o.nVertices]();
  o.Forces = new CVector[o.nVertices]();
  delete o.Edges;
  o.Edges = new EdgeList();
  o.Edges->Init(3 * (o.nFaces > 0 ? o.nFaces : 0));
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    if (!valid_face(&o, f)) continue;
    const int c[3] = {f.n0, f.n1, f.n2};
    for (int k = 0; k < 3; k++) {
      const int a = c[k], b = c[(k + 1) % 3];
      const int e = o.Edges->AddEdge(a, b);
      if (e >= 0) o.Edges->Items[e].RestLength = (o.Vertices[a].Stok - o.Vertices[b].Stok).Norme();
    }
  }
  o.Rot = {0, 0, 0};
}

void PrecalcObjCoef1(CObject3D* o) {
  if (!o || !o->Vertices || !o->Faces) return;
  o->SetFaces();
  o->Calculate();
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= o->nVertices || f.n1 >= o->nVertices || f.n2 >= o->nVertices)
      continue;
    const CVector& a = o->Vertices[f.n0].Stok;
    const CVector& b = o->Vertices[f.n1].Stok;
    const CVector& c = o->Vertices[f.n2].Stok;
    const CVector mean = (a + b + c) * (1.0f / 3.0f);
    float r2 = 0;
    for (const CVector* p : {&a, &b, &c}) r2 = std::fmax(r2, (*p - mean).NormeCarree());
    f.coef = std::sqrt(r2);
  }
}

void PrepareObjectsForScript(QOR& s) {
  const int worlds = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < worlds; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    o->Bounds();
    PrecalcObjCoef1(o);
    if (o->Radius < 0) o->Radius = o->CalculateRadius();
  }
  const int added = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < added; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o) continue;
    o->Bounds();
    if (o->Radius < 0) o->Radius = o->CalculateRadius();
    if (o->NoCollide) continue;
    PrecalcObjCoef1(o);
    if (CObject3D* second = o->ObjSecond) {
      second->Coo = o->Coo;
      second->Rot = o->Rot;
      PrecalcObjCoef1(second);
    }
  }
}
