// The tree generator. Every level's pieces are placed and appended to that
// level's accumulator; a level holds at most 50,000 vertices and faces, and
// the walk stops growing a level once it is full, so a large branching
// cannot explode the recursion.
#include "mesh/procedural/vegetal.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/procedural/metaballs.h"

namespace {


CVector unit(const CVector& v) {
  const float l = v.Norme();
  return l > 0 ? v * (1.0f / l) : CVector{0, 0, 0};
}

// The unit direction of D, by the refined reciprocal square root.
CVector direction(const CVector& D) {
  const float s = D.NormeCarree();
  if (!(s > 0)) return {0, 0, 0};
  float k = 1.0f / std::sqrt(s);
  k = k * (1.5f - 0.5f * s * k * k);
  return D * k;
}

CVector rotated(const CVector& n, float ax, float ay, float az) {
  CMatrix M;
  M.Id();
  M.RotationDegre(ax, ay, az);
  CVector out = n * M;
  // A direction: the translation row of M is zero.
  return out;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

const char* VegetalParamsFault(const CVegetalParams& p) {
  if (p.levels < 0 || p.levels > 9) return "a tree has levels outside 0 to 9";
  if (p.angle < 5) return "a tree's branching angle is below 5";
  for (float v : {p.spare, p.lengthRatio, p.radiusRatio, p.branching, p.leafSize, p.branchStart, p.arcDetail})
    if (!finite(v)) return "a tree's parameters are not finite";
  if (!p.random || p.random->count <= 0) return "a tree has no random sequence";
  return nullptr;
}

namespace {

void delete_mesh(CObject3D* m) {
  m->Free();
  delete m;
}

}  // namespace

CVegetal::~CVegetal() {
  clean();
  if (boundsObject) delete_mesh(boundsObject);
}

void CVegetal::clean() {
  for (int j = 0; j < VEGETAL_LEVELS; j++) {
    owners[j].reset();
    meshes[j] = nullptr;
    bufferOwners[j].reset();
    buffers[j] = nullptr;
  }
  for (CGenerator*& g : generators) {
    delete g;
    g = nullptr;
  }
  delete metaballs;
  metaballs = nullptr;
  cloneFlag = 0;
  faceTotal = vertexTotal = 0;
}

bool CVegetal::full(int level) const {
  const CGenerator* g = generators[level];
  return !g || g->nFaces >= g->maxFaces || g->nVertices >= g->maxVertices;
}

void CVegetal::card(int level, const CVector& at, const CVector& axis) {
  if (full(level)) return;
  for (float sign : {1.0f, -1.0f}) {
    CObject3D o;
    o.Plane(params->leafSize);
    for (int v = 0; v < o.nVertices; v++) {
      o.Vertices[v].Map.x *= 0.1f;
      o.Vertices[v].Map.y *= 0.1f;
    }
    const CVector a = axis * sign;
    CMatrix M, MR;
    M.Id();
    M.Orientation_y(at, a);
    MR.Id();
    MR.Orientation_y({0, 0, 0}, a);
    o.Calculate(&M, &MR);
    generators[level]->AddCalc(&o);
    o.Free();
  }
}

void CVegetal::tube(int level, const CVector& at, const CVector& axis, float len, float rTip, float rBase, int sides,
                    bool flared) {
  if (full(level)) return;
  CObject3D o;
  if (flared) o.CorDeChassevoid(len, rTip, rBase, sides);
  else o.Cylindre3void(len, rTip, rBase, sides);
  CMatrix M, MR;
  M.Id();
  M.Orientation_z(at, axis);
  MR.Id();
  MR.Orientation_z({0, 0, 0}, axis);
  o.Calculate(&M, &MR);
  generators[level]->AddCalc(&o);
  o.Free();
}

void CVegetal::wood_meta(int level, const CVector& P, const CVector& N, float len, float r, float rf) {
  CRandomManager& rnd = *params->random;
  const int saved = rnd.index;
  const int L = params->levels;
  const float o = level == 0 ? 0.5f : 0.7f;
  const int m = 2 * L + 1 > 1 ? 2 * L + 1 : 1;
  const float lv = (float)(L - level);
  const int a5 = params->angle / 5;
  auto jitter = [&] {
    const float x = (float)rnd.getRand(a5), y = (float)rnd.getRand(a5), z = (float)rnd.getRand(a5);
    return unit({x, y, z});
  };
  CMetaballs& mb = *metaballs;
  if (level >= 1 && params->arcDetail > 0) {
    const float u = 10 * params->arcDetail + 1;
    const float o2 = o / (3.5f * params->arcDetail + 0.35f);
    const float a = (2 * level + 5) * r;
    CVector b;
    b.Base(N, 0);
    for (int n = 1; (float)(n - 1) < u && n < 1000; n++) {
      const float t0 = (float)(n - 1) / u, t1 = (float)n / u;
      for (int s = 0; s < m; s++) {
        const CVector j0 = jitter(), j1 = jitter();
        const CVector S = P + N * (1.5f * len * t0) + b * (a * std::sin(PI * t0)) + j0 * (0.5f * r * o2 * lv);
        const CVector T = P + N * (1.5f * len * t1) + b * (a * std::sin(PI * t1)) + j1 * (0.35f * rf * o2 * lv);
        mb.AddMetaballTube(S, T, 0.13f * r * o2, 0.13f * rf * o2);
      }
    }
    rnd.index = saved;
    return;
  }
  if (level == 0) {
    const float X = params->lengthRatio * 2 * (2 * L + 1) + 2;
    if (X > 0) {
      const int K = (int)std::ceil(X);
      for (int k = 0; k < K && k < 10000; k++) {
        const CVector j = jitter();
        const uint32_t v = rnd.getRaw10();
        const float h = std::fmin(std::fmax((float)(v % 100) * 0.01f, 0.2f), 1.0f) * len;
        mb.AddMetaball(P + N * h + j * (1.5f * r), 0.3f * r);
      }
    }
    static const int HEADINGS[10] = {0, 67, 125, 245, 133, 14, 177, 329, 276, 89};
    for (int k = 0; k < 4 * L; k++) {
      const float alpha = (float)HEADINGS[rnd.getRaw10() % 10] * PI / 180.0f;
      const float g = (float)(rnd.getRaw10() % 200 + 20) * 0.02f * rf;
      const CVector S = P + CVector{0, -2 * rf, 0};
      mb.AddMetaballTube(S, S + CVector{std::cos(alpha), g, std::sin(alpha)} * (6 * rf), 0.78f * rf, 0.52f * rf);
    }
  }
  const float q = level == 0 ? 0.5f : 0.7f;
  const float g0 = level == 0 ? 0.35f * (float)L : 0.5f * lv;
  const float e = level == 0 ? len : 1.5f * len;
  for (int s = 0; s < m; s++) {
    const CVector j0 = jitter(), j1 = jitter();
    const CVector S = P + j0 * (g0 * r * q);
    const CVector T = P + N * e + j1 * (lv * 0.35f * rf * q);
    if (level == 0) mb.AddMetaballTube(S, T, 0.208f * r, 0.065f * rf);
    else mb.AddMetaballTube(S, T, 0.091f * r, 0.091f * rf);
  }
  rnd.index = saved;
}

void CVegetal::recurs(int level, CVector P, CVector D, float len) {
  const CVegetalParams& p = *params;
  CRandomManager& rnd = *p.random;
  const int L = p.levels;
  const CVector N = direction(D);
  const float r = p.radiusRatio * len, rf = p.lengthRatio * r;
  const CVector K = P + N * (len * 0.5f);
  if (level == L) {
    card(L, K, N);
    return;
  }
  const bool coarse = variant == 1 && !metaballs;
  const bool bare = coarse && level == L - 1;  // the coarse copy's last branch level
  if (!bare) {
    if (level < p.woodLevels) {
      if (metaballs) {
        wood_meta(level, P, N, len, r, rf);
      } else {
        int s = (p.sides - level) / 2;
        if (s < 3 || coarse) s = 3;
        tube(level, K, N, len, rf, level == 0 ? (coarse ? 2.4f : 2.0f) * r : r, s, level == 0);
      }
    } else {
      card(level, K, N);
      card(level, K, {N.y, N.z, N.x});
      card(level, K, {N.z, N.x, N.y});
    }
  }
  const int k = (int)(level == L - 1 ? p.branching * 2 : p.branching * 5);
  const int skip = coarse ? 6 : 4;
  for (int i = 0; i <= k; i++) {
    // A full child level takes no more branches.
    if (full(level + 1)) break;
    const float t = (float)(rnd.getRand() % 100) * 0.01f;
    const float d = ((1 - t) * p.branchStart + t) * len;
    const CVector Q = P + N * d;
    const float ax = (float)rnd.getRand(p.angle), ay = (float)rnd.getRand(p.angle), az = (float)rnd.getRand(p.angle);
    const CVector child = rotated(N, ax, ay, az);
    if (level < L - 1) recurs(level + 1, Q, child, p.lengthRatio * len);
    else if (i % skip != 0 && p.leafSize > 0) recurs(level + 1, Q, child, p.lengthRatio * len);
  }
  const CVector T = P + N * len;
  const int a5 = p.angle / 5;
  const float bx = (float)rnd.getRand(a5), by = (float)rnd.getRand(a5), bz = (float)rnd.getRand(a5);
  if (level == L - 1 && p.leafSize > 0) recurs(L, T, rotated(N, bx, by, bz), p.lengthRatio * len);
}

bool CVegetal::gen(CVegetalParams* p, float trunk, int seed, int v) {
  if (!p || VegetalParamsFault(*p) || !finite(trunk)) return false;
  clean();
  params = p;
  length = trunk;
  BoxReady = 0;
  variant = v;
  p->random->init(seed);
  // The three-sided trunk horn of the coarse copy draws its ragged bell
  // from the platform's generator: seeded here, the same record and seed
  // give the same tree on every run.
  srand((unsigned)seed);
  faceTotal = vertexTotal = 0;
  const int L = p->levels;
  // The branches and leaves go to levels 0 to L alone: the pools of the
  // levels above (tens of megabytes, zeroed page by page) were never used.
  for (int j = 0; j <= L; j++) generators[j] = new CGenerator(VEGETAL_LEVEL_CAP, VEGETAL_LEVEL_CAP);
  const CVector start{0, 0, 0};
  CVector dir{SMALLF, -1, 0};
  dir.Normalise();
  if (metaballTrunk) {
    metaballs = new CMetaballs();
    metaballs->nBalls = metaballs->nTubes = 0;
    metaballs->centring = metaballs->useVB = metaballs->normalMapping = 0;
    recurs(0, start, dir, trunk);
    metaballs->SetEquipotentielle(3.8f, 0.0001f);
    metaballs->step = v == 1 ? 0.45f : 0.23f;
    if (metaballs->Calculate() > 0 && metaballs->mesh.nFaces > 0) {
      CObject3D& m = metaballs->mesh;
      for (int f = 0; f < m.nFaces; f++) {
        const CFace& F = m.Faces[f];
        const float y0 = m.Vertices[F.n0].Stok.y, y1 = m.Vertices[F.n1].Stok.y, y2 = m.Vertices[F.n2].Stok.y;
        m.Faces[f].tag = (y0 < -SMALLF2 || y1 < -SMALLF2 || y2 < -SMALLF2) ? 1 : 0;
      }
      meshes[0] = m.DuplicateSelected2(1);
    }
    delete metaballs;
    metaballs = nullptr;
  } else {
    recurs(0, start, dir, trunk);
  }
  for (int j = 0; j <= L; j++) {
    if (!meshes[j]) meshes[j] = generators[j]->pResObjet();
    if (meshes[j]) owners[j].reset(meshes[j], delete_mesh);
    CObject3D* m = meshes[j];
    if (!m) continue;
    for (int i = 0; i < m->nVertices; i++) m->Vertices[i].SetDiffuse(1, 1, 1, 1);
    faceTotal += m->nFaces;
    vertexTotal += m->nVertices;
  }
  if (mode == 1) {
    float minY = 1e30f, maxY = -1e30f;
    for (int j = 0; j <= L; j++)
      for (int i = 0; meshes[j] && i < meshes[j]->nVertices; i++) {
        minY = std::fmin(minY, meshes[j]->Vertices[i].Stok.y);
        maxY = std::fmax(maxY, meshes[j]->Vertices[i].Stok.y);
      }
    const float span = maxY - minY;
    for (int j = 0; j <= L; j++)
      for (int i = 0; meshes[j] && i < meshes[j]->nVertices; i++) {
        CVertex& vx = meshes[j]->Vertices[i];
        float t = span > 0 ? (vx.Stok.y - minY) / span : 0.5f;
        t = std::fmin(std::fmax(t, SMALLF), 1 - SMALLF);
        float w = 1.5f * std::exp(0.333f * std::log(t)) - 0.5f;
        w = std::fmin(std::fmax(w, SMALLF), 1 - SMALLF);
        vx.Diffuse.r = w;
        vx.Diffuse.g = 1 - w;
      }
  }
  for (int j = 0; j <= L; j++)
    if (meshes[j] && meshes[j]->nFaces > 0) meshes[j]->CalculateNormals(-1);
  for (CGenerator*& g : generators) {
    delete g;
    g = nullptr;
  }
  boxMin.Init(10000, 10000, 10000);
  boxMax.Init(-10000, -10000, -10000);
  leafBoxMin = boxMin;
  leafBoxMax = boxMax;
  for (int j = 0; j <= L; j++)
    for (int i = 0; meshes[j] && i < meshes[j]->nVertices; i++) {
      const CVector& q = meshes[j]->Vertices[i].Stok;
      auto grow = [&](CVector& lo, CVector& hi) {
        lo.Init(std::fmin(lo.x, q.x), std::fmin(lo.y, q.y), std::fmin(lo.z, q.z));
        hi.Init(std::fmax(hi.x, q.x), std::fmax(hi.y, q.y), std::fmax(hi.z, q.z));
      };
      grow(boxMin, boxMax);
      if (j == L) grow(leafBoxMin, leafBoxMax);
    }
  return true;
}

int CVegetal::isClone(const CVegetalParams* a, float lengthA, const CVegetalParams* b, float lengthB) {
  if (!a || !b) return 0;
  return a->levels == b->levels && a->angle == b->angle && a->spare == b->spare && a->branching == b->branching &&
                 a->sides == b->sides && a->branchStart == b->branchStart && a->lengthRatio == b->lengthRatio &&
                 a->leafSize == b->leafSize && a->radiusRatio == b->radiusRatio && lengthA == lengthB &&
                 a->woodLevels == b->woodLevels && a->arcDetail == b->arcDetail
             ? 1
             : 0;
}

void CVegetal::clone(CVegetalParams* p, const CVegetal* source) {
  if (!source || source == this) return;
  clean();
  params = p;
  cloneFlag = 1;
  length = source->length;
  for (int j = 0; j < VEGETAL_LEVELS; j++) {
    owners[j] = source->owners[j];
    meshes[j] = source->meshes[j];
    bufferOwners[j] = source->bufferOwners[j];
    buffers[j] = source->buffers[j];
    textures[j] = source->textures[j];
    bumps[j] = source->bumps[j];
  }
  leafBoxMin = source->leafBoxMin;
  leafBoxMax = source->leafBoxMax;
  boxMin = source->boxMin;
  boxMax = source->boxMax;
}

void CVegetal::setTex(int t0, int t1, int t2, int t3, int t4) {
  const int t[5] = {t0, t1, t2, t3, t4};
  for (int j = 0; j < 5; j++) textures[j] = t[j];
}

void CVegetal::setBump(int b0, int b1, int b2, int b3, int b4) {
  const int b[5] = {b0, b1, b2, b3, b4};
  for (int j = 0; j < 5; j++) bumps[j] = b[j];
}

void CVegetal::freeUnusefullStuffs() {
  const int L = params ? params->levels : VEGETAL_LEVELS - 1;
  for (int j = 0; j <= L && j < VEGETAL_LEVELS; j++) {
    owners[j].reset();
    meshes[j] = nullptr;
  }
  if (boundsObject) delete_mesh(boundsObject);
  boundsObject = nullptr;
}
