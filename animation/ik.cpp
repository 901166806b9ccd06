// Cyclic coordinate descent over a bone chain. Each joint turns its
// quaternion by a first-order update toward the goal, and the chain is
// recomputed so that the next joint sees the new positions.
#include "animation/ik.h"

#include <cmath>

namespace {

// Local matrix of a chain node: about its pivot, (scale,) Euler rotation,
// (alteration,) quaternion, then pivot and translation added.
CMatrix chain_local(const CNode& n, bool full) {
  CMatrix M;
  M.Id();
  M.Translation(-n.pivot.x, -n.pivot.y, -n.pivot.z);
  if (full) M.Scaling(n.scale);
  M.RotationDegre(n.euler);
  if (full) M.RotationDegre(n.alterationEuler);
  M.Mq(n.quaternion);
  M.Translation(n.pivot);
  M.Translation(n.translate);
  return M;
}

bool finite(float v) { return std::isfinite(v); }

// CVector::Normalise inline for the solver's loop: a zero vector stays zero.
inline void normalise(CVector& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (l > 0.0f) v = v * (1.0f / l);
}

// Row-vector affine map v R + T, the solver's working form of a matrix.
struct Affine {
  float R[9];
  float T[3];
};

Affine affine_of(const CMatrix& m) {
  Affine a;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) a.R[3 * r + c] = m.m[4 * r + c];
  for (int c = 0; c < 3; c++) a.T[c] = m.m[12 + c];
  return a;
}

// a then b.
[[gnu::always_inline]] inline Affine then(const Affine& a, const Affine& b) {
  Affine o;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      o.R[3 * r + c] = a.R[3 * r] * b.R[c] + a.R[3 * r + 1] * b.R[3 + c] + a.R[3 * r + 2] * b.R[6 + c];
  for (int c = 0; c < 3; c++) o.T[c] = a.T[0] * b.R[c] + a.T[1] * b.R[3 + c] + a.T[2] * b.R[6 + c] + b.T[c];
  return o;
}

// The rotation of CQuaternion::Transform.
inline Affine rotation_of(const CQuaternion& q) {
  const float s = q.s, x = q.n.x, y = q.n.y, z = q.n.z;
  return {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + s * z), 2.0f * (x * z - s * y), 2.0f * (x * y - s * z),
           1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + s * x), 2.0f * (x * z + s * y), 2.0f * (y * z - s * x),
           1.0f - 2.0f * (x * x + y * y)},
          {0, 0, 0}};
}

CVector apply(const CVector& v, const Affine& a) {
  return {v.x * a.R[0] + v.y * a.R[3] + v.z * a.R[6] + a.T[0], v.x * a.R[1] + v.y * a.R[4] + v.z * a.R[7] + a.T[1],
          v.x * a.R[2] + v.y * a.R[5] + v.z * a.R[8] + a.T[2]};
}

// The solver's chain: the part of each local matrix before the quaternion
// (about the pivot, the Euler rotation) is fixed during a solve; after a
// joint turns only the entries below it change.
struct Solver {
  IkChain& c;
  std::vector<Affine> pre, post, cum;
  int n;

  explicit Solver(IkChain& chain) : c(chain), n((int)chain.nodes.size()) {
    pre.resize(n);
    post.resize(n);
    cum.resize(n + 1);
    for (int i = 0; i < n; i++) {
      const CNode& e = *c.nodes[i];
      CMatrix M;
      M.Id();
      M.Translation(-e.pivot.x, -e.pivot.y, -e.pivot.z);
      M.RotationDegre(e.euler);
      pre[i] = affine_of(M);
      post[i] = {{1, 0, 0, 0, 1, 0, 0, 0, 1},
                 {e.pivot.x + e.translate.x, e.pivot.y + e.translate.y, e.pivot.z + e.translate.z}};
    }
    cum[n] = cum[n - 1] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    Update(n - 2);
  }

  Affine Local(int i) const {
    Affine local = then(pre[i], rotation_of(c.nodes[i]->quaternion));
    for (int k = 0; k < 3; k++) local.T[k] += post[i].T[k];
    return local;
  }

  // Entries top .. 0 from the ones above them.
  void Update(int top) {
    for (int i = top; i >= 0; i--) cum[i] = then(Local(i), cum[i + 1]);
    for (int i = 0; i <= top + 1 && i < n; i++) c.positions[i] = apply(c.nodes[i]->pivot, cum[i]);
  }
};

int solve(CTree* tree, int id, const CVector& displacement, float k) {
  if (!tree || !tree->root) return -1;
  if (!finite(displacement.x) || !finite(displacement.y) || !finite(displacement.z)) return -1;
  IkChain c;
  if (!c.Build(*tree, id)) return -1;
  const int n = (int)c.nodes.size();
  if (n < 3) return 0;
  c.positions.resize(n);
  Solver s(c);
  const CVector G = c.positions[0] + displacement * k;
  if (!finite(G.x) || !finite(G.y) || !finite(G.z)) return -1;
  const CNode* root = c.nodes[n - 1];
  const int last = root->nbChildren == 1 ? n - 3 : n - 2;
  // Joints turn from the effector upward, so when joint j turns, the
  // entries above it are as they were at the start of the pass: the
  // effector is kept as a point before joint j's matrix (e) and carried up.
  for (int pass = 0; pass < 10; pass++) {
    if (pass) s.Update(n - 2);
    CVector effector = c.positions[0];
    CVector e = apply(c.nodes[0]->pivot, s.Local(0));
    for (int j = 1; j <= last; j++) {
      const CVector P = c.positions[j];
      if ((G - effector).Norme() > 0.001f) {
        CVector toGoal = G - P, toEffector = effector - P, axis;
        axis.cross(toGoal, toEffector);
        normalise(toGoal);
        normalise(toEffector);
        normalise(axis);
        const float angle = -std::acos(toEffector.dot(toGoal));
        // A dot product a little past 1 gives NaN: the joint is skipped.
        if (std::fabs(angle) > 0.001f) {
          // The axis in the frame the joint's quaternion turns in, its
          // parent's: under turned parents a world axis would turn the
          // effector away.
          const float* up = s.cum[j + 1].R;
          CVector a{axis.dot({up[0], up[1], up[2]}), axis.dot({up[3], up[4], up[5]}),
                    axis.dot({up[6], up[7], up[8]})};
          normalise(a);
          const CVector w = a * angle;
          CQuaternion& q = c.nodes[j]->quaternion;
          const CQuaternion d = QuatMul({0, w}, q);
          CQuaternion r{q.s + 0.5f * d.s, q.n + d.n * 0.5f};
          r.Normalise();
          if (finite(r.s) && finite(r.n.x) && finite(r.n.y) && finite(r.n.z)) {
            q = r;
            s.cum[j] = then(s.Local(j), s.cum[j + 1]);
            effector = apply(e, s.cum[j]);
          }
        }
      }
      e = apply(e, s.Local(j));
    }
  }
  return 0;
}

}  // namespace

bool IkChain::Build(CTree& tree, int id) {
  nodes.clear();
  nodes.reserve(16);
  CNode* n = nullptr;
  if (!tree.root || id < 0 || id >= TREE_MAX_IDS) return false;
  tree.GetNodeById(tree.root, &n, id);
  if (!n) return false;
  // A chain of distinct ids never holds more entries than ids exist: a
  // longer one has come round a cycle.
  for (;;) {
    nodes.push_back(n);
    if (n == tree.root) return true;
    n = n->parent;
    if (!n || (int)nodes.size() >= TREE_MAX_IDS) {
      nodes.clear();
      return false;
    }
  }
}

void IkChain::Calc(bool full) {
  const int n = (int)nodes.size();
  Ms.assign(n + 1, CMatrix{});
  positions.assign(n, CVector{0, 0, 0});
  lengths.assign(n > 1 ? n - 1 : 0, 0.0f);
  if (n == 0) return;
  Ms[n].Id();
  int from = n - 1;
  if (!full) {
    Ms[n - 1].Id();
    from = n - 2;
  }
  for (int i = from; i >= 0; i--) Ms[i] = chain_local(*nodes[i], full) * Ms[i + 1];
  for (int i = 0; i < n; i++) positions[i] = nodes[i]->pivot * Ms[i];
  for (int i = 0; i + 1 < n; i++) lengths[i] = (positions[i + 1] - positions[i]).Norme();
}

void IkChain::CalcMatricesAndLengthsIC() { Calc(false); }
void IkChain::CalcMatricesAndLengths() { Calc(true); }

int DoInverseCinematic(CTree* tree, int id, float x, float y, float z) { return solve(tree, id, {x, y, z}, 8.0f); }

int DoInverseCinematicNoScale(CTree* tree, int id, float x, float y, float z) {
  return solve(tree, id, {x, y, z}, -1.0f);
}

int sign(int v) { return v <= 0 ? -1 : 1; }
int sign(float v) { return v > 0 ? 1 : -1; }
