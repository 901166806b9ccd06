#include "mesh/editing/pobfit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "mesh/object3d.h"

CPOBGenerator genPob;

namespace {

bool Linked(const CFace& f) { return f.v0 && f.v1 && f.v2; }

CMatrix Product(const CMatrix& a, const CMatrix& b) {
  CMatrix r;
  r.Id();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      float s = 0;
      for (int k = 0; k < 3; k++) s += a.m[4 * i + k] * b.m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  return r;
}

CMatrix Transposed(const CMatrix& a) {
  CMatrix r;
  r.Id();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r.m[4 * i + j] = a.m[4 * j + i];
  return r;
}

}  // namespace

void JacobiRotate(CMatrix& W, CMatrix& V, int q, int p, float theta) {
  CMatrix R;
  R.Id();
  const float c = std::cos(theta), s = std::sin(theta);
  R.m[4 * p + p] = R.m[4 * q + q] = c;
  R.m[4 * q + p] = s;
  R.m[4 * p + q] = -s;
  const CMatrix Rt = Transposed(R);
  V = Product(Rt, V);
  W = Product(Rt, Product(W, R));
  // Rounding leaves W a little unsymmetric; the pivot searches compare the
  // entries on both sides of the diagonal with the largest one, and a
  // pair that drifted apart would never be chosen again.
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 3; j++) W.m[4 * j + i] = W.m[4 * i + j] = 0.5f * (W.m[4 * i + j] + W.m[4 * j + i]);
}

// The rotations of both eigenvector searches. `firstStrict` picks the
// first strict maximum of the off-diagonal entries (all 0: no turn) and
// turns when the diagonal entries differ by more than 1e-8; otherwise the
// last pair within 1e-8 of the maximum is the pivot and the bound is SMALLF.
static CMatrix Eigenvectors(CMatrix A, bool firstStrict) {
  CMatrix V;
  V.Id();
  int p = 0, q = 1;
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  const int order[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  for (int it = 0; it < 500; it++) {
    float m = 0;
    if (firstStrict) {
      p = q = 0;
      for (const auto& pq : order)
        if (f_abs(A.m[4 * pq[0] + pq[1]]) > m) {
          m = f_abs(A.m[4 * pq[0] + pq[1]]);
          p = pq[0];
          q = pq[1];
        }
      if (p == q) break;  // diagonal already
    } else {
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
          if (i != j && f_abs(A.m[4 * i + j]) > m) m = f_abs(A.m[4 * i + j]);
      for (const auto& pq : pairs)
        if (f_abs(f_abs(A.m[4 * pq[0] + pq[1]]) - m) <= 1e-8f) {
          p = pq[0];
          q = pq[1];
        }
    }
    const float apq = A.m[4 * p + q], app = A.m[4 * p + p], aqq = A.m[4 * q + q];
    float theta;
    if (f_abs(aqq - app) > (firstStrict ? 1e-8f : SMALLF)) {
      theta = 0.5f * std::atan(2 * apq / (aqq - app));
    } else {
      // Equal diagonal entries: the rotation that clears A_pq is a quarter
      // turn's half, not none (a symmetric covariance would otherwise keep
      // its axes whatever its shape).
      theta = apq == 0 ? 0.0f : (apq > 0 ? PI / 4 : -PI / 4);
    }
    JacobiRotate(A, V, p, q, theta);
    float off = 0;
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        if (i != j) off += A.m[4 * i + j] * A.m[4 * i + j];
    if (off < 1e-8f) break;
  }
  return V;
}

CMatrix CPOBGenerator::Jacobi(CMatrix A) { return Eigenvectors(A, false); }
CMatrix CPOBGenerator::JacobiNew(CMatrix A) { return Eigenvectors(A, true); }

// The box's axes: the rows of Jacobi's eigenvectors of M, unit length.
static void SetAxes(CPOB* node, const CMatrix& M) {
  const CMatrix V = CPOBGenerator::Jacobi(M);
  node->axisX = V.row(0);
  node->axisY = V.row(1);
  node->axisZ = V.row(2);
  node->axisX.Normalise();
  node->axisY.Normalise();
  node->axisZ.Normalise();
}

void RightHanded(CPOB& b) {
  CVector* ax[3] = {&b.axisX, &b.axisY, &b.axisZ};
  const float half[3] = {b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ};
  for (int k = 0; k < 3; k++)
    if (half[k] == 0 && half[(k + 1) % 3] != 0 && half[(k + 2) % 3] != 0) {
      *ax[k] = cross(*ax[(k + 1) % 3], *ax[(k + 2) % 3]);
      ax[k]->Normalise();
    }
  if (cross(b.axisX, b.axisY).dot(b.axisZ) < 0) b.axisZ = b.axisZ * -1.0f;
}

bool CPOBGenerator::Fit(CObject3D* mesh, int tag, CPOB* node, CVector* centroid, const FitRule& rule) {
  node->sub = node->left = node->right = nullptr;
  node->kind = POB_CLOSING;
  for (int v = 0; v < mesh->nVertices; v++) mesh->Vertices[v].tag = 0;
  int n = 0;
  CVector G{0, 0, 0}, lowest{10000, 10000, 10000}, highest{-10000, -10000, -10000};
  for (int f = 0; f < mesh->nFaces; f++) {
    CFace& F = mesh->Faces[f];
    if (F.tag != tag || !Linked(F)) continue;
    for (CVertex* v : {F.v0, F.v1, F.v2}) {
      v->tag = 1;
      G += v->Stok;
      lowest = {std::min(lowest.x, v->Stok.x), std::min(lowest.y, v->Stok.y), std::min(lowest.z, v->Stok.z)};
      highest = {std::max(highest.x, v->Stok.x), std::max(highest.y, v->Stok.y), std::max(highest.z, v->Stok.z)};
    }
    n++;
  }
  if (n == 0) {
    node->InitCube(0, 0, 0);
    *centroid = {0, 0, 0};
    return false;
  }
  G = rule.boundsCentre ? (lowest + highest) * 0.5f : G * (1.0f / (3.0f * n));
  if (!rule.unitAxes) {
    CMatrix M;
    M.Id();
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) M.m[4 * j + k] = 0;
    float weights = 0;
    for (int f = 0; f < mesh->nFaces; f++) {
      const CFace& F = mesh->Faces[f];
      if (F.tag != tag || !Linked(F)) continue;
      const float w = rule.weighted ? 0.5f + 0.5f * F.Norm.y : 1.0f;
      weights += w;
      for (const CVertex* v : {F.v0, F.v1, F.v2}) {
        const CVector d = v->Stok - G;
        const float c[3] = {d.x, d.y, d.z};
        for (int j = 0; j < 3; j++)
          for (int k = 0; k < 3; k++) M.m[4 * j + k] += w * c[j] * c[k];
      }
    }
    // The plain fits divide by the corner count; the weighted one by the
    // weights times the corner count. Only the axes are read, so a zero
    // sum of weights (every face facing straight down) keeps the sums.
    const float scale = 3.0f * n * (rule.weighted && weights != 0 ? weights : 1.0f);
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) M.m[4 * j + k] /= scale;
    SetAxes(node, M);
  }
  CVector hi{-rule.start, -rule.start, -rule.start}, lo{rule.start, rule.start, rule.start};
  for (int v = 0; v < mesh->nVertices; v++) {
    if (mesh->Vertices[v].tag != 1) continue;
    const CVector d = mesh->Vertices[v].Stok - G;
    const float p[3] = {d.dot(node->axisX), d.dot(node->axisY), d.dot(node->axisZ)};
    float* h[3] = {&hi.x, &hi.y, &hi.z};
    float* l[3] = {&lo.x, &lo.y, &lo.z};
    for (int k = 0; k < 3; k++) {
      if (p[k] > *h[k]) *h[k] = p[k];
      if (p[k] < *l[k]) *l[k] = p[k];
    }
  }
  if (rule.topo) {
    node->maxX = hi.x;
    node->maxY = hi.y;
    node->maxZ = hi.z;
  } else {
    node->maxX = (hi.x - lo.x) * 0.5f;
    node->maxY = (hi.y - lo.y) * 0.5f;
    node->maxZ = (hi.z - lo.z) * 0.5f;
  }
  node->minX = -node->maxX;
  node->minY = -node->maxY;
  node->minZ = -node->maxZ;
  node->centre = G + node->axisX * ((hi.x + lo.x) * 0.5f) + node->axisY * ((hi.y + lo.y) * 0.5f) +
                 node->axisZ * ((hi.z + lo.z) * 0.5f);
  RightHanded(*node);
  *centroid = G;
  return true;
}

namespace {

// Side of a face's corners against the plane through G along N: +1 all
// strictly positive, -1 all strictly negative, 0 otherwise.
int Side(const CFace& f, const CVector& N, const CVector& G) {
  const float g = G.dot(N);
  int pos = 0, neg = 0;
  for (const CVertex* v : {f.v0, f.v1, f.v2}) {
    const float s = v->Stok.dot(N) - g;
    pos += s > 0;
    neg += s < 0;
  }
  return pos == 3 ? 1 : (neg == 3 ? -1 : 0);
}

CVector FaceCentre(const CFace& f) { return (f.v0->Stok + f.v1->Stok + f.v2->Stok) * (1.0f / 3.0f); }

CVector SplitAxis(const CPOB& b) {
  if (b.maxZ > b.maxX && b.maxZ > b.maxY) return b.axisZ;
  if (b.maxY > b.maxX && b.maxY > b.maxZ) return b.axisY;
  return b.axisX;
}

void Retag(CObject3D* mesh, int from, int to) {
  for (int f = 0; f < mesh->nFaces; f++)
    if (mesh->Faces[f].tag == from) mesh->Faces[f].tag = to;
}

// A half with no face gets no child (a zero box would sit at the body's
// origin); the walks answer 0 for a missing child.
bool Any(const CObject3D* mesh, int tag) {
  for (int f = 0; f < mesh->nFaces; f++)
    if (mesh->Faces[f].tag == tag && Linked(mesh->Faces[f])) return true;
  return false;
}

// Faces of `tag` for which `moves` holds get tag + 1; the count of faces
// left with `tag`.
template <class Pred>
int Mark(CObject3D* mesh, int tag, Pred&& moves) {
  int left = 0;
  for (int f = 0; f < mesh->nFaces; f++) {
    CFace& F = mesh->Faces[f];
    if (F.tag != tag) continue;
    if (Linked(F) && moves(F)) F.tag = tag + 1;
    else left++;
  }
  return left;
}

}  // namespace

CPOB* CPOBGenerator::POBFrom2(CObject3D* mesh, int tag, int depth) {
  if (tag == 0) leafCount = 0;
  CPOB* node = new CPOB();
  CVector G;
  const bool any = Fit(mesh, tag, node, &G, FitRule{});
  if (depth < 1 || !any) {
    if (any) leafCount++;
  } else {
    node->kind = POB_TREE;
    const CVector N = SplitAxis(*node);
    const int positive = Mark(mesh, tag, [&](const CFace& f) { return Side(f, N, G) != 1; });
    if (positive <= 1) {
      Retag(mesh, tag + 1, tag);
      node->kind = POB_CLOSING;
      leafCount++;
      depthLeft = depth;
    } else {
      // Left: the faces not wholly on the positive side (crossing faces go
      // to both children); right: those not wholly on the negative side.
      node->left = POBFrom2(mesh, tag + 1, depth - 1);
      Retag(mesh, tag + 1, tag);
      Mark(mesh, tag, [&](const CFace& f) { return Side(f, N, G) != -1; });
      node->right = POBFrom2(mesh, tag + 1, depth - 1);
      Retag(mesh, tag + 1, tag);
    }
  }
  if (tag == 0) node->number = leafCount;
  return node;
}

namespace {

// The box over the marked vertices (tag 1) on the frame `axes`.
struct FrameBox {
  CVector axes[3];
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  float Volume() const { return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]); }
};

FrameBox BoxOnFrame(const CObject3D* mesh, const CVector& a, const CVector& b, const CVector& c) {
  FrameBox box;
  box.axes[0] = a;
  box.axes[1] = b;
  box.axes[2] = c;
  for (int v = 0; v < mesh->nVertices; v++) {
    if (mesh->Vertices[v].tag != 1) continue;
    for (int k = 0; k < 3; k++) {
      const float p = mesh->Vertices[v].Stok.dot(box.axes[k]);
      box.lo[k] = std::min(box.lo[k], p);
      box.hi[k] = std::max(box.hi[k], p);
    }
  }
  return box;
}

// The candidate frames besides the covariance's: the unit axes, and per
// edge of the largest face of tag 0 the frame of that edge and the face's
// normal.
std::vector<FrameBox> OtherFrames(const CObject3D* mesh) {
  std::vector<FrameBox> frames = {BoxOnFrame(mesh, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})};
  const CFace* largest = nullptr;
  float area = 0;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& F = mesh->Faces[f];
    if (F.tag != 0 || !Linked(F)) continue;
    const float a = cross(F.v1->Stok - F.v0->Stok, F.v2->Stok - F.v0->Stok).Norme();
    if (a > area) area = a, largest = &F;
  }
  if (!largest) return frames;
  CVector n = cross(largest->v1->Stok - largest->v0->Stok, largest->v2->Stok - largest->v0->Stok);
  n.Normalise();
  const CVertex* corner[3] = {largest->v0, largest->v1, largest->v2};
  for (int k = 0; k < 3; k++) {
    CVector e = corner[(k + 1) % 3]->Stok - corner[k]->Stok;
    if (e.Norme() <= 0) continue;
    e.Normalise();
    CVector side = cross(n, e);
    side.Normalise();
    frames.push_back(BoxOnFrame(mesh, e, side, n));
  }
  return frames;
}

}  // namespace

CPOB* CPOBGenerator::BodyBox(CObject3D* mesh) {
  CPOB* box = POBFrom2(mesh, 0, 0);
  if (!mesh || box->kind != POB_CLOSING) return box;
  // The fit left the vertices of its faces marked. Another frame replaces
  // the covariance's only when it is clearly tighter, so that a shape the
  // covariance already fits keeps its box.
  float best = 8 * box->maxX * box->maxY * box->maxZ;
  for (const FrameBox& f : OtherFrames(mesh)) {
    if (f.hi[0] < f.lo[0] || !(f.Volume() < 0.999f * best)) continue;
    best = f.Volume();
    box->axisX = f.axes[0];
    box->axisY = f.axes[1];
    box->axisZ = f.axes[2];
    box->maxX = (f.hi[0] - f.lo[0]) * 0.5f;
    box->maxY = (f.hi[1] - f.lo[1]) * 0.5f;
    box->maxZ = (f.hi[2] - f.lo[2]) * 0.5f;
    box->minX = -box->maxX;
    box->minY = -box->maxY;
    box->minZ = -box->maxZ;
    box->centre = f.axes[0] * ((f.hi[0] + f.lo[0]) * 0.5f) + f.axes[1] * ((f.hi[1] + f.lo[1]) * 0.5f) +
                  f.axes[2] * ((f.hi[2] + f.lo[2]) * 0.5f);
    RightHanded(*box);
  }
  return box;
}

CPOB* CPOBGenerator::POBFrom2zero(CObject3D* mesh, int tag, int depth) {
  if (tag == 0) leafCount = 0;
  CPOB* node = new CPOB();
  CVector G;
  const bool any = Fit(mesh, tag, node, &G, FitRule{});
  if (depth < 1 || !any) {
    if (any) leafCount++;
  } else {
    node->kind = POB_TREE;
    const CVector N = SplitAxis(*node);
    const int rest = Mark(mesh, tag, [&](const CFace& f) { return Side(f, N, G) == 1; });
    if (rest <= 7) {
      Retag(mesh, tag + 1, tag);
      node->kind = POB_CLOSING;
      leafCount++;
      depthLeft = depth;
    } else {
      node->right = POBFrom2zero(mesh, tag + 1, depth - 1);
      Retag(mesh, tag + 1, tag);
      Mark(mesh, tag, [&](const CFace& f) { return Side(f, N, G) == -1; });
      node->left = POBFrom2zero(mesh, tag + 1, depth - 1);
      Retag(mesh, tag + 1, tag);
    }
  }
  if (tag == 0) node->number = leafCount;
  return node;
}

CPOB* CPOBGenerator::POBFrom2F(CObject3D* mesh, int tag, int depth) {
  CPOB* node = new CPOB();
  CVector G;
  const bool any = Fit(mesh, tag, node, &G, FitRule{.boundsCentre = true, .start = 10});
  if (depth < 1 || !any) {
    if (any) {
      node->number = leafCount;
      depthLeft = depth;
      leafCount++;
    }
    return node;
  }
  node->kind = POB_TREE;
  const CVector N = SplitAxis(*node);
  Mark(mesh, tag, [&](const CFace& f) { return Side(f, N, G) != 1; });
  node->left = Any(mesh, tag + 1) ? POBFrom2F(mesh, tag + 1, depth - 1) : nullptr;
  Retag(mesh, tag + 1, tag);
  Mark(mesh, tag, [&](const CFace& f) { return Side(f, N, G) != -1; });
  node->right = Any(mesh, tag + 1) ? POBFrom2F(mesh, tag + 1, depth - 1) : nullptr;
  Retag(mesh, tag + 1, tag);
  return node;
}

CPOB* CPOBGenerator::POBFrom1(CObject3D* mesh, int tag, int depth) {
  CPOB* node = new CPOB();
  CVector G;
  if (!Fit(mesh, tag, node, &G, FitRule{.unitAxes = true}) || depth < 1) return node;
  node->kind = POB_TREE;
  // Per axis, the share of faces whose centre lies above the centroid
  // against the rest of the mesh; the axis of the strictly largest share
  // splits, Z first, then Y, else X.
  const float g[3] = {G.x, G.y, G.z};
  int above[3] = {0, 0, 0};
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& F = mesh->Faces[f];
    if (F.tag != tag || !Linked(F)) continue;
    const CVector c = FaceCentre(F);
    const float p[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; k++) above[k] += p[k] > g[k];
  }
  float share[3];
  for (int k = 0; k < 3; k++) {
    const int rest = mesh->nFaces - above[k];
    share[k] = rest > 0 ? (float)above[k] / (float)rest : (float)above[k];
  }
  const int axis = share[2] > share[0] && share[2] > share[1]   ? 2
                   : share[1] > share[0] && share[1] > share[2] ? 1
                                                                : 0;
  const auto along = [axis](const CVector& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  bool off = false;  // a face off the plane, so some child gets faces
  for (int f = 0; f < mesh->nFaces && !off; f++) {
    const CFace& F = mesh->Faces[f];
    off = F.tag == tag && Linked(F) && along(FaceCentre(F)) != g[axis];
  }
  if (!off) {
    node->kind = POB_CLOSING;
    return node;
  }
  Mark(mesh, tag, [&](const CFace& f) { return along(FaceCentre(f)) > g[axis]; });
  node->left = Any(mesh, tag + 1) ? POBFrom1(mesh, tag + 1, depth - 1) : nullptr;
  Retag(mesh, tag + 1, tag);
  Mark(mesh, tag, [&](const CFace& f) { return along(FaceCentre(f)) < g[axis]; });
  node->right = Any(mesh, tag + 1) ? POBFrom1(mesh, tag + 1, depth - 1) : nullptr;
  Retag(mesh, tag + 1, tag);
  return node;
}

CPOB* CPOBGenerator::POBFromPoints(CObject3D* mesh, int tag) {
  CPOB* node = new CPOB();
  CVector G;
  Fit(mesh, tag, node, &G, FitRule{.weighted = true, .start = 10});
  return node;
}

CPOB* CPOBGenerator::POBFrom2Topo(CObject3D* mesh, int tag) {
  if (tag == 0) leafCount = 0;
  CPOB* node = new CPOB();
  CVector G;
  Fit(mesh, tag, node, &G, FitRule{.topo = true});
  return node;
}

CPOB* CPOBGenerator::POBFromEvictNT(CObject3D* mesh, int texture) {
  CPOB* node = new CPOB();
  for (int v = 0; v < mesh->nVertices; v++) mesh->Vertices[v].tag = 0;
  int n = 0;
  CVector G{0, 0, 0};
  for (int f = 0; f < mesh->nFaces; f++) {
    CFace& F = mesh->Faces[f];
    if (F.nT == texture || !Linked(F)) continue;
    for (CVertex* v : {F.v0, F.v1, F.v2}) {
      v->tag = 1;
      G += v->Calc;
    }
    n++;
  }
  if (n == 0) {
    node->InitCube(0, 0, 0);
    return node;
  }
  G = G * (1.0f / (3.0f * n));
  CMatrix M;
  M.Id();
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 3; k++) M.m[4 * j + k] = 0;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& F = mesh->Faces[f];
    if (F.nT == texture || !Linked(F)) continue;
    for (const CVertex* v : {F.v0, F.v1, F.v2}) {
      const CVector d = v->Calc - G;
      const float c[3] = {d.x, d.y, d.z};
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) M.m[4 * j + k] += c[j] * c[k] / (3.0f * n);
    }
  }
  SetAxes(node, M);
  float hi[3] = {-1000, -1000, -1000}, lo[3] = {1000, 1000, 1000};
  for (int v = 0; v < mesh->nVertices; v++) {
    if (!mesh->Vertices[v].tag) continue;
    const CVector d = mesh->Vertices[v].Calc - G;
    const float p[3] = {d.dot(node->axisX), d.dot(node->axisY), d.dot(node->axisZ)};
    for (int k = 0; k < 3; k++) {
      if (p[k] > hi[k]) hi[k] = p[k];
      if (p[k] < lo[k]) lo[k] = p[k];
    }
  }
  node->centre = G;
  node->maxX = hi[0];
  node->maxY = hi[1];
  node->maxZ = hi[2];
  node->minX = lo[0];
  node->minY = lo[1];
  node->minZ = lo[2];
  RightHanded(*node);
  return node;
}

CPOB* CPOBGenerator::POBFrom(CObject3D* mesh, int depth) {
  if (!mesh) return nullptr;
  // The refinement rewrites the source faces' tags: they are given back.
  std::vector<int> tags((size_t)(mesh->nFaces > 0 ? mesh->nFaces : 0));
  for (int f = 0; f < mesh->nFaces; f++) tags[(size_t)f] = mesh->Faces[f].tag;
  const float L = 0.05f * mesh->CalculateRadius();
  CObject3D* copy = nullptr;
  CObject3D* from = mesh;
  for (int pass = 0; pass < 5; pass++) {
    CObject3D* next = new CObject3D(from->TesselateLength4(L));
    if (copy) {
      copy->Free();
      delete copy;
    }
    copy = next;
    from = copy;
  }
  for (int f = 0; f < mesh->nFaces; f++) mesh->Faces[f].tag = tags[(size_t)f];
  for (int f = 0; f < copy->nFaces; f++) copy->Faces[f].tag = 0;
  CPOB* tree = POBFrom2(copy, 0, depth);
  copy->Free();
  delete copy;
  return tree;
}
