#include "foundation/matrixmxn.h"

#include <cstdio>
#include <cstring>

#include "foundation/checked.h"
#include "foundation/textbuf.h"

static bool same_shape(const CMatrix_MxN& A, const CMatrix_MxN& B) { return A.rows == B.rows && A.cols == B.cols; }

// Number of elements the shape holds; a non-positive side holds none.
static int element_count(int r, int c) { return (r > 0 && c > 0) ? r * c : 0; }

CMatrix_MxN& CMatrix_MxN::operator=(const CMatrix_MxN& o) {
  if (this != &o) Duplicate(o);
  return *this;
}

// ---- lifecycle -----------------------------------------------------------------

void CMatrix_MxN::Init(int r, int c) {
  int wanted = element_count(r, c);
  int held = data ? element_count(rows, cols) : 0;
  if (wanted != held) {
    delete[] data;
    data = wanted > 0 ? new float[wanted] : nullptr;
  }
  rows = r;
  cols = c;
  if (wanted > 0) std::memset(data, 0, sizeof(float) * wanted);
}

void CMatrix_MxN::Free() {
  delete[] data;
  data = nullptr;
  rows = 0;
  cols = 0;
}

// ---- in place ------------------------------------------------------------------

void CMatrix_MxN::Id() {
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) at(r, c) = (r == c) ? 1.0f : 0.0f;
}

void CMatrix_MxN::Zero() {
  int n = data ? element_count(rows, cols) : 0;
  if (n > 0) std::memset(data, 0, sizeof(float) * n);
}

void CMatrix_MxN::Mul(float f) {
  int n = data ? element_count(rows, cols) : 0;
  for (int i = 0; i < n; i++) data[i] *= f;
}

void CMatrix_MxN::Swap(int i, int j) {
  if (i == j || !data || !qor::in_range(i, rows) || !qor::in_range(j, rows)) return;
  for (int c = 0; c < cols; c++) {
    float t = at(i, c);
    at(i, c) = at(j, c);
    at(j, c) = t;
  }
}

void CMatrix_MxN::Patch(int r0, int c0, const CMatrix_MxN& S) { Patch(r0, c0, S, 0, 0, S.rows, S.cols); }

// A block that does not lie inside both matrices is refused rather than
// written past either array.
static bool block_fits(int r0, int c0, int nr, int nc, int rows, int cols) {
  return r0 >= 0 && c0 >= 0 && nr <= rows - r0 && nc <= cols - c0;
}

void CMatrix_MxN::Patch(int r0, int c0, const CMatrix_MxN& S, int sr, int sc, int nr, int nc) {
  if (rows <= 0 || cols <= 0 || nr <= 0 || nc <= 0 || !data || !S.data) return;
  if (!block_fits(r0, c0, nr, nc, rows, cols) || !block_fits(sr, sc, nr, nc, S.rows, S.cols)) return;
  for (int r = 0; r < nr; r++) std::memcpy(&at(r0 + r, c0), &S.data[(sr + r) * S.cols + sc], sizeof(float) * nc);
}

// ---- results into this matrix ---------------------------------------------------

void CMatrix_MxN::Duplicate(const CMatrix_MxN& S) {
  Init(S.rows, S.cols);
  int n = element_count(rows, cols);
  if (n > 0) std::memcpy(data, S.data, sizeof(float) * n);
}

void CMatrix_MxN::Add(const CMatrix_MxN& A, const CMatrix_MxN& B) {
  if (!same_shape(A, B)) return;
  Init(A.rows, A.cols);
  int n = element_count(rows, cols);
  for (int i = 0; i < n; i++) data[i] = A.data[i] + B.data[i];
}

void CMatrix_MxN::Sub(const CMatrix_MxN& A, const CMatrix_MxN& B) {
  if (!same_shape(A, B)) return;
  Init(A.rows, A.cols);
  int n = element_count(rows, cols);
  for (int i = 0; i < n; i++) data[i] = A.data[i] - B.data[i];
}

void CMatrix_MxN::Neg(const CMatrix_MxN& S) {
  Init(S.rows, S.cols);
  int n = element_count(rows, cols);
  for (int i = 0; i < n; i++) data[i] = -S.data[i];
}

void CMatrix_MxN::Div(const CMatrix_MxN& S, float f) {
  Init(S.rows, S.cols);
  float k = 1.0f / f;
  int n = element_count(rows, cols);
  for (int i = 0; i < n; i++) data[i] = S.data[i] * k;
}

void CMatrix_MxN::Mul(const CMatrix_MxN& A, const CMatrix_MxN& B) {
  if (A.cols != B.rows) return;
  Init(A.rows, B.cols);
  for (int r = 0; r < A.rows; r++)
    for (int k = 0; k < A.cols; k++) {
      float a = A.at(r, k);
      if (a == 0.0f) continue;
      for (int c = 0; c < B.cols; c++) at(r, c) += a * B.at(k, c);
    }
}

void CMatrix_MxN::Line(const CMatrix_MxN& S, int i) {
  Init(1, S.cols);
  if (!S.data || !qor::in_range(i, S.rows)) return;
  for (int c = 0; c < S.cols; c++) data[c] = S.at(i, c);
}

void CMatrix_MxN::Column(const CMatrix_MxN& S, int j) {
  Init(S.rows, 1);
  if (!S.data || !qor::in_range(j, S.cols)) return;
  for (int r = 0; r < S.rows; r++) data[r] = S.at(r, j);
}

void CMatrix_MxN::LEn(int n, int i, float v) {
  Init(1, n);
  if (data && qor::in_range(i, n)) data[i] = v;
}

void CMatrix_MxN::CEn(int n, int i, float v) {
  Init(n, 1);
  if (data && qor::in_range(i, n)) data[i] = v;
}

void CMatrix_MxN::Load4x4(const CMatrix& M) {
  Init(4, 4);
  std::memcpy(data, M.m, sizeof(M.m));
}

void CMatrix_MxN::Inverse(const CMatrix_MxN& S) {
  CMatrix_MxN* inv = S.Inverse();
  if (!inv) return;
  Duplicate(*inv);
  delete inv;
}

// ---- new matrices -----------------------------------------------------------------

static CMatrix_MxN* transposed(const CMatrix_MxN& S, float sign) {
  CMatrix_MxN* t = new CMatrix_MxN;
  t->Init(S.cols, S.rows);
  for (int r = 0; r < S.rows; r++)
    for (int c = 0; c < S.cols; c++) t->at(c, r) = sign * S.at(r, c);
  return t;
}

CMatrix_MxN* CMatrix_MxN::Transpose() const { return transposed(*this, 1.0f); }
CMatrix_MxN* CMatrix_MxN::TransposeSign() const { return transposed(*this, -1.0f); }

// Gaussian elimination of [A | I] with partial pivoting, then back
// substitution. A zero pivot gives non-finite elements.
CMatrix_MxN* CMatrix_MxN::Inverse() const {
  if (rows != cols) return nullptr;
  int n = rows;
  CMatrix_MxN* x = new CMatrix_MxN;
  x->Init(n, n);
  if (n <= 0) return x;
  CMatrix_MxN w;
  w.Init(n, 2 * n);
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) w.at(r, c) = at(r, c);
    w.at(r, n + r) = 1.0f;
  }
  for (int l = 0; l < n; l++) {
    int p = l;
    for (int k = l + 1; k < n; k++)
      if (f_abs(w.at(k, l)) > f_abs(w.at(p, l))) p = k;
    w.Swap(l, p);
    for (int k = l + 1; k < n; k++) {
      float f = w.at(k, l) / w.at(l, l);
      for (int c = l + 1; c < 2 * n; c++) w.at(k, c) -= w.at(l, c) * f;
      w.at(k, l) = 0.0f;
    }
  }
  for (int o = n - 1; o >= 0; o--)
    for (int j = 0; j < n; j++) {
      float s = w.at(o, n + j);
      for (int u = o + 1; u < n; u++) s -= w.at(o, u) * x->at(u, j);
      x->at(o, j) = s / w.at(o, o);
    }
  return x;
}

// ---- readers ------------------------------------------------------------------------

float CMatrix_MxN::Determinant() const {
  if (rows != cols || rows <= 0 || !data) return 0.0f;
  if (rows == 1) return data[0];
  if (rows == 2) return data[0] * data[3] - data[1] * data[2];
  int n = rows;
  CMatrix_MxN minor;
  float det = 0.0f;
  for (int j = 0; j < n; j++) {
    minor.Init(n - 1, n - 1);
    for (int r = 1; r < n; r++)
      for (int c = 0, mc = 0; c < n; c++)
        if (c != j) minor.at(r - 1, mc++) = at(r, c);
    float term = at(0, j) * minor.Determinant();
    det += (j & 1) ? -term : term;
  }
  return det;
}

char* CMatrix_MxN::strlog() const {
  strlog_buffer[0] = '\0';
  char item[64];
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      std::snprintf(item, sizeof(item), "%3.5f%c", at(r, c), c == cols - 1 ? '\n' : ' ');
      if (!qor::str_append(strlog_buffer, item)) return strlog_buffer;
    }
  return strlog_buffer;
}
