// The OBJ converter against triangles an independent python reader derives
// from the same file, the corner forms, the block check and the helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "formats/models/obj.h"
#include "tests/formats/models/vtk_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "w");
  if (f) {
    fputs(text.c_str(), f);
    fclose(f);
  }
  return path;
}

struct Triangle {
  std::string material;
  float v[15];
};

// Reads the converted file back: per group its material and triangles.
std::vector<Triangle> ReadConverted(const std::string& path, std::string* headers = nullptr) {
  std::istringstream in(qor_test::read_text(path));
  std::vector<float> p, t;
  std::vector<Triangle> out;
  std::string line, material = "-";
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "usemtl") {
      l >> material;
      if (headers) *headers += line + "\n";
    } else if (tag == "o") {
      if (headers) *headers += line + "\n";
    } else if (tag == "v" || tag == "vt") {
      float x;
      while (l >> x) (tag == "v" ? p : t).push_back(x);
    } else if (tag == "f") {
      Triangle tri{material, {}};
      for (int k = 0; k < 3; k++) {
        int a = 0, b = 0;
        char slash;
        l >> a >> slash >> b;
        for (int c = 0; c < 3; c++) tri.v[5 * k + c] = p.at(3 * (size_t)(a - 1) + c);
        for (int c = 0; c < 2; c++) tri.v[5 * k + 3 + c] = t.at(2 * (size_t)(b - 1) + c);
      }
      out.push_back(tri);
    }
  }
  return out;
}

}  // namespace

TEST(ObjConvert, TrianglesPerMaterialMatchAnIndependentReader) {
  const std::string obj = testing::TempDir() + "qor_mixed.obj";
  const std::string ref = qor_peer::Output(Python() + QOR_SOURCE_DIR "/tests/formats/models/obj_reference.py " + obj);
  if (ref.empty()) QOR_SKIP_OR_FAIL("python3 did not write the reference");
  const std::string out = OBJ_Convert(obj.c_str());
  ASSERT_EQ(out, obj + ".txt");
  const std::vector<Triangle> ours = ReadConverted(out);
  std::istringstream in(ref);
  std::string line;
  size_t i = 0;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    Triangle want;
    l >> want.material;
    for (float& x : want.v) l >> x;
    ASSERT_LT(i, ours.size());
    EXPECT_EQ(ours[i].material, want.material) << i;
    // Nine significant digits read back the very same floats, even the
    // positions below 1e-6 that six decimals would lose.
    for (int k = 0; k < 15; k++) EXPECT_EQ(ours[i].v[k], want.v[k]) << "triangle " << i << " value " << k;
    i++;
  }
  EXPECT_EQ(i, ours.size());
  EXPECT_EQ(i, 10u);  // a triangle, a quad, three triangles and a hexagon
}

TEST(ObjConvert, SameTrianglesPerMaterialAsAssimp) {
  if (!qor_test::have_tool("assimp")) QOR_SKIP_OR_FAIL("assimp (assimp-utils) is not installed");
  Write("qor_peer.mtl", "newmtl stone\nKd 1 0 0\nnewmtl wood\nKd 0 1 0\n");
  const std::string body =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 1\nv 2 1 1\nv 3 0.5 2\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
      "usemtl stone\nf 1/1 2/2 3/3 4/4\nf 2/2 5/3 6/4\n"
      "usemtl wood\nf -4/1 -3/2 -2/3\nf 2/1/1 5/2/1 7/3/1 6/4/1\nf 1//1 2//1 4//1\n";
  const std::string in = Write("qor_peer_in.obj", "mtllib qor_peer.mtl\n" + body);
  const std::string converted = OBJ_Convert(in.c_str());
  ASSERT_FALSE(converted.empty());
  // The conversion, renamed .obj, with the same material library.
  const std::string again = Write("qor_peer_out.obj", "mtllib qor_peer.mtl\n" + qor_test::read_text(converted));
  const std::string script = Python() + QOR_SOURCE_DIR "/tests/formats/models/assimp_triangles.py ";
  const std::string want = qor_test::run_output(script + in + " " + testing::TempDir() + "qor_peer_in.assxml");
  const std::string got = qor_test::run_output(script + again + " " + testing::TempDir() + "qor_peer_out.assxml");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got, want);
}

// VTK's OBJ reader finds the same surface in the input and in the
// conversion renamed .obj: a square and a convex planar quad, cut along
// either diagonal, and triangles with corners counted back from the end.
TEST(ObjConvert, SameTrianglesAsVtkReads) {
  if (!HaveVtk()) QOR_SKIP_OR_FAIL("python3-vtk9 is missing");
  const std::string in = Write("qor_vtk_in.obj",
                               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 1\nv 2 1 1\nv 3 0.5 2\n"
                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "usemtl stone\nf 1/1 2/2 3/3 4/4\nf 2/2 5/3 6/4\n"
                               "usemtl wood\nf -4/1 -3/2 -2/3\nf 2/1 5/2 7/3 6/4\n");
  const std::string converted = OBJ_Convert(in.c_str());
  ASSERT_FALSE(converted.empty());
  const std::string again = Write("qor_vtk_out.obj", qor_test::read_text(converted));
  const auto want = VtkTriangles(in);
  ASSERT_EQ(want.size(), 6u);
  EXPECT_TRUE(SameSurface(VtkTriangles(again), want));
}

TEST(ObjConvert, QuadAfterAMaterial) {
  const std::string obj = Write("qor_quad.obj",
                                "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "usemtl A\nf 1/1 2/2 3/3 4/4\n");
  const std::string out = OBJ_Convert(obj.c_str());
  const std::string text = qor_test::read_text(out);
  EXPECT_EQ(text.rfind("o obj1\nusemtl A\n", 0), 0u) << text;
  EXPECT_NE(text.find("f 1/1 2/2 3/3\nf 4/4 5/5 6/6\n"), std::string::npos) << text;
  const std::vector<Triangle> t = ReadConverted(out);
  ASSERT_EQ(t.size(), 2u);
  // The second triangle is made of the corners 1, 3 and 4.
  EXPECT_EQ(t[1].v[5], 1);
  EXPECT_EQ(t[1].v[6], 1);
  EXPECT_EQ(t[1].v[10], 0);
  EXPECT_EQ(t[1].v[11], 1);
  // Two calls give two names of their own.
  const std::string other = Write("qor_other.obj", "v 0 0 0\n");
  EXPECT_EQ(OBJ_Convert(other.c_str()), other + ".txt");
  EXPECT_EQ(out, obj + ".txt");
  EXPECT_EQ(OBJ_Convert((testing::TempDir() + "qor_absent.obj").c_str()), "");
}

TEST(ObjConvert, BadCornersAreDropped) {
  const std::string obj = Write("qor_bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\n"
                                               "f 1 2 9\nf 1/7 2/1 3\nf -4 1 2\nf 0 1 2\nf 1 2\n");
  const std::vector<Triangle> t = ReadConverted(OBJ_Convert(obj.c_str()));
  // Only the face whose positions all exist is kept; its texture number 7
  // names nothing and gives (0, 0).
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].v[3], 0);
  EXPECT_EQ(t[0].v[8], 0.5f);
}

TEST(ObjConvert, CornerForms) {
  struct Case {
    const char* token;
    bool ok;
    int vertex, texture;
  } cases[] = {{"7", true, 7, 0},     {"7/3", true, 7, 3},     {"7/3/2", true, 7, 3},  {"7//9", true, 7, 0},
               {"7//9//4", true, 7, 0}, {"7/3/2/1", true, 7, 0}, {"-2/-1", true, -2, -1}, {"x", false, 0, 0}};
  for (const Case& c : cases) {
    int v = -99, t = -99;
    EXPECT_EQ(OBJ_GetFace(c.token, &v, &t), c.ok) << c.token;
    EXPECT_EQ(v, c.vertex) << c.token;
    EXPECT_EQ(t, c.texture) << c.token;
  }
}

TEST(ObjConvert, BlocksAndHelpers) {
  struct Case {
    const char* text;
    bool conform;
  } cases[] = {{"v 0 0 0\nf 1 1 1\n", false},
               {"v 0 0 0\n", false},
               {"v 0 0 0\nv 1 0 0\nv 0 1 0\n", true},
               {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 5 5 5\nf 1 2 4\n", false},
               {"# nothing\n", true}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Write("qor_conform" + std::to_string(n++) + ".obj", c.text);
    EXPECT_EQ(OBJ_Conform(path.c_str()), c.conform) << c.text;
  }
  EXPECT_TRUE(OBJ_Conform((testing::TempDir() + "qor_absent.obj").c_str()));
  char name[] = "my box#1.obj";
  namecheck(name);
  EXPECT_STREQ(name, "mybox1obj");
  EXPECT_EQ(nbslashdouble("a///b"), 2);
  EXPECT_EQ(nbslash("1/2/3"), 2);
  EXPECT_FALSE(doubleslash("a/b"));
  EXPECT_TRUE(doubleslash("1//2"));
}
