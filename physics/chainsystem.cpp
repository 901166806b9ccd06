// The reduced solve of a chain's system (chainsystem.h). The joint rows are
// built by the same block builders as BigJacobianPatch; a two-body joint
// whose two ends are one body keeps body B's block, as the assembly's second
// write does in the full system.
#include "physics/chainsystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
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
// Nearly redundant joint rows make J M^-1 J^T much worse conditioned than
// the full system (its condition is the square of the rows'): a reduced
// elimination meeting a pivot below this share of its row's or column's
// largest entry leaves the chain to the full system.
constexpr float kWeakPivot = 3e-4f;

// One joint's rows: its first row among the joint rows, its row count, and
// per end (A, then B for the two-body kinds) the body's slot, the block J
// and W = J M^-1, each rows x 6.
struct JointRows {
  int first = 0, count = 0, ends = 0;
  int slot[2] = {0, 0};
  // A spring's first row carries a 1 on its diagonal (SpringRow).
  bool compliant = false;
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
bool GatherRows(const CPhysicJoint& H, const std::vector<InverseMass>& inv, float h, int iterations,
                std::vector<JointRows>* out) {
  out->clear();
  CMatrix_MxN block;
  for (const CPhysicJoint* j = &H; j; j = j->next) {
    const int count = CPhysicJoint::Rows(j->type);
    if (!j->bodyA || !j->bodyB || count == 0 || j->index >= H.nbJoints) continue;
    JointRows rows;
    rows.first = H.rowOffsets[j->index];
    rows.count = count;
    if (rows.first < 0 || rows.first + count > H.nbRows) return false;
    // A spring's first row takes the share of its force that the sub-step
    // cannot follow explicitly; below that stiffness its rows ask for
    // nothing (the step's force moves its bodies).
    if (CPhysicJoint::Spring(j->type)) {
      CVector u;
      float sigma = 0;
      if (SpringRow(*j, h, iterations, &u, &sigma)) {
        rows.compliant = true;
        const bool twoBodies = !CPhysicJoint::Fixed(j->type);
        for (int side = 0; side < (twoBodies ? 2 : 1); side++) {
          const CPhysicBody& X = side ? *j->bodyB : *j->bodyA;
          if (X.jointSlot < 0 || X.jointSlot >= H.bodyListCount) return false;
          // Both ends one body: the row is empty (the spring has no length).
          const int e = rows.ends++;
          rows.slot[e] = X.jointSlot;
          const float s = side ? -sigma : sigma;
          rows.J[e][3] = s * u.x;
          rows.J[e][4] = s * u.y;
          rows.J[e][5] = s * u.z;
          inv[(size_t)X.jointSlot].Row(&rows.J[e][0], &rows.W[e][0]);
        }
      }
      out->push_back(rows);
      continue;
    }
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

// S = J M^-1 J^T: the blocks of every two joint ends that share a body,
// into a band as wide as those blocks reach from the diagonal. A joint row
// with no entries gets a 1 on its diagonal: it asks for nothing, its
// multiplier is its right-hand side.
void ReducedMatrix(const std::vector<JointRows>& joints, int bodies, int rows, BandSystem* S) {
  // The joint ends at each body, in chain order.
  thread_local std::vector<std::vector<std::pair<int, int>>> ends;
  if ((int)ends.size() < bodies) ends.resize((size_t)bodies);
  for (int k = 0; k < bodies; k++) ends[(size_t)k].clear();
  for (int j = 0; j < (int)joints.size(); j++)
    for (int e = 0; e < joints[(size_t)j].ends; e++) ends[(size_t)joints[(size_t)j].slot[e]].push_back({j, e});
  int lower = 0, upper = 0;
  for (int k = 0; k < bodies; k++)
    for (const auto& [jp, ep] : ends[(size_t)k])
      for (const auto& [jq, eq] : ends[(size_t)k]) {
        const JointRows &p = joints[(size_t)jp], &q = joints[(size_t)jq];
        lower = std::max(lower, p.first + p.count - 1 - q.first);
        upper = std::max(upper, q.first + q.count - 1 - p.first);
      }
  S->Init(rows, lower, upper);
  for (int k = 0; k < bodies; k++)
    for (const auto& [jp, ep] : ends[(size_t)k])
      for (const auto& [jq, eq] : ends[(size_t)k]) {
        const JointRows &p = joints[(size_t)jp], &q = joints[(size_t)jq];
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
  for (const JointRows& p : joints)
    if (p.compliant) S->at(p.first, p.first) += 1;
}

}  // namespace

void BandSystem::Init(int size, int below, int above) {
  n = size;
  lower = below;
  upper = above;
  width = 2 * below + above + 1;
  w.assign((size_t)n * (size_t)width, 0.0f);
  rhs.assign((size_t)n, 0.0f);
}

bool BandSystem::Solve(float* x) {
  if (n <= 0) return false;
  // The scales of ResolveAXB's singularity test: the largest element of
  // each original row (kept with its row through the exchanges) and of each
  // column.
  thread_local std::vector<float> rowScale, colScale;
  thread_local std::vector<int> nonzero;
  rowScale.assign((size_t)n, 0.0f);
  colScale.assign((size_t)n, 0.0f);
  nonzero.resize((size_t)width + 1);
  for (int r = 0; r < n; r++)
    for (int c = std::max(0, r - lower); c <= std::min(n - 1, r + upper); c++) {
      const float v = f_abs(at(r, c));
      if (v > rowScale[(size_t)r]) rowScale[(size_t)r] = v;
      if (v > colScale[(size_t)c]) colScale[(size_t)c] = v;
    }
  const float noise = FLT_EPSILON * (float)n;
  weakest = 1;
  for (int l = 0; l < n; l++) {
    // Rows more than `lower` below have nothing in column l yet.
    const int lastRow = std::min(n - 1, l + lower), lastCol = std::min(n - 1, l + lower + upper);
    int p = l;
    for (int k = l + 1; k <= lastRow; k++)
      if (f_abs(at(k, l)) > f_abs(at(p, l))) p = k;
    const float pivot = f_abs(at(p, l));
    if (!(pivot > rowScale[(size_t)p] * noise || pivot > colScale[(size_t)l] * noise)) return false;
    weakest = std::min(weakest, pivot / std::max(rowScale[(size_t)p], colScale[(size_t)l]));
    if (p != l) {
      for (int c = l; c <= lastCol; c++) std::swap(at(l, c), at(p, c));
      std::swap(rhs[(size_t)l], rhs[(size_t)p]);
      std::swap(rowScale[(size_t)l], rowScale[(size_t)p]);
    }
    const float inv = 1.0f / at(l, l);
    int count = 0;
    for (int c = l + 1; c <= lastCol; c++)
      if (at(l, c) != 0.0f) nonzero[(size_t)count++] = c;
    const bool rhsNonzero = rhs[(size_t)l] != 0.0f;
    for (int k = l + 1; k <= lastRow; k++) {
      if (at(k, l) == 0.0f) continue;
      const float f = inv * at(k, l);
      for (int e = 0; e < count; e++) {
        const int c = nonzero[(size_t)e];
        at(k, c) -= f * at(l, c);
      }
      if (rhsNonzero) rhs[(size_t)k] -= f * rhs[(size_t)l];
    }
  }
  for (int l = n - 1; l >= 0; l--) {
    float s = rhs[(size_t)l];
    const int lastCol = std::min(n - 1, l + lower + upper);
    for (int j = l + 1; j <= lastCol; j++) s -= at(l, j) * x[j];
    x[l] = s / at(l, l);
  }
  return true;
}

CMatrix_MxN* SolveChainReduced(const CPhysicJoint& H, const CMatrix_MxN& b, bool* inverted, float h,
                               int iterations) {
  *inverted = false;
  const int n = H.bodyListCount, m = H.nbRows, bodyRows = 6 * n;
  if (m <= 0 || !H.rowOffsets || b.rows != bodyRows + m || b.cols != 1) return nullptr;
  // Kept per thread: a step solves the same chains sub-step after sub-step.
  thread_local std::vector<InverseMass> inv;
  thread_local std::vector<JointRows> joints;
  thread_local BandSystem S;
  thread_local std::vector<float> l;
  inv.resize((size_t)n);
  for (int k = 0; k < n; k++)
    if (!Invert(*H.bodies[k], &inv[(size_t)k])) return nullptr;
  *inverted = true;
  if (!GatherRows(H, inv, h, iterations, &joints)) return nullptr;
  // A chain's joints share bodies only with their neighbours in the chain:
  // S is banded, and its elimination touches the band alone.
  ReducedMatrix(joints, n, m, &S);
  // The right-hand side d - J M^-1 b.
  for (int r = 0; r < m; r++) S.rhs[(size_t)r] = b.data[bodyRows + r];
  for (const JointRows& p : joints)
    for (int end = 0; end < p.ends; end++)
      for (int a = 0; a < p.count; a++)
        S.rhs[(size_t)(p.first + a)] -= Dot6(&p.W[end][6 * a], &b.data[6 * p.slot[end]]);
  l.resize((size_t)m);
  if (!S.Solve(l.data())) return nullptr;
  if (S.weakest < kWeakPivot) {
    *inverted = false;
    return nullptr;
  }
  // x = M^-1 (b + J^T l), per body.
  CMatrix_MxN* x = new CMatrix_MxN;
  x->Init(bodyRows + m, 1);
  for (int r = 0; r < bodyRows; r++) x->data[r] = b.data[r];
  for (int r = 0; r < m; r++) x->data[bodyRows + r] = l[(size_t)r];
  for (const JointRows& p : joints)
    for (int end = 0; end < p.ends; end++)
      for (int a = 0; a < p.count; a++)
        for (int k = 0; k < 6; k++) x->data[6 * p.slot[end] + k] += p.J[end][6 * a + k] * l[(size_t)(p.first + a)];
  for (int k = 0; k < n; k++) {
    float y[6];
    inv[(size_t)k].Column(&x->data[6 * k], y);
    for (int i = 0; i < 6; i++) x->data[6 * k + i] = y[i];
  }
  return x;
}

bool SpringRow(const CPhysicJoint& j, float h, int iterations, CVector* u, float* sigma) {
  *sigma = 0;
  if (!CPhysicJoint::Spring(j.type) || !j.bodyA || !j.bodyB || !(h > 0)) return false;
  const CPhysicBody& A = *j.bodyA;
  const bool fixed = j.type == JOINT_FIXED_SPRING;
  CVector d = A.position - (fixed ? j.fixedPoint : j.bodyB->position);
  const float length = d.Norme();
  if (!(length > 0) || (!fixed && j.bodyA == j.bodyB)) return false;
  // The force per unit of stretch of the step's spring pass.
  const float K = fixed ? 15.0f * A.mass * j.stiffness : j.stiffness * (float)iterations * 10.0f * A.mass;
  float inverseMass = 0;
  if (!A.ownedByJoint && A.mass > 0) inverseMass += 1.0f / A.mass;
  if (!fixed && !j.bodyB->ownedByJoint && j.bodyB->mass > 0) inverseMass += 1.0f / j.bodyB->mass;
  const float a = h * h * K * inverseMass;
  if (!(a > 3) || !std::isfinite(a)) return false;
  const float theta = 1.0f - 3.0f / a;
  *sigma = h * std::sqrt(theta * K);
  *u = d * (1.0f / length);
  return std::isfinite(*sigma);
}
