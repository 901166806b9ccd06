#include "editor/cloth.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/edgelist.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/software/software_renderer.h"
#include "scene/classQOR.h"

CSoftwareRenderer SoftRender;
CMatrix Mobj;
ClothBody ClothBodyBox;

namespace {

constexpr float kGravity = 0.1962f;
constexpr float kStep = 0.1f;
constexpr float kFeedback = 3.0f;
constexpr int kSubSteps = 4, kPasses = 4;
constexpr float kSteep = 0.1f;
constexpr float kNear = 100000.0f, kFar = -100000.0f;
constexpr float kCross = 0.02f;
constexpr float kNodeFar = 100000000.0f;
constexpr int kBiasOn = 8;

// Marks by mesh identity: a new mesh at the same address starts clean.
std::unordered_map<uint64_t, std::vector<uint8_t>> cloth_marks;

struct Wearer {
  CObject3D* body = nullptr;
  CTree* tree = nullptr;
};

Wearer wearer_of(QOR& scene, const CObject3D& cloth) {
  const int w = cloth.Attribut4;
  if (w < 0 || w >= QOR_MAX_OBJECTS || w >= scene.nbWorldObjects) return {};
  CObject3D* body = scene.WorldObjects[w];
  CTree* tree = scene.WorldTrees[w];
  if (!body || !tree || tree->active != 1 || !tree->matrices) return {};
  return {body, tree};
}

bool corners_ok(const CObject3D& o, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < o.nVertices && f.n1 < o.nVertices && f.n2 < o.nVertices;
}

// BodyGrid coordinates of (x, y) over the body box.
struct BodyGrid {
  CVector min, max;
  float G, H;
  CVector2 at(float x, float y) const {
    return {(x - min.x) * G / (max.x - min.x), (y - min.y) * H / (max.y - min.y)};
  }
  float back_x(float g) const { return min.x + g * (max.x - min.x) / G; }
  float back_y(float g) const { return min.y + g * (max.y - min.y) / H; }
};

void ensure_surfaces() {
  if (SoftRender.surfaces[0] && SoftRender.surfaces[1]) return;
  SoftRender.Free();
  SoftRender.SetScreen(CLOTH_GRID, CLOTH_GRID);
  SoftRender.AddSurface();
  SoftRender.AddSurface();
}

// The body posed by its bones into Calc and NormCalc, its box, and the two
// depth grids.
BodyGrid build_body(const Wearer& w) {
  CTree& t = *w.tree;
  CObject3D& b = *w.body;
  t.MatrixPalette();
  CVector lo{1000000, 1000000, 1000000}, hi{-1000000, -1000000, -1000000};
  for (int i = 0; i < b.nVertices; i++) {
    CVertex& v = b.Vertices[i];
    uint16_t bones[4];
    UnpackBones(v.Map2, bones);
    const float wt[2] = {v.Diffuse.r, v.Diffuse.g};
    CVector p{0, 0, 0}, n{0, 0, 0};
    for (int k = 0; k < 2; k++) {
      // A bone index past the tree's matrices adds nothing.
      if (bones[k] >= t.nbMatrices) continue;
      const CMatrix& M = t.matrices[bones[k]];
      p = p + (v.Stok * M) * wt[k];
      n = n + Rotated(v.Norm, M) * wt[k];
    }
    v.Calc = p;
    v.NormCalc = n;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  for (int i = 0; i < b.nFaces; i++) {
    CFace& f = b.Faces[i];
    if (!corners_ok(b, f)) continue;
    CVector s = b.Vertices[f.n0].NormCalc + b.Vertices[f.n1].NormCalc + b.Vertices[f.n2].NormCalc;
    s.Normalise();
    f.NormCalc = s * -1.0f;
  }
  ClothBodyBox.min = lo;
  ClothBodyBox.max = hi;
  ensure_surfaces();
  BodyGrid g{lo, hi, float(SoftRender.width), float(SoftRender.height)};
  for (int target = 0; target < 2; target++) {
    SoftRender.SetRenderTarget(target);
    SoftRender.SetParams(SOFT_PARAM_DEPTH, target);
    SoftRender.Clear(0, target == 0 ? kNear : kFar);
    for (int i = 0; i < b.nFaces; i++) {
      const CFace& f = b.Faces[i];
      if (!corners_ok(b, f)) continue;
      const CVector& a = b.Vertices[f.n0].Calc;
      const CVector& c1 = b.Vertices[f.n1].Calc;
      const CVector& c2 = b.Vertices[f.n2].Calc;
      const float z = (a.z + c1.z + c2.z) / 3.0f;
      const CVector2 p0 = g.at(a.x, a.y), p1 = g.at(c1.x, c1.y), p2 = g.at(c2.x, c2.y);
      if (target == 0) SoftRender.Flat(p0, p2, p1, i, z);
      else SoftRender.Flat(p0, p1, p2, i, z);
    }
  }
  return g;
}

// The cells of the two grids, read as the rasteriser's GetZ and GetValue
// read them (0 outside the grid or without the surface). The collision
// reads three cells a corner; it leaves the rasteriser's target where the
// reads one by one through it would.
struct GridCells {
  const SoftPixel* surface[2] = {SoftRender.surfaces[0], SoftRender.surfaces[1]};
  int width = SoftRender.width, height = SoftRender.height;
  int last = -1;
  const SoftPixel* at(int target, int x, int y) {
    last = target;
    if (!surface[target] || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &surface[target][size_t(y) * size_t(width) + size_t(x)];
  }
  float depth(int target, int x, int y) {
    const SoftPixel* p = at(target, x, y);
    return p ? p->z : 0;
  }
  uint32_t value(int target, int x, int y) {
    const SoftPixel* p = at(target, x, y);
    return p ? p->value : 0;
  }
  ~GridCells() {
    if (last >= 0) SoftRender.SetRenderTarget(last);
  }
};

// The attachment matrix: the bone matrix of the node nearest to the mean of
// the pinned vertices. The identity without a pinned vertex or a node
// nearer than 100,000,000.
CMatrix attachment(const CObject3D& cloth, const Wearer& w) {
  CMatrix A;
  A.Id();
  CVector P{0, 0, 0};
  int pins = 0;
  for (int i = 0; i < cloth.nVertices; i++)
    if (cloth.Vertices[i].Fixed != 0) P = P + cloth.Vertices[i].Stok, pins++;
  if (pins == 0 || !w.tree->root) return A;
  P = P * (1.0f / float(pins));
  int count = 0;
  w.tree->GetNbEntries(w.tree->root, &count);
  float best = kNodeFar;
  int kept = -1;
  CVector at{0, 0, 0};
  for (int k = 0; k < count && k < w.tree->nbMatrices; k++) {
    CNode* node = nullptr;
    w.tree->GetNodeById(w.tree->root, &node, k);
    if (!node) continue;
    const CVector q = node->pivot * w.tree->matrices[k];
    const float d = (q - P).Norme();
    if (d < best) best = d, kept = k, at = q;
  }
  if (kept < 0) return A;
  A = w.tree->matrices[kept];
  Render.SetParams(PARAM_DEPTH, 0);
  const CVector axes[3] = {{kCross, 0, 0}, {0, kCross, 0}, {0, 0, kCross}};
  for (const CVector& e : axes) Render.Line(at - e, at + e, 0, 1, 1);
  Render.SetParams(PARAM_DEPTH, 1);
  return A;
}

void pin(CObject3D& cloth, const CMatrix& A) {
  for (int i = 0; i < cloth.nVertices; i++)
    if (cloth.Vertices[i].Fixed != 0) cloth.Vertices[i].Stok = cloth.Vertices[i].Calc2 * A;
}

void collide(CObject3D& cloth, const Wearer& w, const BodyGrid& g, std::vector<uint8_t>& marks) {
  GridCells cells;
  for (int i = 0; i < cloth.nFaces; i++) {
    CFace& f = cloth.Faces[i];
    marks[size_t(i)] = 0;
    if (!corners_ok(cloth, f)) continue;
    CVertex* v[3] = {&cloth.Vertices[f.n0], &cloth.Vertices[f.n1], &cloth.Vertices[f.n2]};
    const int index[3] = {f.n0, f.n1, f.n2};
    CVector2 s[3];
    for (int c = 0; c < 3; c++) s[c] = g.at(v[c]->Stok.x, v[c]->Stok.y);
    const float o = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
    for (int c = 0; c < 3; c++) {
      const int x = trunc_to_int32(s[c].x), y = trunc_to_int32(s[c].y);
      const float z = v[c]->Stok.z;
      const float zf = cells.depth(0, x, y), zb = cells.depth(1, x, y);
      if (!(zf < z && z < zb) || v[c]->Fixed != 0) continue;
      const uint32_t F = cells.value(o < 0 ? 1 : 0, x, y);
      const bool flat = F < uint32_t(w.body->nFaces) && std::fabs(w.body->Faces[F].NormCalc.z) >= kSteep;
      if (!flat) {
        marks[size_t(i)] = 1;
        if (c < 2) continue;
      }
      v[c]->Stok = {g.back_x(s[c].x), g.back_y(s[c].y), o >= 0 ? zf : zb};
      cloth.Velocities[index[c]] = {0, 0, 0};
    }
  }
}

void relax(CObject3D& cloth, const CMatrix& A) {
  EdgeList* edges = cloth.Edges;
  if (!edges || !edges->Items) return;
  const int n = cloth.nVertices;
  for (int pass = 0; pass < kPasses; pass++) {
    for (int e = 0; e < edges->nItems; e++) {
      const EdgeListItem& it = edges->Items[e];
      if (it.a < 0 || it.b < 0 || it.a >= n || it.b >= n) continue;
      CVertex& va = cloth.Vertices[it.a];
      CVertex& vb = cloth.Vertices[it.b];
      const CVector d = vb.Stok - va.Stok;
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);  // Norme, inlined
      if (!(std::fabs(len - it.RestLength) > SMALLF)) continue;
      const CVector mid = (va.Stok + vb.Stok) * 0.5f;
      const CVector u = len > 0 ? d * (1.0f / len) : CVector{0, 0, 0};
      const float L = it.RestLength;
      if (va.Fixed != 0) {
        va.Stok = (va.Stok + va.Calc2 * A) * 0.5f;
      } else {
        const CVector moved = (va.Stok + mid - u * (L / 2)) * 0.5f;
        cloth.Velocities[it.a] = cloth.Velocities[it.a] + (moved - va.Stok) * kFeedback;
        va.Stok = moved;
      }
      if (vb.Fixed != 0) {
        vb.Stok = (vb.Stok + vb.Calc2 * A) * 0.5f;
      } else {
        const CVector moved = (vb.Stok + mid + u * (L / 2)) * 0.5f;
        cloth.Velocities[it.b] = cloth.Velocities[it.b] + (moved - vb.Stok) * kFeedback;
        vb.Stok = moved;
      }
    }
  }
}

void draw(CObject3D& cloth, const std::vector<uint8_t>& marks) {
  Mobj.Id();
  Mobj.Translation(cloth.Coo.x, cloth.Coo.y, cloth.Coo.z);
  Render.LoadWorldMatrix(Mobj);
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_DEPTH_BIAS, kBiasOn);
  if (cloth.nFaces > 0 && cloth.Faces) {
    cloth.CalculateNormals(-1);
    // The shaded faces are drawn together, in face order.
    std::vector<CFace*> shown;
    shown.reserve(size_t(cloth.nFaces));
    for (int i = 0; i < cloth.nFaces; i++) {
      CFace& f = cloth.Faces[i];
      if (!corners_ok(cloth, f) || !f.v0 || !f.v1 || !f.v2) continue;
      float w = f.Norm.x + 0.3f * f.Norm.y + 0.5f * f.Norm.z;
      w = w < 0.3f ? 0.3f : (w > 1.0f ? 1.0f : w);
      if (!(w == w)) w = 0.3f;
      const bool marked = size_t(i) < marks.size() && marks[size_t(i)] != 0;
      f.Diffuse = marked ? CRGBA{w, 0, 0, 1} : CRGBA{w, w, w, 1};
      shown.push_back(&f);
    }
    if (!shown.empty()) {
      Render.SetTexture(0);
      Render.Tri_MappingStok(shown.data(), int(shown.size()));
    }
  }
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
}

}  // namespace

const std::vector<uint8_t>& ClothContactMarks(const CObject3D* cloth) {
  static const std::vector<uint8_t> none;
  if (!cloth) return none;
  auto it = cloth_marks.find(cloth->Serial);
  return it == cloth_marks.end() ? none : it->second;
}

void ForgetClothMarks(const CObject3D* cloth) {
  if (cloth) cloth_marks.erase(cloth->Serial);
}

void do_clothing(QOR& scene, CObject3D* cloth) {
  Render.SetParams(PARAM_CULL, 0);
  if (!cloth || !cloth->Vertices || cloth->nVertices <= 0 || !cloth->Velocities || !cloth->Forces) return;
  CObject3D& c = *cloth;
  const Wearer w = wearer_of(scene, c);
  BodyGrid g{};
  std::vector<uint8_t>* marks = nullptr;
  if (w.body) {
    g = build_body(w);
    marks = &cloth_marks[c.Serial];
    marks->resize(size_t(c.nFaces > 0 ? c.nFaces : 0), 0);
  }
  for (int step = 0; step < kSubSteps; step++) {
    for (int i = 0; i < c.nVertices; i++)
      c.Forces[i] = c.Vertices[i].Fixed == 0 ? CVector{0, kGravity, 0} : CVector{0, 0, 0};
    CMatrix A;
    A.Id();
    if (w.body) A = attachment(c, w);
    pin(c, A);
    if (w.body && c.Faces) collide(c, w, g, *marks);
    for (int i = 0; i < c.nVertices; i++) {
      c.Velocities[i] = c.Velocities[i] + c.Forces[i] * kStep;
      c.Vertices[i].Stok = c.Vertices[i].Stok + c.Velocities[i] * kStep;
    }
    relax(c, A);
    pin(c, A);
  }
  draw(c, marks ? *marks : ClothContactMarks(cloth));
}
