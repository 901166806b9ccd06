// The python peer server against the shell running the same commands: the
// same stdout and exit status, through a worker of the shared server and
// through an interpreter of the process's own; a server that died started
// again; the shared server's folder, key, descriptors and lifetime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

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

// A folder of the test's own for shared servers' sockets, made private;
// the servers end when their sockets go with the test's scratch folder.
std::string PeerSocketFolder(const std::string& name) {
  const std::string path = testing::TempDir() + name;
  mkdir(path.c_str(), 0700);
  chmod(path.c_str(), 0700);
  return path;
}

// A copy of the peer server that is another program (so another key) and
// preloads nothing: the tests of starting and ending shared servers need
// not wait for numpy.
std::string PeerServerCopy(const std::string& name) {
  std::string text = qor_test::read_text(QOR_SOURCE_DIR "/tests/support/peer_server.py");
  const size_t from = text.find("PRELOAD = (");
  const size_t to = text.find(")\n", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  text.replace(from, to + 2 - from, "PRELOAD = ()  # " + name + "\n");
  const std::string path = testing::TempDir() + name + ".py";
  std::ofstream(path) << text;
  return path;
}

// The pid of the process that answers `server`'s requests.
int PeerWorker(qor_peer::Server& server) {
  const qor_peer::Result r = server.Run("-c", qor_peer::Quote("import os\nprint(os.getpid())"), "");
  return r.status == 0 ? std::atoi(r.out.c_str()) : -1;
}

// Whether the process `pid` (not ours to wait for) ends within a minute.
bool PeerEnds(int pid) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = poll(&p, 1, 60000) == 1;
  close(fd);
  return ended;
}

std::set<std::string> PeerSockets(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".sock") names.insert(e.path().filename().string());
  return names;
}

const struct {
  const char* args;
  int status;
} kPeerCases[] = {
    {"", 0},
    {"plain 'two words' \"quoted too\" -x=1", 0},
    {"big", 0},
    {"exit3", 3},
    {"message", 1},
    {"raise", 1},
};

void ExpectShellAnswers(qor_peer::Server& server) {
  const std::string cmd = "/usr/bin/python3 " + Script();
  for (const auto& c : kPeerCases) {
    const std::string full = cmd + " " + c.args;
    std::string script, args;
    ASSERT_TRUE(qor_peer::Split(full, script, args)) << full;
    const qor_peer::Result r = server.Run(script, args, "");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.status, qor_test::run_status(full + " > /dev/null 2>&1")) << c.args;
    EXPECT_EQ(r.out, qor_test::run_output(full + " 2> /dev/null")) << c.args;
  }
}

// Through the process's server (a worker of the shared one) and through a
// server refused its folder (an interpreter of the process's own).
TEST(PeerServer, AnswersAsTheShellDoes) {
  ExpectShellAnswers(qor_peer::server());
  EXPECT_GT(qor_peer::server().Zygote(), 0) << "the requests went to the shared server";
  const std::string cmd = "/usr/bin/python3 " + Script();
  for (const auto& c : kPeerCases) EXPECT_EQ(qor_peer::Succeeds(cmd + " " + c.args), c.status == 0) << c.args;
  const std::string open = PeerSocketFolder("peer_open");
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  qor_peer::Server own(open, QOR_SOURCE_DIR "/tests/support/peer_server.py");
  ExpectShellAnswers(own);
  EXPECT_EQ(own.Zygote(), -1);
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
// request gets a new one, again from the shared server.
TEST(PeerServer, StartsAgainAfterItsInterpreterDied) {
  const std::string cmd = "/usr/bin/python3 " + Script();
  std::string script, args;
  ASSERT_TRUE(qor_peer::Split(cmd + " kill", script, args));
  const int before = PeerWorker(qor_peer::server());
  const qor_peer::Result dead = qor_peer::Run(script, args);
  EXPECT_EQ(dead.status, -1);
  EXPECT_EQ(dead.out, "");
  EXPECT_EQ(qor_peer::Output(cmd + " again"), qor_test::run_output(cmd + " again"));
  EXPECT_GT(qor_peer::server().Zygote(), 0);
  EXPECT_NE(PeerWorker(qor_peer::server()), before);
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

// The worker writes where the test's own interpreter would (fd 1 and 2 are
// the test's stderr), and the script sees the test's environment in place
// of the shared server's, and its umask.
TEST(PeerServer, GivesTheWorkerTheTestsStderrEnvironmentAndUmask) {
  const std::string log = testing::TempDir() + "qor_peer_server_stderr.txt";
  const int saved = dup(2);
  ASSERT_GE(saved, 0);
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(dup2(file, 2), 2);
  close(file);
  setenv("QOR_PEER_PROBE", "from the test", 1);
  const mode_t mask = umask(027);
  qor_peer::Result r;
  int zygote = -1;
  {
    qor_peer::Server server;
    r = server.Run("-c",
                   qor_peer::Quote("import os, subprocess, sys\n"
                                   "sys.stderr.write('by sys.stderr\\n')\n"
                                   "os.write(1, b'by fd 1\\n')\n"
                                   "subprocess.run(['echo', 'by a subprocess'])\n"
                                   "print(os.environ.get('QOR_PEER_PROBE'), 'OPENBLAS_NUM_THREADS' in os.environ,"
                                   " oct(os.umask(0)))\n"),
                   "");
    zygote = server.Zygote();
  }
  umask(mask);
  unsetenv("QOR_PEER_PROBE");
  dup2(saved, 2);
  close(saved);
  EXPECT_GT(zygote, 0);
  EXPECT_EQ(r.status, 0);
  const bool blas = std::getenv("OPENBLAS_NUM_THREADS") != nullptr;
  EXPECT_EQ(r.out, std::string("from the test ") + (blas ? "True" : "False") + " 0o27\n");
  EXPECT_EQ(qor_test::read_text(log), "by sys.stderr\nby fd 1\nby a subprocess\n");
}

// Two workers of one shared server draw different unseeded numbers, as two
// interpreters of their own would: the state the server had when it forked
// is not handed to every worker.
TEST(PeerServer, WorkersDrawTheirOwnRandomNumbers) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  qor_peer::Server one, two;
  for (const char* draw : {"import random\nprint(random.random())", "import numpy\nprint(numpy.random.random())"}) {
    const qor_peer::Result a = one.Run("-c", qor_peer::Quote(draw), ""), b = two.Run("-c", qor_peer::Quote(draw), "");
    EXPECT_EQ(a.status, 0) << draw;
    EXPECT_EQ(b.status, 0) << draw;
    EXPECT_NE(a.out, b.out) << draw;
  }
  EXPECT_GT(one.Zygote(), 0);
  EXPECT_EQ(one.Zygote(), two.Zygote());
}

// A folder another user could enter, or one that is not ours or not a
// folder, is not used for the socket: the requests go to an interpreter of
// the process's own, with the same answers.
TEST(PeerServer, RefusesASocketFolderOthersCouldEnter) {
  const std::string script = QOR_SOURCE_DIR "/tests/support/peer_server.py";
  const std::string good = PeerSocketFolder("peer_good");
  const std::string wide = PeerSocketFolder("peer_wide");
  ASSERT_EQ(chmod(wide.c_str(), 0711), 0);
  const std::string link = testing::TempDir() + "peer_link";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  std::vector<std::string> refused = {wide, link};
  const std::string other = PeerSocketFolder("peer_other");
  if (getuid() == 0 && chown(other.c_str(), 65534, 65534) == 0) refused.push_back(other);
  const std::string probe = Script();
  for (const std::string& folder : refused) {
    qor_peer::Server server(folder, script);
    EXPECT_EQ(server.Run(probe, "a", "").out, qor_test::run_output("/usr/bin/python3 " + probe + " a")) << folder;
    EXPECT_EQ(server.Zygote(), -1) << folder;
    EXPECT_TRUE(PeerSockets(folder).empty()) << folder;
  }
}

// Two processes asking at once, with no shared server yet, start one and
// each get a worker of their own. The server holds none of their
// descriptors (/dev/null and its socket only), runs one thread when it
// forks, has left their session, and ends when its socket is removed.
TEST(PeerServer, StartsOneSharedServerForProcessesStartingTogether) {
  const std::string folder = PeerSocketFolder("peer_together");
  const std::string script = PeerServerCopy("peer_together");
  ASSERT_FALSE(script.empty());
  int go[2], answers[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(answers), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char start;
      int code = 1;
      if (read(go[0], &start, 1) == 1) {
        qor_peer::Server server(folder, script);
        const int worker = PeerWorker(server);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%d %d\n", int(server.Zygote()), worker);
        code = write(answers[1], line, size_t(n)) == n ? 0 : 1;
      }
      _exit(code);
    }
  }
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  close(answers[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(answers[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  close(answers[0]);
  close(go[0]);
  for (pid_t child : children) {
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  int z1 = -1, w1 = -1, z2 = -1, w2 = -1;
  ASSERT_EQ(std::sscanf(got.c_str(), "%d %d\n%d %d", &z1, &w1, &z2, &w2), 4) << got;
  EXPECT_GT(z1, 0);
  EXPECT_EQ(z1, z2) << "one shared server";
  EXPECT_GT(w1, 0);
  EXPECT_GT(w2, 0);
  EXPECT_NE(w1, w2) << "a worker each";
  EXPECT_EQ(PeerSockets(folder).size(), 1u);

  const std::string proc = "/proc/" + std::to_string(z1);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    const int fd = std::atoi(e.path().filename().c_str());
    if (fd <= 2) EXPECT_EQ(target, "/dev/null") << fd;
    else EXPECT_EQ(target.rfind("socket:", 0), 0u) << fd << " " << target;
  }
  EXPECT_FALSE(ec) << ec.message();
  size_t threads = 0;
  for (const auto& e : std::filesystem::directory_iterator(proc + "/task", ec)) threads += e.exists() ? 1 : 0;
  EXPECT_EQ(threads, 1u);
  EXPECT_NE(getsid(z1), getsid(0));

  std::filesystem::remove(folder + "/" + *PeerSockets(folder).begin(), ec);
  EXPECT_TRUE(PeerEnds(z1));
}

// A shared server that died leaves its socket behind: the next process
// starts a new one over it. A changed server program is another key: its
// processes never talk to a server started from the old text.
TEST(PeerServer, ReplacesADeadSharedServerAndNeverUsesAStaleOne) {
  const std::string folder = PeerSocketFolder("peer_replaced");
  const std::string script = PeerServerCopy("peer_replaced");
  ASSERT_FALSE(script.empty());
  int old_zygote = -1;
  {
    qor_peer::Server server(folder, script);
    EXPECT_GT(PeerWorker(server), 0);
    old_zygote = server.Zygote();
    ASSERT_GT(old_zygote, 0);
    ASSERT_EQ(kill(old_zygote, SIGKILL), 0);
    ASSERT_TRUE(PeerEnds(old_zygote));
    EXPECT_GT(PeerWorker(server), 0) << "a worker outlives its server";
  }
  ASSERT_EQ(PeerSockets(folder).size(), 1u) << "the dead server's socket stays";
  qor_peer::Server again(folder, script);
  EXPECT_GT(PeerWorker(again), 0);
  const int zygote = again.Zygote();
  EXPECT_GT(zygote, 0);
  EXPECT_NE(zygote, old_zygote);

  std::ofstream(script, std::ios::app) << "# changed\n";
  qor_peer::Server changed(folder, script);
  EXPECT_EQ(changed.Run(Script(), "b", "").out, qor_test::run_output("/usr/bin/python3 " + Script() + " b"));
  EXPECT_GT(changed.Zygote(), 0);
  EXPECT_NE(changed.Zygote(), zygote);
  EXPECT_EQ(PeerSockets(folder).size(), 2u);
}

}  // namespace
