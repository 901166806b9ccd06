#pragma once
// An Embree scene of a mesh's calculated positions, for segment queries:
// whether a segment is blocked, and its nearest hit.
#include <embree3/rtcore.h>

#include "mesh/object3d.h"

struct EmbreeScene {
  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene scene = nullptr;

  explicit EmbreeScene(const CObject3D* o) {
    scene = rtcNewScene(device);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                               (size_t)o->nVertices);
    for (int i = 0; i < o->nVertices; i++) {
      v[3 * i] = o->Vertices[i].Calc.x;
      v[3 * i + 1] = o->Vertices[i].Calc.y;
      v[3 * i + 2] = o->Vertices[i].Calc.z;
    }
    unsigned* t = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                     3 * sizeof(unsigned), (size_t)o->nFaces);
    for (int i = 0; i < o->nFaces; i++) {
      t[3 * i] = (unsigned)o->Faces[i].n0;
      t[3 * i + 1] = (unsigned)o->Faces[i].n1;
      t[3 * i + 2] = (unsigned)o->Faces[i].n2;
    }
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);
  }
  ~EmbreeScene() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  static RTCRay Ray(const CVector& a, const CVector& b) {
    RTCRay r{};
    r.org_x = a.x;
    r.org_y = a.y;
    r.org_z = a.z;
    r.dir_x = b.x - a.x;
    r.dir_y = b.y - a.y;
    r.dir_z = b.z - a.z;
    r.tnear = 0;
    r.tfar = 1;
    r.mask = 0xFFFFFFFF;
    return r;
  }
  bool Occluded(const CVector& a, const CVector& b) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay r = Ray(a, b);
    rtcOccluded1(scene, &ctx, &r);
    return r.tfar < 0;
  }
  bool Nearest(const CVector& a, const CVector& b, int& face, float& t) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit h{};
    h.ray = Ray(a, b);
    h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &h);
    if (h.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
    face = (int)h.hit.primID;
    t = h.ray.tfar;
    return true;
  }
};

