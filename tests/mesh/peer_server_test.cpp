// The python peer server against the shell running the same commands: the
// same stdout and exit status, and a server that died started again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

// A script that prints its arguments, its working folder's name and how it
// was started, then ends as its first argument asks.
std::string Script() {
  const std::string path = testing::TempDir() + "qor_peer_server_probe.py";
  std::ofstream(path) << "import os, sys\n"
                         "print(__name__, os.path.basename(sys.argv[0]), sys.argv[1:])\n"
                         "print(os.path.basename(os.getcwd()), os.path.basename(sys.path[0]))\n"
                         "how = sys.argv[1] if len(sys.argv) > 1 else ''\n"
                         "if how == 'big': sys.stdout.write('x' * 200000 + '\\n')\n"
                         "if how == 'exit3': sys.exit(3)\n"
                         "if how == 'message': sys.exit('stopped')\n"
                         "if how == 'raise': raise ValueError('refused')\n"
                         "if how == 'kill': os.kill(os.getpid(), 9)\n";
  return path;
}

TEST(PeerServer, AnswersAsTheShellDoes) {
  const std::string cmd = "/usr/bin/python3 " + Script();
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"", 0},
      {"plain 'two words' \"quoted too\" -x=1", 0},
      {"big", 0},
      {"exit3", 3},
      {"message", 1},
      {"raise", 1},
  };
  for (const auto& c : cases) {
    const std::string full = cmd + " " + c.args;
    std::string script, args;
    ASSERT_TRUE(qor_peer::Split(full, script, args)) << full;
    const qor_peer::Result r = qor_peer::Run(script, args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.status, qor_test::run_status(full + " > /dev/null 2>&1")) << c.args;
    EXPECT_EQ(r.out, qor_test::run_output(full + " 2> /dev/null")) << c.args;
    EXPECT_EQ(qor_peer::Succeeds(full), c.status == 0) << c.args;
  }
}

TEST(PeerServer, FollowsTheWorkingFolder) {
  const std::string cmd = "/usr/bin/python3 " + Script();
  char was[4096];
  ASSERT_NE(getcwd(was, sizeof was), nullptr);
  ASSERT_EQ(chdir(testing::TempDir().c_str()), 0);
  const std::string there = qor_peer::Output(cmd);
  const std::string shell = qor_test::run_output(cmd);
  ASSERT_EQ(chdir(was), 0);
  EXPECT_EQ(there, shell);
  EXPECT_NE(there, qor_peer::Output(cmd)) << "the folder's name is printed";
}

// A run that kills the interpreter answers nothing (status -1); the next
// request starts a new one.
TEST(PeerServer, StartsAgainAfterItsInterpreterDied) {
  const std::string cmd = "/usr/bin/python3 " + Script();
  std::string script, args;
  ASSERT_TRUE(qor_peer::Split(cmd + " kill", script, args));
  const qor_peer::Result dead = qor_peer::Run(script, args);
  EXPECT_EQ(dead.status, -1);
  EXPECT_EQ(dead.out, "");
  EXPECT_EQ(qor_peer::Output(cmd + " again"), qor_test::run_output(cmd + " again"));
}

// Commands the shell must run itself are not split (Output hands those to
// qor_test::run_output unchanged); the split ones answer as the shell does.
TEST(PeerServer, LeavesShellSyntaxToTheShell) {
  const std::string probe = Script();
  const struct {
    std::string cmd;
    bool split;
  } cases[] = {
      {"/usr/bin/python3 " + probe + " a b", true},
      {"python3 " + probe, true},
      {"/usr/bin/python3 " + probe + " a 2> /dev/null", false},
      {"/usr/bin/python3 " + probe + " a | cat", false},
      {"/usr/bin/python3 " + probe + " < /dev/null", false},
      {"/usr/bin/python3 " + probe + " $HOME", false},
      {"/usr/bin/python3 " + probe + " a; true", false},
      {"/usr/bin/python3 " + probe + " *", false},
      {"/usr/bin/python3 -c 'print(1)'", false},
      {"/usr/bin/python3", false},
      {"cat " + probe, false},
  };
  for (const auto& c : cases) {
    std::string script, args;
    EXPECT_EQ(qor_peer::Split(c.cmd, script, args), c.split) << c.cmd;
    if (c.split) {
      EXPECT_EQ(qor_peer::Output(c.cmd), qor_test::run_output(c.cmd)) << c.cmd;
    }
  }
}

// A file as the script's stdin, and programs given as text (several lines,
// quotes inside) as python3 -c runs them.
TEST(PeerServer, ReadsItsInputAndRunsProgramsGivenAsText) {
  const std::string input = testing::TempDir() + "qor_peer_server_input.txt";
  std::ofstream(input) << "first line\nsecond 'quoted' line\n";
  const std::string echo = testing::TempDir() + "qor_peer_server_echo.py";
  std::ofstream(echo) << "import sys\nprint(sys.argv[1:], sys.stdin.read().upper(), end='')\n";
  EXPECT_EQ(qor_peer::Run(echo, "a 'b c'", input).out,
            qor_test::run_output("/usr/bin/python3 " + echo + " a 'b c' < " + input));
  EXPECT_EQ(qor_peer::Run(echo, "").out, qor_test::run_output("/usr/bin/python3 " + echo + " < /dev/null"));
  const std::string program = "import sys\nrows = sys.stdin.read().splitlines()\nprint(len(rows), 'it''s', sys.argv[1:])\n";
  const qor_peer::Result r = qor_peer::RunCode(program, "x y", input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, qor_test::run_output("/usr/bin/python3 -c " + qor_peer::Quote(program) + " x y < " + input));
  EXPECT_EQ(qor_peer::RunCode("import sys\nsys.exit(4)").status, 4);
}

}  // namespace
