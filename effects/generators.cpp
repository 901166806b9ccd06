#include "effects/generators.h"

#include <cmath>

#include "effects/particles.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"

int CloudsGenerate(particules& s, const uint8_t* map, float dim, float high, int nt) {
  int placed = 0;
  for (int draws = 0; placed < CLOUD_COUNT && draws < CLOUD_DRAWS_PER_CLOUD * CLOUD_COUNT; draws++) {
    const int e = DudedIzov::alea() % 10000;
    const int f = DudedIzov::alea() % 10000;
    const int u = int(float(e) * 0.0256f), v = int(float(f) * 0.0256f);
    const uint8_t m = map[u + 256 * v];
    if (m <= 230) continue;
    const float g = float(m) / 256.0f;
    s.addClouds(8.0f * dim - float(e) * 0.0016f * dim, high, 8.0f * dim - float(f) * 0.0016f * dim, g, g, g,
                35.0f, nt);
    placed++;
  }
  return placed;
}

int GrassSamplesPerFace(const CObject3D& o) {
  const double s = double(o.XMax - o.XMin) * 0.048828125 * double(o.ZMax - o.ZMin);
  if (!(s > 0.0) || !std::isfinite(s)) return 0;
  return s > double(GRASS_MAX_PARTICLES) ? int(GRASS_MAX_PARTICLES) : int(s);
}

int GrassFaces(const CObject3D& o, int nt) {
  int n = 0;
  for (int f = 0; f < o.nFaces; f++) n += o.Faces[f].nT == nt ? 1 : 0;
  return n;
}

namespace {

CVector grass_point(const CObject3D& o, const CFace& f) {
  const int ua = DudedIzov::alea(), ub = DudedIzov::alea(), uc = DudedIzov::alea();
  const float t = float(uc % 80 + 10) * 0.01f, wb = float(ub % 80 + 10) * 0.01f, wa = float(ua % 80 + 10) * 0.01f;
  const CVector& P0 = o.Vertices[f.n0].Calc;
  const CVector& P1 = o.Vertices[f.n1].Calc;
  const CVector& P2 = o.Vertices[f.n2].Calc;
  const CVector A = P0 + (P2 - P0) * wb;
  const CVector B = P0 + (P1 - P0) * wa;
  return A * (1.0f - t) + B * t;
}

}  // namespace

int GrassGenerate(particules& s, const CObject3D& o, int nt, int ntgrass, int samples, const CVector& day,
                  const std::function<bool(const CVector&)>& occupied,
                  const std::function<bool(const CVector&)>& lit) {
  int placed = 0;
  for (int fi = 0; fi < o.nFaces; fi++) {
    const CFace& f = o.Faces[fi];
    if (f.nT != nt) continue;
    for (int k = 0; k < samples; k++) {
      CVector P = grass_point(o, f);
      int tries = 0;
      while (tries < 5 && occupied(P)) {
        P = grass_point(o, f);
        tries++;
      }
      // P and its first four replacements may be used; the fifth ends the
      // face whatever its test says.
      if (tries == 5) break;
      const CVector c = lit(P) ? day : day * 0.15f;
      s.addGrass(P.x, P.y, P.z, c.x, c.y, c.z, ntgrass);
      placed++;
    }
  }
  return placed;
}

namespace {

CMatrix placement(const CVector& coo, const CVector& rot) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot.x, rot.y, rot.z);
  M.Translation(coo.x, coo.y, coo.z);
  return M;
}

void tag_all(CObject3D& o) {
  for (int f = 0; f < o.nFaces; f++) o.Faces[f].tag = 1;
}

void emit(particules& s, const LatticeSettings& k, const CVector& p, const CVector& c) {
  switch (k.option) {
    case 0:
    case -1:
    case 1:
      s.addfire(p.x, p.y, p.z, c.x, c.y, c.z, k.nt);
      break;
    case -2:
    case 2:
      s.addfiredtblend(p.x, p.y, p.z, c.x, c.y, c.z, 1.5f, k.nt);
      break;
    case -3:
    case 3:
      s.addfiredt(p.x, p.y, p.z, c.x, c.y, c.z, 1.5f, k.nt);
      break;
    default:
      break;
  }
}

}  // namespace

int AddParticles(particules& s, CObject3D& o, float density, const LatticeSettings& k) {
  if (k.option < -3 || k.option > 3) return 0;
  int emitted = 0;
  for (int fi = 0; fi < o.nFaces; fi++) {
    const CFace& f = o.Faces[fi];
    if (f.tag == 0) continue;
    const CVector& P0 = o.Vertices[f.n0].Calc2;
    const CVector& P1 = o.Vertices[f.n1].Calc2;
    const CVector& P2 = o.Vertices[f.n2].Calc2;
    const float l1 = (P1 - P0).Norme() * density, l2 = (P2 - P0).Norme() * density;
    if (!std::isfinite(l1) || !std::isfinite(l2) || l1 > 4096.0f) continue;
    const int n = int(l1);
    const int d2 = int(l2);
    // A face whose second edge gives h = 1/0 has no usable lattice.
    if (n < 1 || d2 < 1) continue;
    const float h = 1.0f / float(d2);
    const CVector2& m0 = o.Vertices[f.n0].Map;
    const CVector2& m1 = o.Vertices[f.n1].Map;
    const CVector2& m2 = o.Vertices[f.n2].Map;
    for (int j = 0; j < n; j++) {
      const float m = float(j) / float(n);
      for (int kk = 0; kk < n; kk++) {
        const float v = float(kk) * (1.0f - m) * h;
        const CVector p = P0 + (P1 - P0) * m + (P2 - P0) * v;
        CVector c = k.colour;
        if (k.option >= 1) {
          const float u = m0.x + m * (m1.x - m0.x) + v * (m2.x - m0.x) + 256.0f;
          const float w = m0.y + m * (m1.y - m0.y) + v * (m2.y - m0.y) + 256.0f;
          CVector rgb{255, 255, 255};
          if (!k.texel || !k.texel(f, u, w, rgb)) rgb = {255, 255, 255};
          c = {k.colour.x * rgb.x / 255.0f, k.colour.y * rgb.y / 255.0f, k.colour.z * rgb.z / 255.0f};
        }
        emit(s, k, p, c);
        emitted++;
      }
    }
  }
  return emitted;
}

int AddParticlesCalc(particules& s, CObject3D& o, float density, const LatticeSettings& k) {
  tag_all(o);
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Calc2 = o.Vertices[i].Calc;
  return AddParticles(s, o, density, k);
}

int AddParticlesCooRot(particules& s, CObject3D& o, float density, const CVector& coo, const CVector& rot,
                       const LatticeSettings& k) {
  tag_all(o);
  const CMatrix M = placement(coo, rot);
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Calc2 = o.Vertices[i].Stok * M;
  return AddParticles(s, o, density, k);
}

int AddParticlesProcess(particules& s, CObject3D& o, float density, const CVector& coo, const CVector& rot,
                        const LatticeSettings& k) {
  const CMatrix M = placement(coo, rot);
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Calc2 = o.Vertices[i].Calc2 * M;
  return AddParticles(s, o, density, k);
}

int AddParticlesMorph(particules& s, CObject3D& o, float density, int key1, int key2, float t, const CVector& coo,
                      const CVector& rot, const LatticeSettings& k) {
  if (key1 < 0 || key2 < 0 || key1 >= o.nKeys || key2 >= o.nKeys || !o.Keys[key1] || !o.Keys[key2]) return 0;
  tag_all(o);
  const CMatrix M = placement(coo, rot);
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& a = o.Keys[key1][i].Stok;
    const CVector& b = o.Keys[key2][i].Stok;
    o.Vertices[i].Calc2 = (a + (b - a) * t) * M;
  }
  return AddParticles(s, o, density, k);
}
