// The gait writer. Rotations go into one Euler component per joint: "side"
// is the axis through the shoulders (the swing of the limbs), "front" the
// other horizontal axis (the sideways roll).
#include "animation/gaits.h"

#include <cmath>
#include <vector>

namespace {


struct Roles {
  int root = -1, shoulderL = -1, shoulderR = -1, hipL = -1, hipR = -1;
  int handL = -1, handR = -1, footL = -1, footR = -1, pelvis = -1, torso = -1;
};

bool lists(const CNode* n, int id) {
  for (int c = 0; c < n->nbChildren && c < TREE_CHILD_SLOTS; c++)
    if (n->children[c] && n->children[c]->id == id) return true;
  return false;
}

float& comp(CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Per-kind factors of the walks and runs (kinds 0 to 3); NAN: not written.
struct Factors {
  float pelvis, hipLSide, hipRSide, hipRFrontSign, knee, foot, shoulderL, shoulderR, elbowL, elbowR, handL, handR,
      rootSide, height, heightAngle;
  bool elbowLReversed, elbowRReversed;  // p = 1 - u in key A
};

const Factors FACTORS[4] = {
    // biped walk
    {1, 1.0f, -1.0f, -1, 1.6f, 0.6f, -0.6f, 0.6f, -2.04f, -2.04f, NAN, NAN, NAN, 0.125f, 1, true, false},
    // quadruped walk
    {1, 0.3f, -0.3f, -1, 0.48f, -0.3f, -0.18f, 0.18f, 0.612f, 0.612f, 0.3f, 0.3f, NAN, 0.075f, 0.3f, false, true},
    // quadruped run
    {0.5f, 0.5f, 0.9f, 1, NAN, -0.9f, -0.35f, -0.24f, 1.19f, 0.816f, 0.5f, 0.4f, -0.35f, 0.35f, 0.7f, false, false},
    // biped run
    {1, 2.0f, -2.0f, -1, 4.4f, 2.2f, -2.2f, 2.2f, -3.08f, -3.08f, NAN, NAN, NAN, 0.225f, 2, true, false},
};

// Jump profiles, control points 0 to 5.
const float JUMP_ROOT[6] = {-0.2f, -0.13f, 0, 0, -0.25f, 0};
const float JUMP_HIP_L[6] = {0.4f, 0.3f, 0, 0, 0.6f, 0};
const float JUMP_HIP_R[6] = {0.4f, 0, 0, -0.05f, 0.6f, 0};
const float JUMP_KNEE_L[6] = {-0.5f, -0.4f, 0.1f, 0, -0.65f, 0};
const float JUMP_KNEE_R[6] = {-0.5f, 0, 0.1f, 0, -0.65f, 0};
const float JUMP_SHOULDER_L[6] = {-0.45f, 0, 0.5f, 0.9f, 0.3f, 0};
const float JUMP_SHOULDER_R[6] = {-0.45f, 0.3f, 0.5f, 0.9f, 0.3f, 0};
const float JUMP_FEET[6] = {0.4f, 0, -0.4f, -0.4f, 0.4f, 0};

}  // namespace

bool cycletree(CTree* tree, int first, int count) {
  if (!tree || count < 1 || first < 0 || first + count > TREE_KEYS) return false;
  std::vector<CNode*> table;
  tree->NodeTable(table);
  for (CNode* n : table) {
    if (!n) continue;
    const CVector e = n->keyEuler[first], t = n->keyTranslate[first];
    const CQuaternion q = n->keyQuaternion[first];
    for (int j = 0; j + 1 < count; j++) {
      n->keyEuler[first + j] = n->keyEuler[first + j + 1];
      n->keyTranslate[first + j] = n->keyTranslate[first + j + 1];
      n->keyQuaternion[first + j] = n->keyQuaternion[first + j + 1];
    }
    n->keyEuler[first + count - 1] = e;
    n->keyTranslate[first + count - 1] = t;
    n->keyQuaternion[first + count - 1] = q;
  }
  return true;
}

float hauteur_y(CTree* tree, int id, int k) {
  if (!tree || !tree->root || !ValidKey(k)) return 0;
  std::vector<CNode*> table;
  tree->NodeTable(table);
  if (id < 0 || id >= (int)table.size() || !table[id]) return 0;
  struct Pose {
    CVector euler, translate;
    CQuaternion q;
  };
  std::vector<Pose> kept(table.size());
  for (size_t i = 0; i < table.size(); i++)
    if (table[i]) kept[i] = {table[i]->euler, table[i]->translate, table[i]->quaternion};
  tree->MatrixPalette();
  for (CNode* n : table)
    if (n) n->ReadKey(k);
  tree->MatrixPalette();
  const float h = id < tree->nbMatrices ? tree->matrices[id].m[13] : 0;
  for (size_t i = 0; i < table.size(); i++) {
    if (!table[i]) continue;
    table[i]->euler = kept[i].euler;
    table[i]->translate = kept[i].translate;
    table[i]->quaternion = kept[i].q;
  }
  tree->MatrixPalette();
  return h;
}

namespace {

// The four joints the caller names: elbows and knees.
struct Limbs {
  int elbowL, elbowR, kneeL, kneeR;
};

// The tree's frame for the step: its height, the step's angle in radians
// and degrees, the side and front axes and their signs.
struct GaitFrame {
  float H, alpha, D;
  int side, front;
  float SS, FS;
};

// Euler component `axis` of joint id's key k; nothing for a role not found.
void set_euler(const std::vector<CNode*>& node, int id, int k, int axis, float v) {
  if (id >= 0) comp(node[id]->keyEuler[k], axis) = v;
}

// The joints around the four given ones (shoulders, hips, hands, feet, the
// pelvis above both hips and the torso beside it), and the pivots' lowest
// and highest y.
Roles find_roles(const std::vector<CNode*>& node, int n, const Limbs& l, float& minY, float& maxY) {
  Roles r;
  minY = 10000000.0f;
  maxY = -10000000.0f;
  for (int i = 0; i < n; i++) {
    const CNode* x = node[i];
    if (!x->parent) r.root = i;
    if (lists(x, l.elbowL)) r.shoulderL = i;
    if (lists(x, l.elbowR)) r.shoulderR = i;
    if (lists(x, l.kneeL)) r.hipL = i;
    if (lists(x, l.kneeR)) r.hipR = i;
    if (lists(node[l.kneeL], i)) r.footL = i;
    if (lists(node[l.kneeR], i)) r.footR = i;
    if (x->pivot.y > maxY) maxY = x->pivot.y;
    if (x->pivot.y < minY) minY = x->pivot.y;
  }
  for (int i = 0; i < n; i++) {
    if (lists(node[l.elbowL], i)) r.handL = i;
    if (lists(node[l.elbowR], i)) r.handR = i;
  }
  for (int i = 0; i < n; i++) {
    int count = 0;
    for (int c = 0; c < node[i]->nbChildren && c < TREE_CHILD_SLOTS; c++) {
      const CNode* ch = node[i]->children[c];
      if (!ch) continue;
      count += (ch->id == r.hipL) + (ch->id == r.hipR);
    }
    if (count == 2) r.pelvis = i;
  }
  if (r.pelvis >= 0)
    for (int i = 0; i < n; i++) {
      if (i == r.hipL || i == r.hipR) continue;
      if (lists(node[i], r.pelvis) || (node[i]->parent && node[i]->parent == node[r.pelvis])) r.torso = i;
    }
  return r;
}

// The frame of the step; false for a tree of no height or without both
// shoulders.
bool gait_frame(const std::vector<CNode*>& node, const Roles& r, float steplen, float minY, float maxY, GaitFrame& g) {
  g.H = maxY - minY;
  if (!(g.H > 0) || !std::isfinite(g.H) || r.shoulderL < 0 || r.shoulderR < 0) return false;
  g.alpha = std::atan(steplen / g.H);
  g.D = g.alpha * 180.0f / PI;
  const float dx = node[r.shoulderL]->pivot.x - node[r.shoulderR]->pivot.x;
  const float dz = node[r.shoulderL]->pivot.z - node[r.shoulderR]->pivot.z;
  g.side = std::fabs(dx) > std::fabs(dz) ? 0 : 2;
  g.front = g.side == 0 ? 2 : 0;
  g.SS = (g.side == 0 ? dx : dz) >= 0 ? 1.0f : -1.0f;
  g.FS = (g.front == 0 ? dx : dz) >= 0 ? 1.0f : -1.0f;
  return true;
}

// The jump: nbposes keys from key, each joint following its profile, the
// root lifted along a half sine over the first two thirds.
void jump_keys(CTree* tree, const std::vector<CNode*>& node, const Roles& r, const Limbs& l, const GaitFrame& g,
               int key, int nbposes, float steplen) {
  const int side = g.side;
  const float h0 = r.footL >= 0 ? hauteur_y(tree, r.footL, key) : 0;
  const float amp = g.SS * (-260.0f * steplen / g.H);
  for (int i = 0; i < nbposes; i++) {
    const int k = key + i;
    const float u = (float)i / (float)nbposes;
    int j = (int)(5.0f * u);
    if (j > 4) j = 4;
    const float f = 5.0f * u - (float)j;
    auto v = [&](const float* T) { return (T[j] + (T[j + 1] - T[j]) * f) * amp; };
    set_euler(node, r.root, k, side, v(JUMP_ROOT));
    set_euler(node, r.hipL, k, side, v(JUMP_HIP_L));
    set_euler(node, r.hipR, k, side, v(JUMP_HIP_R));
    set_euler(node, l.kneeL, k, side, v(JUMP_KNEE_L));
    set_euler(node, l.kneeR, k, side, v(JUMP_KNEE_R));
    set_euler(node, r.footL, k, side, v(JUMP_FEET));
    set_euler(node, r.footR, k, side, v(JUMP_FEET));
    set_euler(node, r.shoulderL, k, side, v(JUMP_SHOULDER_L));
    set_euler(node, r.shoulderR, k, side, v(JUMP_SHOULDER_R));
    set_euler(node, l.elbowL, k, side, 0.2f * amp);
    set_euler(node, l.elbowR, k, side, 0.2f * amp);
    const float h = r.footL >= 0 ? hauteur_y(tree, r.footL, k) : 0;
    const float phi = 1.5f * u <= 1.0f ? 1.5f * PI * u : PI;
    const float lift = r.footL >= 0 ? h0 - (steplen * std::sin(phi) + h) : -steplen * std::sin(phi);
    if (r.root >= 0) node[r.root]->keyTranslate[k].y += lift;
  }
}

// A walk or run of kind 0 to 3: keys A (key + i) and B (key + nbposes + i)
// are the two half cycles, mirrored.
void cycle_keys(const std::vector<CNode*>& node, const Roles& r, const Limbs& l, const GaitFrame& g, int kind,
                int key, int nbposes, float bassin, float gap) {
  const int side = g.side, front = g.front;
  const float H = g.H, alpha = g.alpha, D = g.D, SS = g.SS, FS = g.FS;
  auto set = [&](int id, int k, int axis, float v) { set_euler(node, id, k, axis, v); };
  const Factors& F = FACTORS[kind];
  const float G = gap, Bs = bassin;
  const float hipRFront = F.hipRFrontSign * G;
  for (int i = 0; i < nbposes; i++) {
    const float u = (float)i / (float)nbposes;
    const float s = std::sin(PI * u);
    const float rr = 1.0f - 2.0f * u;
    const int A = key + i, B = key + nbposes + i;
    if (r.root >= 0) {
      const float drop = (1.0f - s) * H * F.height * std::sin(F.heightAngle * alpha);
      node[r.root]->keyTranslate[A].y -= drop;
      node[r.root]->keyTranslate[B].y -= drop;
    }
    const float pelvis = F.pelvis * Bs, torso = 1.05f * Bs;
    set(r.pelvis, A, front, -pelvis * rr * SS);
    set(r.pelvis, B, front, pelvis * rr * SS);
    set(r.torso, A, front, torso * rr * SS);
    set(r.torso, B, front, -torso * rr * SS);
    set(r.hipL, A, side, F.hipLSide * D * rr * SS);
    set(r.hipL, B, side, -F.hipLSide * D * rr * SS);
    set(r.hipR, A, side, F.hipRSide * D * rr * SS);
    set(r.hipR, B, side, -F.hipRSide * D * rr * SS);
    set(r.hipL, A, front, G * FS * (s - 1) * SS);
    set(r.hipL, B, front, G * FS * (s - 1) * SS);
    set(r.hipR, A, front, hipRFront * FS * (s - 1) * SS);
    set(r.hipR, B, front, hipRFront * FS * (s - 1) * SS);
    if (!std::isnan(F.knee)) {
      set(l.kneeL, A, side, F.knee * D * s * SS);
      set(l.kneeR, B, side, F.knee * D * s * SS);
    }
    for (int foot : {r.footL, r.footR}) {
      set(foot, A, side, F.foot * D * u * SS);
      set(foot, B, side, F.foot * D * (1 - u) * SS);
    }
    set(r.shoulderL, A, side, F.shoulderL * D * rr * SS);
    set(r.shoulderL, B, side, -F.shoulderL * D * rr * SS);
    set(r.shoulderR, A, side, F.shoulderR * D * rr * SS);
    set(r.shoulderR, B, side, -F.shoulderR * D * rr * SS);
    const float pL = F.elbowLReversed ? 1 - u : u, pR = F.elbowRReversed ? 1 - u : u;
    const float eLA = F.elbowL * D * pL * SS, eLB = F.elbowL * D * (1 - pL) * SS;
    const float eRA = F.elbowR * D * pR * SS, eRB = F.elbowR * D * (1 - pR) * SS;
    set(l.elbowL, A, side, eLA);
    set(l.elbowL, B, side, eLB);
    set(l.elbowR, A, side, eRA);
    set(l.elbowR, B, side, eRB);
    if (kind == GAIT_BIPED_RUN && side == 0) {
      node[l.elbowL]->keyEuler[A].y += eLA;
      node[l.elbowL]->keyEuler[B].y += eLB;
      node[l.elbowR]->keyEuler[A].y -= eRA;
      node[l.elbowR]->keyEuler[B].y -= eRB;
    }
    if (!std::isnan(F.handL)) {
      set(r.handL, A, side, F.handL * D * u * SS);
      set(r.handL, B, side, F.handL * D * (1 - u) * SS);
      set(r.handR, A, side, F.handR * D * u * SS);
      set(r.handR, B, side, F.handR * D * (1 - u) * SS);
    }
    if (!std::isnan(F.rootSide)) {
      set(r.root, A, side, F.rootSide * D * u);
      set(r.root, B, side, -F.rootSide * D * u);
    }
  }
}

}  // namespace

int DoFrameWalkRunJump(CTree* tree, int kind, int key, int nbposes, float steplen, float bassin, float gap,
                       int elbowL, int elbowR, int kneeL, int kneeR) {
  if (!tree) return -1;
  const int n = tree->NbEntries();
  if (std::isnan(steplen) || steplen < 0) return 0;
  for (int j : {kneeL, kneeR, elbowL, elbowR})
    if (j < 0 || j >= n) return -1;
  if (kind < 0 || kind > 4) return 1;
  // What the formulas and the key channels can take.
  const int span = kind == GAIT_BIPED_JUMP ? nbposes : 2 * nbposes;
  if (nbposes < 1 || key < 0 || key > TREE_KEYS - span) return -1;
  std::vector<CNode*> node;
  tree->NodeTable(node);
  for (CNode* x : node)
    if (!x) return -1;
  for (int j : {kneeL, kneeR, elbowL, elbowR})
    if (node[j] == tree->root || !node[j]->parent) return -1;

  const Limbs limbs{elbowL, elbowR, kneeL, kneeR};
  float minY, maxY;
  const Roles r = find_roles(node, n, limbs, minY, maxY);
  GaitFrame g;
  if (!gait_frame(node, r, steplen, minY, maxY, g)) return -1;
  if (kind == GAIT_BIPED_JUMP) {
    jump_keys(tree, node, r, limbs, g, key, nbposes, steplen);
    return 1;
  }
  cycle_keys(node, r, limbs, g, kind, key, nbposes, bassin, gap);
  const int turns = kind == GAIT_BIPED_WALK || kind == GAIT_QUADRUPED_RUN ? 1 : kind == GAIT_BIPED_RUN ? 3 : 0;
  for (int t = 0; t < turns; t++) cycletree(tree, key, 2 * nbposes);
  return 1;
}
