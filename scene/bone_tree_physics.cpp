#include "scene/bone_tree_physics.h"

#include <cmath>

#include "foundation/matrix.h"
#include "foundation/quaternion.h"
#include "foundation/solver.h"

namespace {

struct Link {
  CNode* X;
  CNode* Y;
  int k;  // index of Y among X's children
};

struct Layout {
  std::vector<CNode*> nodes;  // by id
  std::vector<Link> links;    // in node-id order, then child order
  int N = 0;
};

bool finite3(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool layout_of(CTree& t, const BoneTreeStepArgs& a, Layout& l) {
  if (BoneTreeStepRefusal(&t, a)) return false;
  t.NodeTable(l.nodes);
  for (CNode* X : l.nodes)
    for (int k = 0; k < X->nbChildren && k < TREE_CHILD_SLOTS; k++)
      if (X->children[k]) l.links.push_back({X, X->children[k], k});
  l.N = 6 * static_cast<int>(l.nodes.size()) + 4 * static_cast<int>(l.links.size());
  return true;
}

// The four-row Jacobian of a link point r with sign k (angular columns,
// then linear); the fourth row is not scaled.
void jacobian(const CVector& r, float k, double J[4][6]) {
  const double rows[4][6] = {{0, k * r.z, -k * r.y, k, 0, 0},
                             {-k * r.z, 0, k * r.x, 0, k, 0},
                             {k * r.y, -k * r.x, 0, 0, 0, k},
                             {r.x, r.y, r.z, 0, 0, 0}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 6; j++) J[i][j] = rows[i][j];
}

// The link point on the parent: the child's pivot offset turned by the
// parent's state rotation (along the parent's y axis for node 0 with base).
CVector link_point(const Link& L, const BoneTreeStepArgs& a) {
  CMatrix R;
  R.Id();
  R.Mq(L.X->keyQuaternion[a.vit]);
  CVector d = L.Y->pivot - L.X->pivot;
  if (L.X->id == 0 && a.base != 0) d = CVector{0, d.Norme(), 0};
  return d * R;
}

// Writes the system through put(row, col, value) and rhs(row, value);
// rows and columns are the dense numbering.
template <class Put, class Rhs>
void build(const Layout& l, const BoneTreeStepArgs& a, Put&& put, Rhs&& rhs) {
  const int n = static_cast<int>(l.nodes.size());
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < 3; i++) put(6 * j + i, 6 * j + i, a.momentum);
    for (int i = 3; i < 6; i++) put(6 * j + i, 6 * j + i, a.velocity);
    CVector w, v;
    if (j == 0) {
      w = a.move;
      v = a.gravity;
    } else {
      w = l.nodes[j]->keyEuler[a.vit];
      v = l.nodes[j]->keyTranslate[a.vit] + a.gravity;
    }
    const float b[6] = {w.x, w.y, w.z, v.x, v.y, v.z};
    for (int i = 0; i < 6; i++) rhs(6 * j + i, b[i]);
  }
  for (size_t e = 0; e < l.links.size(); e++) {
    const Link& L = l.links[e];
    double JX[4][6], JY[4][6];
    jacobian(link_point(L, a), 1, JX);
    jacobian({0, 0, 0}, -1, JY);
    const int row = 6 * n + 4 * static_cast<int>(e);
    const int cx = 6 * L.X->id, cy = 6 * L.Y->id;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 6; j++) {
        if (JX[i][j] != 0) {
          put(row + i, cx + j, JX[i][j]);
          put(cx + j, row + i, JX[i][j]);
        }
        if (JY[i][j] != 0) {
          put(row + i, cy + j, JY[i][j]);
          put(cy + j, row + i, JY[i][j]);
        }
      }
  }
}

bool dense_solve(const Layout& l, const BoneTreeStepArgs& a, std::vector<double>& x) {
  std::vector<double> A(static_cast<size_t>(l.N) * l.N, 0.0);
  x.assign(l.N, 0.0);
  // Entries of two links on the same pair add up (a node listed twice).
  build(l, a, [&](int r, int c, double v) { A[static_cast<size_t>(r) * l.N + c] += v; },
        [&](int r, double v) { x[r] = v; });
  return SolveDenseInPlace(A, x, l.N);
}

// The groups: node j with the links to its children; the parent group of
// node Y the node whose list holds it. False when a node is listed twice or
// the root is listed: no forest.
bool groups_of(const Layout& l, std::vector<int>& sizes, std::vector<int>& parent, std::vector<int>& linkBase) {
  const int n = static_cast<int>(l.nodes.size());
  sizes.assign(n, 6);
  parent.assign(n, -1);
  linkBase.assign(l.links.size(), 0);
  for (size_t e = 0; e < l.links.size(); e++) {
    const Link& L = l.links[e];
    if (parent[L.Y->id] >= 0 || L.Y->id == L.X->id) return false;
    parent[L.Y->id] = L.X->id;
    linkBase[e] = sizes[L.X->id];
    sizes[L.X->id] += 4;
  }
  return true;
}

}  // namespace

const char* BoneTreeStepRefusal(const CTree* t, const BoneTreeStepArgs& a) {
  if (!t || !t->root) return "no tree";
  if (!ValidKey(a.key) || !ValidKey(a.vit)) return "key slot outside 0 .. 1,023";
  CTree& tree = const_cast<CTree&>(*t);
  const int n = tree.NbEntries();
  if (n <= 0 || n > BONE_TREE_PHYSICS_MAX_NODES) return "more than 256 node ids";
  std::vector<CNode*> table;
  tree.NodeTable(table);
  for (CNode* node : table)
    if (!node) return "an id without a node";
  return nullptr;
}

bool BoneTreeDenseSystem(CTree& t, const BoneTreeStepArgs& a, std::vector<double>& A, std::vector<double>& b,
                         int* N) {
  Layout l;
  if (!layout_of(t, a, l)) return false;
  A.assign(static_cast<size_t>(l.N) * l.N, 0.0);
  b.assign(l.N, 0.0);
  build(l, a, [&](int r, int c, double v) { A[static_cast<size_t>(r) * l.N + c] += v; },
        [&](int r, double v) { b[r] = v; });
  *N = l.N;
  return true;
}

bool SolveBoneTree(CTree& t, const BoneTreeStepArgs& a, std::vector<double>& x) {
  Layout l;
  if (!layout_of(t, a, l)) return false;
  std::vector<int> sizes, parent, linkBase;
  TreeBlockSystem S;
  if (!groups_of(l, sizes, parent, linkBase) || !S.Init(sizes, parent)) return dense_solve(l, a, x);
  // Dense numbering to (group, local index).
  const int n = static_cast<int>(l.nodes.size());
  std::vector<int> group(l.N), local(l.N);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < 6; i++) {
      group[6 * j + i] = j;
      local[6 * j + i] = i;
    }
  for (size_t e = 0; e < l.links.size(); e++)
    for (int i = 0; i < 4; i++) {
      const int u = 6 * n + 4 * static_cast<int>(e) + i;
      group[u] = l.links[e].X->id;
      local[u] = linkBase[e] + i;
    }
  bool fits = true;
  build(
      l, a,
      [&](int r, int c, double v) {
        const int g = group[r], h = group[c];
        double* B = S.Block(g, h);
        if (!B) {
          fits = false;
          return;
        }
        B[local[r] * S.Size(h) + local[c]] += v;
      },
      [&](int r, double v) { S.Rhs(group[r])[local[r]] = v; });
  if (!fits) return dense_solve(l, a, x);
  if (!S.Solve()) {
    // A block that needs pivots from outside it (a zero weight, say): the
    // whole system, dense, decides.
    return dense_solve(l, a, x);
  }
  x.assign(l.N, 0.0);
  for (int u = 0; u < l.N; u++) x[u] = S.Rhs(group[u])[local[u]];
  return true;
}

bool StepBoneTree(CTree& t, const BoneTreeStepArgs& a, float attenuation, bool rootPose) {
  if (BoneTreeStepRefusal(&t, a)) return false;
  if (!finite3(a.move) || !finite3(a.gravity) || !std::isfinite(a.dt) || !std::isfinite(a.momentum) ||
      !std::isfinite(a.velocity) || !std::isfinite(a.ymax) || !std::isfinite(attenuation))
    return false;
  t.InterpolateKeys(a.key, a.key, 0);
  std::vector<double> x;
  if (!SolveBoneTree(t, a, x)) return false;
  std::vector<CNode*> nodes;
  t.NodeTable(nodes);
  const float h = a.dt * 0.5f;
  CQuaternion identity;
  identity.Id();
  // New values first: a non-finite one leaves every slot as it was.
  struct Update {
    CNode* node;
    CQuaternion q;
    CVector w, v;
  };
  std::vector<Update> updates;
  for (size_t k = 0; k < nodes.size(); k++) {
    CNode* node = nodes[k];
    if (!(node->nbChildren < 2 || (k == 0 && a.root))) continue;
    const CVector w{(float)x[6 * k], (float)x[6 * k + 1], (float)x[6 * k + 2]};
    const CVector v{(float)x[6 * k + 3], (float)x[6 * k + 4], (float)x[6 * k + 5]};
    const CQuaternion& q = node->keyQuaternion[a.key];
    const float qw = q.s, qx = q.n.x, qy = q.n.y, qz = q.n.z;
    CQuaternion r;
    r.Init(qw - h * (w.x * qx + w.y * qy + w.z * qz), qx + h * (qw * w.x + w.y * qz - w.z * qy),
           qy + h * (qw * w.y + w.z * qx - w.x * qz), qz + h * (qw * w.z + w.x * qy - w.y * qx));
    r.Normalise();
    CQuaternion s;
    s.Slerp(r, identity, 1 - attenuation);
    if (!std::isfinite(s.s) || !finite3(s.n) || !finite3(w) || !finite3(v)) return false;
    updates.push_back({node, s, w, v});
  }
  for (const Update& u : updates) {
    CNode* node = u.node;
    if (a.root && !node->parent) {
      node->keyQuaternion[a.key] = u.q;
      CVector& p = node->keyTranslate[a.key];
      p = p + u.v * 0.3f;
      if (!(a.ymax >= p.y)) p.y = a.ymax;
    } else if (node->parent || rootPose) {
      node->keyQuaternion[a.key] = (!node->parent && a.base >= 2) ? identity : u.q;
      node->keyEuler[a.key].Init(0, 0, 0);
    }
    node->keyQuaternion[a.vit] = u.q;
    node->keyEuler[a.vit] = u.w;
    node->keyTranslate[a.vit] = u.v;
  }
  return true;
}
