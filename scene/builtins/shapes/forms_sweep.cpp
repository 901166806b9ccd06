// The rows that make meshes of forms: the selected form swept along the
// previous one, the selected form extruded between y = -1 and y = 1, and
// every form extruded at its position into one mesh. Each mesh becomes a
// new world object of the primary scene.
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/bsp/triangularisation.h"
#include "mesh/object3d.h"
#include "scene/builtins/shapes/form_store.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;

namespace form_sweep {

constexpr int MAX_VERTICES = 150000;
constexpr int MAX_FACES = 50000;

CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

CVector Unit(const CVector& v) {
  float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? Vec(v.x / l, v.y / l, v.z / l) : Vec(0, 0, 0);
}

double Cross(const CVector& a, const CVector& b, const CVector& c) {
  const CVector u = b - a, v = c - a;
  const double x = double(u.y) * v.z - double(u.z) * v.y, y = double(u.z) * v.x - double(u.x) * v.z,
               z = double(u.x) * v.y - double(u.y) * v.x;
  return std::sqrt(x * x + y * y + z * z);
}

// Whether the triangles cover the outline's area exactly once: an outline
// on one line, crossing itself or turning the wrong way does not.
bool Covers(const std::vector<CVector>& outline, const CVertex* v, const CShortFace* f, int faces) {
  double nx = 0, ny = 0, nz = 0;  // Newell's normal: twice the outline's area
  for (size_t i = 0; i < outline.size(); i++) {
    const CVector& a = outline[i];
    const CVector& b = outline[(i + 1) % outline.size()];
    nx += (double(a.y) - b.y) * (double(a.z) + b.z);
    ny += (double(a.z) - b.z) * (double(a.x) + b.x);
    nz += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
  const double area = std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
  double sum = 0;
  for (int i = 0; i < faces; i++) sum += Cross(v[f[i].vertex0].Stok, v[f[i].vertex1].Stok, v[f[i].vertex2].Stok) / 2;
  return area > 1e-9 && std::fabs(sum - area) <= 1e-4 * area;
}

// The mesh being made, bounded like the engine's accumulator: an append
// past either capacity fails the whole mesh.
struct Builder {
  std::vector<CVector> vertices;
  struct Tri {
    int a, b, c;
  };
  std::vector<Tri> faces;
  bool over = false;

  int Vertex(const CVector& p) {
    if (int(vertices.size()) >= MAX_VERTICES) {
      over = true;
      return -1;
    }
    vertices.push_back(p);
    return int(vertices.size()) - 1;
  }
  void Face(int a, int b, int c) {
    if (int(faces.size()) >= MAX_FACES) {
      over = true;
      return;
    }
    faces.push_back({a, b, c});
  }
  // The outline through the points, in their order, triangulated in the
  // plane of the normal; the cap gets its own copies of the points. With
  // swap the second and third corner of each triangle exchange. False when
  // the outline does not triangulate or does not fit.
  bool Cap(const std::vector<CVector>& outline, const CVector& normal, bool swap) {
    const int m = int(outline.size());
    std::vector<CVertex> in(outline.size());
    std::vector<int> order(outline.size());
    for (int i = 0; i < m; i++) {
      std::memset(static_cast<void*>(&in[size_t(i)]), 0, sizeof(CVertex));
      in[size_t(i)].Stok = outline[size_t(i)];
      order[size_t(i)] = i;
    }
    std::vector<CVertex> outV(size_t(m) * 2 + 8);
    std::vector<CShortFace> outF(size_t(m) * 2 + 8);
    TriOutput out;
    out.vertices = outV.data();
    out.vertexCapacity = int(outV.size());
    out.faces = outF.data();
    out.faceCapacity = int(outF.size());
    CFigure figure;
    figure.SetPoints(order);
    if (!TriangularisationSimple({in.data(), m}, &figure, normal, out, {}) || out.refused) return false;
    if (out.faceCount != m - 2 || !Covers(outline, outV.data(), outF.data(), out.faceCount)) return false;
    const int base = int(vertices.size());
    for (int i = 0; i < out.vertexCount; i++)
      if (Vertex(outV[size_t(i)].Stok) < 0) return false;
    for (int i = 0; i < out.faceCount; i++) {
      const CShortFace& f = outF[size_t(i)];
      if (swap)
        Face(base + f.vertex0, base + f.vertex2, base + f.vertex1);
      else
        Face(base + f.vertex0, base + f.vertex1, base + f.vertex2);
    }
    return !over;
  }
};

// The built mesh as world object nbWorldObjects of the primary scene; its
// number, or -1 when the mesh is empty, over its capacity or the table is
// full.
int32_t Upload(Builder& b) {
  QOR& s = Scene;
  if (b.over || b.faces.empty() || s.nbWorldObjects < 0 || s.nbWorldObjects >= QOR_MAX_OBJECTS) return FAILED;
  CObject3D* o = new CObject3D;
  o->Init(int(b.vertices.size()), int(b.faces.size()));
  for (size_t i = 0; i < b.vertices.size(); i++) {
    CVertex& v = o->Vertices[i];
    v.Stok = b.vertices[i];
    v.Map = {0, 0};
  }
  for (size_t i = 0; i < b.faces.size(); i++) {
    CFace& f = o->Faces[i];
    f.Init(b.faces[i].a, b.faces[i].b, b.faces[i].c);
    f.nT = f.nT2 = 0;
    f.tag = 0;
    f.nL = 0;
    f.tag2 = 0;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  // A planar mapping fitted to the box, over x and z.
  CVector lo = b.vertices[0], hi = b.vertices[0];
  for (const CVector& p : b.vertices) {
    lo.x = std::fmin(lo.x, p.x), lo.z = std::fmin(lo.z, p.z);
    hi.x = std::fmax(hi.x, p.x), hi.z = std::fmax(hi.z, p.z);
  }
  const float dx = hi.x - lo.x > 0 ? hi.x - lo.x : 1, dz = hi.z - lo.z > 0 ? hi.z - lo.z : 1;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    v.Map = {(v.Stok.x - lo.x) / dx, (v.Stok.z - lo.z) / dz};
  }
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.mp0 = o->Vertices[f.n0].Map;
    f.mp1 = o->Vertices[f.n1].Map;
    f.mp2 = o->Vertices[f.n2].Map;
  }
  o->Coo = Vec(0, 0, 0);
  o->Rot = Vec(0, 0, 0);
  o->Status = 0;
  o->Env = 0;
  o->Modified = 1;
  const int n = s.nbWorldObjects;
  s.WorldObjects[n] = o;
  s.nbWorldObjects = n + 1;
  return n;
}

// x brought into 0..64 by steps of 64, as a stepwise loop would.
bool Mod64(float& a) {
  if (!std::isfinite(a)) return false;
  if (a > 64) {
    a = std::fmod(a, 64.0f);
    if (a == 0) a = 64;
  } else if (a < 0) {
    a = std::fmod(a, 64.0f);
    if (a < 0) a += 64;
  }
  return true;
}

// The profile value at position a; false when the interpolation partner
// lies past the 64 entries.
bool Profile(const float* table, float a, float& out) {
  if (!Mod64(a)) return false;
  const int i = int(a);
  if (i + 1 >= FORM_PROFILE_SIZE) return false;
  const float f = a - float(i);
  out = table[i] + (table[i + 1] - table[i]) * f;
  return true;
}

CVector World(const CVector2& p) { return Vec(p.x, 0, p.y); }

int32_t script_forms_uploadobjectrev(Variable*) {
  FormState& s = Forms();
  const CForm* path = s.OldCF;
  const CForm* section = s.SelectedCF;
  if (!path || !section) return FAILED;
  const int n = path->nb, m = section->nb;
  if (n < 2 || m < 3) return FAILED;
  if (int64_t(n) * m > MAX_VERTICES) return FAILED;
  const bool open = path->tag != 0;
  Builder b;
  auto P = [&](int h) { return World(path->coords[h]); };
  for (int h = 0; h < n; h++) {
    CVector t;
    if (!open)
      t = (P((h + 1) % n) - P((h - 1 + n) % n)) * 0.5f;
    else if (h == 0)
      t = P(1 % n) - P(0);
    else if (h == n - 1)
      t = P(n - 1) - P(n - 2);
    else
      t = (P(h + 1) - P(h - 1)) * 0.5f;
    const CVector side = Unit(Vec(-t.z, 0, t.x));
    float height, scale;
    if (!Profile(s.HEIGHTS, float(h) * 63.0f * s.PERIOD / float(n), height) ||
        !Profile(s.HEIGHTS2, float(h) * 63.0f * s.PERIOD2 / float(n), scale))
      return FAILED;
    const CVector base = Vec(P(h).x, height * s.AMPLITUDE, P(h).z);
    const float k = path->arrayLength[h] * (scale * s.AMPLITUDE2 + s.BASE2);
    for (int i = 0; i < m; i++) {
      const CVector2& q = section->coords[i];
      b.Vertex(base + side * (q.x * k) + Vec(0, q.y * k, 0));
    }
  }
  const int rings = open ? n - 1 : n;
  for (int h = 0; h < rings; h++) {
    const int h2 = (h + 1) % n;
    for (int i = 0; i < m; i++) {
      const int i2 = (i + 1) % m;
      b.Face(h * m + i, h2 * m + i2, h * m + i2);
      b.Face(h * m + i, h2 * m + i, h2 * m + i2);
    }
  }
  if (open) {
    std::vector<CVector> first(static_cast<size_t>(m)), last(static_cast<size_t>(m));
    for (int i = 0; i < m; i++) {
      first[size_t(i)] = b.vertices[size_t(i)];
      last[size_t(i)] = b.vertices[size_t(n * m - 1 - i)];
    }
    if (!b.Cap(first, Unit(P(n - 1) - P(0)), false) || !b.Cap(last, Unit(P(n - 2) - P(n - 1)), false))
      return FAILED;
  }
  return Upload(b);
}

// One prism of the form's points moved by (dx, dy): caps, then the two
// rings and the side faces. All-forms order: bottom cap, bottom ring, top
// cap, top ring; single order: top cap, bottom cap, bottom ring, top ring.
bool Prism(Builder& b, const CForm& f, float dx, float dy, bool all) {
  const int m = f.nb;
  if (m < 3) return false;
  auto ring = [&](float y) {
    const int start = int(b.vertices.size());
    for (int i = 0; i < m; i++) b.Vertex(Vec(f.coords[i].x + dx, y, f.coords[i].y + dy));
    return start;
  };
  auto cap = [&](float y, bool reversed) {
    std::vector<CVector> outline(static_cast<size_t>(m));
    for (int i = 0; i < m; i++) {
      const CVector2& q = f.coords[reversed ? m - 1 - i : i];
      outline[size_t(i)] = Vec(q.x + dx, y, q.y + dy);
    }
    return b.Cap(outline, Vec(0, y > 0 ? 1.0f : -1.0f, 0), true);
  };
  int bottom, top;
  if (all) {
    if (!cap(-1, true)) return false;
    bottom = ring(-1);
    if (!cap(1, false)) return false;
    top = ring(1);
  } else {
    if (!cap(1, false) || !cap(-1, true)) return false;
    bottom = ring(-1);
    top = ring(1);
  }
  for (int i = 0; i < m; i++) {
    const int i2 = (i + 1) % m;
    b.Face(bottom + i, top + i2, bottom + i2);
    b.Face(bottom + i, top + i, top + i2);
  }
  return !b.over;
}

int32_t script_forms_uploadobjectextrude(Variable*) {
  const CForm* f = Forms().SelectedCF;
  if (!f) return FAILED;
  Builder b;
  if (!Prism(b, *f, 0, 0, false)) return FAILED;
  return Upload(b);
}

int32_t script_forms_uploadobjectextrudeall(Variable*) {
  FormState& s = Forms();
  if (s.lists.empty()) return FAILED;
  Builder b;
  for (const std::unique_ptr<FormList>& l : s.lists)
    for (const std::unique_ptr<CForm>& f : l->forms)
      if (f->nb >= 3 && !Prism(b, *f, f->position.x, f->position.y, true)) return FAILED;
  return Upload(b);
}

int32_t script_forms_uploadshape(Variable*) { return DONE; }

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"formsUploadObjectRev", as_int<script_forms_uploadobjectrev>},
    {"formsUploadObjectExtrude", as_int<script_forms_uploadobjectextrude>},
    {"formsUploadObjectExtrudeAll", as_int<script_forms_uploadobjectextrudeall>},
    {"formsUploadShape", as_int<script_forms_uploadshape>},
};

}  // namespace form_sweep

void FormSweepBuiltinsInstall() { qor::registry::bind_builtins(form_sweep::kRows); }
