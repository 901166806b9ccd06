#include <gtest/gtest.h>

#include "net_test.h"

using namespace net_test;

namespace {

TEST(NetEndpoints, SetUpFailures) {
  uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port);
  ASSERT_TRUE(server->Init(nullptr));

  // A second server on the same address and port: bind fails, no thread.
  auto twin = Endpoint(1, 1, port);
  EXPECT_FALSE(twin->Init(nullptr));
  EXPECT_EQ(TCP_Error.load(), 1);
  EXPECT_FALSE(twin->active);
  EXPECT_FALSE(twin->thread.joinable());

  // Nobody listens on this port: connect refused.
  auto client = Endpoint(2, 2, FreePort());
  EXPECT_FALSE(client->Init("127.0.0.1"));
  EXPECT_EQ(TCP_Error.load(), 2);

  // A name that does not resolve fails without an error code.
  auto lost = Endpoint(3, 3, port);
  EXPECT_FALSE(lost->Init(""));
  EXPECT_EQ(TCP_Error.load(), 0);

  // Free on one that never started only empties the table.
  TCP idle;
  idle.Free();
  EXPECT_EQ(idle.nb_connexions.load(), 0);
  EXPECT_EQ(idle.GetConnectionNumber(), -1);
  server->Free();
}

TEST(NetEndpoints, LocalAddressChoice) {
  char ip[64];
  NetLocalIP("127.0.0.7", ip, sizeof ip);
  EXPECT_STREQ(ip, "127.0.0.7");
  EXPECT_STREQ(NetSubnetMask(""), "255,255,255,255");
  EXPECT_STREQ(NetSubnetMask("10.0.0.5"), "255.0.0.0");
  EXPECT_STREQ(NetSubnetMask("172.16.1.2"), "255.255.0.0");
  EXPECT_STREQ(NetSubnetMask("192.168.1.7"), "255.255.255.0");
  EXPECT_STREQ(NetSubnetMask("224.0.0.1"), "255,255,255,255");
}

struct TwoClients : ::testing::Test {
  uint16_t port = FreePort();
  std::unique_ptr<TCP> server = Endpoint(0, 1, port);
  std::unique_ptr<TCP> a = Endpoint(1, 2, port);
  std::unique_ptr<TCP> b = Endpoint(2, 3, port);
  void SetUp() override {
    ClearInboxes();
    ASSERT_TRUE(server->Init(nullptr));
    ASSERT_TRUE(a->Init("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return a->logged_in.load(); }));
    ASSERT_TRUE(b->Init("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return b->logged_in.load() && a->nb_players == 3; }));
  }
  void TearDown() override {
    b->Free();
    a->Free();
    server->Free();
  }
};

TEST_F(TwoClients, ThousandMessagesArriveInOrderThroughTheServer) {
  const int n = 1000;
  for (int i = 0; i < n; i++) {
    std::string m = "message " + std::to_string(i);
    ASSERT_TRUE(a->SendToAll(m.data(), "chan", static_cast<int>(m.size())));
  }
  ASSERT_TRUE(WaitItems(2, n));
  ASSERT_TRUE(WaitItems(0, n));
  auto got = Items(2);
  for (int i = 0; i < n; i++) ASSERT_EQ(got[i], "message " + std::to_string(i));
  EXPECT_EQ(Items(0), got);
  EXPECT_TRUE(Items(1).empty());  // the sender gets no copy back
}

TEST_F(TwoClients, SendToOnePlayer) {
  ASSERT_TRUE(a->SendTo(0, "to server", nullptr, 9));  // MSG
  ASSERT_TRUE(a->SendTo(2, "to b", nullptr, 4));       // MSGTO via the server
  ASSERT_TRUE(server->SendTo(1, "to a", nullptr, 4));
  EXPECT_FALSE(server->SendTo(7, "nobody", nullptr, 6));
  ASSERT_TRUE(WaitItems(0, 1));
  ASSERT_TRUE(WaitItems(2, 1));
  ASSERT_TRUE(WaitItems(1, 1));
  EXPECT_EQ(Items(0), std::vector<std::string>{"to server"});
  EXPECT_EQ(Items(2), std::vector<std::string>{"to b"});
  EXPECT_EQ(Items(1), std::vector<std::string>{"to a"});
}

TEST_F(TwoClients, ExceptOnePlayer) {
  // From a client, excluding the server: both clients, not the server.
  ASSERT_TRUE(a->SendToAllExcept(0, "all but 0", nullptr, 9));
  ASSERT_TRUE(WaitItems(2, 1));
  ASSERT_TRUE(WaitItems(1, 1));
  ASSERT_TRUE(server->SendToAll("flush", nullptr, 5));
  ASSERT_TRUE(WaitItems(2, 2));
  EXPECT_TRUE(Items(0).empty());
}

TEST_F(TwoClients, OversizedSendsAreRefused) {
  std::vector<char> big(8193, 'x');
  EXPECT_FALSE(a->SendToAll(big.data(), nullptr, 8193));
  EXPECT_FALSE(a->SendToAll(big.data(), nullptr, -1));
  // A client's MSGTO carries 4 more bytes, so 8,189 is its limit.
  EXPECT_FALSE(a->SendTo(2, big.data(), nullptr, 8189));
  EXPECT_TRUE(a->SendTo(2, big.data(), nullptr, 8188));
  EXPECT_TRUE(a->SendToAll(big.data(), nullptr, 8192));
  ASSERT_TRUE(WaitItems(2, 2));
  EXPECT_EQ(Items(2)[0].size(), 8188u);
  EXPECT_EQ(Items(2)[1].size(), 8192u);
}

TEST(NetEndpoints, SilentPeerIsLost) {
  uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port, 300);
  ASSERT_TRUE(server->Init(nullptr));
  RawPeer quiet;
  ASSERT_TRUE(quiet.Connect(port));
  ASSERT_TRUE(WaitFor([&] { return server->nb_connexions == 1; }));
  // The raw peer never writes a byte: after the silence time the link goes.
  EXPECT_TRUE(quiet.SeesClose(3000));
  EXPECT_TRUE(WaitFor([&] { return server->nb_connexions == 0; }));
  server->Free();
}

TEST(NetEndpoints, KeepAlivesKeepALinkOpen) {
  uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port, 300);
  auto client = Endpoint(1, 2, port, 300);
  ASSERT_TRUE(server->Init(nullptr));
  ASSERT_TRUE(client->Init("127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return client->logged_in.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(900));  // three silence times
  EXPECT_EQ(server->nb_connexions.load(), 1);
  EXPECT_EQ(server->TakeEvent(), -1);
  client->Free();
  server->Free();
}

}  // namespace
