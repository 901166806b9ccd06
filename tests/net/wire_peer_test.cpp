// The peer variant against tests/net/wire_peer.py, a player written from
// the wire tables: the bytes of the peer table a newcomer receives, the
// names exchange that ends with every player connected, and hostile peer
// tables that are refused without a trace.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "net_test.h"
#include "tests/support/sanitizers.h"

using namespace net_test;

namespace {

// tests/net/wire_peer.py with its arguments; it ends when its input closes.
struct WirePeer {
  pid_t pid = -1;
  int in = -1;
  FILE* out = nullptr;
  std::vector<std::string> lines;

  bool Start(const std::vector<std::string>& args) {
    pid = StartPythonPeer(QOR_SOURCE_DIR "/tests/net/wire_peer.py", args, &in, &out);
    return pid > 0 && out != nullptr;
  }
  // Reads lines until one starts with `word` (the peer ends itself after
  // 20 s, so a line that never comes ends in end of file).
  bool WaitLine(const std::string& word) {
    char line[4096];
    while (out && fgets(line, sizeof line, out)) {
      std::string l(line);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      lines.push_back(l);
      if (l.rfind(word, 0) == 0) return true;
    }
    return false;
  }
  std::string Line(const std::string& word) const {
    for (const std::string& l : lines)
      if (l.rfind(word, 0) == 0) return l;
    return "";
  }
  // Closes its input and waits for it; its exit status.
  int Finish() {
    if (in >= 0) close(in);
    in = -1;
    char line[4096];
    while (out && fgets(line, sizeof line, out)) lines.emplace_back(line);
    if (out) fclose(out);
    out = nullptr;
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  ~WirePeer() { Finish(); }
};

// A port free on 127.0.0.1 and on every other address a test listens on:
// a listener of another test process on one of them would make an endpoint
// here fail to start.
uint16_t PortFreeOn(const std::vector<int>& hosts) {
  for (;;) {
    const uint16_t port = FreePort();
    bool free = true;
    for (int h : hosts) {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      inet_pton(AF_INET, ("127.0.0." + std::to_string(h)).c_str(), &a.sin_addr);
      free = free && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(s);
    }
    if (free) return port;
  }
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string Name(TCP& t, int n) {
  char name[NET_NAME_SIZE];
  t.GetName(n, name, sizeof name);
  return name;
}

// Peers 0 (127.0.0.1, the first) and 1 (127.0.0.2) of the engine, named,
// and the python newcomer on 127.0.0.3. A late newcomer dials the second
// peer once its names exchange is done: the second peer's accept then
// comes after everybody was connected, and must end connected again.
void NewcomerJoinsTwoPeers(std::string* table_line, bool late) {
  uint16_t port = PortFreeOn({2, 3});
  auto a = Endpoint(0, 1, port), b = Endpoint(1, 2, port);
  a->SetProtocol(1);
  b->SetProtocol(1);
  ASSERT_TRUE(a->Init(nullptr));
  a->SetName("first");
  ASSERT_TRUE(b->Init("127.0.0.1")) << "error " << TCP_Error.load();
  ASSERT_TRUE(WaitFor([&] { return b->logged_in.load(); }, 10000));
  b->SetName("second");
  ASSERT_TRUE(WaitFor([&] { return a->AllClientsConnected() && b->AllClientsConnected(); }, 10000));
  WirePeer peer;
  std::vector<std::string> args = {"newcomer", std::to_string(port), "127.0.0.1", "127.0.0.3"};
  if (late) args.push_back("late");
  ASSERT_TRUE(peer.Start(args));
  auto everybody = [&] {
    for (TCP* t : {a.get(), b.get()}) {
      std::lock_guard<std::recursive_mutex> lock(t->tables);
      if (!t->AllClientsConnected() || t->nb_players != 3 || t->nb_connexions != 2 || Name(*t, 2) != "python")
        return false;
    }
    return true;
  };
  const bool engine_done = WaitFor(everybody, 10000);
  // The link to the second peer comes before or, late, after the exchange.
  const bool peer_done = peer.WaitLine("all_connected") && (!peer.Line("linked").empty() || peer.WaitLine("linked"));
  EXPECT_TRUE(engine_done) << "first: " << int(a->AllClientsConnected()) << " " << a->nb_players << ", second: "
                           << int(b->AllClientsConnected()) << " " << b->nb_players;
  EXPECT_TRUE(peer_done);
  EXPECT_EQ(peer.Line("number"), "number 2");
  EXPECT_EQ(peer.Line("linked"), "linked 1");
  *table_line = peer.Line("table");
  a->Free();
  b->Free();
  EXPECT_EQ(peer.Finish(), 0);
}

// The table the first peer sends the newcomer: its player count before the
// login, and its link to the second peer (host text, player number).
TEST(NetWirePeer, NewcomerGetsThePeerTableAndEveryPlayerEndsConnected) {
  std::vector<uint8_t> table(NET_PEER_TABLE_SIZE, 0);
  table[0] = 2;
  const char host[] = "127.0.0.2";
  std::copy(host, host + sizeof host - 1, table.begin() + 4);
  table[1028] = 1;
  // The exchange is a race between the newcomer's links and the answers
  // to the names requests: a few runs in a row (both ways of the run's
  // switch under the thread checker, which needs no varied timing).
  for (int run = 0; run < (qor_test::kThreadChecker ? 2 : 4); run++) {
    std::string line;
    NewcomerJoinsTwoPeers(&line, run % 2 == 1);
    ASSERT_TRUE(line == "table " + Hex(table)) << "run " << run << ": " << line.substr(0, 80);
    if (HasFailure()) break;
  }
}

// A newcomer on 127.0.0.5 logs in to the python acceptor; true once the
// table and the addresses that follow it are handled.
bool LogIn(uint16_t port, std::unique_ptr<TCP>& t) {
  t = Endpoint(5, 5, port);
  t->SetProtocol(1);
  if (!t->Init("127.0.0.1")) return false;
  return WaitFor(
      [&] {
        char ip[NET_IP_SIZE];
        t->GetIPString(1, ip, sizeof ip);
        return t->logged_in.load() && std::string(ip) == "127.0.0.5";
      },
      10000);
}

// Hostile peer tables are refused whole: nothing is dialled, no error is
// left, and the next session of the process logs in as the first did.
TEST(NetWirePeer, HostilePeerTablesLeaveNothingBehind) {
  const std::vector<std::string> hostile = {"claims65", "negative", "short", "unended", "ghosts"};
  std::string kinds;
  for (const std::string& k : hostile) kinds += k + ",ordinary,";
  kinds.pop_back();
  uint16_t port = PortFreeOn({5});
  WirePeer peer;
  ASSERT_TRUE(peer.Start({"acceptor", std::to_string(port), "127.0.0.1", kinds}));
  ASSERT_TRUE(peer.WaitLine("listening"));
  for (const std::string& k : hostile) {
    std::unique_ptr<TCP> first, second;
    ASSERT_TRUE(LogIn(port, first)) << k << ", error " << TCP_Error.load();
    EXPECT_EQ(first->own_number.load(), 1) << k;
    EXPECT_EQ(first->nb_connexions.load(), 1) << k << ": nothing dialled";
    EXPECT_EQ(TCP_Error.load(), 0) << k;
    first->Migration();
    first->Free();
    ASSERT_TRUE(LogIn(port, second)) << k << ": the next session, error " << TCP_Error.load();
    EXPECT_EQ(second->own_number.load(), 1) << k;
    second->Migration();
    second->Free();
  }
  EXPECT_EQ(peer.Finish(), 0);
}

// Two clients of the engine log in, one after the other, to the python
// server, which drops a names request while it misses a name (the asking
// client's own, announced after the request, is one): every client still
// ends all connected, however its request and its name race.
void TwoClientsOfThePythonServer() {
  uint16_t port = FreePort();
  WirePeer peer;
  ASSERT_TRUE(peer.Start({"server", std::to_string(port), "127.0.0.1"}));
  ASSERT_TRUE(peer.WaitLine("listening"));
  std::vector<std::unique_ptr<TCP>> clients;
  for (int i = 1; i <= 2; i++) {
    clients.push_back(Endpoint(i, i + 1, port));
    TCP& c = *clients.back();
    ASSERT_TRUE(c.Init("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return c.logged_in.load(); }, 10000));
    c.SetName(("client" + std::to_string(i)).c_str());
  }
  const bool done = WaitFor(
      [&] {
        for (auto& c : clients) {
          if (!c->AllClientsConnected() || c->nb_players != 3 || Name(*c, 0) != "python") return false;
          for (int n = 1; n <= 2; n++)
            if (Name(*c, n) != "client" + std::to_string(n)) return false;
        }
        return true;
      },
      10000);
  for (auto& c : clients) {
    EXPECT_TRUE(done) << "client " << c->own_number << ": all connected " << int(c->AllClientsConnected())
                      << ", players " << c->nb_players << ", names " << Name(*c, 0) << " " << Name(*c, 1) << " "
                      << Name(*c, 2);
    c->Free();
  }
  EXPECT_EQ(peer.Finish(), 0);
  if (!done)
    for (const std::string& l : peer.lines) ADD_FAILURE() << "peer: " << l;
}

TEST(NetWirePeer, DroppedNamesRequestsAreAskedAgainUntilAnswered) {
  for (int run = 0; run < 3 && !HasFailure(); run++) TwoClientsOfThePythonServer();
}

// The engine's server with one engine client, both named late, and the
// python client of tests/net/wire_peer.py, which joins twice and asks for
// the names exactly once each time, before its own name: the server keeps
// the request until every name has come (the server's own among them) and
// then answers it. Each join ends with the status answered and the client's
// "ping" delivered from its number, and no frame reaches a join before its
// number.
void PythonClientAsksOnceAndJoinsTwice() {
  ClearInboxes();
  uint16_t port = PortFreeOn({2, 3});
  auto server = Endpoint(0, 1, port), engine = Endpoint(1, 2, port);
  ASSERT_TRUE(server->Init(nullptr));
  ASSERT_TRUE(engine->Init("127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return engine->logged_in.load(); }, 10000));
  WirePeer peer;
  ASSERT_TRUE(peer.Start({"client", std::to_string(port), "127.0.0.1", "127.0.0.3", "2"}));
  // The two engine names come once the python client's request may have
  // reached the server.
  ASSERT_TRUE(peer.WaitLine("joined 1"));
  server->SetName("server");
  engine->SetName("engine");
  for (int round = 1; round <= 2; round++) {
    const std::string r = std::to_string(round);
    EXPECT_TRUE(peer.WaitLine("status " + r)) << "round " << r;
    EXPECT_EQ(peer.Line("joined " + r), "joined " + r + " 2");
    EXPECT_EQ(peer.Line("names " + r), "names " + r + " server,engine,python");
  }
  // The second join meets the engine client asking again (the count
  // changed at the first departure): its answer is no newcomer's.
  EXPECT_EQ(peer.Line("early"), "");
  const bool pinged = WaitItems(0, 2, 10000) && WaitItems(1, 2, 10000);
  EXPECT_TRUE(pinged);
  EXPECT_EQ(Items(0), (std::vector<std::string>{"ping 1", "ping 2"}));
  EXPECT_EQ(Items(1), (std::vector<std::string>{"ping 1", "ping 2"}));
  {
    std::lock_guard<std::mutex> l(g_inboxes[0].lock);
    EXPECT_EQ(g_inboxes[0].senders, (std::vector<int>{2, 2})) << "the server's senders";
  }
  // After the second departure the server is back to its engine client.
  EXPECT_TRUE(WaitFor([&] { return server->nb_players == 2 && server->nb_connexions == 1; }, 10000));
  engine->Free();
  server->Free();
  EXPECT_EQ(peer.Finish(), 0);
  if (::testing::Test::HasFailure())
    for (const std::string& l : peer.lines) ADD_FAILURE() << "peer: " << l;
}

TEST(NetWirePeer, ANamesRequestAskedOnceIsKeptUntilTheNamesCome) {
  for (int run = 0; run < 3 && !HasFailure(); run++) PythonClientAsksOnceAndJoinsTwice();
}

// Waits until what the endpoint has queued has left for its sockets.
bool Flushed(TCP& t) {
  return t.WaitSendPhase(5000, [&t] {
    for (int i = 0; i < t.nb_connexions; i++)
      if (t.connexions[i].outlen) return false;
    return t.send_list.count == 0;
  });
}

// A condition on the endpoint's tables, read once its network thread has
// handled all it took in (it holds the tables while it dispatches).
bool Settled(TCP& t, const std::function<bool()>& done) {
  return WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(t.tables);
    return done();
  }, 10000);
}

// The python cycler's next cycle: the state line it prints after it.
std::string Cycle(WirePeer& peer, int k) {
  const std::string word = "cycle " + std::to_string(k) + " ";
  if (write(peer.in, "cycle\n", 6) != 6 || !peer.WaitLine(word)) return "";
  return peer.lines.back().substr(word.size());
}

// The python cycler of tests/net/wire_peer.py reads all that has come in a
// cycle before it looks at its names, and asks for them only while one it
// knows of is unknown. When a new player count and the last name it missed
// come in one cycle it never asks, so the server must tell it, unasked,
// that the list is whole again: at its login, when the server's own name
// comes with its number, and when another player has left.
TEST(NetWirePeer, ACountAndItsLastNameInOneCycleEndAllConnected) {
  const uint16_t port = PortFreeOn({2, 3});
  auto server = Endpoint(0, 1, port);
  ASSERT_TRUE(server->Init(nullptr));
  WirePeer peer;
  ASSERT_TRUE(peer.Start({"cycler", std::to_string(port), "127.0.0.1", "127.0.0.2"}));
  ASSERT_TRUE(peer.WaitLine("connected"));
  // Its number, the count, the addresses and the server's name, in one
  // cycle: it knows every name and does not ask.
  ASSERT_TRUE(Settled(*server, [&] { return server->nb_players == 2; }));
  server->SetName("server");
  ASSERT_TRUE(Flushed(*server));
  EXPECT_EQ(Cycle(peer, 1).substr(0, 41), "players 2 all 0 unknown 0 asked 0 frames ");
  ASSERT_TRUE(Settled(*server, [&] { return Name(*server, 1) == "python"; }));
  ASSERT_TRUE(Flushed(*server));
  EXPECT_EQ(Cycle(peer, 2).substr(0, 15), "players 2 all 1") << "the login";
  EXPECT_TRUE(server->AllClientsConnected());
  // An engine client joins and leaves between two cycles: the count
  // falls back to 2 with every name known.
  auto engine = Endpoint(1, 3, port);
  ASSERT_TRUE(engine->Init("127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return engine->logged_in.load(); }, 10000));
  engine->SetName("engine");
  ASSERT_TRUE(WaitFor([&] { return engine->AllClientsConnected(); }, 10000));
  ASSERT_TRUE(Flushed(*server));
  EXPECT_EQ(Cycle(peer, 3).substr(0, 25), "players 3 all 1 unknown 0");
  engine->Migration();
  engine->Free();
  ASSERT_TRUE(Settled(*server, [&] { return server->nb_players == 2; }));
  ASSERT_TRUE(Flushed(*server));
  EXPECT_EQ(Cycle(peer, 4).substr(0, 33), "players 2 all 1 unknown 0 asked 0") << "the departure";
  EXPECT_TRUE(server->AllClientsConnected());
  server->Free();
  EXPECT_EQ(peer.Finish(), 0);
  if (HasFailure())
    for (const std::string& l : peer.lines) ADD_FAILURE() << "peer: " << l;
}


// Two newcomers in a row meet hostile tables (a count of 65, then of -1):
// both are refused and both logins work. The second newcomer's count
// makes the first ask for the names again, and the python acceptor's
// answer to it (ALL_CONNECTED to every link) reaches the second before
// its own names: a client counts itself connected only once it holds
// every name, so that it knows every player's number by name from then
// on. Checked after every cycle of the network threads.
void NewcomersAfterHostileTables() {
  const uint16_t port = PortFreeOn({5, 6});
  WirePeer peer;
  ASSERT_TRUE(peer.Start({"acceptor", std::to_string(port), "127.0.0.1", "claims65,negative"}));
  ASSERT_TRUE(peer.WaitLine("listening"));
  const char* names[] = {"acceptor", "first", "second"};
  std::unique_ptr<TCP> t[2];
  std::string early;  // what a newcomer held when it first counted itself connected
  auto everybody = [&](int upto) {
    bool done = true;
    for (int k = 0; k <= upto; k++) {
      std::lock_guard<std::recursive_mutex> lock(t[k]->tables);
      if (!t[k]->AllClientsConnected()) {
        done = false;
        continue;
      }
      for (int n = 0; n <= upto + 1; n++)
        if (t[k]->nb_players == upto + 2 && t[k]->GetClientNumber(names[n]) != n) {
          if (early.empty()) early = std::string(names[k + 1]) + " finds " + names[n] + " as " + std::to_string(t[k]->GetClientNumber(names[n]));
          done = false;
        }
    }
    return done;
  };
  for (int k = 0; k < 2; k++) {
    t[k] = Endpoint(5 + k, 5 + k, port);
    t[k]->SetProtocol(1);
    ASSERT_TRUE(t[k]->Init("127.0.0.1")) << k;
    ASSERT_TRUE(WaitFor([&] { return t[k]->logged_in.load(); }, 10000)) << k;
    t[k]->SetName(names[k + 1]);
    EXPECT_TRUE(WaitFor([&] { return everybody(k); }, 10000)) << "newcomer " << k + 1;
  }
  EXPECT_EQ(early, "");
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(t[k]->own_number.load(), k + 1);
    EXPECT_EQ(t[k]->nb_connexions.load(), 1) << k << ": nothing dialled";
  }
  EXPECT_EQ(TCP_Error.load(), 0);
  for (auto& e : t) {
    e->Migration();
    e->Free();
  }
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(NetWirePeer, NewcomersAfterHostileTablesCountThemselvesInWithEveryName) {
  for (int run = 0; run < 3 && !HasFailure(); run++) NewcomersAfterHostileTables();
}

}  // namespace
