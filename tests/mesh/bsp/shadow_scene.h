#pragma once
// Shadow volumes of boxes for the light BSP tests and benchmark, built the
// way the lighting precomputation lists them: one side group (two
// triangles, tag 1) per silhouette edge, then the light-facing triangles of
// the occluder (tag 0), every normal pointing into the shadow. Embree holds
// the same boxes for the reference occlusion rays.
#include <embree3/rtcore.h>

#include <cmath>
#include <vector>

#include "mesh/bsp/bsplight.h"

namespace shadow {

struct Box {
  CVector lo, hi;
};

// Corners and outward-wound triangles (two per side) of a box.
inline void BoxMesh(const Box& b, std::vector<CVector>& p, std::vector<int>& tri) {
  int base = (int)p.size();
  for (int i = 0; i < 8; i++)
    p.push_back({(i & 1) ? b.hi.x : b.lo.x, (i & 2) ? b.hi.y : b.lo.y, (i & 4) ? b.hi.z : b.lo.z});
  // Quads (a, b, c, d) counter-clockwise seen from outside.
  static const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (auto& f : q) {
    int t[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
    for (int k : t) tri.push_back(base + k);
  }
}

inline CTriangles* NewGroup(CList<CTriangles>& list, CVector normal, CVector point, int tag) {
  CTriangles* g = list.InsertLast();
  g->normal = normal;
  g->point = point;
  g->tag = tag;
  return g;
}

// The groups of one box's shadow volume: toward the light at `light`
// (point light) or along `light` as a direction (directional).
inline void ShadowGroups(const Box& b, const CVector& light, bool directional, CList<CTriangles>& out) {
  std::vector<CVector> p;
  std::vector<int> t;
  BoxMesh(b, p, t);
  CVector centre = (b.lo + b.hi) * 0.5f;
  size_t nt = t.size() / 3;
  std::vector<int> facing(nt);
  for (size_t i = 0; i < nt; i++) {
    const CVector &a = p[t[3 * i]], &c = p[t[3 * i + 1]], &d = p[t[3 * i + 2]];
    CVector n = cross(c - a, d - a);
    CVector toLight = directional ? light * -1.0f : light - a;
    facing[i] = dot(n, toLight) > 0;
  }
  // Silhouette edges: an edge of a facing triangle whose reverse lies on a
  // triangle turned away (the diagonals pair with facing triangles).
  // Long enough to cover the scenes of the tests, short enough that float
  // error at the far end stays within the plane tolerance.
  const float far = 40.0f;
  for (size_t i = 0; i < nt; i++) {
    if (!facing[i]) continue;
    for (int e = 0; e < 3; e++) {
      int a = t[3 * i + e], c = t[3 * i + (e + 1) % 3];
      bool silhouette = false;
      for (size_t j = 0; j < nt; j++)
        for (int k = 0; k < 3; k++)
          if (!facing[j] && t[3 * j + k] == c && t[3 * j + (k + 1) % 3] == a) silhouette = true;
      if (!silhouette) continue;
      CVector da = directional ? light : p[a] - light, dc = directional ? light : p[c] - light;
      da = da * (far / std::sqrt(da.NormeCarree()));
      dc = dc * (far / std::sqrt(dc.NormeCarree()));
      CVector a2 = p[a] + da, c2 = p[c] + dc;
      CVector n = cross(p[c] - p[a], a2 - p[a]);
      if (dot(n, centre - p[a]) < 0) n = n * -1.0f;
      CTriangles* g = NewGroup(out, n, p[a], 1);
      g->triangles.Add({p[a], p[c], c2});
      g->triangles.Add({p[a], c2, a2});
    }
  }
  for (size_t i = 0; i < nt; i++) {
    if (!facing[i]) continue;
    const CVector &a = p[t[3 * i]], &c = p[t[3 * i + 1]], &d = p[t[3 * i + 2]];
    CTriangles* g = NewGroup(out, cross(d - a, c - a), a, 0);  // inward
    g->triangles.Add({a, c, d});
  }
}

// The light BSP of the boxes (one tree each).
inline void BuildLight(CBSPLight& bsp, const std::vector<Box>& boxes, CVector light, bool directional) {
  for (const Box& b : boxes) {
    CList<CTriangles> groups;
    ShadowGroups(b, light, directional, groups);
    bsp.Add(&groups, light);
  }
}

// Distance from p to the nearest plane of any tree: points closer than a
// tolerance are on a boundary, where the two answers may differ.
inline float BoundaryDistance(const CBSPLight& bsp, const CVector& p) {
  float best = 1e30f;
  std::vector<const CBSPLightNode*> stack;
  for (CElement<CBSPLightNode*>* e = bsp.trees.first; e; e = e->next)
    if (e->data) stack.push_back(e->data);
  while (!stack.empty()) {
    const CBSPLightNode* n = stack.back();
    stack.pop_back();
    if (n->type != BSP_SPLIT) continue;
    best = std::fmin(best, std::fabs(n->Distance(p)));
    stack.push_back(n->front);
    stack.push_back(n->back);
  }
  return best;
}

// The boxes in an Embree scene on one thread.
struct EmbreeScene {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;

  explicit EmbreeScene(const std::vector<Box>& boxes) {
    device = rtcNewDevice("threads=1");
    scene = rtcNewScene(device);
    std::vector<CVector> p;
    std::vector<int> t;
    for (const Box& b : boxes) BoxMesh(b, p, t);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vb = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                3 * sizeof(float), p.size());
    unsigned* ib = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                      3 * sizeof(unsigned), t.size() / 3);
    for (size_t i = 0; i < p.size(); i++) {
      vb[3 * i] = p[i].x;
      vb[3 * i + 1] = p[i].y;
      vb[3 * i + 2] = p[i].z;
    }
    for (size_t i = 0; i < t.size(); i++) ib[i] = (unsigned)t[i];
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);
  }
  ~EmbreeScene() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  EmbreeScene(const EmbreeScene&) = delete;
  EmbreeScene& operator=(const EmbreeScene&) = delete;

  // Whether the segment from p to the light (or towards the sun, against
  // its direction) is blocked.
  bool Occluded(const CVector& p, const CVector& light, bool directional) const {
    CVector d = directional ? light * -1.0f : light - p;
    float len = std::sqrt(d.NormeCarree());
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray{};
    ray.org_x = p.x;
    ray.org_y = p.y;
    ray.org_z = p.z;
    ray.dir_x = d.x / len;
    ray.dir_y = d.y / len;
    ray.dir_z = d.z / len;
    ray.tnear = 0;
    ray.tfar = directional ? 1e30f : len;
    ray.mask = 0xFFFFFFFFu;
    rtcOccluded1(scene, &ctx, &ray);
    return ray.tfar < 0;
  }
};

}  // namespace shadow
