// The 3DS, listing and DirectX writers, read back by assimp; the listing
// reader with its point-cloud form; the builders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formats/models/model.h"
#include "tests/formats/models/vtk_peer.h"
#include "tests/support/support.h"

namespace {

std::string Temp(const std::string& name) { return testing::TempDir() + name; }

std::string WriteText(const std::string& name, const std::string& text) {
  const std::string path = Temp(name);
  FILE* f = fopen(path.c_str(), "w");
  if (f) {
    fputs(text.c_str(), f);
    fclose(f);
  }
  return path;
}

// Mesh id: a quad of two faces whose first corner is (1, 2, 3).
CObject3D* Quad(BASIC3D& m, int id, const char* name, CVector at) {
  BASIC3D_Mesh& M = m.Mesh(id);
  M.name = name;
  M.hasName = true;
  M.position = at;
  M.object = new CObject3D();
  CObject3D* o = M.object;
  o->Init(4, 2);
  const float p[4][5] = {{1, 2, 3, 0.25f, 0.25f}, {2, 2, 3, 1, 0.25f}, {2, 4, 3, 1, 1}, {1, 4, 5, 0, 1}};
  for (int i = 0; i < 4; i++) {
    o->Vertices[i].Stok = {p[i][0], p[i][1], p[i][2]};
    o->Vertices[i].Map = {p[i][3], p[i][4]};
  }
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(0, 2, 3);
  o->Faces[0].nT = 0;
  o->Faces[1].nT = 2;
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

struct Corner {
  float x, y, z, u, v;
};

// The faces assimp reads from a file, as corners in face order.
std::vector<std::vector<Corner>> Peer(const std::string& path) {
  const std::string out = qor_test::run_output("python3 " QOR_SOURCE_DIR "/tests/formats/models/assimp_mesh.py " +
                                               path + " " + testing::TempDir());
  std::istringstream in(out);
  std::string word;
  int faces = 0;
  in >> word >> faces;
  std::vector<std::vector<Corner>> r((size_t)std::max(faces, 0));
  for (auto& f : r) {
    f.resize(3);
    for (Corner& c : f) in >> c.x >> c.y >> c.z >> c.u >> c.v;
  }
  return r;
}

bool Near(float a, float b, float rel) { return std::fabs(a - b) <= rel * std::max(1.0f, std::fabs(b)); }

TEST(ModelExport, ThreeDSLayoutAndAssimpReadsIt) {
  BASIC3D m;
  Quad(m, 4, "quad", {10, 0, 0});
  // One mesh of 3 vertices and 1 face: 183 bytes.
  {
    BASIC3D t;
    BASIC3D_Mesh& M = t.Mesh(0);
    M.object = new CObject3D();
    M.object->Init(3, 1);
    M.object->Faces[0].Init(0, 1, 2);
    const std::string p = Temp("tri.3ds");
    ASSERT_TRUE(t.Save3DS(p.c_str())) << t.error;
    const std::vector<uint8_t> b = qor_test::read_bytes(p);
    ASSERT_EQ(b.size(), 183u);
    uint32_t main = 0;
    memcpy(&main, b.data() + 2, 4);
    EXPECT_EQ(main, 177u);
    EXPECT_EQ(0, memcmp(b.data() + 18, "XXXXX0", 7));
  }
  const std::string path = Temp("quad.3ds");
  ASSERT_TRUE(m.Save3DS(path.c_str())) << m.error;
  const auto faces = Peer(path);
  ASSERT_EQ(faces.size(), 2u);
  const CObject3D* o = m.Mesh(4).object;
  for (int f = 0; f < 2; f++) {
    const int corner[3] = {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
    for (int k = 0; k < 3; k++) {
      const CVertex& v = o->Vertices[corner[k]];
      const Corner& c = faces[f][k];
      // (x, y, z) + position is written as (x, -z, -y), which assimp turns
      // from z up to y up: (x, -y, z). v is written flipped.
      EXPECT_TRUE(Near(c.x, v.Stok.x + 10, 1e-5f) && Near(c.y, -v.Stok.y, 1e-5f) && Near(c.z, v.Stok.z, 1e-5f))
          << f << " " << k << ": " << c.x << " " << c.y << " " << c.z;
      EXPECT_NEAR(c.u, v.Map.x, 1e-6);
      EXPECT_NEAR(c.v, 1 - v.Map.y, 1e-6);
    }
  }
}

// VTK's 3DS importer reads the file's own coordinates: (x, y, z) + position
// stored as (x, -z, -y).
TEST(ModelExport, ThreeDSTrianglesAsVtkReadsThem) {
  if (!HaveVtk()) QOR_SKIP_OR_FAIL("python3-vtk9 is missing");
  BASIC3D m;
  const CObject3D* o = Quad(m, 4, "quad", {10, 0, 0});
  const std::string path = Temp("quad_vtk.3ds");
  ASSERT_TRUE(m.Save3DS(path.c_str())) << m.error;
  std::vector<VtkTriangle> want;
  for (int f = 0; f < o->nFaces; f++) {
    VtkTriangle t;
    const int corner[3] = {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
    for (int k = 0; k < 3; k++) {
      const CVector& v = o->Vertices[corner[k]].Stok;
      t[k] = {v.x + 10, -v.z, -v.y};
    }
    want.push_back(t);
  }
  const auto got = VtkTriangles(path);
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(SameTriangles(got, SortedTriangles(want)));
  EXPECT_EQ(got[0][0][0], 11.0f);  // the corner (1, 2, 3) at (11, -3, -2)
}

TEST(ModelExport, ThreeDSRefusesCountsPast16Bits) {
  BASIC3D m;
  BASIC3D_Mesh& M = m.Mesh(0);
  M.object = new CObject3D();
  M.object->Init(65536, 1);
  M.object->Faces[0].Init(0, 1, 2);
  const std::string p = Temp("big.3ds");
  remove(p.c_str());
  EXPECT_FALSE(m.Save3DS(p.c_str()));
  EXPECT_NE(m.error.find("65535"), std::string::npos);
  EXPECT_EQ(fopen(p.c_str(), "rb"), nullptr);
}

TEST(ModelExport, XFileAssimpReadsItAndTwoCallsAreEqual) {
  BASIC3D m;
  Quad(m, 1, "my box", {0, 0, 0});
  const std::string a = Temp("box_a.x"), b = Temp("box_b.x");
  ASSERT_TRUE(m.SaveX(a.c_str()));
  ASSERT_TRUE(m.SaveX(b.c_str()));
  const std::string ta = qor_test::read_text(a);
  EXPECT_EQ(ta, qor_test::read_text(b));
  EXPECT_EQ(ta.rfind("xof 0303txt 0032\n", 0), 0u);
  EXPECT_NE(ta.find("Frame my_box {"), std::string::npos);
  // Materials numbered 0 and 2: three white blocks.
  size_t blocks = 0;
  for (size_t at = ta.find("Material {"); at != std::string::npos; at = ta.find("Material {", at + 1)) blocks++;
  EXPECT_EQ(blocks, 3u);
  const auto faces = Peer(a);
  ASSERT_EQ(faces.size(), 2u);
  const CObject3D* o = m.Mesh(1).object;
  EXPECT_EQ(o->Faces[0].n1, 1);  // the model keeps its orientation
  for (int f = 0; f < 2; f++) {
    const int corner[3] = {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
    // assimp may start a face at another corner: compare as sets.
    for (int k = 0; k < 3; k++) {
      const CVertex& v = o->Vertices[corner[k]];
      bool found = false;
      for (const Corner& c : faces[f])
        // assimp turns the left-handed file right-handed: z negated.
        found |= Near(c.x, v.Stok.x, 1e-3f) && Near(c.y, v.Stok.y, 1e-3f) && Near(c.z, -v.Stok.z, 1e-3f);
      EXPECT_TRUE(found) << f << " " << k;
    }
  }
}

// The DirectX file's blocks, separated as written: one blank line after the
// mesh, after the normals and after the texture coordinates. assimp's JSON
// export of the file holds every vertex with its negated normal and its
// texture coordinates (assimp turns the file right-handed: z and v flip).
TEST(ModelExport, XFileBlocksAndAssimpReadsNormalsAndCoordinates) {
  BASIC3D m;
  const CObject3D* o = Quad(m, 0, "box", {0, 0, 0});
  const std::string path = Temp("blocks.x");
  ASSERT_TRUE(m.SaveX(path.c_str()));
  const std::string t = qor_test::read_text(path);
  EXPECT_NE(t.find(";;\n\n\t\t\tMeshNormals {\n"), std::string::npos);
  EXPECT_NE(t.find("\t\t\t}\n\n\t\t\tMeshTextureCoords {\n"), std::string::npos);
  EXPECT_NE(t.find("\t\t\t}\n\n\t\t\tMeshMaterialList {\n"), std::string::npos);
  EXPECT_EQ(t.find("\n\n\n\t\t\t"), std::string::npos) << "no second blank line inside a mesh";
  if (!qor_test::have_tool("assimp")) QOR_SKIP_OR_FAIL("assimp (assimp-utils) is not installed");
  const std::string out = qor_test::run_output("python3 " QOR_SOURCE_DIR "/tests/formats/models/assimp_json.py " + path +
                                               " " + testing::TempDir());
  std::istringstream in(out);
  std::vector<std::vector<float>> rows;
  for (std::vector<float> r(8); in >> r[0] >> r[1] >> r[2] >> r[3] >> r[4] >> r[5] >> r[6] >> r[7];) rows.push_back(r);
  ASSERT_FALSE(rows.empty()) << out;
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    const float want[8] = {v.Stok.x, v.Stok.y, -v.Stok.z, -v.Norm.x, -v.Norm.y, v.Norm.z, v.Map.x, 1 - v.Map.y};
    bool found = false;
    for (const auto& r : rows) {
      bool same = true;
      for (int k = 0; k < 8; k++) same = same && std::fabs(r[size_t(k)] - want[k]) < 2e-3f;
      found = found || same;
    }
    EXPECT_TRUE(found) << "vertex " << i;
  }
}

TEST(ModelImport, ListingRoundTripSwapsTheLastCorners) {
  EXPECT_EQ(spaces_number(7), "   7");
  EXPECT_EQ(spaces_number(42), "  42");
  EXPECT_EQ(spaces_number(12345), "12345");
  BASIC3D m;
  Quad(m, 0, "first", {0, 0, 0});
  Quad(m, 1, "second one", {0, 0, 0});
  const std::string p = Temp("two.asc");
  ASSERT_TRUE(m.SaveASC(p.c_str()));
  BASIC3D back;
  ASSERT_TRUE(ASC_Load(p.c_str(), &back)) << back.error;
  ASSERT_NE(back.GetMesh("second one"), nullptr);
  EXPECT_EQ(back.GetMesh("second one")->id, 1);
  const CObject3D* o = back.GetMesh("first")->object;
  ASSERT_EQ(o->nFaces, 2);
  EXPECT_EQ(o->Faces[0].n0, 0);
  EXPECT_EQ(o->Faces[0].n1, 2);
  EXPECT_EQ(o->Faces[0].n2, 1);
  EXPECT_FLOAT_EQ(o->Vertices[3].Stok.z, 5);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.25f);
}

// A listing whose vertex statements carry no texture coordinates, written
// by tests/formats/models/listing_peer.py with numpy: every vertex has the
// position numpy wrote, and coordinates (0, 0).
TEST(ModelImport, ListingWithoutTextureCoordinatesKeepsItsPositions) {
  const std::string path = Temp("bare.asc");
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  const std::string out = qor_test::run_output(python + QOR_SOURCE_DIR "/tests/formats/models/listing_peer.py " + path +
                                               " 50 7");
  std::istringstream in(out);
  std::vector<CVector> want;
  for (float x, y, z; in >> x >> y >> z;) want.push_back({x, y, z});
  if (want.empty()) QOR_SKIP_OR_FAIL("python3 with numpy did not write the listing");
  ASSERT_EQ(want.size(), 50u);
  BASIC3D m;
  ASSERT_TRUE(ASC_Load(path.c_str(), &m)) << m.error;
  const BASIC3D_Mesh* M = m.GetMesh("bare");
  ASSERT_NE(M, nullptr);
  ASSERT_EQ(M->object->nVertices, 50);
  EXPECT_EQ(M->object->nFaces, 48);
  for (int i = 0; i < 50; i++) {
    const CVertex& v = M->object->Vertices[i];
    EXPECT_FLOAT_EQ(v.Stok.x, want[size_t(i)].x) << i;
    EXPECT_FLOAT_EQ(v.Stok.y, want[size_t(i)].y) << i;
    EXPECT_FLOAT_EQ(v.Stok.z, want[size_t(i)].z) << i;
    EXPECT_EQ(v.Map.x, 0.0f);
    EXPECT_EQ(v.Map.y, 0.0f);
  }
}

TEST(ModelImport, PointCloudAndRefusedListings) {
  BASIC3D m;
  ASSERT_TRUE(ASC_Load(WriteText("cloud.asc", "1 2 3 255 0 0\n4 5 6 0 0 255\n").c_str(), &m)) << m.error;
  BASIC3D_Mesh* M = m.GetMesh("ASC Point Cloud");
  ASSERT_NE(M, nullptr);
  ASSERT_EQ(M->object->nVertices, 2);
  EXPECT_FLOAT_EQ(M->object->Vertices[1].Diffuse.b, 1);
  EXPECT_FLOAT_EQ(M->object->Vertices[0].Diffuse.g, 0);

  const std::string head = "Named object: \"a\"\nTri-mesh, Vertices: 3     Faces: 1\n";
  const std::string verts = "Vertex 0: X:0 Y:0 Z:0 U:0 V:0\nVertex 1: X:1 Y:0 Z:0 U:0 V:0\n";
  struct Case {
    const char* why;
    std::string text;
  };
  const std::string pad = "\n\n\n\n";  // a line per vertex and face at least
  const Case cases[] = {
      {"corner outside", head + verts + "Face 0: A:0 B:1 C:3 AB:1 BC:1 CA:1\n" + pad},
      {"vertex number outside", head + "Vertex 7: X:0 Y:0 Z:0 U:0 V:0\n" + pad},
      {"face number outside", head + "Face 4: A:0 B:1 C:2 AB:1 BC:1 CA:1\n" + pad},
      {"vertex statement missing", head + verts + "Face 0: A:0 B:1 C:2 AB:1 BC:1 CA:1\n" + pad},
      {"face statement missing",
       "Named object: \"a\"\nTri-mesh, Vertices: 3     Faces: 2\n" + verts + "Face 1: A:0 B:1 C:2 AB:1 BC:1 CA:1\n" + pad},
      {"before its Tri-mesh", "Named object: \"a\"\nFace 0: A:0 B:1 C:2 AB:1 BC:1 CA:1\n"},
      {"counts larger", "Named object: \"a\"\nTri-mesh, Vertices: 1000     Faces: 1\n"},
  };
  for (const Case& c : cases) {
    BASIC3D k;
    Quad(k, 0, "kept", {0, 0, 0});
    EXPECT_FALSE(ASC_Load(WriteText("bad.asc", c.text).c_str(), &k)) << c.why;
    EXPECT_NE(k.error.find(c.why), std::string::npos) << k.error;
    EXPECT_EQ(k.Mesh(0).name, "kept");
  }
}

TEST(ModelImport, Builders) {
  BASIC3D m;
  ADD2BASIC3DMATERIAL(&m, 0, "wood.png");
  ADD2BASIC3DMATERIAL(&m, 1, "stone.png");
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.materials[1].texture, 1);
  EXPECT_EQ(m.materials[1].texture2, -1);
  EXPECT_EQ(m.textures[1].name, "stone.png");
  EXPECT_EQ(m.textures[1].params[1], 8u);

  BASIC3D src;
  CObject3D* o = Quad(src, 0, "q", {0, 0, 0});
  CMatrix T;
  T.Id();
  T.Translation(0, 0, 10);
  BASIC3D_Mesh* M = ADD2BASIC3D(&m, 3, "moved", o, T);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->parent, 0);
  EXPECT_EQ(m.GetMesh("moved"), M);
  EXPECT_FLOAT_EQ(M->object->Vertices[0].Stok.z, 13);
  EXPECT_NE(M->object, o);
  BASIC3D_Mesh* V = ADD2BASICVOID(&m, 4, "note", "hello");
  EXPECT_STREQ(V->object->AnimString, "hello");
}

}  // namespace
