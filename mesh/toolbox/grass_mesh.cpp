// The running-area scatter over a ground and the grass blade mesh.
#include "mesh/toolbox/grass_mesh.h"

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"

namespace {

// Past 2^24 a float count no longer drops by 1, so the walk would not end.
constexpr float kMaxFaceCount = 16777216.0f;

bool corners(const CObject3D& o, const CFace& f) {
  return f.n0 >= 0 && f.n0 < o.nVertices && f.n1 >= 0 && f.n1 < o.nVertices && f.n2 >= 0 && f.n2 < o.nVertices;
}

float unit_draw() { return float(DudedIzov::alea() % 10000) * 0.0001f; }

}  // namespace

bool ScatterOnFaces(const CObject3D& ground, const ScatterWalk& walk, std::vector<ScatterRecord>& out) {
  const size_t start = out.size();
  const bool flipNormals = walk.flipOnStateZero ? ground.Status == 0 : ground.Status != 0;
  float A = 0;
  for (int f = 0; f < ground.nFaces; f++) {
    const CFace& face = ground.Faces[f];
    if (!corners(ground, face)) continue;
    const CVertex &a = ground.Vertices[face.n0], &b = ground.Vertices[face.n1], &c = ground.Vertices[face.n2];
    const CVector V0 = a.Calc, E1 = b.Calc - V0, E2 = c.Calc - V0;
    A += cross(E1, E2).Norme() * walk.factors[0] * walk.factors[1] * walk.factors[2];
    if (!(A < kMaxFaceCount)) {
      out.resize(start);
      return false;
    }
    int k = 0;
    while (A > 1) A -= 1, k++;
    if (k == 0) continue;
    bool under = false;
    if (walk.faceTest) {
      const CVector centroid = (a.Calc + b.Calc + c.Calc) * (1.0f / 3.0f);
      under = walk.faceTest(centroid);
    }
    for (int i = 0; i < k; i++) {
      const float u = unit_draw();
      const float v = (1 - u) * unit_draw();
      const int third = walk.thirdDraw ? DudedIzov::alea() : 0;
      const CVector place = V0 + u * E1 + v * E2;
      if (!walk.keep || walk.keep(under, place, third)) {
        if (int64_t(out.size() - start) >= walk.limit) {
          out.resize(start);
          return false;
        }
        CVector n = a.NormCalc + u * (b.NormCalc - a.NormCalc) + v * (c.NormCalc - a.NormCalc);
        n.Normalise();
        if (flipNormals) n = n * -1.0f;
        out.push_back({place, n, f});
      }
      for (int d = 0; d < walk.discardAfter; d++) DudedIzov::alea();
    }
  }
  return true;
}

namespace {

struct BladeWriter {
  CObject3D* o;
  int v = 0, f = 0;

  // One double-sided quad across the blade: the front quad between P +- w T
  // and its top at + U, then the back quad a little wider and wound the
  // other way. Both take the texture inset by S from its edges.
  void quad(const CVector& P, const CVector& T, const CVector& U, float w) {
    const float S = SMALLF3;
    const CVector2 map[4] = {{1 - S, 1 - S}, {S, 1 - S}, {S, S}, {1 - S, S}};
    const float wb = w + S;
    const CVector pos[8] = {P + w * T,  P - w * T,  P - w * T + U,  P + w * T + U,
                            P - wb * T, P + wb * T, P + wb * T + U, P - wb * T + U};
    for (int k = 0; k < 8; k++) {
      o->Vertices[v + k].Stok = pos[k];
      o->Vertices[v + k].Map = map[k & 3];
    }
    o->Carre(f, v, v + 1, v + 2, v + 3);
    o->Carre(f + 2, v + 4, v + 5, v + 6, v + 7);
    v += 8, f += 4;
  }
};

}  // namespace

CObject3D* GrassBladeMesh(const std::vector<ScatterRecord>& blades, int texture, int width, int height, float aspect,
                          bool firstQuad, bool secondQuad) {
  const int64_t B = int64_t(blades.size());
  if (B > GRASS_MAX_BLADES) return nullptr;
  const bool both = firstQuad && secondQuad;
  auto* o = new CObject3D();
  o->Init(int(B * (both ? 16 : 8)), int(B * (both ? 8 : 4)));
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].nT = short(texture);
    o->Faces[f].flag = 1;
  }
  const float w0 = float(width) * 0.025f, h0 = float(height) * 0.025f;
  BladeWriter out{o};
  for (const ScatterRecord& blade : blades) {
    const float s = float(DudedIzov::alea() % 10000) * 0.000030000001f + 0.7f;
    float w = w0 * s;
    if (DudedIzov::alea() % 1000 >= 998) w *= 1.7f;
    float h = s * h0;
    if (DudedIzov::alea() % 1000 >= 998) h *= 1.7f;
    CVector T1, T2;
    T1.Base(blade.normal, 0);
    T2.Base(blade.normal, 1);
    const float angle = float(DudedIzov::alea() % 10000) * 0.00015707963f;
    CMatrix M;
    M.Id();
    M.RotationAngleVecteur(blade.normal, angle);
    T1 = T1 * M;
    T2 = T2 * M;
    const CVector U = blade.normal * (h * aspect);
    if (firstQuad) out.quad(blade.position, T1, U, w);
    if (secondQuad) out.quad(blade.position, T2, U, w);
    // With both quads off the blade keeps its room, unwritten.
    if (!firstQuad && !secondQuad) out.v += 8, out.f += 4;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Coo = o->BoundingCentered();
  o->Rot = CVector{0, 0, 0};
  naming(o->Name, "GRASS");
  o->Modified = 1;
  return o;
}

void TagQuadrantGroups(CObject3D* mesh, int group) {
  if (!mesh) return;
  if (group < 1) group = 1;
  for (int f = 0; f < mesh->nFaces; f++) {
    CFace& face = mesh->Faces[f];
    if (face.n0 < 0 || face.n0 >= mesh->nVertices || face.n1 < 0 || face.n1 >= mesh->nVertices || face.n2 < 0 ||
        face.n2 >= mesh->nVertices)
      continue;
    const CVector m = (mesh->Vertices[face.n0].Stok + mesh->Vertices[face.n1].Stok + mesh->Vertices[face.n2].Stok) *
                      (1.0f / 3.0f);
    if (m.x < 0 && m.z < 0) face.tag = 1;
    else if (m.x > 0 && m.z < 0) face.tag = 2;
    else if (m.x < 0 && m.z > 0) face.tag = 3;
    else if (m.x > 0 && m.z > 0) face.tag = 4;
  }
  for (int t = 1; t <= 4; t++) {
    for (int f = 0; f < mesh->nFaces;) {
      if (mesh->Faces[f].tag != t) {
        f++;
        continue;
      }
      const int first = f - f % group;
      const int end = first + group < mesh->nFaces ? first + group : mesh->nFaces;
      for (int g = first; g < end; g++) mesh->Faces[g].tag = t;
      f = end;
    }
  }
}
