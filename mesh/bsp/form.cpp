// 2D forms: the shape makers and the point operations.
#include "mesh/bsp/form.h"

#include <cmath>

namespace {

bool Fits(int n) { return n <= FORM_MAX_POINTS; }

CVector2 Sub(const CVector2& a, const CVector2& b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

void CForm::ResetLengths() {
  for (int i = 0; i < nb; i++) arrayLength[i] = 1.0f;
}

bool CForm::circle(float r, int n) {
  if (!Fits(n)) return false;
  tag = 0;
  nb = n > 0 ? n : 0;
  for (int i = 0; i < nb; i++) {
    float t = (float)i * TWO_PI / (float)n;
    coords[i] = {r * std::cos(t), r * std::sin(t)};
  }
  ResetLengths();
  return true;
}

void CForm::quad(float a, float b) {
  tag = 0;
  nb = 4;
  coords[0] = {-a, -b};
  coords[1] = {a, -b};
  coords[2] = {a, b};
  coords[3] = {-a, b};
  ResetLengths();
}

void CForm::tri(float s) {
  tag = 0;
  nb = 3;
  coords[0] = {0, -0.5f * s};
  coords[1] = {0.5f * s, 0.3660254f * s};
  coords[2] = {-0.5f * s, 0.3660254f * s};
  ResetLengths();
}

bool CForm::spiral(int n, int turns, float r) {
  if (!Fits(n)) return false;
  tag = 1;
  nb = n > 0 ? n : 0;
  for (int i = 0; i < nb; i++) {
    float a = (float)i * ((float)turns * 2.0f * PI) / (float)n;
    float rad = r * (float)(i + 1) / (float)n;
    coords[i] = {rad * std::cos(a), rad * std::sin(a)};
  }
  ResetLengths();
  return true;
}

void CForm::copy(const CForm* s) {
  if (!s || s == this) return;
  nb = s->nb < 0 ? 0 : (s->nb > FORM_MAX_POINTS ? FORM_MAX_POINTS : s->nb);
  for (int i = 0; i < nb; i++) coords[i] = s->coords[i];
  ResetLengths();
}

bool CForm::subdivise(const CForm* s) {
  if (!s || s == this) return false;
  int n = s->nb < 0 ? 0 : (s->nb > FORM_MAX_POINTS ? FORM_MAX_POINTS : s->nb);
  bool open = s->tag == 1;
  int edges = open ? (n >= 2 ? n - 1 : 0) : n;
  if (!Fits(2 * edges)) return false;
  const float third = 0.33333334f;
  for (int j = 0; j < edges; j++) {
    const CVector2& a = s->coords[j];
    const CVector2& b = s->coords[(j + 1) % n];
    coords[2 * j] = {(2 * a.x + b.x) * third, (2 * a.y + b.y) * third};
    coords[2 * j + 1] = {(a.x + 2 * b.x) * third, (a.y + 2 * b.y) * third};
  }
  nb = 2 * edges;
  tag = s->tag;
  ResetLengths();
  return true;
}

void CForm::reverse() {
  for (int i = 0, j = nb - 1; i < j; i++, j--) {
    CVector2 t = coords[i];
    coords[i] = coords[j];
    coords[j] = t;
  }
  ResetLengths();
}

void CForm::del(int i) {
  if (i < 0 || i >= nb || nb < 2) return;
  for (int k = i; k + 1 < nb; k++) coords[k] = coords[k + 1];
  nb--;
}

// Drops points that repeat their predecessor's place or lie on the line
// through their neighbours, in one pass: the points kept so far are packed
// at the front (w of them) and coords[r..n-1] are still to look at, so a
// point's neighbours are the last point kept and the next one unread,
// wrapping round as deleting them one by one did.
void CForm::optimize() {
  const int n = nb;
  if (n < 3) return;
  int w = 0, r = 0;
  while (r < n && w + (n - r) >= 3) {
    const CVector2 at = coords[r];
    CVector2 e = Sub(r + 1 < n ? coords[r + 1] : coords[0], at);
    float le = std::sqrt(e.x * e.x + e.y * e.y);
    r++;
    if (le < SMALLF3) continue;
    CVector2 f = Sub(at, w > 0 ? coords[w - 1] : coords[n - 1]);
    float lf = std::sqrt(f.x * f.x + f.y * f.y);
    float c = lf > 0 ? (e.x * f.x + e.y * f.y) / (le * lf) : 1.0f;
    if (std::fabs(c) > 1.0f - SMALLF3) continue;
    coords[w++] = at;
  }
  while (r < n) coords[w++] = coords[r++];
  nb = w;
}

void FORM_SCALE(CForm* f, float sx, float sy) {
  for (int i = 0; i < f->nb; i++) f->coords[i] = {f->coords[i].x * sx, f->coords[i].y * sy};
}

void FORM_ROTATE(CForm* f, float degrees) {
  if (f->nb <= 0) return;
  float t = degrees * 0.017453294f, c = std::cos(t), s = std::sin(t);
  for (int i = 0; i < f->nb; i++) {
    float x = f->coords[i].x, y = f->coords[i].y;
    f->coords[i] = {x * c + y * s, -x * s + y * c};
  }
}
