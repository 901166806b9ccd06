// #include run through the command-line host as a user runs it: files
// beside the script (then below --root), any line ends, nested files, and
// the message of a file that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/support/support.h"

namespace host_include {

namespace fs = std::filesystem;

const std::string QORSCRIPT = std::string(QOR_BINARY_DIR) + "/tools/qorscript";

const char* const MAIN_TAIL = "int g;\nint OPEN()\n{\ng = f();\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
const char* const SEVEN = "after OPEN\ng int 7\nafter 0 frames\ng int 7\nstatus 0\n";

struct Include : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qs_include_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir / "scene" / "sub"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string(), std::ios::binary) << text;
    return (dir / name).string();
  }
  // What qorscript prints, run from the folder `from` with these arguments.
  std::string run(const std::string& from, const std::string& args) {
    return qor_test::run_output("cd '" + (dir / from).string() + "' && " + QORSCRIPT + " --frames 0 --globals g " + args +
                                " 2>&1; echo status $?");
  }
};

// The included function, with a block comment over two of its lines and a
// line comment, in each line-end form, on each back end; the script is
// named as a relative or an absolute path from its own folder or another.
TEST_F(Include, FindsTheFileBesideTheScriptWhateverItsLineEnds) {
  const std::string main = write("scene/main.txt", std::string("#include \"lib.txt\"\n") + MAIN_TAIL);
  const struct {
    const char* form;
    std::string lib;
  } cases[] = {
      {"LF", "int f()\n{\n/* one\n two */ return 7; // seven\n}\n"},
      {"CR LF", "int f()\r\n{\r\n/* one\r\n two */ return 7; // seven\r\n}\r\n"},
      {"CR", "int f()\r{\r/* one\r two */ return 7; // seven\r}\r"},
      {"no last line end", "int f()\n{\nreturn 7;\n}"},
  };
  for (const auto& c : cases) {
    write("scene/lib.txt", c.lib);
    for (const char* backend : {"", "--native", "--trees"})
      EXPECT_EQ(run("scene", std::string(backend) + " main.txt"), SEVEN) << c.form << " " << backend;
    EXPECT_EQ(run("scene/sub", main), SEVEN) << c.form;
    EXPECT_EQ(run(".", "scene/main.txt"), SEVEN) << c.form;
  }
}

// A file includes what lies beside it; a #define read before an #include
// is made in the included text too, as C does.
TEST_F(Include, NestedFilesAndEarlierDefines) {
  write("scene/sub/a.txt", "#include \"b.txt\"\nint f()\n{\nreturn k() + SHIFT;\n}\n");
  write("scene/sub/b.txt", "int k()\n{\nreturn 5;\n}\n");
  write("scene/main.txt", std::string("#define SHIFT 2\n#include \"sub/a.txt\"\n") + MAIN_TAIL);
  EXPECT_EQ(run(".", "scene/main.txt"), SEVEN);
}

// Beside the script first, then below --root; a file found in neither
// names each path tried with the system's reason, and a name that leaves
// the folder is refused.
TEST_F(Include, RootIsTheSecondPlaceAndMissingFilesSayWhy) {
  const std::string main = write("scene/sub/main.txt", std::string("#include \"lib.txt\"\n") + MAIN_TAIL);
  write("scene/lib.txt", "int f()\n{\nreturn 7;\n}\n");
  EXPECT_EQ(run("scene", "--root . sub/main.txt"), SEVEN);
  const std::string said = run("scene", "sub/main.txt");
  EXPECT_NE(said.find("\"lib.txt\" -> [Error include file: cannot read sub/lib.txt: No such file or directory]"),
            std::string::npos)
      << said;
  const std::string both = run("scene", "--root sub sub/main.txt");
  EXPECT_NE(both.find("[Error include file: cannot read sub/lib.txt: No such file or directory; cannot read " +
                      fs::canonical(dir / "scene" / "sub").string() + "/lib.txt: No such file or directory]"),
            std::string::npos)
      << both;
  for (const char* name : {"../lib.txt", "/etc/hostname"}) {
    write("scene/sub/escape.txt", std::string("#include \"") + name + "\"\n" + MAIN_TAIL);
    const std::string refused = run("scene", "--root . sub/escape.txt");
    EXPECT_NE(refused.find(std::string("\"") + name +
                           "\" -> [Error include file: an included name is relative, with no \"..\" in it]"),
              std::string::npos)
        << refused;
    EXPECT_NE(refused.find("status 1\n"), std::string::npos) << refused;
  }
}

// A call of a function the missing file held is told as the failed
// include's, never given a near name of something else.
TEST_F(Include, ACallAfterAMissingIncludeNamesTheInclude) {
  write("scene/main.txt", std::string("#include \"gone.txt\"\n") + MAIN_TAIL);
  const std::string out = run("scene", "main.txt");
  EXPECT_NE(out.find("\"f()\" -> [unknown use of function..., the #include of gone.txt failed: a function of it is "
                     "unknown]"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("did you mean"), std::string::npos) << out;
}

// Messages name the script's own lines after an include, and a line of an
// included file by the #include line and the file's own line and column;
// a run-time fault after an include names its own line.
TEST_F(Include, MessagesNameTheLinesAsWritten) {
  write("scene/lib.txt", "int f()\n{\n  x = /* c */ nosuch + 1;\n  return 7;\n}\n");
  write("scene/main.txt", "int g;\n#include \"lib.txt\"\nint OPEN()\n{\n  g = 1;\n  also = 2;\n}\n"
                          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  EXPECT_EQ(run("scene", "main.txt"),
            "In line 2 (lib.txt line 3), column 3, In function f, \"x\" -> [unknown operand or variable not defined...]\n"
            "In line 2 (lib.txt line 3), column 15, In function f, \"nosuch\" -> [unknown operand or variable not "
            "defined...]\n"
            "In line 6, column 3, In function OPEN, \"also\" -> [unknown operand or variable not defined...]\n"
            "not run: the script does not compile\nstatus 1\n");
  write("scene/lib.txt", "int f()\n{\n  return 7;\n}\n");
  write("scene/main.txt", "#include \"lib.txt\"\nint g;\nint t[2];\nint OPEN()\n{\n  g = f();\n  t[g] = 1;\n}\n"
                          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  const std::string fault = run("scene", "main.txt");
  EXPECT_NE(fault.find("(in OPEN, line 7)"), std::string::npos) << fault;
}

}  // namespace host_include
