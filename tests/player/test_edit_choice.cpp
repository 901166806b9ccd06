// A scene script's edit batch in the player, headless: a SELECTED line that
// is refused leaves no object current, so the MOVETO and the DELETE after
// it are refused and the package's added cube stays where it was, as the
// scene's CLOSE reads it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/player/test_package.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// OPEN runs the four lines as one batch on the package's one added cube;
// CLOSE writes the count of added objects and the first one's position.
std::string choice_script(const std::string& selected) {
  return "char s[128];\nint f;\nvector v;\n"
         "int OPEN()\n{\n  GenScriptClean();\n  GenScriptAdd(\"SETSEL ADDED\");\n  GenScriptAdd(\"" + selected +
         "\");\n  GenScriptAdd(\"MOVETO 9 9 9\");\n  GenScriptAdd(\"DELETE\");\n  GenScriptDo();\n}\n"
         "int LOOP()\n{\n}\n"
         "int CLOSE()\n{\n  getAddedXYZ(0, v);\n  sprintf(s, \"%d %.3f %.3f %.3f\", nbWOADD(), v.x, v.y, v.z);\n"
         "  f = fileOpen(\"kept.txt\", WRITE);\n  filePutS(f, \"s\");\n  fileClose(f);\n}\n";
}

TEST(PlayerEditChoice, ARefusedSelectedLeavesTheCubeAlone) {
  struct Case {
    const char* selected;
    int count;  // added objects left
    const char* refusal;  // what the log says of the SELECTED line; null: nothing
  } const cases[] = {
      {"SELECTED 7", 1, "\"SELECTED 7\": there is no object 7 (the world table holds 1, the added table 1); now no "
                        "object is current or selected"},
      {"SELECTED -1", 1, nullptr},
      {"SELECTED x", 1, "\"SELECTED x\": SELECTED needs the object's number as word 2: word 2 is not a number"},
      {"SELECTED 0", 0, nullptr},  // the cube chosen: moved, then deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    char tmpl[] = "/tmp/qor_edit_choice_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    TestPackageOptions o;
    const std::string script = choice_script(c.selected);
    o.script = script.c_str();
    ASSERT_TRUE(WriteTestPackage((dir / "scene.qor").string(), o));
    int status = -1;
    const std::string err = qor_test::run_output(std::string(QOR_BINARY_DIR) + "/player/QORPlayer/QORPlayer '" +
                                                     (dir / "scene.qor").string() + "' --headless --frames 2 2>&1",
                                                 &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("script fault"), std::string::npos) << err;
    std::istringstream kept(qor_test::read_text((dir / "kept.txt").string()));
    fs::remove_all(dir);
    int count = -1;
    float x = 0, y = 0, z = 0;
    kept >> count >> x >> y >> z;
    EXPECT_EQ(count, c.count) << err;
    if (c.count == 1) {
      // Where the package put it.
      EXPECT_FLOAT_EQ(x, 0.0f);
      EXPECT_FLOAT_EQ(y, -1.5f);
      EXPECT_FLOAT_EQ(z, 0.0f);
      EXPECT_NE(err.find("\"MOVETO 9 9 9\": there is no current added object"), std::string::npos) << err;
      EXPECT_NE(err.find("\"DELETE\": there is no current added object"), std::string::npos) << err;
    }
    if (c.refusal) {
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    }
  }
}

}  // namespace
