// Quadric-error simplification: the working copy, the passes, the seam
// split of the result and the drivers over whole meshes and selections.
#include "mesh/editing/simplify.h"

#include <cmath>
#include <cstring>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

// Unit vector, or false for a zero or non-finite length.
bool Unit(CVector v, CVector& out) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(n > 0) || !std::isfinite(n)) return false;
  out = v * (1.0f / n);
  return true;
}

double VertexError(const double* q, double x, double y, double z) {
  return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
         2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
}

double Det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
            double a33) {
  return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
}

void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace

CVector barycentric(const CVector& p, const CVector& t0, const CVector& t1, const CVector& t2) {
  const CVector e0 = t1 - t0, e1 = t2 - t0, e2 = p - t0;
  const float d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(e2, e0), d21 = dot(e2, e1);
  const float denom = d00 * d11 - d01 * d01;
  if (!(denom != 0) || !std::isfinite(denom)) return {1, 0, 0};
  const float v = (d11 * d20 - d01 * d21) / denom;
  const float w = (d00 * d21 - d01 * d20) / denom;
  return {1.0f - v - w, v, w};
}

CVector interpolate(CVector p, CVector t0, CVector t1, CVector t2, const CVector* attrs) {
  const CVector b = barycentric(p, t0, t1, t2);
  return attrs[0] * b.x + attrs[1] * b.y + attrs[2] * b.z;
}

float f_min(float a, float b) { return a < b ? a : b; }

// ---- the working copy ----

void Simplifyier::load(CObject3D* mesh, int link) {
  const int nf = mesh->nFaces, nv = mesh->nVertices;
  std::vector<CVector2> corners((size_t)nf * 3);
  for (int i = 0; i < nf; i++) {
    corners[3 * i] = mesh->Faces[i].mp0;
    corners[3 * i + 1] = mesh->Faces[i].mp1;
    corners[3 * i + 2] = mesh->Faces[i].mp2;
  }
  if (link) mesh->SetF012();
  vertices.assign((size_t)nv, Vertex{});
  for (int i = 0; i < nv; i++) {
    Vertex& v = vertices[i];
    v.pos = mesh->Vertices[i].Stok;
    v.map2 = mesh->Vertices[i].Map2;
    v.diffuse = mesh->Vertices[i].Diffuse;
  }
  triangles.assign((size_t)nf, Triangle{});
  for (int i = 0; i < nf; i++) {
    const CFace& f = mesh->Faces[i];
    Triangle& t = triangles[i];
    t.v[0] = f.n0;
    t.v[1] = f.n1;
    t.v[2] = f.n2;
    t.normal = f.Norm;
    for (int k = 0; k < 3; k++) t.cornerMaps[k].Init(corners[3 * i + k].x, corners[3 * i + k].y, 0);
    t.nT = f.nT;
    t.nT2 = f.nT2;
    t.flag = f.flag;
    t.onBorder = link && (f.nf01 < 0 || f.nf12 < 0 || f.nf20 < 0) ? 1 : 0;
  }
  refs.clear();
  refs.reserve((size_t)nv * 16);
  deleted_ = 0;
}

float Simplifyier::calculate_error(int a, int b, CVector& out) {
  double q[10];
  for (int k = 0; k < 10; k++) q[k] = vertices[a].quadric[k] + vertices[b].quadric[k];
  const double D = Det3(q[0], q[1], q[2], q[1], q[4], q[5], q[2], q[5], q[7]);
  const bool border = vertices[a].onBorder && vertices[b].onBorder;
  if (D != 0 && std::isfinite(D) && !border) {
    // Cramer's rule on the 3x3 block times (x, y, z) = -(ad, bd, cd).
    const double bx = -q[3], by = -q[6], bz = -q[8];
    const double inv = 1.0 / D;
    const double x = inv * Det3(bx, q[1], q[2], by, q[4], q[5], bz, q[5], q[7]);
    const double y = inv * Det3(q[0], bx, q[2], q[1], by, q[5], q[2], bz, q[7]);
    const double z = inv * Det3(q[0], q[1], bx, q[1], q[4], by, q[2], q[5], bz);
    out.Init((float)x, (float)y, (float)z);
    return (float)VertexError(q, x, y, z);
  }
  const CVector& p1 = vertices[a].pos;
  const CVector& p2 = vertices[b].pos;
  const CVector p3 = (p1 + p2) * 0.5f;
  const float e1 = (float)VertexError(q, p1.x, p1.y, p1.z);
  const float e2 = (float)VertexError(q, p2.x, p2.y, p2.z);
  const float e3 = (float)VertexError(q, p3.x, p3.y, p3.z);
  const float e = f_min(e1, f_min(e2, e3));
  if (e1 == e) out = p1;
  if (e2 == e) out = p2;
  if (e3 == e) out = p3;
  return e;
}

void Simplifyier::SetErrors(Triangle& t) {
  CVector p;
  for (int j = 0; j < 3; j++) t.errors[j] = calculate_error(t.v[j], t.v[(j + 1) % 3], p);
  t.errors[3] = f_min(t.errors[0], f_min(t.errors[1], t.errors[2]));
}

bool Simplifyier::flipped(CVector p, int, int i1, Vertex& V0, Vertex&, std::vector<int>& marks) {
  for (int k = 0; k < V0.refCount; k++) {
    const TriangleRef& r = refs[(size_t)V0.firstRef + k];
    const Triangle& t = triangles[r.triangle];
    if (t.removed) continue;
    const int s = r.corner;
    const int id1 = t.v[(s + 1) % 3], id2 = t.v[(s + 2) % 3];
    if (id1 == i1 || id2 == i1) {
      marks[k] = 1;
      continue;
    }
    CVector d1, d2, m;
    if (!Unit(vertices[id1].pos - p, d1) || !Unit(vertices[id2].pos - p, d2)) return true;
    if (std::fabs(dot(d1, d2)) > 0.999f) return true;
    marks[k] = 0;
    if (!Unit(cross(d1, d2), m)) return true;
    if (!(dot(m, t.normal) >= 0.1f)) return true;
  }
  return false;
}

void Simplifyier::update_uvs(int, Vertex& V, CVector& p, std::vector<int>& marks) {
  for (int k = 0; k < V.refCount; k++) {
    const TriangleRef& r = refs[(size_t)V.firstRef + k];
    Triangle& t = triangles[r.triangle];
    if (t.removed || marks[k]) continue;
    t.cornerMaps[r.corner] = interpolate(p, vertices[t.v[0]].pos, vertices[t.v[1]].pos, vertices[t.v[2]].pos,
                                         t.cornerMaps);
  }
}

void Simplifyier::update_mesh(int pass) {
  if (pass > 0) {
    size_t dst = 0;
    for (size_t i = 0; i < triangles.size(); i++)
      if (!triangles[i].removed) triangles[dst++] = triangles[i];
    triangles.resize(dst);
  }
  if (pass == 0) {
    for (Vertex& v : vertices) memset(v.quadric, 0, sizeof v.quadric);
    for (Triangle& t : triangles) {
      const CVector& p0 = vertices[t.v[0]].pos;
      const CVector N0 = cross(vertices[t.v[1]].pos - p0, vertices[t.v[2]].pos - p0);
      CVector N;
      if (!Unit(N0, N)) N.Init(0, 0, 0);  // no plane: adds nothing
      t.normal = N;
      const double a = N.x, b = N.y, c = N.z, d = -(double)dot(N, p0);
      const double plane[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 10; k++) vertices[t.v[j]].quadric[k] += plane[k];
    }
    for (Triangle& t : triangles) SetErrors(t);
  }
  for (Vertex& v : vertices) v.refCount = 0;
  for (const Triangle& t : triangles)
    for (int j = 0; j < 3; j++) vertices[t.v[j]].refCount++;
  int start = 0;
  for (Vertex& v : vertices) {
    v.firstRef = start;
    start += v.refCount;
    v.refCount = 0;
  }
  refs.resize((size_t)triangles.size() * 3);
  for (size_t i = 0; i < triangles.size(); i++)
    for (int j = 0; j < 3; j++) {
      Vertex& v = vertices[triangles[i].v[j]];
      refs[(size_t)v.firstRef + v.refCount] = {(int)i, j};
      v.refCount++;
    }
  if (pass == 0) {
    std::vector<int> count, ids;
    for (Vertex& v : vertices) v.onBorder = 0;
    for (size_t i = 0; i < vertices.size(); i++) {
      const Vertex& v = vertices[i];
      count.clear();
      ids.clear();
      for (int k = 0; k < v.refCount; k++) {
        const Triangle& t = triangles[refs[(size_t)v.firstRef + k].triangle];
        for (int j = 0; j < 3; j++) {
          size_t o = 0;
          while (o < ids.size() && ids[o] != t.v[j]) o++;
          if (o == ids.size()) {
            ids.push_back(t.v[j]);
            count.push_back(1);
          } else {
            count[o]++;
          }
        }
      }
      for (size_t o = 0; o < ids.size(); o++)
        if (count[o] == 1) vertices[ids[o]].onBorder = 1;
    }
  }
}

void Simplifyier::simplify_mesh(int target, float aggressiveness, bool) {
  for (Triangle& t : triangles) t.removed = 0;
  const int T0 = (int)triangles.size();
  deleted_ = 0;
  if (T0 > target) {
    std::vector<int> marks0, marks1;
    marks0.reserve((size_t)T0);
    marks1.reserve((size_t)T0);
    for (int pass = 0;; pass++) {
      update_mesh(pass);
      for (Triangle& t : triangles) t.changed = 0;
      const float threshold = std::pow((float)(pass + 3), aggressiveness) * 1e-9f;
      for (size_t ti = 0; ti < triangles.size(); ti++) {
        {
          const Triangle& t = triangles[ti];
          if (!(t.errors[3] <= threshold) || t.removed || t.changed || t.onBorder) continue;
        }
        for (int j = 0; j < 3; j++) {
          Triangle& t = triangles[ti];
          if (!(t.errors[j] < threshold)) continue;
          const int i0 = t.v[j], i1 = t.v[(j + 1) % 3];
          Vertex& V0 = vertices[i0];
          Vertex& V1 = vertices[i1];
          if (V0.onBorder != V1.onBorder) continue;
          CVector p;
          calculate_error(i0, i1, p);
          marks0.resize((size_t)V0.refCount);
          marks1.resize((size_t)V1.refCount);
          if (flipped(p, i0, i1, V0, V1, marks0)) continue;
          if (flipped(p, i1, i0, V1, V0, marks1)) continue;
          update_uvs(i0, V0, p, marks0);
          update_uvs(i0, V1, p, marks1);
          V0.pos = p;
          for (int k = 0; k < 10; k++) V0.quadric[k] += V1.quadric[k];
          const size_t L = refs.size();
          const int oldCount = V0.refCount;
          const struct { Vertex* v; std::vector<int>* m; } walks[2] = {{&V0, &marks0}, {&V1, &marks1}};
          for (const auto& w : walks) {
            const int first = w.v->firstRef, n = w.v->refCount;
            for (int k = 0; k < n; k++) {
              const TriangleRef r = refs[(size_t)first + k];
              Triangle& tr = triangles[r.triangle];
              if (tr.removed) continue;
              if ((*w.m)[k]) {
                tr.removed = 1;
                deleted_++;
                continue;
              }
              tr.v[r.corner] = i0;
              tr.changed = 1;
              SetErrors(tr);
              refs.push_back(r);
            }
          }
          const int tcount = (int)(refs.size() - L);
          if (tcount <= oldCount) {
            for (int k = 0; k < tcount; k++) refs[(size_t)V0.firstRef + k] = refs[L + k];
            refs.resize(L);
          } else {
            V0.firstRef = (int)L;
          }
          V0.refCount = tcount;
          break;
        }
        if (T0 - deleted_ <= target) break;
      }
      if (pass > 98) break;
      if (T0 - deleted_ <= target) break;
    }
  }
  compact_mesh();
}

void Simplifyier::compact_mesh() {
  for (Vertex& v : vertices) v.refCount = 0;
  size_t dst = 0;
  for (size_t i = 0; i < triangles.size(); i++) {
    if (triangles[i].removed) continue;
    triangles[dst] = triangles[i];
    for (int j = 0; j < 3; j++) vertices[triangles[dst].v[j]].refCount = 1;
    dst++;
  }
  triangles.resize(dst);
  size_t nv = 0;
  for (size_t i = 0; i < vertices.size(); i++) {
    if (!vertices[i].refCount) continue;
    vertices[i].firstRef = (int)nv;
    vertices[nv].pos = vertices[i].pos;
    vertices[nv].map2 = vertices[i].map2;
    vertices[nv].diffuse = vertices[i].diffuse;
    nv++;
  }
  for (Triangle& t : triangles)
    for (int j = 0; j < 3; j++) t.v[j] = vertices[t.v[j]].firstRef;
  vertices.resize(nv);
}

CObject3D* Simplifyier::get() {
  // Seam duplicates may pass any fixed room: the vertex list grows.
  std::vector<CVertex> out(vertices.size());
  std::vector<int> uses(vertices.size(), 0);
  out.reserve(vertices.size() * 2);
  uses.reserve(vertices.size() * 2);
  auto fresh = [](const CVector& pos, const CVector2& map2, const CRGBA& diffuse) {
    CVertex v;
    memset(static_cast<void*>(&v), 0, sizeof v);
    v.Stok = pos;
    v.Map2 = map2;
    v.Diffuse = diffuse;
    return v;
  };
  for (size_t i = 0; i < vertices.size(); i++) out[i] = fresh(vertices[i].pos, vertices[i].map2, vertices[i].diffuse);
  std::vector<int> idx(triangles.size() * 3);
  for (size_t t = 0; t < triangles.size(); t++)
    for (int j = 0; j < 3; j++) {
      int vi = triangles[t].v[j];
      const float u = triangles[t].cornerMaps[j].x, w = triangles[t].cornerMaps[j].y;
      if (uses[vi] > 0) {
        const float du = out[vi].Map.x - u, dw = out[vi].Map.y - w;
        if (std::sqrt(du * du + dw * dw) > SMALLF2) {
          const CVertex copy = fresh(out[vi].Stok, out[vi].Map2, out[vi].Diffuse);
          out.push_back(copy);
          uses.push_back(0);
          vi = (int)out.size() - 1;
        }
      }
      out[vi].Map.Init(u, w);
      uses[vi]++;
      idx[t * 3 + j] = vi;
    }
  CObject3D* r = new CObject3D;
  r->Init((int)out.size(), (int)triangles.size());
  if (!out.empty()) memcpy(static_cast<void*>(r->Vertices), out.data(), sizeof(CVertex) * out.size());
  for (size_t t = 0; t < triangles.size(); t++) {
    CFace& f = r->Faces[t];
    f.Init(idx[t * 3], idx[t * 3 + 1], idx[t * 3 + 2]);
    f.flag = (uint8_t)triangles[t].flag;
    f.tag = 0;
    f.tag2 = 0;
    f.nT = (short)triangles[t].nT;
    f.nT2 = (short)triangles[t].nT2;
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  return r;
}

// ---- drivers ----

void LinearMappingApprox(CObject3D* o, bool wide) {
  if (!o) return;
  const float tolerance = wide ? SMALLF3 * 4 : SMALLF2 * 0.5f;
  CObject3D* w = ConvertLinear(o, SMALLF, tolerance, 1);
  if (!w) return;
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = w->Vertices;
  o->Faces = w->Faces;
  o->nVertices = w->nVertices;
  o->nFaces = w->nFaces;
  o->Modified.Touch();
  w->Vertices = nullptr;
  w->Faces = nullptr;
  w->nVertices = w->nFaces = 0;
  Release(w);
}

namespace {

// Steps 1 to 4 of every whole-object form: weld, simplify, split seams.
CObject3D* SimplifyCore(CObject3D* o, int percent, float aggressiveness, int link) {
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.mp0 = o->Vertices[f.n0].Map;
    f.mp1 = o->Vertices[f.n1].Map;
    f.mp2 = o->Vertices[f.n2].Map;
  }
  CObject3D* w = ConvertLinear(o, SMALLF, 100, 1);
  if (!w) return o->Duplicate2();
  long long target = (long long)percent * w->nFaces / 100;
  if (target > w->nFaces) target = w->nFaces;
  if (target < -1) target = -1;
  Simplifyier s;
  s.load(w, link);
  s.simplify_mesh((int)target, aggressiveness, false);
  CObject3D* r = s.get();
  Release(w);
  return r;
}

void TakeName(CObject3D* r, const CObject3D* src) {
  memcpy(r->Name, src->Name, sizeof r->Name);
  r->InheritSettings(src);
}

CObject3D* Whole(CObject3D* o, int percent, float aggressiveness, int link, bool wide) {
  CObject3D* r = SimplifyCore(o, percent, aggressiveness, link);
  LinearMappingApprox(r, wide);
  TakeName(r, o);
  return r;
}

void TagsFromSelection(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = o->Faces[i].tag2;
}

bool AnySelected(const CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag2 != 0) return true;
  return false;
}

// The selection road shared by the linked selection forms.
CObject3D* Selected(CObject3D* o, int percent, bool aggressive, bool wide) {
  if (o->nFaces == 0) return o->DuplicateSelected2(0);
  TagsFromSelection(o);
  CObject3D* U = o->DuplicateSelected2(0);
  if (!AnySelected(o)) return U;
  CObject3D* S = o->DuplicateSelected2(1);
  if (!S) {
    Release(U);
    return o->Duplicate2();
  }
  CObject3D* R = aggressive ? ReduceSimplyfierAgressive(S, percent, wide) : ReduceSimplyfier(S, percent, wide);
  LinearMappingApprox(R, wide);
  CObject3D* result = R;
  if (U) {
    U->Add(R);
    Release(R);
    result = U;
  }
  Release(S);
  return result;
}

}  // namespace

CObject3D* ReduceSimplyfier(CObject3D* o, int percent, bool wide) { return Whole(o, percent, 7, 1, wide); }
CObject3D* ReduceSimplyfierAgressive(CObject3D* o, int percent, bool wide) { return Whole(o, percent, 10, 1, wide); }
CObject3D* ReduceSimplyfierEdges(CObject3D* o, int percent, bool wide) { return Whole(o, percent, 10, 0, wide); }

CObject3D* ReduceSimplyfierSelect(CObject3D* o, int percent, bool wide) { return Selected(o, percent, false, wide); }
CObject3D* ReduceSimplyfierAggressiveSelect(CObject3D* o, int percent, bool wide) {
  return Selected(o, percent, true, wide);
}

CObject3D* ReduceSimplyfierEdgesSelect(CObject3D* o, int percent, bool wide) {
  TagsFromSelection(o);
  CObject3D* U = o->nFaces ? o->DuplicateSelected2(0) : nullptr;
  if (!U) return o->Duplicate2();
  if (!AnySelected(o)) {
    LinearMappingApprox(U, wide);
    return U;
  }
  CObject3D* S = o->DuplicateSelected2(1);
  if (!S) {
    Release(U);
    return o->Duplicate2();
  }
  CObject3D* part = SimplifyCore(S, percent, 10, 0);
  U->Add(part);
  Release(part);
  Release(S);
  LinearMappingApprox(U, wide);
  TakeName(U, o);
  return U;
}

CObject3D* ReduceSimplyfierAgressiveEdgesSelect(CObject3D* o, int percent, bool selectionActive, bool wide) {
  if (selectionActive) return Selected(o, percent, true, wide);
  return ReduceSimplyfierEdges(o, percent, wide);
}

CObject3D* ReduceSimplyfierAgressiveSelect(CObject3D* o, int percent, bool selectionActive, bool wide) {
  if (selectionActive) return Selected(o, percent, true, wide);
  return ReduceSimplyfierAgressive(o, percent, wide);
}
