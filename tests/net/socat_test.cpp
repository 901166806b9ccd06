// A socat relay between a client and its server: frames cut into 5-byte
// pieces arrive whole and in order; the relay stopped by SIGSTOP leaves both
// links silent, and both ends give the link up after the silence time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "net_test.h"

using namespace net_test;

namespace {

// socat relaying one connection on 127.0.0.1:port to 127.0.0.1:to, 5
// bytes at a time; Start returns once socat says it listens.
struct Relay {
  pid_t pid = -1;
  uint16_t port = 0;
  bool Start(uint16_t to) {
    port = FreePort();
    int err[2];
    if (pipe(err) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(err[1], 2);
      close(err[0]);
      std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
      std::string target = "TCP:127.0.0.1:" + std::to_string(to);
      execlp("socat", "socat", "-d", "-d", "-b", "5", listen.c_str(), target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    FILE* log = fdopen(err[0], "r");
    if (!log) return false;
    bool listening = false;
    char line[512];
    while (!listening && fgets(line, sizeof line, log)) listening = strstr(line, "listening on") != nullptr;
    // The rest of its log goes nowhere; socat's writes to a closed pipe fail
    // quietly.
    fclose(log);
    return listening;
  }
  ~Relay() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(NetSocat, SplitFramesArriveWholeAndASilentRelayLosesTheLink) {
  ClearInboxes();
  uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port, 1000);
  ASSERT_TRUE(server->Init(nullptr));
  Relay relay;
  ASSERT_TRUE(relay.Start(port));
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
