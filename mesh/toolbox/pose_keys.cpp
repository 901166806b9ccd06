// Pose keys from matrices: the common frame of the three builders, the
// height weights of the wind builders and the patch pivots of the hazard
// builder.
#include "mesh/toolbox/pose_keys.h"

#include <algorithm>
#include <cmath>

#include "foundation/matrix.h"
#include "mesh/object3d.h"

namespace {

constexpr float kPoseFar = 10000000.0f;

void reset_blend(CObject3D* o) {
  o->Key1 = o->Key2 = 0;
  o->Interpolant = 0;
}

// The frame: false (blend reset only) when the object already has keys, is
// an instance, or K or the matrices are refused; else the keys are made.
bool begin_keys(CObject3D* o, const CMatrix* matrices, int K) {
  if (!o) return false;
  if (o->nKeys != 0 || o->Impostor >= 0 || K < 0 || K > POSE_KEYS_MAX || (K > 0 && !matrices)) {
    reset_blend(o);
    return false;
  }
  o->Calculate();
  if (!o->AllocKeys(K)) {
    reset_blend(o);
    return false;
  }
  return true;
}

void end_keys(CObject3D* o) {
  o->CalculateNormals(-1);
  o->Modified = 1;
  reset_blend(o);
}

// The weight ramp of the wind builders into each vertex's Mass.
void wind_weights(CObject3D* o, int vertexSelectionMode, bool wave) {
  float ymin = kPoseFar, ymax = -kPoseFar;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    v.tag = vertexSelectionMode == 0 ? 1 : v.Fixed;
    if (v.tag) ymin = std::min(ymin, v.Stok.y), ymax = std::max(ymax, v.Stok.y);
  }
  const float inv = 1.0f / (ymax - ymin);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    float w = (ymin - v.Stok.y) * inv + 1.0f;
    if (wave) w *= 0.5f + 0.5f * std::sin(v.Stok.x) * std::sin(PI * v.Stok.z);
    if (!(w <= 1.0f)) w = 1.0f;
    if (w < 0.0f) w = 0.0f;
    v.Mass = w;
  }
}

void wind_keys(CObject3D* o, const CMatrix* matrices, int K) {
  for (int k = 0; k < K; k++)
    for (int i = 0; i < o->nVertices; i++) {
      const CVertex& v = o->Vertices[i];
      const CVector& P = v.Stok;
      if (!v.tag) {
        o->Keys[k][i].Stok = P;
        continue;
      }
      const float w = v.Mass * v.Mass;
      o->Keys[k][i].Stok = w * (P * matrices[k]) + (1.0f - w) * P;
    }
}

void wind(CObject3D* o, const CMatrix* matrices, int K, int vertexSelectionMode, bool wave) {
  if (!begin_keys(o, matrices, K)) return;
  wind_weights(o, vertexSelectionMode, wave);
  wind_keys(o, matrices, K);
  end_keys(o);
}

// One patch, the faces from `start` on whose selection holds n: the weight
// of each corner not yet reached, its pivot at the patch's bottom centre.
// A horizontal patch gets weight 0 and stays.
void weigh_patch(CObject3D* o, int start, int n) {
  float ymin = kPoseFar, ymax = -kPoseFar;
  CVector sum{0, 0, 0};
  int corners = 0;
  for (int f = start; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag2 != n) continue;
    for (const CVertex* v : {F.v0, F.v1, F.v2}) {
      ymin = std::min(ymin, v->Calc.y), ymax = std::max(ymax, v->Calc.y);
      sum = sum + v->Stok;
      corners++;
    }
  }
  if (!corners) return;
  const CVector m = sum * (1.0f / float(corners));
  const CVector pivot{m.x, ymax, m.z};
  const bool flat = !(ymax > ymin);
  const float inv = flat ? 0.0f : 1.0f / (ymax - ymin);
  for (int f = start; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (F.tag2 != n) continue;
    for (CVertex* v : {F.v0, F.v1, F.v2}) {
      if (v->tag) continue;
      v->Mass = flat ? 0.0f : (ymin - v->Calc.y) * inv + 1.0f;
      v->tag = 1;
      v->Calc2 = pivot;
    }
  }
}

float snap_to_edge(float t) {
  if (t < 0.5f) return SMALLF3;
  if (t > 0.5f) return 1.0f - SMALLF3;
  return t;
}

}  // namespace

void CalculatePosesWind(CObject3D* obj, const CMatrix* matrices, int K, int vertexSelectionMode) {
  wind(obj, matrices, K, vertexSelectionMode, false);
}

void CalculatePosesWind2(CObject3D* obj, const CMatrix* matrices, int K, int vertexSelectionMode) {
  wind(obj, matrices, K, vertexSelectionMode, true);
}

void CalculatePosesHazard(CObject3D* o, const CMatrix* matrices, int K) {
  if (!begin_keys(o, matrices, K)) return;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  int n = 1;
  for (int f = 0; f < o->nFaces; f++) {
    if (o->Faces[f].tag2 != 0) continue;
    o->TagNearToNearFaces(f, f, n);
    // The fill may leave its start face unset when it is degenerate.
    if (o->Faces[f].tag2 == 0) o->Faces[f].tag2 = short(n);
    weigh_patch(o, f, n);
    n++;
  }
  for (int k = 0; k < K; k++) {
    const CMatrix& M = matrices[k];
    const CVector T = M.getTranslation();
    const CMatrix R = M.Transform();
    for (int i = 0; i < o->nVertices; i++) {
      const CVertex& v = o->Vertices[i];
      const CVector& P = v.Stok;
      if (!v.tag) {  // used by no face: the rest position
        o->Keys[k][i].Stok = P;
        continue;
      }
      const CVector D = P - v.Calc2;
      const float w = v.Mass * v.Mass * v.Mass;
      o->Keys[k][i].Stok = P + w * (D * R + T - D);
    }
  }
  for (int i = 0; i < o->nVertices; i++) {
    CVector2& t = o->Vertices[i].Map;
    t.x = snap_to_edge(t.x);
    t.y = snap_to_edge(t.y);
  }
  end_keys(o);
}

void Unkeying(CObject3D* o) {
  if (!o || o->nKeys <= 0) return;
  for (int i = 0; o->Keys[0] && i < o->nVertices; i++) o->Vertices[i].Stok = o->Keys[0][i].Stok;
  o->FreeKeys();
}
