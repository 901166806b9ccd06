// Implicit surfaces of a field that a script function computes: the
// function reads X, Y, Z and leaves its value in FXYZ; the surface where
// the field equals the iso level is found by marching tetrahedra over a
// grid inside a box and becomes an added object (newNurbs) or replaces
// one (modifyNurbs).
#include <cmath>
#include <unordered_map>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/acting_scene.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/classQOR.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/script_globals.h"

using builtins::DONE;
using builtins::FAILED;

ShapeCurrentObject SHAPE_CURRENT_OBJECT;

bool ReplaceAddedMesh(int n, CObject3D* mesh) {
  QOR* s = builtins::ActingScene();
  if (!s || n < 0 || n >= s->nbAddedObjects || n >= QOR_MAX_OBJECTS) return false;
  if (CObject3D* old = s->AddedObjects[n]) {
    s->SRCleanWOAdded(n);
    old->Free();
    delete old;
  }
  s->AddedObjects[n] = mesh;
  if (SHAPE_CURRENT_OBJECT.replaced) SHAPE_CURRENT_OBJECT.replaced(n);
  if (s->SuperRendu)
    s->CreateVertexBufferAdded(n);
  else
    mesh->Modified = 1;
  return true;
}

int32_t AppendAddedMesh(CObject3D* mesh) {
  QOR* s = builtins::ActingScene();
  if (!s || s->nbAddedObjects < 0 || s->nbAddedObjects >= QOR_MAX_OBJECTS) {
    mesh->Free();
    delete mesh;
    return FAILED;
  }
  const int n = s->nbAddedObjects;
  mesh->Modified = 1;
  s->AddedObjects[n] = mesh;
  s->nbAddedObjects = n + 1;
  return n;
}

namespace implicit_surface {

// The box is kept within this on every axis.
constexpr float BOX_LIMIT = 16;
constexpr float MIN_STEP = 0.1f;
constexpr float STEP_PER_DIV = 7;
constexpr int BISECTIONS = 16;
// The vertex and triangle buffers grow up to this; a surface that needs
// more is refused.
constexpr int64_t MAX_TRIANGLES = int64_t(1) << 24;
constexpr int64_t MAX_POINTS = int64_t(1) << 24;

// The five tetrahedra of a cube, over the corner numbering x = bit 2,
// y = bit 1, z = bit 0.
constexpr int TETRAHEDRA[5][4] = {{4, 1, 7, 2}, {0, 1, 4, 2}, {5, 7, 4, 1}, {3, 1, 2, 7}, {6, 2, 4, 7}};

CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

struct CSurfacesScript {
  CVector boundMin = Vec(-4, -4, -4);
  CVector boundMax = Vec(4, 4, 4);
  float tolerance = 0;
  float isoLevel = 0;
  int32_t cellMin[3] = {0, 0, 0}, cellMax[3] = {0, 0, 0};
  CVector edgePoint[8][8];
  int32_t edgeDone[8][8] = {};
  int32_t parity = 0;
  int32_t orientation = 1;
  int32_t corner[3][8] = {};
  CVector cornerPos[8];
  float cornerValue[8] = {};
  std::vector<CVector> points;
  std::vector<int32_t> triangles;
  float step = MIN_STEP;
  Fonction* function = nullptr;
  int32_t weldWindow = 0;
  bool overflow = false;
  bool busy = false;
  // Field values of the grid planes x = i and x = i + 1 of the slab.
  std::vector<float> plane[2];
  int32_t planeAt[2] = {0, 0};
  // Welding: vertices by cell of the weld distance.
  std::unordered_map<uint64_t, std::vector<int32_t>> cells;
  float weldCell = 0.00316f;

  float Potentiel(const CVector& p) {
    VAR_X = p.x, VAR_Y = p.y, VAR_Z = p.z;
    function->intExecute(nullptr, nullptr);
    return VAR_F;
  }

  int Ny() const { return cellMax[1] - cellMin[1] + 1; }
  int Nz() const { return cellMax[2] - cellMin[2] + 1; }

  // Samples grid plane x = i into slot s.
  void FillPlane(int s, int i) {
    const int ny = Ny(), nz = Nz();
    plane[s].resize(size_t(ny) * size_t(nz));
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++)
        plane[s][size_t(j) * size_t(nz) + size_t(k)] =
            Potentiel(Vec(float(i) * step, float(cellMin[1] + j) * step, float(cellMin[2] + k) * step));
    planeAt[s] = i;
  }

  float GridValue(int i, int j, int k) const {
    const int s = planeAt[0] == i ? 0 : 1;
    return plane[s][size_t(j - cellMin[1]) * size_t(Nz()) + size_t(k - cellMin[2])];
  }

  CVector EquiPotentielle(CVector A, CVector B, float fA, float fB) {
    const float T = isoLevel;
    CVector H = fA >= T ? A : B, L = fA >= T ? B : A;
    if (!((fA < T && T < fB) || (fA > T && T > fB))) return H;
    CVector M = (H + L) * 0.5f;
    float fM = Potentiel(M);
    for (int n = 0; n < BISECTIONS; n++) {
      if (std::fabs(fM - T) <= tolerance) return M;
      if (fM >= T)
        H = M;
      else
        L = M;
      M = (H + L) * 0.5f;
      fM = Potentiel(M);
    }
    return M;
  }

  CVector CalculateIntersectionSegment(int a, int b) {
    if (edgeDone[a][b]) return edgePoint[a][b];
    CVector P = EquiPotentielle(cornerPos[a], cornerPos[b], cornerValue[a], cornerValue[b]);
    edgePoint[a][b] = edgePoint[b][a] = P;
    edgeDone[a][b] = edgeDone[b][a] = 1;
    return P;
  }

  uint64_t CellKey(int64_t x, int64_t y, int64_t z) const {
    return (uint64_t(x) & 0x1FFFFF) | ((uint64_t(y) & 0x1FFFFF) << 21) | ((uint64_t(z) & 0x1FFFFF) << 42);
  }

  // The first vertex of the weld window within the weld distance, else a
  // new vertex; -1 past the buffer bound.
  int32_t UploadVertices(const CVector& p) {
    const int64_t lo = std::max<int64_t>(0, int64_t(points.size()) - weldWindow);
    const int64_t cx = int64_t(std::floor(p.x / weldCell)), cy = int64_t(std::floor(p.y / weldCell)),
                  cz = int64_t(std::floor(p.z / weldCell));
    int32_t best = -1;
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dy = -1; dy <= 1; dy++)
        for (int64_t dz = -1; dz <= 1; dz++) {
          auto it = cells.find(CellKey(cx + dx, cy + dy, cz + dz));
          if (it == cells.end()) continue;
          for (int32_t v : it->second) {
            if (v < lo || (best >= 0 && v >= best)) continue;
            const CVector d = points[size_t(v)] - p;
            if (d.x * d.x + d.y * d.y + d.z * d.z < SMALLF) best = v;
          }
        }
    if (best >= 0) return best;
    if (int64_t(points.size()) >= MAX_POINTS) {
      overflow = true;
      return -1;
    }
    points.push_back(p);
    const int32_t n = int32_t(points.size()) - 1;
    cells[CellKey(cx, cy, cz)].push_back(n);
    return n;
  }

  bool Flip(int c) const { return ((parity == 1) != (cornerValue[c] < isoLevel)) != (orientation == 1); }

  void Triangle(int32_t a, int32_t b, int32_t c) {
    if (a < 0 || b < 0 || c < 0) return;
    if (int64_t(triangles.size()) / 3 >= MAX_TRIANGLES) {
      overflow = true;
      return;
    }
    triangles.push_back(a), triangles.push_back(b), triangles.push_back(c);
  }

  void UploadTriangle(int c, const CVector& P1, const CVector& P2, const CVector& P3) {
    const int32_t w1 = UploadVertices(P1), w2 = UploadVertices(P2), w3 = UploadVertices(P3);
    if (!Flip(c))
      Triangle(w1, w2, w3);
    else
      Triangle(w1, w3, w2);
  }

  void UploadQuad(int c, const CVector& P1, const CVector& P2, const CVector& P3, const CVector& P4) {
    const int32_t w1 = UploadVertices(P1), w2 = UploadVertices(P2), w3 = UploadVertices(P3),
                  w4 = UploadVertices(P4);
    if (!Flip(c)) {
      Triangle(w1, w2, w3);
      Triangle(w1, w3, w4);
    } else {
      Triangle(w1, w3, w2);
      Triangle(w1, w4, w3);
    }
  }

  bool Crosses(int a, int b) const {
    const float T = isoLevel, fa = cornerValue[a], fb = cornerValue[b];
    return (fa > T && fb < T) || (fa < T && fb > T);
  }

  void CalcTetrahedron(int t0, int t1, int t2, int t3, bool quadPass) {
    const bool c1 = Crosses(t0, t1), c2 = Crosses(t0, t2), c3 = Crosses(t0, t3);
    const int g = int(c1) + int(c2) + int(c3);
    if (g == 3) {
      UploadTriangle(t0, CalculateIntersectionSegment(t0, t1), CalculateIntersectionSegment(t0, t2),
                     CalculateIntersectionSegment(t0, t3));
      return;
    }
    if (g != 2 || !quadPass) return;
    int x, y, z;
    if (!c1)
      z = t1, x = t2, y = t3;
    else if (!c2)
      z = t2, x = t3, y = t1;
    else
      z = t3, x = t1, y = t2;
    const CVector P1 = CalculateIntersectionSegment(t0, x), P2 = CalculateIntersectionSegment(t0, y),
                  P3 = CalculateIntersectionSegment(y, z), P4 = CalculateIntersectionSegment(z, x);
    UploadQuad(z, P1, P2, P3, P4);
  }

  void Cube(int i, int j, int k) {
    const int m = 4 * (i & 1) + 2 * (j & 1) + (k & 1);
    parity = ((i & 1) + (j & 1) + (k & 1)) & 1;
    int above = 0;
    for (int q = 0; q < 8; q++) {
      const int b = q ^ m;
      const int ox = (b >> 2) & 1, oy = (b >> 1) & 1, oz = b & 1;
      corner[0][q] = ox, corner[1][q] = oy, corner[2][q] = oz;
      cornerPos[q] = Vec(float(i + ox) * step, float(j + oy) * step, float(k + oz) * step);
      cornerValue[q] = GridValue(i + ox, j + oy, k + oz);
      if (cornerValue[q] > isoLevel) above++;
    }
    if (above == 0 || above == 8) return;
    for (auto& row : edgeDone)
      for (int32_t& e : row) e = 0;
    for (const int* t : TETRAHEDRA) {
      const int a = t[0], b = t[1], c = t[2], d = t[3];
      CalcTetrahedron(a, b, c, d, true);
      CalcTetrahedron(b, c, a, d, false);
      CalcTetrahedron(c, d, a, b, false);
      CalcTetrahedron(d, a, c, b, false);
    }
  }

  // The polygonisation over the box; false when the buffers' bound was
  // passed.
  bool Calculate() {
    points.clear();
    triangles.clear();
    cells.clear();
    overflow = false;
    const float r = 1.0f / step;
    const float lo[3] = {boundMin.x, boundMin.y, boundMin.z}, hi[3] = {boundMax.x, boundMax.y, boundMax.z};
    for (int a = 0; a < 3; a++)
      if (!std::isfinite(lo[a]) || !std::isfinite(hi[a])) return true;  // a box of NaN samples nothing
    for (int a = 0; a < 3; a++) {
      cellMin[a] = int32_t(lo[a] * r);
      cellMax[a] = int32_t(hi[a] * r);
    }
    if (cellMax[0] <= cellMin[0] || cellMax[1] <= cellMin[1] || cellMax[2] <= cellMin[2]) return true;
    FillPlane(0, cellMin[0]);
    for (int i = cellMin[0]; i < cellMax[0] && !overflow; i++) {
      weldWindow = (cellMax[1] - cellMin[1]) * (cellMax[2] - cellMin[2]);
      // Keep plane i, sample plane i + 1 into the other slot.
      const int keep = planeAt[0] == i ? 0 : 1;
      FillPlane(1 - keep, i + 1);
      for (int j = cellMin[1]; j < cellMax[1]; j++)
        for (int k = cellMin[2]; k < cellMax[2]; k++) Cube(i, j, k);
    }
    return !overflow;
  }

  // The result: vertices about their average, which is the position.
  CObject3D* Result() const {
    CObject3D* o = new CObject3D;
    const int nv = int(points.size()), nf = int(triangles.size() / 3);
    o->Init(nv, nf);
    CVector centre = Vec(0, 0, 0);
    if (nv > 0) {
      double sx = 0, sy = 0, sz = 0;
      for (const CVector& p : points) sx += p.x, sy += p.y, sz += p.z;
      centre = Vec(float(sx / nv), float(sy / nv), float(sz / nv));
    }
    for (int i = 0; i < nv; i++) o->Vertices[i].Stok = points[size_t(i)] - centre;
    for (int f = 0; f < nf; f++) {
      o->Faces[f].Init(triangles[size_t(3 * f)], triangles[size_t(3 * f + 1)], triangles[size_t(3 * f + 2)]);
      o->Faces[f].nT = o->Faces[f].nT2 = 0;
      o->Faces[f].tag = 0;
    }
    o->SetFaces();
    if (nf > 0) o->CalculateNormals(-1);
    for (int i = 0; i < nv; i++) {
      CVertex& v = o->Vertices[i];
      v.Map = {0.5f * v.Norm.x + 0.5f, 0.5f * v.Norm.y};
    }
    for (int f = 0; f < nf; f++) {
      CFace& face = o->Faces[f];
      face.mp0 = o->Vertices[face.n0].Map;
      face.mp1 = o->Vertices[face.n1].Map;
      face.mp2 = o->Vertices[face.n2].Map;
    }
    o->Coo = centre;
    qor::str_copy(o->Name, "Surfaces");
    o->Radius = -1;
    o->InverseOrientation();
    return o;
  }

  void Release() {
    std::vector<CVector>().swap(points);
    std::vector<int32_t>().swap(triangles);
    cells.clear();
    for (auto& p : plane) std::vector<float>().swap(p);
  }
};

CSurfacesScript& CSS() {
  static CSurfacesScript css;
  return css;
}

// The surface of the named function as a new mesh; null for an unknown
// function, a call from inside a field, or a surface past the bound.
CObject3D* Build(float div, float sl, const char* name) {
  CSurfacesScript& s = CSS();
  Fonction* caller = qor::rt::calling_function(nullptr);
  if (s.busy || !caller || !name) return nullptr;
  Fonction* f = caller->FonctionAt(caller->QuelleFonctionUtilisateur(name));
  if (!f) return nullptr;
  s.function = f;
  const float st = STEP_PER_DIV * div;
  s.step = std::isfinite(st) && st > MIN_STEP ? st : MIN_STEP;
  s.isoLevel = sl;
  s.tolerance = 0.000001f;
  s.orientation = 1;
  s.busy = true;
  const bool ok = s.Calculate();
  s.busy = false;
  CObject3D* o = ok ? s.Result() : nullptr;
  s.Release();
  s.function = nullptr;
  return o;
}

int32_t script_new_nurbs(Variable* v) {
  QOR* scene = builtins::ActingScene();
  if (!scene || scene->nbAddedObjects >= QOR_MAX_OBJECTS) return FAILED;
  CObject3D* o = Build(v[0].value_float, v[1].value_float, v[2].text);
  return o ? AppendAddedMesh(o) : FAILED;
}

int32_t script_modify_nurbs(Variable* v) {
  QOR* scene = builtins::ActingScene();
  const int add = v[0].value_int;
  if (!scene || add < 0 || add >= scene->nbAddedObjects) return FAILED;
  CObject3D* o = Build(v[1].value_float, v[2].value_float, v[3].text);
  if (!o) return FAILED;
  if (!ReplaceAddedMesh(add, o)) {
    o->Free();
    delete o;
    return FAILED;
  }
  return add;
}

float Clamp(float x, bool upper) {
  if (upper) return x > BOX_LIMIT ? BOX_LIMIT : x;
  return x < -BOX_LIMIT ? -BOX_LIMIT : x;
}

int32_t script_borneinf(Variable* v) {
  CSS().boundMin = Vec(Clamp(v[0].value_float, false), Clamp(v[1].value_float, false), Clamp(v[2].value_float, false));
  return DONE;
}

int32_t script_bornesup(Variable* v) {
  CSS().boundMax = Vec(Clamp(v[0].value_float, true), Clamp(v[1].value_float, true), Clamp(v[2].value_float, true));
  return DONE;
}

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"newNurbs", as_int<script_new_nurbs>},
    {"modifyNurbs", as_int<script_modify_nurbs>},
    {"borneInf", as_int<script_borneinf>},
    {"borneSup", as_int<script_bornesup>},
};

}  // namespace implicit_surface

// The sampling box, for the tests.
void ImplicitSurfaceBox(CVector& mn, CVector& mx) {
  mn = implicit_surface::CSS().boundMin;
  mx = implicit_surface::CSS().boundMax;
}

void ImplicitSurfaceBuiltinsInstall() { qor::registry::bind_builtins(implicit_surface::kRows); }
