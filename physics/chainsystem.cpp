// The reduced solve of a chain's system (chainsystem.h). The joint rows are
// built by the same block builders as BigJacobianPatch; a two-body joint
// whose two ends are one body keeps body B's block, as the assembly's second
// write does in the full system.
#include "physics/chainsystem.h"

#include <cmath>
#include <vector>

#include "foundation/matrixmxn.h"
#include "physics/body.h"

namespace {

// The inverse of a body's mass block: the angular 3 x 3 part (row-major)
// and the linear part's 1 / mass.
struct InverseMass {
  float angular[9];
  float linear;
  // v M^-1 for a row v of six entries, and M^-1 v for a column; the angular
  // block is not symmetric in general (the system holds the tensor's
  // transpose).
  void Row(const float* v, float* out) const {
    for (int c = 0; c < 3; c++) out[c] = v[0] * angular[c] + v[1] * angular[3 + c] + v[2] * angular[6 + c];
    for (int c = 3; c < 6; c++) out[c] = v[c] * linear;
  }
  void Column(const float* v, float* out) const {
    for (int r = 0; r < 3; r++) out[r] = angular[3 * r] * v[0] + angular[3 * r + 1] * v[1] + angular[3 * r + 2] * v[2];
    for (int r = 3; r < 6; r++) out[r] = v[r] * linear;
  }
};

// False when the block has no inverse (a zero or non-finite determinant or
// mass).
bool Invert(const CPhysicBody& b, InverseMass* out) {
  if (b.ownedByJoint) {
    *out = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1};
    return true;
  }
  // The system's angular block: row i is column i of the tensor.
  float a[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) a[3 * i + j] = b.inertiaWorld.m[4 * j + i];
  const float c0 = a[4] * a[8] - a[5] * a[7], c1 = a[5] * a[6] - a[3] * a[8], c2 = a[3] * a[7] - a[4] * a[6];
  const float det = a[0] * c0 + a[1] * c1 + a[2] * c2;
  if (!(std::fabs(det) > 0) || !std::isfinite(det) || !(b.mass != 0) || !std::isfinite(b.mass)) return false;
  const float inv = 1.0f / det;
  const float adj[9] = {c0, a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                        c1, a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                        c2, a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  for (int k = 0; k < 9; k++) out->angular[k] = adj[k] * inv;
  out->linear = 1.0f / b.mass;
  return true;
}

constexpr int kMaxRows = 6;  // rows of the largest kind

// One joint's rows: its first row among the joint rows, its row count, and
// per end (A, then B for the two-body kinds) the body's slot, the block J
// and W = J M^-1, each rows x 6.
struct JointRows {
  int first = 0, count = 0, ends = 0;
  int slot[2] = {0, 0};
  float J[2][kMaxRows * 6] = {};
  float W[2][kMaxRows * 6] = {};
};

float Dot6(const float* a, const float* b) {
  float s = 0;
  for (int k = 0; k < 6; k++) s += a[k] * b[k];
  return s;
}

// The joints' rows and their products with the inverse mass blocks; false
// when the chain's numbering does not fit its rows.
bool GatherRows(const CPhysicJoint& H, const std::vector<InverseMass>& inv, std::vector<JointRows>* out) {
  out->clear();
  CMatrix_MxN block;
  for (const CPhysicJoint* j = &H; j; j = j->next) {
    const int count = CPhysicJoint::Rows(j->type);
    if (!j->bodyA || !j->bodyB || count == 0 || j->index >= H.nbJoints) continue;
    JointRows rows;
    rows.first = H.rowOffsets[j->index];
    rows.count = count;
    if (rows.first < 0 || rows.first + count > H.nbRows) return false;
    const bool twoBodies = !CPhysicJoint::Fixed(j->type);
    for (int side = 0; side < 2; side++) {
      if (side == 1 && !twoBodies) break;
      // The assembly writes B's block over A's when both ends are one body.
      if (side == 0 && twoBodies && j->bodyA == j->bodyB) continue;
      const CPhysicBody& X = side ? *j->bodyB : *j->bodyA;
      if (X.jointSlot < 0 || X.jointSlot >= H.bodyListCount) return false;
      j->BodyBlock(side == 1, &block);
      if (block.rows != count || block.cols != 6) return false;
      const int e = rows.ends++;
      rows.slot[e] = X.jointSlot;
      for (int k = 0; k < count * 6; k++) rows.J[e][k] = block.data[k];
      for (int r = 0; r < count; r++) inv[(size_t)X.jointSlot].Row(&rows.J[e][6 * r], &rows.W[e][6 * r]);
    }
    out->push_back(rows);
  }
  return true;
}

// S = J M^-1 J^T: the blocks of every two joints ends that share a body.
// A joint row with no entries gets a 1 on its diagonal: it asks for
// nothing, its multiplier is its right-hand side.
void ReducedMatrix(const std::vector<JointRows>& joints, CMatrix_MxN* S) {
  for (const JointRows& p : joints)
    for (const JointRows& q : joints)
      for (int ep = 0; ep < p.ends; ep++)
        for (int eq = 0; eq < q.ends; eq++) {
          if (p.slot[ep] != q.slot[eq]) continue;
          for (int a = 0; a < p.count; a++)
            for (int c = 0; c < q.count; c++)
              S->at(p.first + a, q.first + c) += Dot6(&p.W[ep][6 * a], &q.J[eq][6 * c]);
        }
  for (const JointRows& p : joints)
    for (int a = 0; a < p.count; a++) {
      bool empty = true;
      for (int e = 0; e < p.ends && empty; e++)
        for (int k = 0; k < 6 && empty; k++) empty = p.J[e][6 * a + k] == 0.0f;
      if (empty) S->at(p.first + a, p.first + a) = 1;
    }
}

}  // namespace

CMatrix_MxN* SolveChainReduced(const CPhysicJoint& H, const CMatrix_MxN& b, bool* inverted) {
  *inverted = false;
  const int n = H.bodyListCount, m = H.nbRows, bodyRows = 6 * n;
  if (m <= 0 || !H.rowOffsets || b.rows != bodyRows + m || b.cols != 1) return nullptr;
  // Kept per thread: a step solves the same chains sub-step after sub-step.
  thread_local std::vector<InverseMass> inv;
  thread_local std::vector<JointRows> joints;
  thread_local CMatrix_MxN S, e;
  inv.resize((size_t)n);
  for (int k = 0; k < n; k++)
    if (!Invert(*H.bodies[k], &inv[(size_t)k])) return nullptr;
  *inverted = true;
  if (!GatherRows(H, inv, &joints)) return nullptr;
  S.Init(m, m);
  ReducedMatrix(joints, &S);
  // e = d - J M^-1 b.
  e.Init(m, 1);
  for (int r = 0; r < m; r++) e.data[r] = b.data[bodyRows + r];
  for (const JointRows& p : joints)
    for (int end = 0; end < p.ends; end++)
      for (int a = 0; a < p.count; a++) e.data[p.first + a] -= Dot6(&p.W[end][6 * a], &b.data[6 * p.slot[end]]);
  CMatrix_MxN* l = S.ResolveAXB(e);
  if (!l) return nullptr;
  // x = M^-1 (b + J^T l), per body.
  CMatrix_MxN* x = new CMatrix_MxN;
  x->Init(bodyRows + m, 1);
  for (int r = 0; r < bodyRows; r++) x->data[r] = b.data[r];
  for (int r = 0; r < m; r++) x->data[bodyRows + r] = l->data[r];
  for (const JointRows& p : joints)
    for (int end = 0; end < p.ends; end++)
      for (int a = 0; a < p.count; a++)
        for (int k = 0; k < 6; k++) x->data[6 * p.slot[end] + k] += p.J[end][6 * a + k] * l->data[p.first + a];
  delete l;
  for (int k = 0; k < n; k++) {
    float y[6];
    inv[(size_t)k].Column(&x->data[6 * k], y);
    for (int i = 0; i < 6; i++) x->data[6 * k + i] = y[i];
  }
  return x;
}
