// The reference documents against the tool that writes them, and the edit
// command example they and the README's guide show, played headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace docs_test {
namespace {

const std::string kSource = QOR_SOURCE_DIR;
const std::string kBinary = QOR_BINARY_DIR;

// docs/edit-commands.md and docs/builtins.md are what docs_gen writes from
// the word table and the registry: a change to either without the
// documents fails here.
TEST(Docs, TheCommittedDocumentsAreWhatDocsGenWrites) {
  int status = -1;
  const std::string out = qor_test::run_output(kBinary + "/tools/docs_gen --check '" + kSource + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // The edit reference shows the example the guide plays.
  const std::string doc = qor_test::read_text(kSource + "/docs/edit-commands.md");
  const std::string example = qor_test::read_text(kSource + "/tools/examples/second.txt");
  ASSERT_FALSE(example.empty());
  EXPECT_NE(doc.find("```c\n" + example + "```\n"), std::string::npos);
  // The built-ins' reference holds the functions the compiler knows by
  // name, which the guide's scenes call, each with its arguments.
  const std::string builtins = qor_test::read_text(kSource + "/docs/builtins.md");
  for (const char* row : {"| `float sin(float x)` |", "| `float cos(float x)` |", "| `float sqrt(float x)` |",
                          "| `int strcpy(char *t, char *s)` |", "| `int strlen(char *s)` |",
                          "| `int sprintf(char *t, char *format, ...)` | writes the format into t",
                          "| `int sscanf(char *s, char *format, ...)` |", "| `int memcpy(char *t, char *src, int n)` |"})
    EXPECT_NE(builtins.find(row), std::string::npos) << row;
  // Each row says what it means: none points to a table or an algorithm
  // the reference does not hold.
  for (const char* pointer : {"table above", "(below)", "(algorithm below)", "(table below)", "see below",
                              "see the table below", "| below", "swap below"}) {
    const size_t at = builtins.find(pointer);
    EXPECT_EQ(at, std::string::npos) << pointer << ": " << builtins.substr(builtins.rfind('\n', at) + 1, 160);
  }
}

// The example's empty CLOSE, its last lines, replaced by `close`: a CLOSE
// that writes what the test reads back. False when the example has none.
bool replace_close(std::string& script, const std::string& close) {
  const std::string empty = "int CLOSE()\n{\n}\n";
  const size_t at = script.rfind(empty);
  if (at == std::string::npos) return false;
  script.replace(at, empty.size(), close);
  return true;
}

struct Added {
  int vertices = 0, faces = 0;
  float x = 0, y = 0, z = 0;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // the placed vertices' box
};

// The guide's second scene as the README plays it (qorpack, then the player
// headless), with a CLOSE that writes what OPEN's edit commands built: each
// added object's vertex and face counts, its position and the box of its
// placed vertices. What the cut kept of the sphere lies inside the cube
// (a union would have kept the sphere's part outside it).
TEST(GuideScenes, TheEditCommandSceneBuildsWhatItSays) {
  std::string script = qor_test::read_text(kSource + "/tools/examples/second.txt");
  ASSERT_TRUE(replace_close(script,
                 "int CLOSE()\n{\n  char line[256];\n  int f;\n  int i;\n  int k;\n  vector v;\n  vector p;\n"
                 "  vector lo;\n  vector hi;\n"
                 "  f = fileOpen(\"built.txt\", 1);\n"
                 "  for (i = 0; i < 9; i++)\n  {\n    getAddedXYZ(i, v);\n"
                 "    lo.x = 1000; lo.y = 1000; lo.z = 1000; hi.x = -1000; hi.y = -1000; hi.z = -1000;\n"
                 "    for (k = 0; k < getObjectAnv(i); k++)\n    {\n      getAddedVertex(i, k, p);\n"
                 "      if (p.x < lo.x) lo.x = p.x;\n      if (p.y < lo.y) lo.y = p.y;\n      if (p.z < lo.z) lo.z = p.z;\n"
                 "      if (p.x > hi.x) hi.x = p.x;\n      if (p.y > hi.y) hi.y = p.y;\n      if (p.z > hi.z) hi.z = p.z;\n"
                 "    }\n"
                 "    sprintf(line, \"%d %d %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\", getObjectAnv(i), getObjectAnf(i),"
                 " v.x, v.y, v.z, lo.x + v.x, lo.y + v.y, lo.z + v.z, hi.x + v.x, hi.y + v.y, hi.z + v.z);\n"
                 "    fileWrite(f, \"line\");\n  }\n  fileClose(f);\n}\n"))
      << "the example ends with an empty CLOSE";
  const std::string dir = qor_test::run_output_line("mktemp -d");
  ASSERT_FALSE(dir.empty());
  { std::ofstream(dir + "/second.txt") << script; }
  ASSERT_TRUE(qor_test::run(kBinary + "/tools/qorpack " + dir + "/second.txt " + dir + "/second.qor"));
  int status = -1;
  const std::string err = qor_test::run_output(kBinary + "/player/QORPlayer/QORPlayer " + dir +
                                               "/second.qor --headless --frames 2 2>&1", &status);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("script fault"), std::string::npos) << err;
  EXPECT_EQ(err.find("not available"), std::string::npos) << err;
  std::string built = qor_test::read_text(dir + "/built.txt");
  qor_test::run("rm -rf '" + dir + "'");
  std::vector<Added> objects;
  std::istringstream in(built);
  for (std::string line; std::getline(in, line, '\0');) {
    Added a;
    std::istringstream(line) >> a.vertices >> a.faces >> a.x >> a.y >> a.z >> a.lo[0] >> a.lo[1] >> a.lo[2] >> a.hi[0] >>
        a.hi[1] >> a.hi[2];
    objects.push_back(a);
  }
  ASSERT_EQ(objects.size(), 9u) << built;
  // Eight added objects, and no ninth.
  EXPECT_EQ(objects[8].faces, 0);
  // The cube, bevelled and cut by the sphere, where MOVETO put it: more
  // faces than the bevel alone gives a cube's twelve.
  EXPECT_GT(objects[0].faces, 12);
  EXPECT_FLOAT_EQ(objects[0].y, -1.0f);
  // The model cube and its five grid copies, 0.6 apart along x (the model's
  // size 0.4 and 50 percent between them), at the model's place.
  std::vector<float> xs;
  int cut_sphere = 0;
  for (int i = 1; i < 8; i++) {
    const Added& a = objects[size_t(i)];
    if (a.faces == 12) {
      EXPECT_FLOAT_EQ(a.y, -1.5f) << i;
      xs.push_back(a.x);
    } else {
      cut_sphere++;
      EXPECT_GT(a.faces, 12) << i;
      // Inside the cube: x and z from -1 to 1, y from -2 to 0.
      const float cube_lo[3] = {-1, -2, -1}, cube_hi[3] = {1, 0, 1};
      for (int k = 0; k < 3; k++) {
        EXPECT_GE(a.lo[k], cube_lo[k] - 1e-3f) << i << " axis " << k;
        EXPECT_LE(a.hi[k], cube_hi[k] + 1e-3f) << i << " axis " << k;
      }
    }
  }
  EXPECT_EQ(cut_sphere, 1) << built;
  ASSERT_EQ(xs.size(), 6u) << built;
  std::sort(xs.begin(), xs.end());
  const float want[] = {-0.2f, 0.4f, 1.0f, 1.0f, 1.6f, 2.2f};
  for (size_t i = 0; i < 6; i++) EXPECT_NEAR(xs[i], want[i], 1e-4f) << i;
}

}  // namespace
}  // namespace docs_test

namespace docs_test {
namespace {

// The placed triangles of one added object, as a script's CLOSE wrote them.
struct Mesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> faces;
};

// A script's CLOSE that writes every added object's vertices (model space)
// and faces into mesh.txt: "o NV NF", then "v x y z" and "f a b c" lines.
const char* const kMeshClose =
    "int CLOSE()\n{\n  char line[256];\n  int f;\n  int i;\n  int k;\n  vector p;\n"
    "  f = fileOpen(\"mesh.txt\", WRITE);\n"
    "  for (i = 0; i < nbWOADD(); i++)\n  {\n"
    "    sprintf(line, \"o %d %d\", getAddednv(i), getAddednf(i));\n    filePutS(f, \"line\");\n"
    "    for (k = 0; k < getAddednv(i); k++)\n    {\n      getAddedVertex(i, k, p);\n"
    "      sprintf(line, \"v %f %f %f\", p.x, p.y, p.z);\n      filePutS(f, \"line\");\n    }\n"
    "    for (k = 0; k < getAddednf(i); k++)\n    {\n"
    "      sprintf(line, \"f %d %d %d\", getAddedFaceIndices0(i, k), getAddedFaceIndices1(i, k), "
    "getAddedFaceIndices2(i, k));\n      filePutS(f, \"line\");\n    }\n  }\n  fileClose(f);\n}\n";

// Packs `script` with kMeshClose in place of its empty CLOSE, plays it
// headless for two frames in a scratch folder and reads back the added
// objects and the file `also` (when named) the scene wrote beside them.
std::vector<Mesh> play(std::string script, const char* also = nullptr, std::string* also_text = nullptr) {
  const std::string close = "int CLOSE()\n{\n}\n";
  const size_t at = script.rfind(close);
  EXPECT_NE(at, std::string::npos) << "the script ends with an empty CLOSE";
  if (at == std::string::npos) return {};
  script.replace(at, close.size(), kMeshClose);
  const std::string dir = qor_test::run_output_line("mktemp -d");
  EXPECT_FALSE(dir.empty());
  { std::ofstream(dir + "/scene.txt") << script; }
  EXPECT_TRUE(qor_test::run(kBinary + "/tools/qorpack " + dir + "/scene.txt " + dir + "/scene.qor"));
  int status = -1;
  const std::string err = qor_test::run_output(kBinary + "/player/QORPlayer/QORPlayer " + dir +
                                               "/scene.qor --headless --frames 2 2>&1", &status);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("script fault"), std::string::npos) << err;
  EXPECT_EQ(err.find("not available"), std::string::npos) << err;
  if (also && also_text) *also_text = qor_test::read_text(dir + "/" + also);
  std::istringstream in(qor_test::read_text(dir + "/mesh.txt"));
  qor_test::run("rm -rf '" + dir + "'");
  std::vector<Mesh> meshes;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "o") {
      meshes.emplace_back();
    } else if (kind == "v" && !meshes.empty()) {
      std::array<double, 3> v{};
      words >> v[0] >> v[1] >> v[2];
      meshes.back().vertices.push_back(v);
    } else if (kind == "f" && !meshes.empty()) {
      std::array<int, 3> f{};
      words >> f[0] >> f[1] >> f[2];
      meshes.back().faces.push_back(f);
    }
  }
  return meshes;
}

// The edges of a mesh, corners within 1e-4 taken as one, not used exactly
// once each way: 0 for a closed surface.
int open_edges(const Mesh& m) {
  std::vector<int> id(m.vertices.size());
  std::vector<std::array<double, 3>> corners;
  for (size_t v = 0; v < m.vertices.size(); v++) {
    size_t c = 0;
    while (c < corners.size() && !(std::fabs(corners[c][0] - m.vertices[v][0]) <= 1e-4 &&
                                   std::fabs(corners[c][1] - m.vertices[v][1]) <= 1e-4 &&
                                   std::fabs(corners[c][2] - m.vertices[v][2]) <= 1e-4))
      c++;
    if (c == corners.size()) corners.push_back(m.vertices[v]);
    id[v] = int(c);
  }
  std::map<std::pair<int, int>, std::pair<int, int>> uses;
  for (const auto& f : m.faces) {
    int k[3];
    for (int e = 0; e < 3; e++) k[e] = f[e] >= 0 && size_t(f[e]) < id.size() ? id[size_t(f[e])] : -1 - e;
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;
    for (int e = 0; e < 3; e++) {
      const int a = k[e], b = k[(e + 1) % 3];
      auto& u = uses[{std::min(a, b), std::max(a, b)}];
      (a < b ? u.first : u.second)++;
    }
  }
  int bad = 0;
  for (const auto& [edge, u] : uses) bad += !(u.first == 1 && u.second == 1);
  return bad;
}

// The volume a closed mesh encloses (divergence theorem), positive for
// faces pointing out.
double solid_volume(const Mesh& m) {
  double v = 0;
  for (const auto& f : m.faces) {
    if (f[0] < 0 || f[1] < 0 || f[2] < 0 || size_t(std::max({f[0], f[1], f[2]})) >= m.vertices.size()) continue;
    const auto &a = m.vertices[size_t(f[0])], &b = m.vertices[size_t(f[1])], &c = m.vertices[size_t(f[2])];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return -v / 6;
}

// The volume a bevelled 3 x 0.2 x 2 top holds, measured from the top alone,
// bevelled as the table's is in a scene of its own; the table adds four
// legs of 0.2 x 0.2 x 1 below it and takes a round hole through it (12
// sides of radius 0.3, cross-section 3 r^2, through the top's 0.2).
double table_volume() {
  const std::vector<Mesh> top = play("int OPEN()\n{\n  GenScriptClean();\n  GenScriptAdd(\"ADD CUBE 3 0.2 2\");\n"
                                     "  GenScriptAdd(\"BEVEL\");\n  GenScriptAdd(\"ATTR 1\");\n"
                                     "  GenScriptAdd(\"CONVERT_TO_ADDED\");\n  GenScriptDo();\n}\n"
                                     "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  EXPECT_EQ(top.size(), 1u);
  if (top.size() != 1) return 0;
  EXPECT_EQ(open_edges(top[0]), 0);
  const double v_top = solid_volume(top[0]);
  EXPECT_LT(v_top, 3 * 0.2 * 2);  // the bevel cut the slab's edges
  EXPECT_GT(v_top, 3 * 0.2 * 2 * 0.9);
  return v_top + 4 * 0.2 * 0.2 * 1.0 - 3 * 0.3 * 0.3 * 0.2;
}

// The guide's third scene, played as the README plays it: the table, a copy
// of it and a second copy broken into pieces (BROKEN selects them, so they
// are moved to the added objects first). The two tables are closed, face
// out and hold the top and the legs less the hole; the pieces together
// hold as much; table.txt says how many objects there are.
TEST(GuideScenes, TheTableSceneBuildsWhatItSays) {
  const double v_table = table_volume();
  std::string said;
  const std::vector<Mesh> objects =
      play(qor_test::read_text(kSource + "/tools/examples/third.txt"), "table.txt", &said);
  ASSERT_GE(objects.size(), 4u) << "two tables and at least two pieces";
  EXPECT_EQ(said, std::to_string(objects.size()) + " added objects, 0 world objects\r\n");
  const size_t pieces = objects.size() - 2;
  for (size_t i = pieces; i < objects.size(); i++) {
    SCOPED_TRACE("table " + std::to_string(i - pieces));
    EXPECT_EQ(open_edges(objects[i]), 0);
    EXPECT_NEAR(solid_volume(objects[i]), v_table, 1e-3);
  }
  double v_pieces = 0;
  for (size_t i = 0; i < pieces; i++) {
    EXPECT_GT(objects[i].faces.size(), 0u) << i;
    v_pieces += std::fabs(solid_volume(objects[i]));
  }
  EXPECT_NEAR(v_pieces, v_table, 1e-3);
}

// Each piece of the table's fracture is closed and faces out, as the table
// does (the scene turns them back after moving them under multiple
// selection).
TEST(GuideScenes, TheTablesPiecesAreClosedAndFaceOut) {
  const std::vector<Mesh> objects = play(qor_test::read_text(kSource + "/tools/examples/third.txt"));
  ASSERT_GE(objects.size(), 4u);
  for (size_t i = 0; i + 2 < objects.size(); i++) {
    EXPECT_EQ(open_edges(objects[i]), 0) << i;
    EXPECT_GT(solid_volume(objects[i]), 0) << i;
  }
}

// The guide's scene of two files: qorscript reads the second beside the
// first, qorpack packs it, and the player, in a folder without it, finds
// it in the package: CLOSE writes the angle that the included function
// turned object 0 to over two frames of 1.0.
TEST(GuideScenes, TheSceneOfTwoFilesFindsItsSecondFileInThePackage) {
  const std::string examples = kSource + "/tools/examples/";
  EXPECT_EQ(qor_test::run_output(kBinary + "/tools/qorscript --frames 3 --globals angle " + examples + "two_files.txt"),
            "after OPEN\nangle float 0\nafter 3 frames\nangle float 6\n");
  const std::string dir = qor_test::run_output_line("mktemp -d");
  ASSERT_FALSE(dir.empty());
  std::string script = qor_test::read_text(examples + "two_files.txt");
  ASSERT_TRUE(replace_close(script,
                            "char line[64];\nint CLOSE()\n{\n  int f;\n  f = fileOpen(\"angle.txt\", WRITE);\n"
                            "  sprintf(line, \"%.1f\", angle);\n  filePutS(f, \"line\");\n  fileClose(f);\n}\n"))
      << "the example ends with an empty CLOSE";
  qor_test::run("mkdir -p '" + dir + "/src' '" + dir + "/play' && cp '" + examples + "spinning.txt' '" + dir + "/src/'");
  { std::ofstream(dir + "/src/two_files.txt") << script; }
  const std::string packed = qor_test::run_output(kBinary + "/tools/qorpack " + dir + "/src/two_files.txt --mesh box=cube " +
                                                  "--mesh ball=sphere " + dir + "/play/two.qor 2>&1");
  EXPECT_NE(packed.find("(2 objects, 0 textures, 1 included file)"), std::string::npos) << packed;
  int status = -1;
  const std::string err = qor_test::run_output(
      "cd '" + dir + "/play' && " + kBinary + "/player/QORPlayer/QORPlayer two.qor --headless --frames 2 2>&1", &status);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(qor_test::read_text(dir + "/play/angle.txt"), "4.0\r\n") << err;
  qor_test::run("rm -rf '" + dir + "'");
}

}  // namespace
}  // namespace docs_test
