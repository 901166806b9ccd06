// Four qorscript players on 127.0.0.2 .. .5 lose their server once
// everybody is connected: killed by its pid, or gone silent (the relays in
// front of it stopped); the first client becomes the server (event 666),
// the others follow it (555) and re-login as players 1 and 2, and all of
// them see every player connected again. The clients wait in
// OPEN and print their globals; the server marks that it listens and each
// client that it has joined with a file, which the test waits for through
// inotify.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/net/net_test.h"

namespace {

struct Player {
  pid_t pid = -1;
  int out = -1;
  bool Start(const std::vector<std::string>& args) {
    int p[2];
    if (pipe(p) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 1);
      close(p[0]);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(p[1]);
    out = p[0];
    return pid > 0;
  }
  // Everything it printed, once it has ended.
  std::string Finish() {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return text;
  }
  ~Player() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Finish();
    }
  }
};

// Files closed after writing in a folder, seen through inotify; a wait
// counts the names seen during earlier waits too.
struct Watch {
  int fd = inotify_init1(IN_CLOEXEC);
  std::set<std::string> seen;
  bool Add(const std::string& folder) { return fd >= 0 && inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE) >= 0; }
  // Waits at most ms until all these names have been seen, or one of the
  // names in `fail` (false then at once).
  bool WaitFor(const std::set<std::string>& names, int ms, const std::set<std::string>& fail = {}) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    alignas(inotify_event) char buf[4096];
    for (;;) {
      for (const std::string& n : fail)
        if (seen.count(n)) return false;
      bool all = true;
      for (const std::string& n : names) all = all && seen.count(n);
      if (all) return true;
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) != 1) return false;
      ssize_t n = read(fd, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + at);
        if (e->len) seen.insert(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
  ~Watch() {
    if (fd >= 0) close(fd);
  }
};

std::string WriteScript(const std::string& folder, const std::string& name, const std::string& text) {
  std::string path = folder + "/" + name;
  std::ofstream(path) << text;
  return path;
}

std::string ServerScript(uint16_t port) {
  std::string marks;
  for (int n = 2; n <= 4; n++) {
    std::string k = std::to_string(n);
    marks += "if (nb == " + k + ") {\nif (written < " + k + ") {\nfd = fileOpen(\"players" + k +
             "\", WRITE);\nfileClose(fd);\nwritten = " + k + ";\n}\n}\n";
  }
  return "int ok;\nint nb;\nint fd;\nint written;\n"
         "int OPEN()\n{\nok = netserver(" + std::to_string(port) +
         ");\nif (ok == 0) {\nfd = fileOpen(\"players1\", WRITE);\n}\nif (ok < 0) {\nfd = fileOpen(\"nolisten\", WRITE);\n}\n"
         "fileClose(fd);\nwritten = 1;\n}\n"
         "int LOOP()\n{\nnb = netnb();\n" + marks + "waitMS(2);\n}\nint CLOSE()\n{\n}\n";
}

// Client k dials the server at host and marks with the file "joinedk" that
// its connection is done.
std::string ClientScript(uint16_t port, int k, const std::string& host) {
  return "int ok;\nint e666;\nint e555;\nint done;\nint k;\nint e;\nint nb;\nint connected;\nint fd;\nint other = -1;\n"
         "char ip0[32];\nchar ip1[32];\nchar ip2[32];\n"
         "int OPEN()\n{\nok = netconnect(" + std::to_string(port) + ", \"" + host + "\");\n"
         "if (ok < 0) {\nfd = fileOpen(\"nojoin" + std::to_string(k) + "\", WRITE);\nfileClose(fd);\n}\n"
         "fd = fileOpen(\"joined" + std::to_string(k) + "\", WRITE);\nfileClose(fd);\n"
         // Ready once it sees all four players connected.
         "while (netnb() + netok() < 5) {\nwaitMS(5);\n}\n"
         "fd = fileOpen(\"four" + std::to_string(k) + "\", WRITE);\nfileClose(fd);\n"
         "k = 0;\nwhile (done == 0) {\ne = netcheck();\nif (e == 666) {\ne666 = 1;\n}\nif (e == 555) {\ne555 = 1;\n}\nif (e >= 0) {\nif (e < 100) {\nother = e;\n}\n}\n"
         "if (e666 + e555 > 0) {\nif (netok() == 1) {\nif (netnb() == 3) {\ndone = 1;\n}\n}\n}\n"
         "waitMS(5);\nk = k + 1;\nif (k > 4000) {\ndone = 2;\n}\n}\n"
         "e = netcheck();\nif (e >= 0) {\nother = 100 + e;\n}\nconnected = netok();\nnb = netnb();\nnetipstr(0, \"ip0\");\nnetipstr(1, \"ip1\");\nnetipstr(2, \"ip2\");\n"
         // Nobody leaves before everybody has read the end state.
         "fd = fileOpen(\"done" + std::to_string(k) + "\", WRITE);\nfileClose(fd);\nk = 0;\n"
         "while (fileExists(\"release\") < 0) {\nwaitMS(5);\nk = k + 1;\nif (k > 4000) {\nstrcpy(ip0, \"never released\");\n}\n}\n}\n"
         "int LOOP()\n{\n}\nint CLOSE()\n{\nnetclose();\n}\n";
}

// The value of a global as qorscript prints it after OPEN ("ok int 0",
// "ip0 text 127.0.0.3").
std::string Global(const std::string& out, const std::string& name) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + " ", 0) != 0) continue;
    size_t type_end = line.find(' ', name.size() + 1);
    return type_end == std::string::npos ? "" : line.substr(type_end + 1);
  }
  return "?";
}

enum class Loss { Killed, Silent };

void SurviveServerLoss(Loss loss) {
  const std::string folder = ::testing::TempDir() + "net_migration_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
  uint16_t port = net_test::FreePort();
  const std::string host = QOR_QORSCRIPT;
  std::string server_path = WriteScript(folder, "server.txt", ServerScript(port));
  Watch watch;
  ASSERT_TRUE(watch.Add(folder));
  const std::string globals = "ok,e666,e555,done,nb,connected,ip0,ip1,ip2,other";

  // A silent server is noticed a silence time after its last byte: 2 s
  // here, still a hundred keep-alive periods, so that a loaded machine does
  // not take a live link for a lost one before the relays stop.
  std::vector<std::string> silence;
  if (loss == Loss::Silent) silence = {"--net-silence", "2000"};
  auto command = [&](std::vector<std::string> args, const std::string& script) {
    args.insert(args.end(), silence.begin(), silence.end());
    args.push_back(script);
    return args;
  };

  Player server, clients[3];
  // A silent server: each client reaches it through its own relay on
  // 127.0.1.k with the server's port, whose side to the server is bound to
  // the client's address, so the server sees the addresses it would see
  // without relays; stopping the relays stops every byte both ways.
  net_test::Relay relays[3];
  ASSERT_TRUE(server.Start(command(
      {host, "--frames", "100000", "--root", folder, "--net-address", "127.0.0.2", "--globals", "ok,nb"}, server_path)));
  ASSERT_TRUE(watch.WaitFor({"players1"}, 20000, {"nolisten"})) << "the server does not listen on " << port;
  for (int c = 0; c < 3; c++) {
    std::string ip = "127.0.0." + std::to_string(3 + c);
    std::string k = std::to_string(c + 1);
    std::string server_host = "127.0.0.2";
    if (loss == Loss::Silent) {
      server_host = "127.0.1." + k;
      ASSERT_TRUE(relays[c].Start(server_host, port, "127.0.0.2", port, ip));
    }
    std::string path = WriteScript(folder, "client" + k + ".txt", ClientScript(port, c + 1, server_host));
    ASSERT_TRUE(clients[c].Start(
        command({host, "--frames", "0", "--root", folder, "--net-address", ip, "--globals", globals}, path)));
    // One after the other, so that they are players 1, 2 and 3.
    ASSERT_TRUE(watch.WaitFor({"joined" + k}, 20000, {"nojoin" + k})) << "client " << k << " did not log in";
  }
  // Counting four takes well under a second; the bound only ends a run that
  // cannot get there. The one run that missed it (at 20 s) had its port
  // from the kernel's ephemeral range, released before the server bound
  // it: a connection another test dialled from 127.0.0.2 could take it, the
  // server then failed to listen and the players never met. Ports now come
  // from below that range and stay held, and a failed listen or login ends
  // the test at once.
  ASSERT_TRUE(watch.WaitFor({"four1", "four2", "four3"}, 60000, {"nojoin1", "nojoin2", "nojoin3"}));
  if (loss == Loss::Killed) {
    kill(server.pid, SIGKILL);
    server.Finish();
  } else {
    for (net_test::Relay& r : relays) kill(r.pid, SIGSTOP);
  }
  EXPECT_TRUE(watch.WaitFor({"done1", "done2", "done3"}, 30000));
  std::ofstream(folder + "/release") << "go";
  std::string out[3];
  for (int c = 0; c < 3; c++) out[c] = clients[c].Finish();
  ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0);

  for (int c = 0; c < 3; c++) {
    SCOPED_TRACE(out[c]);
    EXPECT_EQ(Global(out[c], "ok"), "0");
    EXPECT_EQ(Global(out[c], "done"), "1");
    EXPECT_EQ(Global(out[c], "e666"), c == 0 ? "1" : "0");
    EXPECT_EQ(Global(out[c], "e555"), c == 0 ? "0" : "1");
    EXPECT_EQ(Global(out[c], "connected"), "1");
    EXPECT_EQ(Global(out[c], "other"), "-1");  // no further event
    EXPECT_EQ(Global(out[c], "nb"), "3");
    // Player 0 is the former client 1; the others are 1 and 2, in order.
    EXPECT_EQ(Global(out[c], "ip0"), "127.0.0.3");
    EXPECT_EQ(Global(out[c], "ip1"), "127.0.0.4");
    EXPECT_EQ(Global(out[c], "ip2"), "127.0.0.5");
  }
}

TEST(NetMigration, FourScriptPlayersSurviveTheServersDeath) { SurviveServerLoss(Loss::Killed); }

TEST(NetMigration, FourScriptPlayersSurviveASilentServer) { SurviveServerLoss(Loss::Silent); }

}  // namespace
