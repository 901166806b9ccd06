// The shadow trees of the scene's lights and of the sun. The geometry that
// can shadow a light is gathered into the build accumulator; the faces that
// turn away from the light are the occluders. They are grouped into
// coplanar regions, each region cut into batches of at most six faces, the
// silhouette of a batch traced into closed loops, and every loop segment
// swept away from the light into a side of the shadow volume. One batch
// makes one tree.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/bsp/bsplight.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/vegetal.h"

namespace {

constexpr int kBatchFaces = 6;
constexpr float kHolderSearch = 10000000.0f;

// A silhouette edge of one batch.
struct LightEdge {
  CVector start, end;
  int neighbour;
  int startIndex, endIndex;
  int used;
};

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }

const CObject3D* qor_world_at(const QOR& s, int i) {
  return i >= 0 && i < world_count(s) ? s.WorldObjects[i] : nullptr;
}

bool strictly_inside(const CObject3D* o, const CVector& p) {
  return p.x > o->XMin && p.x < o->XMax && p.y > o->YMin && p.y < o->YMax && p.z > o->ZMin && p.z < o->ZMax;
}

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

int neighbour(const CGenerator* g, const CFace& f, int e) {
  const int n = e == 0 ? f.nf01 : e == 1 ? f.nf12 : f.nf20;
  return n >= 0 && n < g->nFaces ? n : -1;
}

void free_edges(CList<void*>& edges) {
  for (edges.cursor = edges.first; edges.cursor; edges.cursor = edges.cursor->next)
    delete static_cast<LightEdge*>(edges.cursor->data);
  edges.Free();
}

void free_groups(CList<CTriangles>* list) {
  for (list->cursor = list->first; list->cursor; list->cursor = list->cursor->next)
    list->cursor->data.triangles.Free();
  list->Free();
}

// The world object holding a light at L: an empty room whose box holds
// it, else an exterior object touching a room whose box holds it, else
// the nearest object with faces; -1 when no object qualifies.
int light_holder(QOR& s, const CVector& L) {
  const int n = world_count(s);
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (o && o->Status == VOLUME_EMPTY && strictly_inside(o, L)) return i;
  }
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || o->Status != VOLUME_EXTERIOR || o->nFaces <= 0 || !strictly_inside(o, L)) continue;
    const int links = std::min<int>(s.WorldLinkCounts[i], QOR_WORLD_LINKS);
    for (int k = 0; k < links; k++) {
      const CObject3D* g = qor_world_at(s, s.WorldLinks[i][k]);
      if (g && g->Status == VOLUME_EMPTY) return i;
    }
  }
  int best = -1;
  float distance = kHolderSearch;
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || o->nFaces <= 0) continue;
    const float d = (o->Coo - L).Norme();
    if (d < distance) distance = d, best = i;
  }
  return best;
}

// Chains the free edges into closed loops and appends, for each segment
// of a loop of three points or more, the side of the shadow volume it
// casts: away from the light at L, or along the sun direction S.
void trace_loops(const std::vector<LightEdge*>& edges, CList<CTriangles>* list, const CVector* L, const CVector& S) {
  auto first_free = [&]() -> LightEdge* {
    for (LightEdge* e : edges)
      if (!e->used) return e;
    return nullptr;
  };
  std::vector<CVector> points;
  for (LightEdge* e0 = first_free(); e0; e0 = first_free()) {
    points.assign(1, e0->start);
    int end = e0->endIndex;
    for (;;) {
      LightEdge* next = nullptr;
      for (LightEdge* e : edges)
        if (!e->used && e->startIndex == end) {
          next = e;
          break;
        }
      if (!next) {
        e0->used = 1;
        points.clear();
        break;
      }
      if (next == e0) {
        e0->used = 1;
        break;
      }
      next->used = 1;
      points.push_back(next->start);
      end = next->endIndex;
    }
    const size_t n = points.size();
    if (n < 3) continue;
    for (size_t i = 0; i < n; i++) {
      const CVector a = points[i], b = points[(i + 1) % n];
      CTriangles* side = list->InsertLast();
      CVector a2, b2;
      if (L) {
        a2 = a + unit(a - *L);
        b2 = b + unit(b - *L);
        side->normal = unit(cross(b - *L, a - *L));
      } else {
        a2 = a + S;
        b2 = b + S;
        side->normal = unit(cross(b2 - a, S));
      }
      side->triangles.Add(CTriangle{a, a2, b2});
      side->triangles.Add(CTriangle{a, b2, b});
      side->point = a;
      side->tag = 1;
    }
  }
}

std::vector<LightEdge*> edge_records(CList<void*>& edges) {
  std::vector<LightEdge*> all;
  for (edges.cursor = edges.first; edges.cursor; edges.cursor = edges.cursor->next)
    all.push_back(static_cast<LightEdge*>(edges.cursor->data));
  return all;
}

// Regions, batches, silhouettes and trees over the accumulated faces whose
// facing tags are set. light is the point light, or null for the sun.
void build_trees(QOR& s, CGenerator* g, CBSPLight* bsp, const CVector* light, bool add) {
  g->SetTopo();
  CList<void*>& edges = s.LightPortions[0];
  CVector origin{0, 0, 0};
  for (int r = 2;; r++) {
    int seed = -1;
    for (int i = 0; i < g->nFaces && seed < 0; i++)
      if (g->Faces[i].tag == 0) seed = i;
    if (seed < 0) break;
    g->TagCoplanarFacesTopo(seed, seed, r);
    g->Faces[seed].tag = r;
    for (int i = 0; i < g->nFaces; i++) g->Faces[i].tag2 = 0;
    for (int k = 1;; k++) {
      int m = 0;
      for (int i = 0; i < g->nFaces && m < kBatchFaces; i++) {
        CFace& f = g->Faces[i];
        if (f.tag == r && f.tag2 == 0) f.tag2 = short(k), m++;
      }
      if (m == 0) break;
      for (int i = 0; i < g->nFaces; i++) {
        const CFace& f = g->Faces[i];
        if (f.tag2 != k) continue;
        const int corner[3] = {f.n0, f.n1, f.n2};
        for (int e = 0; e < 3; e++) {
          const int nb = neighbour(g, f, e);
          if (nb >= 0 && g->Faces[nb].tag2 == k) continue;
          const int a = corner[e], b = corner[(e + 1) % 3];
          edges.Add(new LightEdge{g->Vertices[a].Stok, g->Vertices[b].Stok, nb, a, b, 0});
        }
      }
      CList<CTriangles> list;
      if (light) qor_lighting::AddPortion(s, &list, *light);
      else qor_lighting::AddPortionDirectionnal(s, &list);
      if (list.count >= 3) {
        CTriangles* occ = list.InsertLast();
        const CVector* normal = nullptr;
        const CFace* firstFace = nullptr;
        for (int i = 0; i < g->nFaces; i++) {
          const CFace& f = g->Faces[i];
          if (f.tag2 != k) continue;
          if (!firstFace) firstFace = &f;
          occ->triangles.Add(CTriangle{g->Vertices[f.n0].Stok, g->Vertices[f.n1].Stok, g->Vertices[f.n2].Stok});
          if (f.Norm.Norme() > 0.5f) normal = &f.Norm;
        }
        occ->tag = 0;
        if (normal) occ->normal = *normal;
        if (firstFace) occ->point = g->Vertices[firstFace->n0].Stok;
        if (add && normal) bsp->Add(&list, light ? const_cast<CVector&>(*light) : origin);
      }
      free_groups(&list);
      free_edges(edges);
    }
  }
}

}  // namespace

CGenerator*& EnsureLightGenerator(QOR& s, long long vertices, long long faces) {
  CGenerator*& g = s.LightGenerator[0];
  const long long nv = std::max<long long>(vertices, GENERATOR_DEFAULT_VERTICES);
  const long long nf = std::max<long long>(faces, GENERATOR_DEFAULT_FACES);
  if (g && (g->maxVertices < nv || g->maxFaces < nf)) {
    delete g;
    g = nullptr;
  }
  if (!g) g = new CGenerator(int(std::min<long long>(nv, 1 << 30)), int(std::min<long long>(nf, 1 << 30)));
  g->nVertices = g->nFaces = 0;
  g->droppedVertices = g->droppedFaces = 0;
  return g;
}

void qor_lighting::AddPortion(QOR& s, CList<CTriangles>* list, CVector light) {
  trace_loops(edge_records(s.LightPortions[0]), list, &light, s.SunDirection);
}

void qor_lighting::AddPortionDirectionnal(QOR& s, CList<CTriangles>* list) {
  trace_loops(edge_records(s.LightPortions[0]), list, nullptr, s.SunDirection);
}

void qor_lighting::CalculeBSPLight(QOR& s, int light, float rebuild, float reach) {
  if (light < 0 || light >= std::min(s.nbLights, QOR_MAX_LIGHTS)) return;
  if (light >= LIGHT_TREES) {
    // The table holds 256 trees: this light gets none and is drawn unshadowed.
    if (light == LIGHT_TREES || !s.LoadNote[0])
      snprintf(s.LoadNote, sizeof s.LoadNote, "light %d and later have no shadow tree (the scene keeps 256)", light);
    return;
  }
  CBSPLight*& bsp = s.BSPLights[light];
  if (!bsp) bsp = new CBSPLight;
  CVector L = s.Lights[light].Position;
  const int holder = light_holder(s, L);
  if (rebuild > 0) {
    bsp->Free();
    s.LightHolderPlusOne[light] = holder + 1;
  }
  CGenerator* g = EnsureLightGenerator(s, 0, 0);
  if (holder >= 0) {
    Recurs_MergeObjectsLightGen(s, holder, L, 2.0f * reach * s.LightReach, 7);
    g = s.LightGenerator[0];
  }
  g->SetFaces();
  for (int i = 0; i < g->nFaces; i++) {
    CFace& f = g->Faces[i];
    f.tag = 0;
    if (f.Norm.Norme() < 0.5f) continue;
    for (const int v : {f.n0, f.n1, f.n2})
      if (dot(f.Norm, L - g->Vertices[v].Stok) > 0) f.tag = 1;
  }
  build_trees(s, g, bsp, &L, rebuild > 0);
  delete s.LightGenerator[0];
  s.LightGenerator[0] = nullptr;
}

void qor_lighting::CalculeBSPDayLight(QOR& s, int vegetation) {
  if (!s.DaylightBSP) s.DaylightBSP = new CBSPLight;
  s.DaylightBSP->Free();
  const int n = world_count(s);
  for (int i = 0; i < n; i++) s.LightMark[i] = 0;
  auto plain = [&](int i) {
    const CObject3D* o = s.WorldObjects[i];
    return o && o->nFaces > 0 && !s.WorldTrees[i] && o->nKeys == 0;
  };
  auto driven = [&](int i) { return s.WorldEnvPhysicsObjects[i] != nullptr; };
  // What is gathered, counted first so the accumulator holds all of it.
  long long nv = 0, nf = 0;
  std::vector<int> exteriors;
  for (int j = 0; j < n; j++) {
    if (!plain(j) || s.WorldObjects[j]->Status != VOLUME_EXTERIOR || driven(j)) continue;
    exteriors.push_back(j);
    const CObject3D* J = s.WorldObjects[j];
    for (int k = 0; k < n; k++) {
      const CObject3D* K = s.WorldObjects[k];
      if (!K || K->Status > VOLUME_PLAIN) continue;
      if (strictly_inside(J, K->Coo)) s.LightMark[k] = 1;
    }
    const int links = std::min<int>(s.WorldLinkCounts[j], QOR_WORLD_LINKS);
    for (int l = 0; l < links; l++) {
      const int k = s.WorldLinks[j][l];
      const CObject3D* K = qor_world_at(s, k);
      if (!K || K->Status > VOLUME_PLAIN) continue;
      s.LightMark[k] = 1;
      const int kl = std::min<int>(s.WorldLinkCounts[k], QOR_WORLD_LINKS);
      for (int m = 0; m < kl; m++)
        if (qor_world_at(s, s.WorldLinks[k][m])) s.LightMark[s.WorldLinks[k][m]] = 1;
    }
    nv += J->nVertices, nf += J->nFaces;
  }
  std::vector<int> marked;
  for (int i = 0; i < n; i++)
    if (s.LightMark[i] && plain(i) && s.WorldObjects[i]->Status <= VOLUME_PLAIN) {
      marked.push_back(i);
      nv += s.WorldObjects[i]->nVertices, nf += s.WorldObjects[i]->nFaces;
    }
  std::vector<CObject3D*> trees;
  if (vegetation != 1 && s.Settings.precalcMode == 0) {
    const int nveg = std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS);
    for (int i = 0; i < nveg; i++) {
      CVegetal* t = s.Vegetals[i][0];
      if (!t || t->NoShadow) continue;
      CVegetal* src = vegetation == -2 ? t : s.Vegetals[i][1];
      if (!src || src->levelCount() < 2) continue;
      for (int l = 0; l <= src->levelCount() - 2 && l < VEGETAL_LEVELS; l++) {
        CObject3D* m = src->meshes[l];
        if (!m) continue;
        m->Rot = {0, 0, 0};
        m->Coo = t->position;
        trees.push_back(m);
        nv += m->nVertices, nf += m->nFaces;
      }
    }
  }
  CGenerator* g = EnsureLightGenerator(s, nv, nf);
  auto append = [g](CObject3D* c) {
    if (!c) return;
    c->Calculate();
    g->AddCalc(c);
    c->Free();
    delete c;
  };
  auto placed_inverse = [](CObject3D* o) {
    CObject3D* c = o->Inverse2();
    if (c) c->Coo = o->Coo, c->Rot = o->Rot;
    return c;
  };
  for (const int j : exteriors) append(placed_inverse(s.WorldObjects[j]));
  for (const int i : marked) {
    CObject3D* o = s.WorldObjects[i];
    append(o->Status == VOLUME_EMPTY ? o->Duplicate2() : placed_inverse(o));
  }
  for (CObject3D* m : trees) {
    m->Calculate();
    g->AddCalc(m);
  }
  g->SetFaces();
  const CVector S = s.SunDirection;
  for (int i = 0; i < g->nFaces; i++) g->Faces[i].tag = dot(g->Faces[i].Norm, S) <= 0 ? 1 : 0;
  build_trees(s, g, s.DaylightBSP, nullptr, true);
  delete s.LightGenerator[0];
  s.LightGenerator[0] = nullptr;
}

// The workers' copies share the scene's trees: deleting them leaves the
// trees alone.
static void free_tree_copies(QOR& s) {
  for (int k = 0; k < QOR::LIGHT_TREE_COPIES; k++) {
    delete s.SunBspWork[k];
    s.SunBspWork[k] = nullptr;
    if (!s.LightBspWork[k]) continue;
    for (int i = 0; i < s.LightBspWorkCount; i++) delete s.LightBspWork[k][i];
    delete[] s.LightBspWork[k];
    s.LightBspWork[k] = nullptr;
  }
  s.LightBspWorkCount = 0;
}

// copy becomes a copy of base; none when there is no base.
static void copy_tree(CBSPLight*& copy, CBSPLight* base) {
  if (!base) {
    delete copy;
    copy = nullptr;
    return;
  }
  if (!copy) copy = new CBSPLight;
  copy->Duplicate(base);
}

int qor_lighting::getBSPLight(QOR& s, int light, CVector position) {
  if (light < 0 || light >= std::min(s.nbLights, LIGHT_TREES) || !s.BSPLights[light]) return 1;
  return s.BSPLights[light]->Lighted(position) ? 1 : 0;
}

int qor_lighting::getBSPDayLight(QOR& s, CVector position) { return s.DaylightBSP && !s.DaylightBSP->Lighted(position) ? 0 : 1; }

void qor_lighting::DuplicateBaseBSP(QOR& s) {
  const int lights = std::clamp(s.RenderApi ? s.RenderApi->LightCount : 0, 0, std::min(s.nbLights, LIGHT_TREES));
  if (lights > s.LightBspWorkCount) {
    free_tree_copies(s);
    s.LightBspWorkCount = lights;
  }
  for (int k = 0; k < QOR::LIGHT_TREE_COPIES; k++) {
    copy_tree(s.SunBspWork[k], s.DaylightBSP);
    if (!s.LightBspWork[k]) s.LightBspWork[k] = new CBSPLight*[size_t(std::max(s.LightBspWorkCount, 1))]();
    for (int i = 0; i < lights; i++) copy_tree(s.LightBspWork[k][i], s.BSPLights[i]);
  }
}

const CBSPLight* qor_lighting::LightTreeFor(const QOR& s, int slot, int q) {
  const bool copies = slot >= 0 && slot < QOR::LIGHT_TREE_COPIES;
  if (q == LIGHT_SUN) return copies && s.SunBspWork[slot] ? s.SunBspWork[slot] : s.DaylightBSP;
  if (q < 0 || q >= std::min(s.nbLights, LIGHT_TREES) || !s.BSPLights[q]) return nullptr;
  if (copies && s.LightBspWork[slot] && q < s.LightBspWorkCount && s.LightBspWork[slot][q]) return s.LightBspWork[slot][q];
  return s.BSPLights[q];
}

void qor_lighting::CleanGenerators(QOR& s) {
  for (CGenerator*& g : s.LightGenerator) {
    delete g;
    g = nullptr;
  }
  free_tree_copies(s);
}

void qor_lighting::ReleaseLightTrees(QOR& s) {
  for (CBSPLight*& b : s.BSPLights) {
    delete b;
    b = nullptr;
  }
  delete s.DaylightBSP;
  s.DaylightBSP = nullptr;
  CleanGenerators(s);
  free_edges(s.LightPortions[0]);
  delete[] s.RandomShadowTable;
  s.RandomShadowTable = nullptr;
  // Empty entries are only read, so pages of the table never used stay
  // untouched (a release at exit writes nothing there).
  for (void*& w : s.WorldLightmaps) {
    LightmapWork* work = static_cast<LightmapWork*>(w);
    if (!work) continue;
    delete[] work->frames;
    delete work;
    w = nullptr;
  }
  for (int32_t& h : s.LightHolderPlusOne) h = 0;
  delete s.VegetalShadowContext;
  s.VegetalShadowContext = nullptr;
  s.DynamicVegetalShadows = 0;
}
