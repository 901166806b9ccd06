// qorpack run as a user runs it: its messages and exit codes, the OBJ
// reader's refusals by line, and a package that the independent reader
// (tools/qor_dump.py) reads back with the user's objects and script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mesh/object3d.h"
#include "tests/support/support.h"
#include "tools/obj_reader.h"

namespace fs = std::filesystem;

namespace {

const std::string PACK = std::string(QOR_BINARY_DIR) + "/tools/qorpack";

const char* const SCRIPT =
    "float a;\nint OPEN()\n{\n  a = 0.0;\n}\nint LOOP()\n{\n  a = a + TIME_DT;\n"
    "  setObjectAddedRotation(0, 0.0, a, 0.0);\n}\nint CLOSE()\n{\n}\n";

struct Pack : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qorpack_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string(), std::ios::binary) << text;
    return (dir / name).string();
  }
  // stderr and the exit status of one run.
  std::string run(const std::string& args) {
    return qor_test::run_output(PACK + " " + args + " 2>&1 >/dev/null; echo status $?");
  }
};

TEST_F(Pack, WritesAPackageTheIndependentReaderReads) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is not installed");
  const std::string script = file("s.txt", SCRIPT);
  const std::string obj = file("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
  const std::string out = (dir / "mine.qor").string();
  EXPECT_EQ(run(script + " --mesh tri=" + obj + " --mesh box=cube " + out), "status 0\n");
  const std::string flat = qor_test::run_output("python3 " QOR_SOURCE_DIR "/tools/qor_dump.py --flat " + out);
  EXPECT_NE(flat.find("added.count=2\n"), std::string::npos) << flat.substr(0, 400);
  EXPECT_NE(flat.find("setObjectAddedRotation"), std::string::npos);
  EXPECT_NE(flat.find("=tri\n"), std::string::npos);
  EXPECT_NE(flat.find("=box\n"), std::string::npos);
}

// What was written, counted in words that agree with the counts.
TEST_F(Pack, TheLastLineCountsWhatWasWritten) {
  const std::string script = file("s.txt", SCRIPT);
  const std::string out = (dir / "counted.qor").string();
  const struct {
    std::string meshes, says;
  } cases[] = {
      {"--mesh box=cube", "(1 object, "},
      {"--mesh a=cube --mesh b=cube", "(2 objects, "},
  };
  for (const auto& c : cases) {
    const std::string said = qor_test::run_output(PACK + " " + script + " " + c.meshes + " " + out + " 2>/dev/null");
    EXPECT_NE(said.find("qorpack: wrote " + out + " " + c.says), std::string::npos) << said;
    EXPECT_EQ(said.find(" 1 objects"), std::string::npos) << said;
    EXPECT_EQ(said.find(" 1 textures"), std::string::npos) << said;
  }
}

TEST_F(Pack, MessagesNameTheFileAndLine) {
  const std::string script = file("s.txt", SCRIPT);
  const std::string bad_script = file("bad.txt", "int OPEN()\n{\n  x = ;\n}\n");
  const std::string brace_script = file("brace.txt", "int n;\nint OPEN() {\n}\n");
  const std::string brace_line = file("brace_line.txt", "int n;\nint OPEN()\n{ n = 1;\n}\n");
  const std::string no_value = file("no_value.txt", "int n;\nint OPEN()\n{\n  n = ;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  // A '(' left open lines after its statement starts (this once threw
  // out of the compiler).
  const std::string open_bracket = file("open_bracket.txt", "int ()\n{\n(\n)(");
  const std::string bad_obj = file("bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n");
  // A 16-bit picture made by ImageMagick.
  const std::string deep_png = (dir / "deep.png").string();
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
  ASSERT_TRUE(qor_test::run("convert -size 4x4 xc:'#336699' -depth 16 PNG48:" + deep_png));
  const std::string out = (dir / "o.qor").string();
  struct Case {
    std::string args, says, status;
  } cases[] = {
      {script + " --mesh a=" + bad_obj + " " + out, "qorpack: " + bad_obj + ": line 3: a face names a vertex the file does not have\n", "status 1\n"},
      {bad_script + " " + out, "qorpack: " + bad_script + ": ", "status 1\n"},
      {brace_script + " " + out,
       "qorpack: " + brace_script + ": In line 2, column 1, \"int OPEN() {\" -> [the opening brace of a function starts its own line]",
       "status 1\n"},
      {brace_line + " " + out,
       "qorpack: " + brace_line + ": In line 3, column 1, In function OPEN, \"{ n = 1;\" -> [the opening brace of a "
       "function stands alone on its line]",
       "status 1\n"},
      {no_value + " " + out,
       "qorpack: " + no_value + ": In line 4, column 3, In function OPEN, \"n=\" -> [syntax error: an operator "
       "without its operand...]",
       "status 1\n"},
      {open_bracket + " " + out,
       "qorpack: " + open_bracket + ": In line 4, column 2, at the top level, \"(\" -> [syntax error: '(' without its ')'...]",
       "status 1\n"},
      {script + " --mesh a=cone " + out, "not a .obj file nor a built-in shape", "status 1\n"},
      {script + " --texture 3=" + script + " " + out, "qorpack: " + script + ": not a readable PNG picture\n", "status 1\n"},
      {script + " --texture 3=" + deep_png + " " + out,
       "qorpack: " + deep_png + ": a PNG of bit depth 16: only 8-bit PNG pictures are read\n", "status 1\n"},
      {script + " --texture 999=x.png " + out, "the slot must be 0 to 447", "status 2\n"},
      {script + " --mesh 'a/b=cube' " + out, "the name must be", "status 2\n"},
      {script + " --frobnicate " + out, "unknown option --frobnicate", "status 2\n"},
      {script + " " + dir.string() + "/o.txt", "the package must end in .qor", "status 2\n"},
      {(dir / "none.txt").string() + " " + out,
       "qorpack: cannot read " + (dir / "none.txt").string() + ": No such file or directory\n", "status 1\n"},
      {dir.string() + " " + out, "qorpack: cannot read " + dir.string() + ": Is a directory\n", "status 1\n"},
      {script + " --texture 3=" + (dir / "none.png").string() + " " + out,
       "qorpack: cannot read " + (dir / "none.png").string() + ": No such file or directory\n", "status 1\n"},
      {script + " --mesh a=" + (dir / "none.obj").string() + " " + out,
       "qorpack: cannot read " + (dir / "none.obj").string() + ": No such file or directory\n", "status 1\n"},
      // Refused before the script is read: nothing else is said.
      {(dir / "none.txt").string() + " " + (dir / "no" / "o.qor").string(),
       "qorpack: cannot write " + (dir / "no" / "o.qor").string() + ": No such file or directory\nstatus 1\n",
       "status 1\n"},
  };
  for (const Case& c : cases) {
    const std::string got = run(c.args);
    EXPECT_NE(got.find(c.says), std::string::npos) << c.args << "\n" << got;
    EXPECT_NE(got.find(c.status), std::string::npos) << c.args << "\n" << got;
  }
  const std::string help = qor_test::run_output(PACK + " --help; echo status $?");
  for (const char* part : {"usage: qorpack", "--mesh NAME=FILE.obj", "--texture N=FILE.png", "cube",
                           "Exit status: 0 when the package was written; 1 when an input cannot be read",
                           "2 for a bad command line", "status 0\n"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

// Object k takes texture slot k: a package holds as many meshes as the
// scene has slots, and one more is refused as a bad command line before
// anything is written.
TEST_F(Pack, AsManyMeshesAsTextureSlots) {
  const std::string script = file("s.txt", SCRIPT);
  const auto meshes = [](int n) {
    std::string args;
    for (int k = 0; k < n; k++) args += " --mesh m" + std::to_string(k) + "=cube";
    return args;
  };
  const std::string full = (dir / "full.qor").string(), over = (dir / "over.qor").string();
  EXPECT_EQ(run(script + meshes(448) + " " + full), "status 0\n");
  EXPECT_TRUE(fs::exists(full));
  const std::string got = run(script + meshes(449) + " " + over);
  EXPECT_NE(got.find("qorpack: --mesh m448: at most 448 meshes, one a texture slot\nusage: qorpack"), std::string::npos)
      << got;
  EXPECT_NE(got.find("status 2\n"), std::string::npos) << got;
  EXPECT_FALSE(fs::exists(over));
  if (!qor_test::have_tool("python3")) return;
  const std::string flat = qor_test::run_output("python3 " QOR_SOURCE_DIR "/tools/qor_dump.py --flat " + full);
  EXPECT_NE(flat.find("added.count=448\n"), std::string::npos) << flat.substr(0, 400);
}

// The texture modes and the slot of --texture are plain digits within
// their ranges; a sign, a blank or an empty number is refused.
TEST_F(Pack, ModeAndSlotNumbersAreDigitsWithinTheirRange) {
  const std::string script = file("s.txt", SCRIPT);
  const std::string out = (dir / "o.qor").string();
  const std::string mode_why = ": the mode must be 0 to 15\nusage: qorpack";
  const std::string slot_why = ": the slot must be 0 to 447\nusage: qorpack";
  const struct {
    std::string args, says, status;
  } cases[] = {
      {"--keep-texture-pixels 15 --not-bump-from-height 0", "", "status 0"},
      {"--keep-texture-pixels 007", "", "status 0"},
      {"--keep-texture-pixels +5", "--keep-texture-pixels +5" + mode_why, "status 2"},
      {"--keep-texture-pixels ' 5'", "--keep-texture-pixels  5" + mode_why, "status 2"},
      {"--not-bump-from-height -0", "--not-bump-from-height -0" + mode_why, "status 2"},
      {"--not-bump-from-height ''", "--not-bump-from-height " + mode_why, "status 2"},
      {"--not-bump-from-height 18446744073709551616", "--not-bump-from-height 18446744073709551616" + mode_why,
       "status 2"},
      {"--texture +5=a.png", "--texture +5" + slot_why, "status 2"},
      {"--texture ' 5=a.png'", "--texture  5" + slot_why, "status 2"},
      {"--texture -0=a.png", "--texture -0" + slot_why, "status 2"},
      {"--texture 448=a.png", "--texture 448" + slot_why, "status 2"},
  };
  for (const auto& c : cases) {
    const std::string got = run(script + " " + c.args + " " + out);
    EXPECT_NE(got.find(c.says), std::string::npos) << c.args << "\n" << got;
    EXPECT_NE(got.find(c.status + "\n"), std::string::npos) << c.args << "\n" << got;
  }
}

// A packed texture played headless: at its second frame the script peeks
// a pixel of the picture, pokes another and peeks it back, and writes the
// six values to a file of the scene folder. The package's default texture
// mode frees the pixels once they are uploaded, so the picture's pixel
// reads 0 (the poke makes a zeroed buffer of its own); with
// --keep-texture-pixels the picture is still there to be read.
TEST_F(Pack, AKeptTexturesPixelsArePeekedAndPokedInThePlayer) {
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
  const std::string png = (dir / "blue.png").string();
  ASSERT_TRUE(qor_test::run("convert -size 4x4 xc:'#336699' PNG24:" + png));
  const std::string script = file(
      "peek.txt",
      "int n;\nint f;\nchar s[256];\nint OPEN()\n{\n  n = 0;\n}\n"
      "int LOOP()\n{\n  n = n + 1;\n  if (n == 2)\n  {\n    pokeRGB(0, 2, 3, 10, 20, 30);\n"
      "    sprintf(s, \"%d %d %d %d %d %d\", peekR(0, 1, 1), peekG(0, 1, 1), peekB(0, 1, 1), peekR(0, 2, 3),"
      " peekG(0, 2, 3), peekB(0, 2, 3));\n"
      "    f = fileOpen(\"peek.txt.out\", WRITE);\n    filePutS(f, \"s\");\n    fileClose(f);\n  }\n}\n"
      "int CLOSE()\n{\n}\n");
  const std::string player = std::string(QOR_BINARY_DIR) + "/player/QORPlayer/QORPlayer";
  struct Case {
    const char* modes;
    const char* peeked;
  } cases[] = {{"", "0 0 0 10 20 30"}, {"--keep-texture-pixels 1 ", "51 102 153 10 20 30"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes);
    const std::string package = (dir / "peek.qor").string(), out = (dir / "peek.txt.out").string();
    fs::remove(out);
    ASSERT_EQ(run(script + " --mesh box=cube --texture 0=" + png + " " + c.modes + package), "status 0\n");
    const std::string said = qor_test::run_output("env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null XDG_DATA_HOME='" +
                                                  (dir / "home").string() + "' '" + player + "' '" + package +
                                                  "' --headless --frames 4 2>&1; echo status $?");
    EXPECT_NE(said.find("status 0\n"), std::string::npos) << said;
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the file built-ins end lines with CR LF
    EXPECT_EQ(line, c.peeked) << said;
  }
  const std::string help = qor_test::run_output(PACK + " --help");
  for (const char* part : {"--keep-texture-pixels N", "--not-bump-from-height N", "peekR"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_NE(run(script + " --keep-texture-pixels 16 " + (dir / "o.qor").string()).find("the mode must be 0 to 15"),
            std::string::npos);
}

// The reader's rules on small texts: polygons become fans, indexes may be
// negative, every corner its own vertex; y turns to the engine's -y up.
TEST(ObjReader, FansNegativeIndexesAndRefusals) {
  std::string why;
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 -1/-1\n";
  CObject3D* o = ReadObjText(quad.data(), quad.size(), &why);
  ASSERT_NE(o, nullptr) << why;
  EXPECT_EQ(o->nFaces, 2);
  EXPECT_EQ(o->nVertices, 6);
  EXPECT_FLOAT_EQ(o->Vertices[2].Stok.y, -1.0f);
  EXPECT_FLOAT_EQ(o->Vertices[5].Stok.x, 0.0f);
  EXPECT_FLOAT_EQ(o->Vertices[5].Stok.y, -1.0f);
  o->Free();
  delete o;
  const struct {
    const char* text;
    const char* why;
  } refused[] = {
      {"v 0 0\n", "line 1: a vertex needs three numbers"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 0\n", "line 4: a face names a vertex"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/5 2 3\n", "line 4: a face names a texture coordinate"},
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least three corners"},
      {"v 0 0 nan\n", "line 1: a vertex needs three numbers"},
      {"# nothing\n", "no faces"},
      {"v 1 1 1\r\nv 2 2 2\r\nv 3 3 3\r\nf 1 2 x\r\n", "line 4: a face names a vertex"},
  };
  for (const auto& c : refused) {
    why.clear();
    EXPECT_EQ(ReadObjText(c.text, strlen(c.text), &why), nullptr) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
  }
}

}  // namespace
