#include "tools/obj_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/procedural/primitive.h"

namespace {

struct Corner {
  long v, t;  // 0-based indexes, t -1 for none
};

struct ObjReader {
  std::vector<CVector> positions;
  std::vector<CVector2> maps;
  std::vector<Corner> corners;  // three per triangle
  std::string* error;
  int line = 0;

  bool refuse(const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  }

  // A number of the line; `p` moves past it.
  bool number(const char*& p, const char* end, float& out) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    char buf[64];
    size_t n = 0;
    while (p < end && *p != ' ' && *p != '\t' && n < sizeof buf - 1) buf[n++] = *p++;
    buf[n] = 0;
    char* stop = nullptr;
    errno = 0;
    const double v = std::strtod(buf, &stop);
    if (n == 0 || *stop || errno == ERANGE || !std::isfinite(v)) return false;
    out = (float)v;
    return true;
  }

  // One index of a corner: 1-based, or negative from the end of `count`.
  bool index(const char*& p, const char* end, size_t count, long& out) {
    char* stop = nullptr;
    char buf[32];
    size_t n = 0;
    while (p < end && *p != '/' && *p != ' ' && *p != '\t' && n < sizeof buf - 1) buf[n++] = *p++;
    buf[n] = 0;
    errno = 0;
    const long i = std::strtol(buf, &stop, 10);
    if (n == 0 || *stop || errno == ERANGE) return false;
    const long k = i > 0 ? i - 1 : (long)count + i;
    if (i == 0 || k < 0 || (size_t)k >= count) return false;
    out = k;
    return true;
  }

  bool vertex(const char* p, const char* end) {
    CVector v;
    if (!number(p, end, v.x) || !number(p, end, v.y) || !number(p, end, v.z))
      return refuse("a vertex needs three numbers (v x y z)");
    if (positions.size() >= OBJ_MAX_VERTICES) return refuse("more than 1,048,576 vertices");
    positions.push_back(v);
    return true;
  }

  bool map(const char* p, const char* end) {
    CVector2 m{};
    if (!number(p, end, m.x)) return refuse("a texture coordinate needs a number (vt u [v])");
    const char* q = p;
    if (!number(q, end, m.y)) m.y = 0;
    if (maps.size() >= OBJ_MAX_VERTICES) return refuse("more than 1,048,576 texture coordinates");
    maps.push_back(m);
    return true;
  }

  bool face(const char* p, const char* end) {
    std::vector<Corner> poly;
    for (;;) {
      while (p < end && (*p == ' ' || *p == '\t')) p++;
      if (p >= end) break;
      Corner c{0, -1};
      if (!index(p, end, positions.size(), c.v)) return refuse("a face names a vertex the file does not have");
      if (p < end && *p == '/') {
        p++;
        if (p < end && *p != '/' && *p != ' ' && *p != '\t' && !index(p, end, maps.size(), c.t))
          return refuse("a face names a texture coordinate the file does not have");
        if (p < end && *p == '/')
          while (p < end && *p != ' ' && *p != '\t') p++;  // the normal's index: normals are computed
      }
      if (p < end && *p != ' ' && *p != '\t') return refuse("a face corner is not a number");
      poly.push_back(c);
    }
    if (poly.size() < 3) return refuse("a face needs at least three corners");
    if ((corners.size() / 3) + poly.size() - 2 > OBJ_MAX_FACES) return refuse("more than 1,048,576 faces");
    for (size_t k = 1; k + 1 < poly.size(); k++) {
      corners.push_back(poly[0]);
      corners.push_back(poly[k]);
      corners.push_back(poly[k + 1]);
    }
    return true;
  }

  bool line_of(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (end - p >= 2 && p[0] == 'v' && (p[1] == ' ' || p[1] == '\t')) return vertex(p + 2, end);
    if (end - p >= 3 && p[0] == 'v' && p[1] == 't' && (p[2] == ' ' || p[2] == '\t')) return map(p + 3, end);
    if (end - p >= 2 && p[0] == 'f' && (p[1] == ' ' || p[1] == '\t')) return face(p + 2, end);
    return true;
  }
};

}  // namespace

CObject3D* ReadObjText(const char* text, size_t size, std::string* error) {
  ObjReader r;
  r.error = error;
  const char* end = text + size;
  for (const char* p = text; p < end;) {
    const char* eol = p;
    while (eol < end && *eol != '\n') eol++;
    const char* stop = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
    r.line++;
    if (!r.line_of(p, stop)) return nullptr;
    p = eol < end ? eol + 1 : end;
  }
  if (r.corners.empty()) {
    if (error) *error = "no faces";
    return nullptr;
  }
  const int n = (int)r.corners.size();
  auto* o = new CObject3D();
  prim::Begin(o, n, n / 3, "OBJ");
  for (int i = 0; i < n; i++) {
    const Corner& c = r.corners[(size_t)i];
    const CVector2 m = c.t >= 0 ? r.maps[(size_t)c.t] : CVector2{0, 0};
    // OBJ files have +y up and counter-clockwise front faces; the engine's
    // world has -y up and clockwise front faces: negating y gives both.
    CVector at = r.positions[(size_t)c.v];
    at.y = -at.y;
    // Texture rows run down in the engine's pictures, up in OBJ's.
    prim::Place(o, i, at, m.x, 1.0f - m.y);
  }
  for (int f = 0; f < n / 3; f++) {
    CFace& face = o->Faces[f];
    face.Init(3 * f, 3 * f + 1, 3 * f + 2);
    face.mp0 = o->Vertices[3 * f].Map;
    face.mp1 = o->Vertices[3 * f + 1].Map;
    face.mp2 = o->Vertices[3 * f + 2].Map;
  }
  prim::FinishNormals(o);
  return o;
}
