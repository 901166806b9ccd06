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
