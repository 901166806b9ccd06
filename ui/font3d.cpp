// Extruded glyph meshes: options, slots, outlines to polygons, contour
// groups, caps by triangulation, rings and the border.
#include "ui/font3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/maths.h"
#include "mesh/bsp/figure.h"
#include "mesh/bsp/triangularisation.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"

CFont3DManager Font3D;

namespace {

// One contour after clean-up: its vertex indices in order and its box.
struct Contour {
  std::vector<int> points;
  FONT3D_BOX box;
  float area;  // signed, in X-Z: the turning direction
  int group = 0;
};

float signed_area(const std::vector<int>& pts, const CVertex* v) {
  double a = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    const CVector& p = v[pts[i]].Stok;
    const CVector& q = v[pts[(i + 1) % pts.size()]].Stok;
    a += double(p.x) * q.z - double(q.x) * p.z;
  }
  return float(a / 2);
}

bool inside(const std::vector<int>& poly, const CVertex* v, const CVector& p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const CVector& a = v[poly[i]].Stok;
    const CVector& b = v[poly[j]].Stok;
    if ((a.z > p.z) != (b.z > p.z) && p.x < (b.x - a.x) * (p.z - a.z) / (b.z - a.z) + a.x) in = !in;
  }
  return in;
}

// True when neither polygon has a point inside the other.
bool disjoint(const Contour& a, const Contour& b, const CVertex* v) {
  for (int i : a.points)
    if (inside(b.points, v, v[i].Stok)) return false;
  for (int i : b.points)
    if (inside(a.points, v, v[i].Stok)) return false;
  return true;
}

CVector2 point2(const FT_Vector& p, float xmin, float top, float offset) {
  CVector2 r;
  r.Init((float(p.x) / 64 - xmin / 64) / 128, ((top / 64 - offset) - float(p.y) / 64) / 128);
  return r;
}

// Walks the outline's contours into figures over one vertex array; false
// when a limit is passed.
class OutlineReader {
 public:
  OutlineReader(CVertex* v, int cap, float steps) : v_(v), cap_(cap), steps_(steps) {}
  int count = 0;

  bool contour(const FT_Outline& o, int first, int last, float xmin, float top, float offset, CFigure* fig) {
    struct P {
      CVector2 p;
      char tag;  // 1 on, 0 conic, 2 cubic
    };
    std::vector<P> e;
    const int n = last - first + 1;
    for (int i = 0; i < n; i++) {
      const int k = first + i, next = first + (i + 1) % n;
      const char t = char(FT_CURVE_TAG(o.tags[k]));
      const P cur{point2(o.points[k], xmin, top, offset), t == FT_CURVE_TAG_ON ? char(1) : t == FT_CURVE_TAG_CUBIC ? char(2) : char(0)};
      e.push_back(cur);
      // Two conic controls in a row imply the on-curve point halfway.
      if (cur.tag == 0 && FT_CURVE_TAG(o.tags[next]) == FT_CURVE_TAG_CONIC) {
        const CVector2 q = point2(o.points[next], xmin, top, offset);
        CVector2 mid;
        mid.Init((cur.p.x + q.x) / 2, (cur.p.y + q.y) / 2);
        e.push_back({mid, 1});
      }
    }
    const auto start = std::find_if(e.begin(), e.end(), [](const P& p) { return p.tag == 1; });
    if (start == e.end()) return true;  // no on-curve point: nothing to draw
    std::rotate(e.begin(), start, e.end());
    const size_t m = e.size();
    size_t i = 1;
    CVector2 cur = e[0].p;
    while (i <= m) {
      const P& next = e[i % m];
      if (next.tag == 1) {
        if (!add(cur, fig)) return false;
        cur = next.p;
        i++;
      } else if (next.tag == 0) {
        const CVector2 end = e[(i + 1) % m].p;
        if (!room(int(std::ceil(std::max(steps_, 1.0f))))) return false;
        Bezier3(cur, next.p, end, steps_, fig, v_, &count);
        cur = end;
        i += 2;
      } else {
        // A cubic arc: two controls, then the end point.
        const CVector2 c2 = e[(i + 1) % m].p, end = e[(i + 2) % m].p;
        if (!room(int(std::ceil(std::max(steps_, 1.0f))))) return false;
        cubic(cur, next.p, c2, end, fig);
        cur = end;
        i += 3;
      }
    }
    return true;
  }

 private:
  CVertex* v_;
  int cap_;
  float steps_;

  bool room(int n) const { return count + n <= cap_; }
  bool add(const CVector2& p, CFigure* fig) {
    if (!room(1)) return false;
    v_[count] = CVertex{};
    v_[count].Stok.Init(p.x, 0, p.y);
    fig->List.Add(count++);
    return true;
  }
  void cubic(CVector2 p0, CVector2 p1, CVector2 p2, CVector2 p3, CFigure* fig) {
    add(p0, fig);
    for (int k = 1; float(k) < steps_; k++) {
      const float t = float(k) / steps_, u = 1 - t;
      CVector2 p;
      p.Init(u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y);
      add(p, fig);
    }
  }
};

// The offset of a border-ring point: bevel / 2 from both edge lines, away
// from the filled area. Corners turning back on themselves are limited to
// four times that distance.
CVector2 border_offset(const CVector& prev, const CVector& p, const CVector& next, float bevel) {
  CVector2 a, b;
  a.Init(p.x - prev.x, p.z - prev.z);
  b.Init(next.x - p.x, next.z - p.z);
  a.Normalise();
  b.Normalise();
  CVector2 d;
  d.Init((a.y + b.y) / 2, -(a.x + b.x) / 2);
  float len = d.Norme();
  if (len < 1e-6f) {  // a and b opposite: move along a's normal
    d.Init(a.y, -a.x);
    len = 1;
  }
  const float c = std::sqrt(std::max(0.0f, (1 + a.x * b.x + a.y * b.y) / 2));
  const float k = c > 0.25f ? 1 / c : 4.0f;
  const float s = bevel / 2 * k / len;
  d.Init(d.x * s, d.y * s);
  return d;
}

// The glyph's contours, simplified, with their boxes and signed areas;
// contours of fewer than three points are dropped.
std::vector<Contour> read_contours(const std::vector<std::vector<int>>& raw, const CVertex* outline) {
  std::vector<Contour> contours;
  for (const std::vector<int>& pts : raw) {
    CFigure fig;
    fig.SetPoints(pts);
    if (fig.List.count >= 3) fig.OptimizeFrom(outline);
    Contour ct;
    ct.points = fig.Points();
    if (ct.points.size() < 3) continue;
    ct.box = {1e30f, 1e30f, -1e30f, -1e30f};
    for (int i : ct.points) {
      const CVector& p = outline[size_t(i)].Stok;
      ct.box = {std::min(ct.box.x0, p.x), std::min(ct.box.z0, p.z), std::max(ct.box.x1, p.x), std::max(ct.box.z1, p.z)};
    }
    ct.area = signed_area(ct.points, outline);
    contours.push_back(std::move(ct));
  }
  return contours;
}

// Outer outlines with their holes: each contour's group, and the number of
// groups. Contours are taken largest first: a font may list a hole before
// its outline, and a hole that started a group would leave the outline's
// other holes in groups of their own.
int group_contours(std::vector<Contour>& contours, const CVertex* outline) {
  std::vector<size_t> order(contours.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return std::fabs(contours[a].area) > std::fabs(contours[b].area); });
  int groups = 0;
  for (size_t oi = 0; oi < order.size(); oi++) {
    Contour& outer = contours[order[oi]];
    if (outer.group) continue;
    outer.group = ++groups;
    for (size_t oj = oi + 1; oj < order.size(); oj++) {
      Contour& inner = contours[order[oj]];
      if (FONT3D_BOX_Inclusion(&outer.box, &inner.box) && !disjoint(outer, inner, outline) &&
          (outer.area > 0) != (inner.area > 0))
        inner.group = outer.group;
    }
  }
  return groups;
}

// The caps: every group triangulated into one vertex list (T vertices) and
// one triangle list (N triangles).
struct Caps {
  std::vector<CVertex> vertices = std::vector<CVertex>(FONT3D_MAX_VERTICES);
  std::vector<CShortFace> faces = std::vector<CShortFace>(FONT3D_MAX_TRIANGLES);
  int T = 0, N = 0;
};

// False when the triangulation refused a group.
bool triangulate_caps(const std::vector<Contour>& contours, int groups, const CVertex* outline, int count, Caps& caps) {
  TriOutput out;
  out.vertices = caps.vertices.data();
  out.vertexCapacity = FONT3D_MAX_VERTICES;
  out.faces = caps.faces.data();
  out.faceCapacity = FONT3D_MAX_TRIANGLES;
  const TriParams tolerances{SMALLF, SMALLF, false};
  const CVector up{0, 1, 0};
  for (int g = 1; g <= groups; g++) {
    CList<CFigure> list;
    for (const Contour& ct : contours)
      if (ct.group == g) list.InsertLast()->SetPoints(ct.points);
    Triangularisation(TriInput{outline, count}, &list, up, out, TriAttributes{}, tolerances);
    list.Free();
    if (out.refused) return false;
  }
  caps.T = out.vertexCount;
  caps.N = out.faceCount;
  return true;
}

}  // namespace

int Font3DReadOutline(const FT_Outline& o, float steps, float offset, CVertex* vertices, int cap,
                      std::vector<std::vector<int>>* contours) {
  contours->clear();
  if (o.n_contours <= 0 || o.n_contours > FONT3D_MAX_CONTOURS || o.n_points <= 0) return -1;
  float xmin = 1e30f, ymax = -1e30f;
  for (int i = 0; i < o.n_points; i++) {
    xmin = std::min(xmin, float(o.points[i].x));
    ymax = std::max(ymax, float(o.points[i].y));
  }
  OutlineReader reader(vertices, cap, steps);
  for (int k = 0, first = 0; k < o.n_contours; first = o.contours[k] + 1, k++) {
    if (o.contours[k] < first || o.contours[k] >= o.n_points) return -1;
    CFigure fig;
    if (!reader.contour(o, first, o.contours[k], xmin, ymax, offset, &fig)) return -1;
    contours->push_back(fig.Points());
  }
  return reader.count;
}

bool FONT3D_BOX_Inclusion(const FONT3D_BOX* box, const FONT3D_BOX* inner) {
  const float g = 1.1f;
  return inner->x0 > box->x0 - g && inner->x0 < box->x1 + g && inner->x1 > box->x0 - g && inner->x1 < box->x1 + g &&
         inner->z0 > box->z0 - g && inner->z0 < box->z1 + g && inner->z1 > box->z0 - g && inner->z1 < box->z1 + g;
}

bool FONT3D_BOX_Inclusion_basic(const FONT3D_BOX* inner, const FONT3D_BOX* box) {
  return FONT3D_BOX_Inclusion(box, inner);
}

void Bezier3(CVector2 p0, CVector2 p1, CVector2 p2, float steps, CFigure* figure, CVertex* vertices, int* count) {
  auto put = [&](float x, float y) {
    vertices[*count] = CVertex{};
    vertices[*count].Stok.Init(x, 0, y);
    figure->List.Add((*count)++);
  };
  put(p0.x, p0.y);
  for (int k = 1; float(k) < steps; k++) {
    const float t = float(k) / steps, u = 1 - t;
    put(u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y);
  }
}

CFont3DManager::CFont3DManager() { reset_slots(); }

CFont3DManager::~CFont3DManager() {
  clean();
  for (CVertexBuffer*& e : effects) Font3DFreeBuffer(e);
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

void CFont3DManager::reset_slots() {
  for (int s = 0; s < FONT3D_SLOTS; s++) {
    slot_colours[s].Init(1, 1, 1, 1);
    slot_values[s] = 0;
    slot_textures[s] = -1;
  }
}

void CFont3DManager::init(int) {
  if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
  for (auto& g : glyphs) g = nullptr;
  for (auto& b : buffers) b[0] = b[1] = nullptr;
  reset_slots();
}

bool CFont3DManager::load(const char* path) {
  if (face) FT_Done_Face(face);
  face = nullptr;
  if (!library || !path || FT_New_Face(library, path, 0, &face) != 0) {
    face = nullptr;
    return false;
  }
  if (FT_Set_Char_Size(face, FONT3D_CHAR_SIZE, 0, 0, 0) != 0) {
    FT_Done_Face(face);
    face = nullptr;
    return false;
  }
  ascender = int32_t((FT_MulFix(face->bbox.yMax, face->size->metrics.y_scale) + 63) >> 6);
  return true;
}

void CFont3DManager::clean() {
  for (int c = 0; c < 256; c++) {
    if (glyphs[c]) {
      glyphs[c]->Free();
      delete glyphs[c];
    }
    glyphs[c] = nullptr;
    for (CVertexBuffer*& b : buffers[c]) Font3DFreeBuffer(b);
  }
  reset_slots();
  release_text();
}

void CFont3DManager::setParams(unsigned code, unsigned a) {
  switch (code) {
    case 5: normals = a == 1 ? 1 : 0; break;
    case 6: half_thickness = float(a) / 1000; break;
    case 7: bevel = float(a) / 1000; break;
    case 8: side_repeat = float(a) / 1000; break;
    case 9: border = a == 1 ? 1 : 0; break;
    case 10: border_strength = float(a) / 1000; break;
    case 11: curve_steps = float(a); break;
    default:
      // Slots: the item reset (value 0, black, texture 0).
      if (code < FONT3D_SLOTS) setParams(code, a, 0u);
      break;
  }
}

void CFont3DManager::setParams(unsigned code, unsigned a, unsigned b) {
  if (code >= FONT3D_SLOTS) return;
  switch (a) {
    case 0: slot_values[code] = int32_t(b); break;
    case 1: slot_colours[code].Init(float(b & 0xFF) / 255, float((b >> 8) & 0xFF) / 255, float((b >> 16) & 0xFF) / 255, 1); break;
    case 2: slot_textures[code] = int32_t(b); break;
    default: break;
  }
}

void CFont3DManager::slot_face(int slot, short& material, int& tag) const {
  if (slot_textures[slot] >= 0) {
    material = short(slot_textures[slot]);
    tag = 1;
  } else {
    material = short(slot_values[slot]);
    tag = 0;
  }
}

void CFont3DManager::genChar(char ch, float steps, int flags) {
  const uint8_t c = uint8_t(ch);
  if (!face) return;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  advances[c] = float(slot->advance.x) / FONT3D_CHAR_SIZE;
  offsets[c] = float(slot->metrics.horiBearingY >> 6);
  if (c == ' ') return;
  const FT_Outline& o = slot->outline;

  std::vector<CVertex> outline(FONT3D_MAX_VERTICES);
  std::vector<std::vector<int>> raw;
  const int count = Font3DReadOutline(o, steps, offsets[c], outline.data(), FONT3D_MAX_VERTICES, &raw);
  if (count < 0) return;
  std::vector<Contour> contours = read_contours(raw, outline.data());
  if (contours.empty()) return;
  const int groups = group_contours(contours, outline.data());
  Caps caps;
  if (!triangulate_caps(contours, groups, outline.data(), count, caps)) return;
  const std::vector<CVertex>& cap = caps.vertices;
  const std::vector<CShortFace>& tris = caps.faces;
  const int T = caps.T, N = caps.N;

  // Vertices: caps, then the rings contour by contour.
  const int rings = (flags & 2) ? 4 : 2;
  int ring_size = 0, edges = 0;
  for (const Contour& ct : contours) {
    ring_size += int(ct.points.size()) + 1;
    edges += int(ct.points.size());
  }
  const int nv = 2 * T + rings * ring_size, nf = 2 * N + (rings - 1) * 2 * edges;
  auto* m = new CObject3D;
  m->Init(nv, nf);
  const float h = half_thickness;
  float cx0 = 1e30f, cz0 = 1e30f, cx1 = -1e30f, cz1 = -1e30f;
  for (int i = 0; i < T; i++) {
    cx0 = std::min(cx0, cap[size_t(i)].Stok.x), cx1 = std::max(cx1, cap[size_t(i)].Stok.x);
    cz0 = std::min(cz0, cap[size_t(i)].Stok.z), cz1 = std::max(cz1, cap[size_t(i)].Stok.z);
  }
  const float sx = cx1 > cx0 ? cx1 - cx0 : 1, sz = cz1 > cz0 ? cz1 - cz0 : 1;
  for (int i = 0; i < T; i++) {
    const CVector& p = cap[size_t(i)].Stok;
    for (int side = 0; side < 2; side++) {
      CVertex& v = m->Vertices[i + side * T];
      v = CVertex{};
      v.Stok.Init(p.x, side ? -h : h, p.z);
      v.Diffuse = slot_colours[side];
      v.Map.Init((p.x - cx0) / sx, (p.z - cz0) / sz);
    }
  }
  // Ring r (0 back, last front; border rings between) at its depth.
  const float depth[4] = {-h, border_strength * h, (2 - border_strength) * h, h};
  const int ring_slot[4] = {2, 3, 3, 4};
  auto ring_base = [&](int r) { return 2 * T + r * ring_size; };
  for (int r = 0; r < rings; r++) {
    const int d = rings == 2 ? (r == 0 ? 0 : 3) : r;
    int at = ring_base(r);
    for (const Contour& ct : contours) {
      const int n = int(ct.points.size());
      for (int j = 0; j <= n; j++) {
        const CVector& p = outline[size_t(ct.points[size_t(j % n)])].Stok;
        CVector2 off{0, 0};
        if (d == 1 || d == 2)
          off = border_offset(outline[size_t(ct.points[size_t((j % n + n - 1) % n)])].Stok, p,
                              outline[size_t(ct.points[size_t((j + 1) % n)])].Stok, bevel);
        CVertex& v = m->Vertices[at++];
        v = CVertex{};
        v.Stok.Init(p.x + off.x, depth[d], p.z + off.y);
        v.Diffuse = slot_colours[ring_slot[d]];
        v.Map.Init(float(j) * side_repeat / float(n), 0);
      }
    }
  }
  // Faces.
  int f = 0;
  auto face_of = [&](int a, int b, int cc, int slot_no) {
    CFace& fc = m->Faces[f++];
    fc = CFace{};
    fc.Init(a, b, cc);
    slot_face(slot_no, fc.nT, fc.tag);
  };
  for (int i = 0; i < N; i++) face_of(tris[size_t(i)].vertex0, tris[size_t(i)].vertex1, tris[size_t(i)].vertex2, 0);
  for (int i = 0; i < N; i++)
    face_of(tris[size_t(i)].vertex0 + T, tris[size_t(i)].vertex2 + T, tris[size_t(i)].vertex1 + T, 1);
  const int band_slot[3] = {3, 4, 4};
  for (int r = 0; r + 1 < rings; r++) {
    int base = 0;
    for (const Contour& ct : contours) {
      const int n = int(ct.points.size());
      const int R = ring_base(r) + base, S = ring_base(r + 1) + base;
      for (int j = 0; j < n; j++) {
        face_of(R + j, R + j + 1, S + j + 1, band_slot[r]);
        face_of(R + j, S + j + 1, S + j, band_slot[r]);
      }
      base += n + 1;
    }
  }
  m->SetFaces();
  m->CalculateNormals2(-1);
  float minx = 1e30f;
  for (int i = 0; i < m->nVertices; i++) minx = std::min(minx, m->Vertices[i].Stok.x);
  for (int i = 0; i < m->nVertices; i++) m->Vertices[i].Stok.x -= minx;
  for (int i = 0; i < m->nFaces; i++) m->Faces[i].flag = 0;
  advances[c] = m->Bounding(0) + bevel * 0.25f;
  if (glyphs[c]) {
    glyphs[c]->Free();
    delete glyphs[c];
  }
  glyphs[c] = m;
}
