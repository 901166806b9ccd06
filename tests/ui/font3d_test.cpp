// Extruded glyph meshes: outlines against fontTools, cap areas against
// shapely, triangle counts against mapbox-earcut, and the mesh layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "ui/font3d.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool peers_ready() {
  return qor_test::have_python_modules("fontTools shapely mapbox_earcut freetype");
}

// A font of the test glyphs with `contours` boxes in "#".
std::string test_font(int contours) {
  const std::string path = std::string(QOR_BINARY_DIR) + "/font3d_" + std::to_string(contours) + "_" +
                           std::to_string(getpid()) + ".ttf";
  // The font peers through the process's one session of each: fontTools,
  // freetype and shapely imported once.
  if (qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/make_test_font.py", path + " " + std::to_string(contours)).status != 0)
    return "";
  return path;
}

struct Reference {
  std::vector<std::vector<CVector2>> contours;
  double area = 0;
  int triangles = 0;
};

std::map<char, Reference> reference(const std::string& font, const std::string& chars) {
  std::map<char, Reference> out;
  std::istringstream lines(
      qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/outline_reference.py", font + " '" + chars + "' 2").out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    int code = 0;
    std::string polys;
    Reference r;
    f >> code >> polys >> r.area >> r.triangles;
    std::istringstream ps(polys);
    std::string poly;
    while (std::getline(ps, poly, '|')) {
      r.contours.emplace_back();
      std::istringstream pts(poly);
      std::string pt;
      while (std::getline(pts, pt, ';')) {
        CVector2 p;
        if (sscanf(pt.c_str(), "%f,%f", &p.x, &p.y) == 2) r.contours.back().push_back(p);
      }
    }
    out[char(code)] = r;
  }
  return out;
}

// A manager on the font with distinct materials per slot: 10 + slot.
struct Manager {
  CFont3DManager m;
  explicit Manager(const std::string& font, bool border = false) {
    m.init(0);
    EXPECT_TRUE(m.load(font.c_str()));
    for (unsigned s = 0; s < FONT3D_SLOTS; s++) m.setParams(s, 0, 10 + s);
    m.setParams(9, border ? 1 : 0);
  }
  CObject3D* glyph(char c) { return m.getChar(c); }
};

int faces_of(const CObject3D* o, int material) {
  int n = 0;
  for (int i = 0; i < o->nFaces; i++) n += o->Faces[i].nT == material;
  return n;
}

double cap_area(const CObject3D* o) {
  double a = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.nT != 10) continue;
    const CVector &p = o->Vertices[f.n0].Stok, &q = o->Vertices[f.n1].Stok, &r = o->Vertices[f.n2].Stok;
    a += std::fabs(double(q.x - p.x) * (r.z - p.z) - double(r.x - p.x) * (q.z - p.z)) / 2;
  }
  return a;
}

TEST(Font3DOutline, ContoursAndPointsMatchFontTools) {
  if (!peers_ready()) QOR_SKIP_OR_FAIL("python3-fonttools, -shapely, -mapbox-earcut and -freetype are needed");
  const std::string chars = "O8aBg&%@";
  const auto ref = reference(kSans, chars);
  FT_Library lib;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  ASSERT_EQ(FT_New_Face(lib, kSans.c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Set_Char_Size(face, FONT3D_CHAR_SIZE, 0, 0, 0), 0);
  std::vector<CVertex> v(FONT3D_MAX_VERTICES);
  for (char c : chars) {
    ASSERT_TRUE(ref.count(c)) << c;
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, uint8_t(c)), FT_LOAD_NO_BITMAP), 0);
    std::vector<std::vector<int>> contours;
    const float offset = float(face->glyph->metrics.horiBearingY >> 6);
    ASSERT_GT(Font3DReadOutline(face->glyph->outline, 2.0f, offset, v.data(), FONT3D_MAX_VERTICES, &contours), 0);
    const Reference& r = ref.at(c);
    ASSERT_EQ(contours.size(), r.contours.size()) << c;
    for (size_t k = 0; k < contours.size(); k++) {
      ASSERT_EQ(contours[k].size(), r.contours[k].size()) << c << " contour " << k;
      for (size_t j = 0; j < contours[k].size(); j++) {
        const CVector& p = v[size_t(contours[k][j])].Stok;
        // Hinting moves points by up to a pixel of the 128-pixel em.
        EXPECT_NEAR(p.x, r.contours[k][j].x, 1.5f / 128) << c << " contour " << k << " point " << j;
        EXPECT_NEAR(p.z, r.contours[k][j].y, 1.5f / 128) << c << " contour " << k << " point " << j;
        EXPECT_EQ(p.y, 0.0f);
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The same outlines against FreeType's own walk of the hinted outline
// (python3-freetype's Outline.decompose, conic arcs sampled at the same
// fractions): every point within 1e-4 em, each contour compared as a
// cycle from the point the reader starts at, at two sampling steps.
TEST(Font3DOutline, PointsMatchFreeTypesOutlineWalk) {
  if (!peers_ready()) QOR_SKIP_OR_FAIL("python3-fonttools, -shapely, -mapbox-earcut and -freetype are needed");
  const std::string chars = "O8aBg&%@Qe";
  FT_Library lib;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  ASSERT_EQ(FT_New_Face(lib, kSans.c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Set_Char_Size(face, FONT3D_CHAR_SIZE, 0, 0, 0), 0);
  std::vector<CVertex> v(FONT3D_MAX_VERTICES);
  for (int steps : {2, 4}) {
    SCOPED_TRACE("steps " + std::to_string(steps));
    std::istringstream lines(qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/outline_freetype.py",
                                               kSans + " '" + chars + "' " + std::to_string(steps) + " " +
                                                   std::to_string(FONT3D_CHAR_SIZE))
                                 .out);
    std::map<char, std::vector<std::vector<CVector2>>> ref;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream f(line);
      int code = 0;
      std::string polys;
      f >> code >> polys;
      std::istringstream ps(polys);
      auto& contours = ref[char(code)];
      for (std::string poly; std::getline(ps, poly, '|');) {
        contours.emplace_back();
        std::istringstream pts(poly);
        for (std::string pt; std::getline(pts, pt, ';');) {
          CVector2 q;
          if (sscanf(pt.c_str(), "%f,%f", &q.x, &q.y) == 2) contours.back().push_back(q);
        }
      }
    }
    for (char c : chars) {
      ASSERT_TRUE(ref.count(c)) << c;
      ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, uint8_t(c)), FT_LOAD_NO_BITMAP), 0);
      std::vector<std::vector<int>> contours;
      const float offset = float(face->glyph->metrics.horiBearingY >> 6);
      ASSERT_GT(Font3DReadOutline(face->glyph->outline, float(steps), offset, v.data(), FONT3D_MAX_VERTICES, &contours), 0);
      const auto& r = ref.at(c);
      ASSERT_EQ(contours.size(), r.size()) << c;
      for (size_t k = 0; k < contours.size(); k++) {
        const std::vector<CVector2>& want = r[k];
        ASSERT_EQ(contours[k].size(), want.size()) << c << " contour " << k;
        // The reference's point nearest the reader's first one starts the cycle.
        const CVector& first = v[size_t(contours[k][0])].Stok;
        size_t start = 0;
        float best = 1e9f;
        for (size_t j = 0; j < want.size(); j++) {
          const float d = std::fabs(want[j].x - first.x) + std::fabs(want[j].y - first.z);
          if (d < best) best = d, start = j;
        }
        for (size_t j = 0; j < want.size(); j++) {
          const CVector& p = v[size_t(contours[k][j])].Stok;
          const CVector2& q = want[(start + j) % want.size()];
          EXPECT_NEAR(p.x, q.x, 1e-4f) << c << " contour " << k << " point " << j;
          EXPECT_NEAR(p.z, q.y, 1e-4f) << c << " contour " << k << " point " << j;
        }
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The even-odd areas (shapely) of the outlines the manager reads, as FreeType
// hints them at the outline size.
std::vector<double> outline_areas(const std::string& font, const std::string& chars) {
  FT_Library lib;
  FT_Face face;
  std::vector<double> out;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, font.c_str(), 0, &face)) return out;
  FT_Set_Char_Size(face, FONT3D_CHAR_SIZE, 0, 0, 0);
  const std::string path = std::string(QOR_BINARY_DIR) + "/font3d_polys_" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  std::vector<CVertex> v(FONT3D_MAX_VERTICES);
  for (char c : chars) {
    FT_Load_Glyph(face, FT_Get_Char_Index(face, uint8_t(c)), FT_LOAD_NO_BITMAP);
    std::vector<std::vector<int>> contours;
    Font3DReadOutline(face->glyph->outline, 2.0f, float(face->glyph->metrics.horiBearingY >> 6), v.data(),
                      FONT3D_MAX_VERTICES, &contours);
    for (size_t k = 0; k < contours.size(); k++) {
      if (k) fputc('|', f);
      for (int i : contours[k]) fprintf(f, "%.7f,%.7f;", v[size_t(i)].Stok.x, v[size_t(i)].Stok.z);
    }
    fputc('\n', f);
  }
  fclose(f);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  std::istringstream lines(qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/outline_reference.py", "--area " + path).out);
  unlink(path.c_str());
  double a;
  while (lines >> a) out.push_back(a);
  return out;
}

TEST(Font3DMesh, CapAreaMatchesShapely) {
  if (!peers_ready()) QOR_SKIP_OR_FAIL("python3-fonttools, -shapely, -mapbox-earcut and -freetype are needed");
  const std::string chars = "O8aBg&%@";
  const std::vector<double> areas = outline_areas(kSans, chars);
  ASSERT_EQ(areas.size(), chars.size());
  Manager man(kSans);
  for (size_t i = 0; i < chars.size(); i++) {
    CObject3D* o = man.glyph(chars[i]);
    ASSERT_NE(o, nullptr) << chars[i];
    EXPECT_NEAR(cap_area(o), areas[i], 0.005 * areas[i]) << chars[i];
    EXPECT_EQ(faces_of(o, 10), faces_of(o, 11)) << chars[i];  // the back cap mirrors the front
  }
}

TEST(Font3DMesh, GroupsAndTrianglesOfTheTestFont) {
  if (!peers_ready()) QOR_SKIP_OR_FAIL("python3-fonttools, -shapely, -mapbox-earcut and -freetype are needed");
  const std::string font = test_font(32);
  ASSERT_FALSE(font.empty());
  const auto ref = reference(font, "OiQ#");
  Manager man(font);
  struct Case {
    char c;
    int points, contours;
  } cases[] = {{'O', 8, 2}, {'i', 8, 2}, {'Q', 8, 1}, {'#', 128, 32}};
  for (const Case& k : cases) {
    CObject3D* o = man.glyph(k.c);
    ASSERT_NE(o, nullptr) << k.c;
    const int N = faces_of(o, 10), n = k.points;
    // n + 2h - 2 per group, as earcut cuts them: O one ring, i two boxes.
    EXPECT_EQ(N, ref.at(k.c).triangles) << k.c;
    EXPECT_EQ(o->nFaces, 2 * N + 2 * n) << k.c;
    const int T = (o->nVertices - 2 * (n + k.contours)) / 2;
    EXPECT_EQ(o->nVertices, 2 * T + 2 * (n + k.contours)) << k.c;
    EXPECT_EQ(faces_of(o, 13), 2 * n) << k.c;  // sides, slot 3
  }
  EXPECT_EQ(faces_of(man.glyph('O'), 10), 8);
  EXPECT_EQ(faces_of(man.glyph('i'), 10), 4);
  unlink(font.c_str());
}

TEST(Font3DMesh, GlyphsOverThirtyTwoContoursGetNoMesh) {
  if (!peers_ready()) QOR_SKIP_OR_FAIL("python3-fonttools is needed");
  const std::string font = test_font(33);
  ASSERT_FALSE(font.empty());
  Manager man(font);
  EXPECT_EQ(man.glyph('#'), nullptr);
  EXPECT_GT(man.m.advances[uint8_t('#')], 0.0f);  // the font's advance stays
  EXPECT_NE(man.glyph('O'), nullptr);
  unlink(font.c_str());
}

TEST(Font3DMesh, BorderRingsStandOutsideTheContourAndAdvanceIsInkPlusAQuarterBevel) {
  if (!peers_ready()) QOR_SKIP_OR_FAIL("python3-fonttools is needed");
  const std::string font = test_font(3);
  ASSERT_FALSE(font.empty());
  Manager plain(font), bordered(font, true);
  CObject3D* p = plain.glyph('O');
  CObject3D* b = bordered.glyph('O');
  ASSERT_NE(p, nullptr);
  ASSERT_NE(b, nullptr);
  const float bevel = plain.m.bevel, h = plain.m.half_thickness;
  EXPECT_NEAR(p->Bounding(0), 0.5f, 1e-4f);
  EXPECT_NEAR(b->Bounding(0), 0.5f + bevel, 1e-4f);
  EXPECT_NEAR(plain.m.advances[uint8_t('O')], 0.5f + bevel * 0.25f, 1e-4f);
  EXPECT_NEAR(b->Bounding(1), 2 * h * 1.1f, 1e-4f);  // the rim at 1.2 h in front
  const int N = faces_of(b, 10), n = 8;
  EXPECT_EQ(b->nFaces, 2 * N + 3 * 2 * n);
  EXPECT_EQ(faces_of(b, 14), 2 * 2 * n);  // border faces, slot 4
  unlink(font.c_str());
}

TEST(Font3DText, OneGlyphIsCentredAndBlanksAdvanceWithoutGeometry) {
  Manager man(kSans);
  man.m.genString("O");
  ASSERT_NE(man.m.text, nullptr);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < man.m.text->nVertices; i++) {
    const CVector& v = man.m.text->Vertices[i].Stok;
    const float c[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
  }
  for (int k = 0; k < 3; k++) EXPECT_NEAR(lo[k] + hi[k], 0.0f, 1e-4f) << "axis " << k;
  // The text's shadow-volume edge buffer: a zero-area quad (two triangles)
  // per edge of the text mesh.
  CVertexBuffer* edges = man.m.getEdgesPrecalc();
  ASSERT_NE(edges, nullptr);
  EXPECT_GT(edges->EdgeVertices, 0);
  EXPECT_GE(edges->nIndices, 6 * (edges->EdgeVertices / 4));

  man.m.genString("OO");
  const int faces = man.m.text->nFaces;
  const float packed = man.m.text->Bounding(0);
  man.m.genString("O  O");
  EXPECT_EQ(man.m.text->nFaces, faces);
  EXPECT_NEAR(man.m.text->Bounding(0) - packed, 2 * man.m.advances[uint8_t(' ')], 1e-4f);
  man.m.genString("   ");
  EXPECT_EQ(man.m.text->nFaces, 0);
  EXPECT_EQ(man.m.getEdgesPrecalc(), nullptr) << "nothing to shadow";
}

}  // namespace
