#include <gtest/gtest.h>
#include <poll.h>

#include "net_test.h"

using namespace net_test;

namespace {

std::string Ip(TCP& t, int n) {
  char ip[NET_IP_SIZE];
  t.GetIPString(n, ip, sizeof ip);
  return ip;
}

std::string Name(TCP& t, int n) {
  char name[NET_NAME_SIZE];
  t.GetName(n, name, sizeof name);
  return name;
}

// A server on 127.0.0.1 and clients on 127.0.0.2, .3 ... logged in one after
// the other, each named.
struct Players {
  uint16_t port = FreePort();
  std::vector<std::unique_ptr<TCP>> all;
  explicit Players(int clients, int silence_ms = 5000) {
    ClearInboxes();
    all.push_back(Endpoint(0, 1, port, silence_ms));
    EXPECT_TRUE(all[0]->Init(nullptr));
    all[0]->SetName("server");
    for (int i = 1; i <= clients; i++) {
      all.push_back(Endpoint(i, i + 1, port, silence_ms));
      TCP& c = *all.back();
      EXPECT_TRUE(c.Init("127.0.0.1"));
      EXPECT_TRUE(WaitFor([&] { return c.logged_in.load(); }));
      c.SetName(("player" + std::to_string(i) + "-long-name").c_str());
    }
    EXPECT_TRUE(WaitFor([&] {
      for (auto& t : all) {
        if (!t->AllClientsConnected() || t->nb_players != clients + 1) return false;
        for (int n = 0; n <= clients; n++)
          if (Name(*t, n) == "UNKNOWN") return false;
      }
      return true;
    }));
  }
  ~Players() {
    for (auto& t : all) t->Free();
  }
};

TEST(NetProtocol, LoginsNumberPlayersAndShareTables) {
  Players p(3);
  for (int i = 1; i <= 3; i++) EXPECT_EQ(p.all[i]->GetConnectionNumber(), i);
  EXPECT_EQ(p.all[0]->GetConnectionNumber(), 0);
  for (auto& t : p.all) {
    EXPECT_EQ(t->nb_players.load(), 4);
    for (int n = 0; n < 4; n++) EXPECT_EQ(Ip(*t, n), "127.0.0." + std::to_string(n + 1)) << n;
    EXPECT_EQ(Ip(*t, 4), "127.0.0.1");  // past the players
    EXPECT_EQ(Name(*t, 0), "server") << t->own_number;
    // Names travel in the 8-byte tag.
    for (int n = 1; n < 4; n++)
      if (t.get() != p.all[n].get()) {
        EXPECT_EQ(Name(*t, n), "player" + std::to_string(n) + "-");
      }
  }
}

TEST(NetProtocol, SetNameBeforeLoginQueuesNothing) {
  uint16_t port = FreePort();
  int ls = SilentListener(port);  // a server that never answers
  ASSERT_GE(ls, 0);
  auto c = Endpoint(1, 2, port);
  ASSERT_TRUE(c->Init("127.0.0.1"));
  EXPECT_FALSE(c->SetName("early"));
  EXPECT_EQ(c->GetConnectionNumber(), -1);
  c->Free();
  close(ls);
}

TEST(NetProtocol, DepartureRenumbersThePlayers) {
  Players p(3);
  p.all[2]->Migration();
  p.all[2]->Free();
  TCP& server = *p.all[0];
  ASSERT_TRUE(WaitFor([&] { return server.nb_players == 3; }));
  EXPECT_EQ(server.TakeEvent(), 2);
  EXPECT_EQ(server.TakeEvent(), -1);
  ASSERT_TRUE(WaitFor([&] { return p.all[1]->nb_players == 3 && p.all[3]->nb_players == 3; }));
  // The former player 3 is held under number 2 now.
  EXPECT_EQ(Ip(server, 2), "127.0.0.4");
  EXPECT_EQ(Name(server, 2), "player3-");
  EXPECT_TRUE(WaitFor([&] { return Ip(*p.all[1], 2) == "127.0.0.4"; }));
  EXPECT_EQ(Name(*p.all[1], 2), "player3-");
}

// Both a leaving server and a vanished one end with client 1 as server 0 and
// the others re-logged in under numbers 1 and 2.
void CheckMigrated(Players& p) {
  TCP& one = *p.all[1];
  ASSERT_TRUE(WaitFor([&] { return one.is_server.load() == 1; }, 5000));
  EXPECT_EQ(one.TakeEvent(), NET_EVENT_BECAME_SERVER);
  for (int i = 2; i <= 3; i++) {
    TCP& c = *p.all[i];
    ASSERT_TRUE(WaitFor([&] { return c.logged_in && c.GetConnectionNumber() == i - 1 && c.AllClientsConnected(); }, 5000))
        << i << " logged " << int(c.logged_in) << " number " << c.GetConnectionNumber() << " all "
        << int(c.AllClientsConnected()) << " conns " << c.nb_connexions << " err " << TCP_Error << " server conns "
        << one.nb_connexions;
    EXPECT_EQ(c.TakeEvent(), NET_EVENT_SERVER_CHANGED);
    EXPECT_EQ(c.nb_players.load(), 3);
    EXPECT_EQ(Ip(c, 0), "127.0.0.2");
  }
  EXPECT_EQ(one.nb_connexions.load(), 2);
  // And data flows through the new server.
  ClearInboxes();
  ASSERT_TRUE(p.all[2]->SendToAll("after", nullptr, 5));
  EXPECT_TRUE(WaitItems(3, 1));
  EXPECT_TRUE(WaitItems(1, 1));
}

TEST(NetProtocol, ServerLeavesAndClientOneTakesOver) {
  Players p(3);
  p.all[0]->Migration();
  p.all[0]->Free();
  CheckMigrated(p);
}

TEST(NetProtocol, ServerVanishesAndClientOneTakesOver) {
  Players p(3);
  p.all[0]->Free();  // no word to anyone: the links just close
  CheckMigrated(p);
}

// A client that leaves while it dials its new server in vain does not wait
// for the dialling to give up. The new server, client 1, cannot listen: a
// socket bound to its address and the port without address reuse holds
// them; client 2 is then refused at each attempt, for a silence time of
// 20 s. Its departure ends the dialling and returns well before.
TEST(NetProtocol, LeavingWhileDiallingANewServerEndsAtOnce) {
  Players p(2, 20000);
  const int hold = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(hold, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(p.port);
  inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
  ASSERT_EQ(bind(hold, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  p.all[0]->Migration();
  p.all[0]->Free();
  TCP& two = *p.all[2];
  // No network thread cycles while client 2 dials (client 1 has no link
  // left), so no cycle's notification comes: the wait is on the flag
  // itself, which client 2's thread sets before it dials.
  two.server_changed.wait(0);
  ASSERT_EQ(two.server_changed.load(), 1);
  const auto start = std::chrono::steady_clock::now();
  two.Migration();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 5.0) << "the departure waited for the dialling to give up";
  two.Free();
  close(hold);
}

// The types of the frames a raw peer receives until one of `until` comes
// (keep-alives skipped); bounded by a receive time-out.
std::vector<int> FramesUntil(RawPeer& peer, int until) {
  timeval tv{5, 0};
  setsockopt(peer.sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto take = [&](uint8_t* to, size_t n) {
    for (size_t at = 0; at < n;) {
      const ssize_t r = recv(peer.sock, to + at, n - at, 0);
      if (r <= 0) return false;
      at += size_t(r);
    }
    return true;
  };
  std::vector<int> types;
  for (;;) {
    int16_t len = 0, type = 0;
    if (!take(reinterpret_cast<uint8_t*>(&len), 2)) return types;
    if (len == NET_KEEPALIVE) continue;
    std::vector<uint8_t> rest(size_t(len) + 10);
    if (len < 0 || !take(rest.data(), rest.size())) return types;
    memcpy(&type, rest.data(), 2);
    if (type == until) return types;
    types.push_back(type);
  }
}

// A link the server has accepted but that has not logged in yet holds no
// player: what the server spreads to every player meanwhile (a relayed
// name, the ALL_CONNECTED of an answered names request) does not reach it,
// so its first frame after its login is its number. A newcomer that took an
// earlier ALL_CONNECTED would announce its status before it has a number.
TEST(NetProtocol, ALinkNotLoggedInYetGetsNothingSpread) {
  ClearInboxes();
  const uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port), client = Endpoint(1, 2, port);
  ASSERT_TRUE(server->Init(nullptr));
  server->SetName("server");
  ASSERT_TRUE(client->Init("127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return client->logged_in.load(); }));
  RawPeer newcomer;
  ASSERT_TRUE(newcomer.Connect(port, 20));
  ASSERT_TRUE(WaitFor([&] { return server->nb_connexions == 2; }));
  // The client's name is relayed, and its names request answered, while
  // the newcomer waits.
  client->SetName("client");
  ASSERT_TRUE(WaitFor([&] { return client->AllClientsConnected() && Name(*server, 1) == "client"; }));
  newcomer.Write(Frame(10, NET_LOGIN, std::vector<uint8_t>(10, 0)));
  EXPECT_EQ(FramesUntil(newcomer, NET_GETSET_CONNECTION_NUMBER), std::vector<int>{});
  client->Free();
  server->Free();
}

// Packets a hostile peer sends after logging in: each is dropped or loses
// that peer's link, while a good client's messages go on arriving in order.
TEST(NetProtocol, HostilePeerIsRefused) {
  struct Case { const char* what; std::vector<uint8_t> bytes; bool link_lost; };
  std::vector<uint8_t> long_ip = Int(1);
  long_ip.insert(long_ip.end(), 200, '7');  // no NUL in 200 bytes
  std::vector<uint8_t> table(NET_PEER_TABLE_SIZE, 0xFF);
  const Case cases[] = {
      {"length -1", Frame(-1, NET_MSG, {}), true},
      {"length -13", Frame(-13, NET_MSG, {}), true},
      {"length 8193", Frame(8193, NET_MSG, std::vector<uint8_t>(8193, 1)), true},
      {"name of player -1", Frame(4, NET_GETSET_NAME, Int(-1), "evil"), false},
      {"name of player 64", Frame(4, NET_GETSET_NAME, Int(64), "evil"), false},
      {"status of player 64", Frame(4, NET_GETSET_STATUS, Int(64)), false},
      {"ip of player 64", Frame(8, NET_IP, {64, 0, 0, 0, '1', '.', '2', 0}), false},
      {"200-byte ip", Frame(static_cast<int16_t>(long_ip.size()), NET_IP, long_ip), false},
      {"short int", Frame(2, NET_GETSET_STATUS, {1, 0}), false},
      {"re-login as 64", Frame(8, NET_RE_LOGIN, {0xFF, 0xFF, 0xFF, 0xFF, 64, 0, 0, 0}), false},
      {"peer table", Frame(NET_PEER_TABLE_SIZE, NET_GETSET_CONNECTIONS, table), false},
      {"unknown type", Frame(0, 99, {}), false},
      {"msgto with no number", Frame(0, NET_MSGTO, {}), false},
      {"msg except with no number", Frame(1, NET_MSG_EXCEPT, {3}), false},
  };
  Players p(1);
  TCP& server = *p.all[0];
  TCP& good = *p.all[1];
  int sent = 0;
  for (const Case& c : cases) {
    RawPeer evil;
    ASSERT_TRUE(evil.Connect(p.port, 20));
    std::vector<uint8_t> login = Frame(10, NET_LOGIN, std::vector<uint8_t>(10, 0));
    evil.Write(login);
    ASSERT_TRUE(WaitFor([&] { return server.nb_connexions == 2; })) << c.what;
    evil.Write(c.bytes);
    for (int i = 0; i < 50; i++, sent++) {
      std::string m = std::to_string(sent);
      ASSERT_TRUE(good.SendTo(0, m.data(), nullptr, static_cast<int>(m.size())));
    }
    if (c.link_lost) {
      EXPECT_TRUE(evil.SeesClose(2000)) << c.what;
      EXPECT_TRUE(WaitFor([&] { return server.nb_connexions == 1; })) << c.what;
    }
    ASSERT_TRUE(WaitItems(0, static_cast<size_t>(sent))) << c.what;
    {
      std::lock_guard<std::recursive_mutex> lock(server.tables);
      for (int i = 0; i < NET_MAX_CONNEXIONS; i++) ASSERT_LT(strnlen(server.ip_strings[i], NET_IP_SIZE), size_t(NET_IP_SIZE));
    }
    close(evil.sock);
    evil.sock = -1;
    ASSERT_TRUE(WaitFor([&] { return server.nb_connexions == 1; })) << c.what;
    while (server.TakeEvent() != -1) {
    }
  }
  auto got = Items(0);
  ASSERT_EQ(got.size(), static_cast<size_t>(sent));
  for (int i = 0; i < sent; i++) ASSERT_EQ(got[i], std::to_string(i));
  EXPECT_EQ(Name(server, 1), "player1-");
}

}  // namespace

namespace {

// Peers: a newcomer logs in to one peer, receives its peer table and dials
// the others, so that data goes straight to every peer.
TEST(NetProtocol, PeersLinkToEveryPeer) {
  ClearInboxes();
  uint16_t port = FreePort();
  std::vector<std::unique_ptr<TCP>> peers;
  for (int i = 0; i < 3; i++) {
    peers.push_back(Endpoint(i, i + 1, port));
    peers.back()->SetProtocol(1);
  }
  ASSERT_TRUE(peers[0]->Init(nullptr));
  ASSERT_TRUE(peers[1]->Init("127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return peers[1]->logged_in.load() && peers[0]->nb_connexions == 1; }));
  ASSERT_TRUE(peers[2]->Init("127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return peers[2]->nb_connexions == 2 && peers[1]->nb_connexions == 2; }));
  ASSERT_TRUE(peers[2]->SendToAll("hello peers", nullptr, 11));
  EXPECT_TRUE(WaitItems(0, 1));
  EXPECT_TRUE(WaitItems(1, 1));
  EXPECT_EQ(Items(1), std::vector<std::string>{"hello peers"});
  EXPECT_TRUE(Items(2).empty());
  for (auto& p : peers) p->Free();
}

}  // namespace

namespace {

// A listener's next caller within ms, -1 when none comes.
int AcceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

void WriteAll(int sock, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t r = send(sock, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (r <= 0) return;
    at += size_t(r);
  }
}

// A server that tells its client, again and again, to follow a new server
// at the server's own address: the client follows as player 2, then 1, and
// player 1 (whose part is to become the server) drops the rest. Its number
// stays a player's: 1 to 63, never below.
TEST(NetProtocol, RepeatedNewServerKeepsTheNumberAPlayers) {
  const uint16_t port = FreePort();
  const int listener = SilentListener(port);
  ASSERT_GE(listener, 0);
  auto client = Endpoint(1, 2, port);
  ASSERT_TRUE(client->Init("127.0.0.1"));
  int link = AcceptWithin(listener, 5000);
  ASSERT_GE(link, 0);
  WriteAll(link, Frame(8, NET_GETSET_CONNECTION_NUMBER, {3, 0, 0, 0, 0, 0, 0, 0}));
  WriteAll(link, Frame(4, NET_GETSET_NUMBER_OF_CONNECTED, Int(4)));
  ASSERT_TRUE(WaitFor([&] { return client->own_number == 3 && client->nb_players == 4; }));
  const std::vector<uint8_t> here = {'1', '2', '7', '.', '0', '.', '0', '.', '1', 0};
  std::vector<int> numbers;
  for (int round = 0; round < 6; round++) {
    // A name after the order: it arrives when the order is not followed
    // (a followed one closes this link first).
    const std::string probe = "probe" + std::to_string(round);
    WriteAll(link, Frame(10, NET_NEWSERVER, here));
    WriteAll(link, Frame(4, NET_GETSET_NAME, Int(0), probe.c_str()));
    pollfd caller{listener, POLLIN, 0};
    ASSERT_TRUE(WaitFor([&] { return Name(*client, 0) == probe || poll(&caller, 1, 0) == 1; }, 5000)) << round;
    if (Name(*client, 0) != probe) {
      close(link);
      link = AcceptWithin(listener, 5000);
      ASSERT_GE(link, 0) << round;
    }
    numbers.push_back(client->own_number);
    EXPECT_GE(client->nb_players.load(), 0);
  }
  EXPECT_EQ(numbers, (std::vector<int>{2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(client->GetConnectionNumber(), 1);
  EXPECT_EQ(client->server_lost.load(), 0) << "a live link is not a lost server";
  client->Free();
  close(link);
  close(listener);
}


// The ALL_CONNECTED a server sends everybody when it answers another
// player's request may reach a newcomer before its own names: the newcomer
// does not count itself connected while it misses a name, and does with
// the ALL_CONNECTED that follows them.
TEST(NetProtocol, AllConnectedBeforeTheNamesWaitsForThem) {
  const uint16_t port = FreePort();
  const int listener = SilentListener(port);
  ASSERT_GE(listener, 0);
  auto client = Endpoint(1, 2, port);
  ASSERT_TRUE(client->Init("127.0.0.1"));
  const int link = AcceptWithin(listener, 5000);
  ASSERT_GE(link, 0);
  WriteAll(link, Frame(8, NET_GETSET_CONNECTION_NUMBER, {2, 0, 0, 0, 0, 0, 0, 0}));
  WriteAll(link, Frame(4, NET_GETSET_NUMBER_OF_CONNECTED, Int(3)));
  ASSERT_TRUE(WaitFor([&] { return client->logged_in && client->nb_players == 3; }));
  ASSERT_TRUE(client->SetName("client"));
  WriteAll(link, Frame(0, NET_ALL_CONNECTED, {}));
  WriteAll(link, Frame(10, NET_IP, {1, 0, 0, 0, 'p', 'r', 'o', 'b', 'e', 0}));
  ASSERT_TRUE(WaitFor([&] { return Ip(*client, 1) == "probe"; }));
  EXPECT_FALSE(client->AllClientsConnected());
  WriteAll(link, Frame(4, NET_GETSET_NAME, Int(0), "server"));
  WriteAll(link, Frame(4, NET_GETSET_NAME, Int(1), "other"));
  WriteAll(link, Frame(0, NET_ALL_CONNECTED, {}));
  ASSERT_TRUE(WaitFor([&] { return client->AllClientsConnected(); }));
  EXPECT_EQ(client->GetClientNumber("server"), 0);
  EXPECT_EQ(client->GetClientNumber("other"), 1);
  EXPECT_EQ(client->GetClientNumber("client"), 2);
  client->Free();
  close(link);
  close(listener);
}

}  // namespace
