// A socat relay between a client and its server: frames cut into 5-byte
// pieces arrive whole and in order; the relay stopped by SIGSTOP leaves both
// links silent, and both ends give the link up after the silence time.
#include <gtest/gtest.h>

#include <cstring>

#include "net_test.h"

using namespace net_test;

namespace {

TEST(NetSocat, SplitFramesArriveWholeAndASilentRelayLosesTheLink) {
  ClearInboxes();
  uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port, 1000);
  ASSERT_TRUE(server->Init(nullptr));
  Relay relay;
  ASSERT_TRUE(relay.Start("127.0.0.1", 0, "127.0.0.1", port, "", 5));
  auto client = Endpoint(1, 2, relay.port, 1000);
  ASSERT_TRUE(client->Init("127.0.0.1"));
  ASSERT_TRUE(client->WaitProcessed(5000, [&] { return client->logged_in.load() != 0; }));
  std::vector<std::string> sent;
  for (int k = 0; k < 100; k++) {
    sent.push_back("message " + std::to_string(k));
    ASSERT_TRUE(client->SendToAll(sent.back().data(), "relay", static_cast<int>(sent.back().size())));
  }
  ASSERT_TRUE(WaitItems(0, 100, 10000));
  EXPECT_EQ(Items(0), sent);

  kill(relay.pid, SIGSTOP);
  ASSERT_TRUE(server->WaitProcessed(10000, [&] { return server->nb_players.load() == 1; }));
  ASSERT_TRUE(client->WaitProcessed(10000, [&] { return client->is_server.load() == 1; }));
  EXPECT_EQ(server->TakeEvent(), 1);
  EXPECT_EQ(client->TakeEvent(), NET_EVENT_BECAME_SERVER);
  client->Free();
  server->Free();
}

}  // namespace
