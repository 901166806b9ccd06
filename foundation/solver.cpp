#include "foundation/solver.h"

#include <cfloat>
#include <cstddef>
#include <utility>
#include <vector>

// ---- 3D Jacobians ------------------------------------------------------------------
// A row (a, b) applied to a body's (angular, linear) velocity gives a.w + b.v.

// Rows 0..2: [k skew(r) | lin I], the velocity of the attachment point.
static void ball_rows(CMatrix_MxN& J, const CVector& r, float k, float lin) {
  float s[9] = {0.0f, r.z, -r.y, -r.z, 0.0f, r.x, r.y, -r.x, 0.0f};
  for (int i = 0; i < 3; i++) {
    for (int c = 0; c < 3; c++) J.at(i, c) = k * s[3 * i + c];
    J.at(i, 3 + i) = lin;
  }
}

static void set_angular_row(CMatrix_MxN& J, int row, const CVector& v) {
  J.at(row, 0) = v.x;
  J.at(row, 1) = v.y;
  J.at(row, 2) = v.z;
}

void CMatrix_MxN::Jacobian3(const CVector& r, float k) {
  Init(3, 6);
  ball_rows(*this, r, k, k);
}

void CMatrix_MxN::Jacobian(const CVector& r, float k) {
  Init(4, 6);
  ball_rows(*this, r, k, k);
  set_angular_row(*this, 3, r);
}

void CMatrix_MxN::JacobianSpring(const CVector& r, float k, float s) {
  Init(4, 6);
  ball_rows(*this, r, k, s * k);
  set_angular_row(*this, 3, r);
}

// Rows 3 and 4: the two unit directions perpendicular to the hinge axis.
static void hinge_rows(CMatrix_MxN& J, const CVector& axis) {
  CVector u, t;
  u.Base(axis, 0);
  t.Base(axis, 1);
  set_angular_row(J, 3, u);
  set_angular_row(J, 4, t);
}

void CMatrix_MxN::JacobianPivotFixe(const CVector& r, const CVector& axis, float k) {
  Init(5, 6);
  ball_rows(*this, r, k, k);
  hinge_rows(*this, axis);
}

void CMatrix_MxN::JacobianPivot(const CVector& r, const CVector& axis, float k) {
  Init(6, 6);
  ball_rows(*this, r, k, k);
  hinge_rows(*this, axis);
  set_angular_row(*this, 5, r);
}

void CMatrix_MxN::JacobianContact(const CVector& p, const CVector& n, const CVector& o, float k) {
  Init(1, 6);
  CVector t;
  t.cross(n, o - p);
  float v[6] = {k * n.x, k * n.y, k * n.z, k * t.x, k * t.y, k * t.z};
  for (int c = 0; c < 6; c++) data[c] = v[c];
}

// ---- 2D Jacobians (columns: angle, x, y) ----------------------------------------------

void CMatrix_MxN::Jacobian2D(float x, float y, float k) { Jacobian2DSpring(x, y, k, 1.0f); }

void CMatrix_MxN::Jacobian2DPivot(float, float, float k) {
  Init(2, 3);
  at(0, 1) = k;
  at(1, 2) = k;
}

void CMatrix_MxN::Jacobian2DSpring(float x, float y, float k, float s) {
  Init(2, 3);
  at(0, 0) = y * k;
  at(0, 1) = s * k;
  at(1, 0) = -x * k;
  at(1, 2) = s * k;
}

// ---- ResolveAXB ---------------------------------------------------------------------------

CMatrix_MxN* CMatrix_MxN::ResolveAXB(const CMatrix_MxN& b) const {
  int n = rows;
  if (n <= 0 || cols != n || b.rows != n || b.cols != 1 || !data || !b.data) return nullptr;
  int wc = n + 1;
  // The working copy and the pivot row's nonzero columns, kept per thread
  // between calls: a step solves the same large systems again and again.
  thread_local std::vector<float> w;
  thread_local std::vector<int> nonzero;
  w.resize(static_cast<std::size_t>(n) * wc);
  nonzero.resize(static_cast<std::size_t>(wc));
  // Largest element of each original row (kept with its row through swaps)
  // and of each column.
  std::vector<float> row_scale(n, 0.0f), col_scale(n, 0.0f);
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) {
      float v = at(r, c);
      w[r * wc + c] = v;
      if (f_abs(v) > row_scale[r]) row_scale[r] = f_abs(v);
      if (f_abs(v) > col_scale[c]) col_scale[c] = f_abs(v);
    }
    w[r * wc + n] = b.data[r];
  }
  const float noise = FLT_EPSILON * n;
  for (int l = 0; l < n; l++) {
    int p = l;
    for (int k = l + 1; k < n; k++)
      if (f_abs(w[k * wc + l]) > f_abs(w[p * wc + l])) p = k;
    // A pivot at rounding level against both its row and its column means the
    // row has become a combination of the rows above it: the system is
    // singular. (Either scale alone would reject well-posed systems whose
    // rows or columns differ widely in size.)
    float pivot = f_abs(w[p * wc + l]);
    if (!(pivot > row_scale[p] * noise || pivot > col_scale[l] * noise)) return nullptr;
    if (p != l) {
      for (int c = l; c < wc; c++) std::swap(w[l * wc + c], w[p * wc + c]);
      std::swap(row_scale[l], row_scale[p]);
    }
    float inv = 1.0f / w[l * wc + l];
    // Joint systems are sparse: rows already clear under the pivot are
    // skipped, and a row takes only the pivot row's nonzero entries (a zero
    // one would leave it as it is).
    int count = 0;
    for (int c = l + 1; c < wc; c++)
      if (w[l * wc + c] != 0.0f) nonzero[count++] = c;
    for (int k = l + 1; k < n; k++) {
      if (w[k * wc + l] == 0.0f) continue;
      float f = inv * w[k * wc + l];
      for (int e = 0; e < count; e++) {
        const int c = nonzero[e];
        w[k * wc + c] -= f * w[l * wc + c];
      }
    }
  }
  CMatrix_MxN* x = new CMatrix_MxN;
  x->Init(n, 1);
  for (int l = n - 1; l >= 0; l--) {
    float s = w[l * wc + n];
    for (int j = l + 1; j < n; j++) s -= w[l * wc + j] * x->data[j];
    x->data[l] = s / w[l * wc + l];
  }
  return x;
}

// ---- Sherman-Morrison updates ------------------------------------------------------------

void CMatrix_MxN::InvExchangeColumn(int i, const CMatrix_MxN& M, const CMatrix_MxN& Minv, const CMatrix_MxN& col,
                                    CMatrix_MxN& M2, CMatrix_MxN& M2inv) {
  CMatrix_MxN old, d, r, s, md, P, Pr;
  old.Column(M, i);
  d.Sub(col, old);
  r.Line(Minv, i);
  s.Mul(r, d);
  md.Mul(Minv, d);
  P.Div(md, s.data[0] + 1.0f);
  Pr.Mul(P, r);
  M2inv.Sub(Minv, Pr);
  M2.Duplicate(M);
  for (int k = 0; k < M.rows; k++) M2.at(k, i) = col.data[k];
}

void CMatrix_MxN::InvExchangeLine(int i, const CMatrix_MxN& M, const CMatrix_MxN& Minv, const CMatrix_MxN& row,
                                  CMatrix_MxN& M2, CMatrix_MxN& M2inv) {
  CMatrix_MxN old, d, r, s, rs, dm, P;
  old.Line(M, i);
  d.Sub(row, old);
  r.Column(Minv, i);
  s.Mul(d, r);
  rs.Div(r, s.data[0] + 1.0f);
  dm.Mul(d, Minv);
  P.Mul(rs, dm);
  M2inv.Sub(Minv, P);
  M2.Duplicate(M);
  for (int k = 0; k < M.cols; k++) M2.at(i, k) = row.data[k];
}

// ---- ResolveLCP -----------------------------------------------------------------------------

namespace {

// Lemke's complementary pivoting on w = M z + q, written as
// w - M z - e z0 = q. Variables: w_k is k, z_j is m + j, the artificial z0 is 2m.
struct Lemke {
  const CMatrix_MxN& M;
  const CMatrix_MxN& q;
  int m;
  std::vector<int> label;  // variable held at each basis position
  CMatrix_MxN basis, basis_inv, s;

  Lemke(const CMatrix_MxN& M_, const CMatrix_MxN& q_) : M(M_), q(q_), m(q_.rows), label(m) {}

  int artificial() const { return 2 * m; }
  int complement(int v) const { return v < m ? v + m : v - m; }

  void ColumnOf(int v, CMatrix_MxN& col) const {
    col.Init(m, 1);
    for (int k = 0; k < m; k++) {
      if (v < m) col.data[k] = (k == v) ? 1.0f : 0.0f;
      else if (v < 2 * m) col.data[k] = -M.at(k, v - m);
      else col.data[k] = -1.0f;
    }
  }

  // s = basis^-1 q, written into z and w by the labels (z0 is not written).
  void Solve(CMatrix_MxN& z, CMatrix_MxN& w) {
    s.Mul(basis_inv, q);
    z.Zero();
    w.Zero();
    for (int k = 0; k < m; k++) {
      if (label[k] < m) w.data[label[k]] = s.data[k];
      else if (label[k] < 2 * m) z.data[label[k] - m] = s.data[k];
    }
  }

  // The basis position that blocks the entering direction d first: the
  // smallest s_i / d_i over the positions whose value falls as the entering
  // variable grows (d_i > 0). -1 when none does.
  int RatioTest(const CMatrix_MxN& d) const {
    int p = -1;
    float best = 1e9f;
    for (int i = 0; i < m; i++) {
      if (!(d.data[i] > 1e-7f)) continue;
      float ratio = s.data[i] / d.data[i];
      if (ratio >= 0.0f && ratio < best) {
        best = ratio;
        p = i;
      }
    }
    return p;
  }

  void Run(CMatrix_MxN& z, CMatrix_MxN& w) {
    int r = 0;
    float lowest = 10000.0f;
    for (int k = 0; k < m; k++)
      if (q.data[k] < lowest) {
        lowest = q.data[k];
        r = k;
      }
    for (int k = 0; k < m; k++) label[k] = k;
    label[r] = artificial();
    basis.Init(m, m);
    CMatrix_MxN col;
    for (int k = 0; k < m; k++) {
      ColumnOf(label[k], col);
      for (int i = 0; i < m; i++) basis.at(i, k) = col.data[i];
    }
    basis_inv.Inverse(basis);
    Solve(z, w);
    int entering = m + r;
    CMatrix_MxN d, b2, b2inv;
    for (int pivot = 0; pivot < 50; pivot++) {
      ColumnOf(entering, col);
      d.Mul(basis_inv, col);
      int p = RatioTest(d);
      if (p < 0) return;
      int leaving = label[p];
      label[p] = entering;
      CMatrix_MxN::InvExchangeColumn(p, basis, basis_inv, col, b2, b2inv);
      basis.Duplicate(b2);
      basis_inv.Duplicate(b2inv);
      Solve(z, w);
      if (leaving == artificial()) return;
      entering = complement(leaving);
    }
  }
};

}  // namespace

void ResolveLCP(const CMatrix_MxN& A, const CMatrix_MxN& B, const CMatrix_MxN& C, const CMatrix_MxN& D,
                const CMatrix_MxN& a, const CMatrix_MxN& q0, CMatrix_MxN& x, CMatrix_MxN& z, CMatrix_MxN& w,
                int /*flag*/) {
  CMatrix_MxN Ainv, CA, CAB, M, CAa, q;
  if (A.rows > 0) {
    Ainv.Inverse(A);
    CA.Mul(C, Ainv);
    CAB.Mul(CA, B);
    M.Sub(D, CAB);
    CAa.Mul(CA, a);
    q.Sub(q0, CAa);
  } else {
    M.Duplicate(D);
    q.Duplicate(q0);
  }
  int m = q.rows;
  z.Init(m, 1);
  w.Init(m, 1);
  bool shaped = q.cols == 1 && M.rows == m && M.cols == m;
  bool feasible = true;
  for (int k = 0; k < m; k++)
    if (q.data[k] < 0.0f) feasible = false;
  if (feasible) {
    w.Duplicate(q);
  } else if (shaped) {
    Lemke lemke(M, q);
    lemke.Run(z, w);
  }
  if (A.rows <= 0) {
    x.Init(0, 1);
    return;
  }
  CMatrix_MxN Bz, sum, Ax;
  Bz.Mul(B, z);
  sum.Add(a, Bz);
  Ax.Mul(Ainv, sum);
  x.Neg(Ax);
}

// ---- TreeBlockSystem ------------------------------------------------------------------

#include <cmath>

namespace {

// LU of the n x n row-major block a with partial pivoting, in place; perm
// receives the row order. False when a pivot is at rounding level against
// the block's largest element, or not finite.
bool lu_factor(double* a, int n, std::vector<int>& perm) {
  perm.resize(n);
  double scale = 0;
  for (int k = 0; k < n * n; k++) {
    if (!std::isfinite(a[k])) return false;
    scale = std::fmax(scale, std::fabs(a[k]));
  }
  const double tiny = scale * 1e-13 * n;
  for (int i = 0; i < n; i++) perm[i] = i;
  for (int l = 0; l < n; l++) {
    int p = l;
    for (int r = l + 1; r < n; r++)
      if (std::fabs(a[r * n + l]) > std::fabs(a[p * n + l])) p = r;
    if (!(std::fabs(a[p * n + l]) > tiny)) return false;
    if (p != l) {
      for (int c = 0; c < n; c++) std::swap(a[l * n + c], a[p * n + c]);
      std::swap(perm[l], perm[p]);
    }
    const double inv = 1.0 / a[l * n + l];
    for (int r = l + 1; r < n; r++) {
      double f = a[r * n + l] * inv;
      a[r * n + l] = f;
      if (f == 0) continue;
      for (int c = l + 1; c < n; c++) a[r * n + c] -= f * a[l * n + c];
    }
  }
  return true;
}

// Solves LU x = B for the m columns of the n x m row-major B, in place.
void lu_solve(const double* a, int n, const std::vector<int>& perm, double* B, int m) {
  std::vector<double> t(static_cast<size_t>(n) * m);
  for (int i = 0; i < n; i++)
    for (int c = 0; c < m; c++) t[i * m + c] = B[perm[i] * m + c];
  for (int i = 0; i < n; i++)
    for (int k = 0; k < i; k++) {
      const double f = a[i * n + k];
      if (f == 0) continue;
      for (int c = 0; c < m; c++) t[i * m + c] -= f * t[k * m + c];
    }
  for (int i = n - 1; i >= 0; i--) {
    for (int k = i + 1; k < n; k++) {
      const double f = a[i * n + k];
      if (f == 0) continue;
      for (int c = 0; c < m; c++) t[i * m + c] -= f * t[k * m + c];
    }
    const double d = a[i * n + i];
    for (int c = 0; c < m; c++) t[i * m + c] /= d;
  }
  std::copy(t.begin(), t.end(), B);
}

}  // namespace

bool TreeBlockSystem::Init(const std::vector<int>& sizes, const std::vector<int>& parent) {
  const int n = static_cast<int>(sizes.size());
  sizes_.clear();
  parent_.clear();
  order_.clear();
  if (parent.size() != sizes.size()) return false;
  for (int g = 0; g < n; g++)
    if (sizes[g] < 1 || parent[g] < -1 || parent[g] >= n || parent[g] == g) return false;
  // Children lists, then a depth-first order from each root; a group never
  // reached sits on a cycle.
  std::vector<std::vector<int>> children(n);
  for (int g = 0; g < n; g++)
    if (parent[g] >= 0) children[parent[g]].push_back(g);
  std::vector<int> pre;
  pre.reserve(n);
  for (int g = 0; g < n; g++) {
    if (parent[g] >= 0) continue;
    std::vector<int> stack{g};
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      pre.push_back(x);
      for (int c : children[x]) stack.push_back(c);
    }
  }
  if (static_cast<int>(pre.size()) != n) return false;
  sizes_ = sizes;
  parent_ = parent;
  order_.assign(pre.rbegin(), pre.rend());
  diag_.assign(n, {});
  up_.assign(n, {});
  down_.assign(n, {});
  rhs_.assign(n, {});
  for (int g = 0; g < n; g++) {
    const size_t s = sizes[g];
    diag_[g].assign(s * s, 0.0);
    rhs_[g].assign(s, 0.0);
    if (parent[g] >= 0) {
      up_[g].assign(s * sizes[parent[g]], 0.0);
      down_[g].assign(s * sizes[parent[g]], 0.0);
    }
  }
  return true;
}

void TreeBlockSystem::Zero() {
  for (auto* blocks : {&diag_, &up_, &down_, &rhs_})
    for (auto& b : *blocks) std::fill(b.begin(), b.end(), 0.0);
}

double* TreeBlockSystem::Block(int g, int h) {
  const int n = Groups();
  if (g < 0 || g >= n || h < 0 || h >= n) return nullptr;
  if (g == h) return diag_[g].data();
  if (parent_[g] == h) return up_[g].data();
  if (parent_[h] == g) return down_[h].data();
  return nullptr;
}

bool TreeBlockSystem::Solve() {
  const int n = Groups();
  std::vector<int> perm;
  // Leaves first: group g's block and right-hand side become g's part of
  // the factor; up_[g] becomes D^-1 U (what back-substitution subtracts),
  // and the parent's block takes the Schur complement.
  for (int g : order_) {
    const int s = sizes_[g];
    double* D = diag_[g].data();
    if (!lu_factor(D, s, perm)) return false;
    for (double v : rhs_[g])
      if (!std::isfinite(v)) return false;
    lu_solve(D, s, perm, rhs_[g].data(), 1);
    const int p = parent_[g];
    if (p < 0) continue;
    const int sp = sizes_[p];
    lu_solve(D, s, perm, up_[g].data(), sp);
    const double* X = up_[g].data();
    const double* L = down_[g].data();  // sp x s
    double* P = diag_[p].data();
    const double* y = rhs_[g].data();
    double* bp = rhs_[p].data();
    for (int r = 0; r < sp; r++)
      for (int k = 0; k < s; k++) {
        const double f = L[r * s + k];
        if (f == 0) continue;
        for (int c = 0; c < sp; c++) P[r * sp + c] -= f * X[k * sp + c];
        bp[r] -= f * y[k];
      }
  }
  // Parents first: x_g = y_g - (D^-1 U) x_parent.
  for (int i = n - 1; i >= 0; i--) {
    const int g = order_[i], p = parent_[g];
    if (p < 0) continue;
    const int s = sizes_[g], sp = sizes_[p];
    const double* X = up_[g].data();
    const double* xp = rhs_[p].data();
    double* x = rhs_[g].data();
    for (int k = 0; k < s; k++)
      for (int c = 0; c < sp; c++) x[k] -= X[k * sp + c] * xp[c];
  }
  for (const auto& r : rhs_)
    for (double v : r)
      if (!std::isfinite(v)) return false;
  return true;
}

bool SolveDenseInPlace(std::vector<double>& A, std::vector<double>& b, int n) {
  if (n <= 0 || A.size() != static_cast<size_t>(n) * n || b.size() != static_cast<size_t>(n)) return false;
  std::vector<int> perm;
  if (!lu_factor(A.data(), n, perm)) return false;
  for (double v : b)
    if (!std::isfinite(v)) return false;
  lu_solve(A.data(), n, perm, b.data(), 1);
  for (double v : b)
    if (!std::isfinite(v)) return false;
  return true;
}
