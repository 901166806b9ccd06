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

int solve(CTree* tree, int id, const CVector& displacement, float k) {
  if (!tree || !tree->root) return -1;
  if (!finite(displacement.x) || !finite(displacement.y) || !finite(displacement.z)) return -1;
  IkChain c;
  if (!c.Build(*tree, id)) return -1;
  c.CalcMatricesAndLengthsIC();
  const int n = (int)c.nodes.size();
  if (n < 3) return 0;
  const CVector G = c.positions[0] + displacement * k;
  if (!finite(G.x) || !finite(G.y) || !finite(G.z)) return -1;
  const CNode* root = c.nodes[n - 1];
  const int last = root->nbChildren == 1 ? n - 3 : n - 2;
  for (int pass = 0; pass < 10; pass++) {
    for (int j = 1; j <= last; j++) {
      if ((G - c.positions[0]).Norme() <= 0.001f) continue;
      const CVector& P = c.positions[j];
      CVector toGoal = G - P, toEffector = c.positions[0] - P, axis;
      axis.cross(toGoal, toEffector);
      toGoal.Normalise();
      toEffector.Normalise();
      axis.Normalise();
      const float angle = -std::acos(toEffector.dot(toGoal));
      // A dot product a little past 1 gives NaN: the joint is skipped.
      if (!(std::fabs(angle) > 0.001f)) continue;
      // The axis in the frame the joint's quaternion turns in, its parent's:
      // under turned parents a world axis would turn the effector away.
      const CMatrix& up = c.Ms[j + 1];
      CVector a{axis.dot({up.m[0], up.m[1], up.m[2]}), axis.dot({up.m[4], up.m[5], up.m[6]}),
                axis.dot({up.m[8], up.m[9], up.m[10]})};
      a.Normalise();
      const CVector w = a * angle;
      CQuaternion& q = c.nodes[j]->quaternion;
      const CQuaternion d = QuatMul({0, w}, q);
      CQuaternion r{q.s + 0.5f * d.s, q.n + d.n * 0.5f};
      r.Normalise();
      if (!finite(r.s) || !finite(r.n.x) || !finite(r.n.y) || !finite(r.n.z)) continue;
      q = r;
      c.CalcMatricesAndLengthsIC();
    }
  }
  return 0;
}

}  // namespace

bool IkChain::Build(CTree& tree, int id) {
  nodes.clear();
  CNode* n = nullptr;
  if (!tree.root || id < 0 || id >= TREE_MAX_IDS) return false;
  tree.GetNodeById(tree.root, &n, id);
  if (!n) return false;
  // A chain never holds more entries than the tree has ids.
  const int bound = tree.NbEntries();
  for (;;) {
    nodes.push_back(n);
    if (n == tree.root) return true;
    n = n->parent;
    if (!n || (int)nodes.size() >= bound) {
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
