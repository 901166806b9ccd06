#include "tools/obj_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/models/obj.h"
#include "mesh/object3d.h"
#include "mesh/procedural/primitive.h"

namespace {

struct Corner {
  long v, t;  // 0-based indexes, t -1 for none
};

// The packer's reading of the shared OBJ statements: strict, every number
// and index checked, the first fault refusing the file with its line.
struct ObjReader : ObjStatements {
  std::vector<CVector> positions;
  std::vector<CVector2> maps;
  std::vector<Corner> corners;  // three per triangle
  std::string* error = nullptr;

  bool refuse(const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  }

  bool Position(const std::vector<std::string>& a) override {
    CVector v;
    if (a.size() < 3 || !ObjNumber(a[0], &v.x) || !ObjNumber(a[1], &v.y) || !ObjNumber(a[2], &v.z))
      return refuse("a vertex needs three numbers (v x y z)");
    if (positions.size() >= OBJ_MAX_VERTICES) return refuse("more than 1,048,576 vertices");
    positions.push_back(v);
    return true;
  }

  bool Texture(const std::vector<std::string>& a) override {
    CVector2 m{};
    if (a.empty() || !ObjNumber(a[0], &m.x)) return refuse("a texture coordinate needs a number (vt u [v])");
    if (a.size() < 2 || !ObjNumber(a[1], &m.y)) m.y = 0;
    if (maps.size() >= OBJ_MAX_VERTICES) return refuse("more than 1,048,576 texture coordinates");
    maps.push_back(m);
    return true;
  }

  bool Face(const std::vector<std::string>& words) override {
    std::vector<Corner> poly;
    for (const std::string& w : words) {
      int v = 0, t = 0;
      if (!OBJ_GetFace(w.c_str(), &v, &t) || ObjResolve(v, positions.size()) < 0)
        return refuse("a face names a vertex the file does not have");
      if (w.find_first_not_of("0123456789-/") != std::string::npos) return refuse("a face corner is not a number");
      Corner c{ObjResolve(v, positions.size()), -1};
      if (t != 0 && (c.t = ObjResolve(t, maps.size())) < 0)
        return refuse("a face names a texture coordinate the file does not have");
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
};

}  // namespace

CObject3D* ReadObjText(const char* text, size_t size, std::string* error) {
  ObjReader r;
  r.error = error;
  if (!r.Read(text, size)) return nullptr;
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
