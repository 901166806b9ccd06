// The reference documents against the tool that writes them, and the edit
// command example they and the README's guide show, played headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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
}

struct Added {
  int vertices = 0, faces = 0;
  float x = 0, y = 0, z = 0;
};

// The guide's second scene as the README plays it (qorpack, then the player
// headless), with a CLOSE that writes what OPEN's edit commands built: each
// added object's vertex and face counts and its position.
TEST(GuideScenes, TheEditCommandSceneBuildsWhatItSays) {
  std::string script = qor_test::read_text(kSource + "/tools/examples/second.txt");
  const std::string close = "int CLOSE()\n{\n}\n";
  const size_t at = script.rfind(close);
  ASSERT_NE(at, std::string::npos) << "the example ends with an empty CLOSE";
  script.replace(at, close.size(),
                 "int CLOSE()\n{\n  char line[256];\n  int f;\n  int i;\n  vector v;\n"
                 "  f = fileOpen(\"built.txt\", 1);\n"
                 "  for (i = 0; i < 9; i++)\n  {\n    getAddedXYZ(i, v);\n"
                 "    sprintf(line, \"%d %d %.3f %.3f %.3f\", getObjectAnv(i), getObjectAnf(i), v.x, v.y, v.z);\n"
                 "    fileWrite(f, \"line\");\n  }\n  fileClose(f);\n}\n");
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
    std::istringstream(line) >> a.vertices >> a.faces >> a.x >> a.y >> a.z;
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
