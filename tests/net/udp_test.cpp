#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdio>

#include "foundation/textbuf.h"
#include "net/udp.h"
#include "net_test.h"

using namespace net_test;

namespace {

// Announcements go only to the loopback broadcast address in tests.
void Loopback(UDP& u, uint16_t port) {
  u.settings.port = port;
  qor::str_copy(u.settings.broadcast_address, "127.255.255.255");
  u.settings.second_address[0] = 0;
  u.Reset();
}

// A socket that shares a listener's port (and its multicast group), whose
// receives give up after an upper bound far above the announcements' period.
int NetUdpSecondEar(const UdpSettings& set) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  timeval bound{30, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(set.port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  ip_mreq m{};
  if (inet_pton(AF_INET, set.multicast_group, &m.imr_multiaddr) == 1 &&
      inet_pton(AF_INET, set.multicast_interface, &m.imr_interface) == 1)
    setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
  return s;
}

std::vector<std::string> Table(UDP& u, bool names) {
  char buf[UDP_MAX_SENDERS * UDP_TEXT_SIZE];
  int n = names ? u.ListNames(buf, sizeof buf) : u.List(buf, sizeof buf);
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.emplace_back(buf + i * UDP_TEXT_SIZE);
  return out;
}

TEST(NetUdp, Datagrams) {
  UDP u;
  uint8_t d[UDP_DATAGRAM_MAX];
  ASSERT_EQ(u.BuildDatagram(d), 4);
  EXPECT_EQ(d[0], 12);
  u.SetName("a-name-much-longer-than-fifteen");
  ASSERT_EQ(u.BuildDatagram(d), 20);
  EXPECT_EQ(d[0], 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 1)), "a-name-much-lon");
  EXPECT_EQ(d[16], 0);
}

TEST(NetUdp, ListenerRecordsEachSenderOnce) {
  UDP u;
  const uint8_t plain[4] = {12, 0, 0, 0};
  uint8_t named[20] = {13, 'h', 'o', 's', 't', 'i', 'e'};
  uint8_t unterminated[20];
  memset(unterminated, 'x', sizeof unterminated);
  unterminated[0] = 13;
  const uint8_t other[4] = {99, 0, 0, 0};
  for (int i = 0; i < 100; i++) u.Heard(plain, 4, "127.0.0.5");
  u.Heard(named, 20, "127.0.0.6");
  u.Heard(unterminated, 20, "127.0.0.7");
  u.Heard(other, 4, "127.0.0.8");
  u.Heard(named, 0, "127.0.0.9");
  EXPECT_EQ(Table(u, false), (std::vector<std::string>{"127.0.0.5", "127.0.0.6", "127.0.0.7"}));
  EXPECT_EQ(Table(u, true), (std::vector<std::string>{"Tarnwick", "hostie", "xxxxxxxxxxxxxxx"}));
  char buf[40];
  EXPECT_EQ(u.List(buf, sizeof buf), 3);  // two whole entries fit, count stays 3
  for (int i = 0; i < 300; i++) u.Heard(plain, 4, ("127.1.0." + std::to_string(i)).c_str());
  EXPECT_EQ(u.nbList(), UDP_MAX_SENDERS);
}

TEST(NetUdp, BroadcasterHeardByListener) {
  uint16_t port = FreePort();
  UDP listener, caster;
  Loopback(listener, port);
  Loopback(caster, port);
  char ip[64] = "unchanged";
  ASSERT_TRUE(listener.Init("GET"));
  EXPECT_FALSE(listener.Ok(ip, sizeof ip));  // nobody announces yet
  EXPECT_STREQ(ip, "unchanged");
  // A second socket on the listener's port hears the same announcements:
  // the table is read after ten more of them were sent, however slowly they
  // come.
  const int ear = NetUdpSecondEar(listener.settings);
  ASSERT_GE(ear, 0);
  caster.SetName("lan-game");
  ASSERT_TRUE(caster.Init("INIT"));
  ASSERT_TRUE(listener.Ok(ip, sizeof ip));
  EXPECT_STREQ(ip, "127.0.0.1");
  uint8_t d[UDP_DATAGRAM_MAX + 1];
  for (int i = 0; i < 10; i++) ASSERT_GT(recv(ear, d, sizeof d, 0), 0) << "announcement " << i;
  close(ear);
  EXPECT_EQ(Table(listener, true), std::vector<std::string>{"lan-game"});
  // Init on a running listener makes it a broadcaster.
  ASSERT_TRUE(listener.Init("INIT"));
  EXPECT_EQ(listener.mode, 1);
  caster.Free();
  listener.Free();
  EXPECT_FALSE(caster.running);
}

// python reads the engine's datagrams: 4 bytes with the default name, 20
// with a set one.
TEST(NetUdp, PythonReadsAnnouncements) {
  uint16_t port = FreePort();
  std::string cmd = std::string("python3 -c \"\nimport socket,sys\ns=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                                "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\ns.bind(('',") +
                    std::to_string(port) +
                    "))\nprint('ready',flush=True)\ns.settimeout(5)\nseen=set()\nwhile len(seen)<2:\n"
                    "  d=s.recvfrom(64)[0]\n  if d not in seen: seen.add(d); print(len(d),d.hex(),flush=True)\n\"";
  FILE* py = popen(cmd.c_str(), "r");
  ASSERT_NE(py, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, py), nullptr);
  EXPECT_STREQ(line, "ready\n");
  UDP caster;
  Loopback(caster, port);
  ASSERT_TRUE(caster.Init("INIT"));
  ASSERT_NE(fgets(line, sizeof line, py), nullptr);
  EXPECT_STREQ(line, "4 0c000000\n");
  caster.SetName("hostie");
  ASSERT_TRUE(caster.Init("INIT"));
  // python prints each distinct datagram once.
  ASSERT_NE(fgets(line, sizeof line, py), nullptr);
  caster.Free();
  EXPECT_EQ(pclose(py), 0);
  EXPECT_STREQ(line, "20 0d686f7374696500000000000000000000000000\n");
}

}  // namespace

namespace {

// With no broadcast to send to, the announcer falls back to the multicast
// group on the loopback interface, which the listener has joined.
TEST(NetUdp, MulticastOnLoopbackWhenNoBroadcastGoesOut) {
  uint16_t port = FreePort();
  UDP listener, announcer;
  Loopback(listener, port);
  Loopback(announcer, port);
  announcer.settings.broadcast_address[0] = 0;
  announcer.SetName("fallback");
  listener.settings.ok_wait_ms = 5000;
  ASSERT_TRUE(listener.Init("GET"));
  ASSERT_TRUE(announcer.Init("INIT"));
  char from[64] = {};
  ASSERT_TRUE(listener.Ok(from, sizeof from));
  EXPECT_STREQ(from, "127.0.0.1");
  EXPECT_EQ(Table(listener, true), std::vector<std::string>{"fallback"});
  announcer.Free();
  listener.Free();
}

}  // namespace
