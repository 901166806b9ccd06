#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "net_test.h"

using namespace net_test;

namespace {

// Three clients of tests/net/peer.py, written from the packet tables, log in
// to the engine's server: their numbers, the exact bytes of the server's
// frames, names cut to the tag, and a frame the peer sends in 5-byte pieces.
TEST(NetPeer, PythonClientsLogInToTheServer) {
  ClearInboxes();
  uint16_t port = FreePort();
  auto server = Endpoint(0, 1, port);
  ASSERT_TRUE(server->Init(nullptr));
  server->SetName("server");
  std::string cmd = std::string("python3 ") + QOR_SOURCE_DIR "/tests/net/peer.py clients " + std::to_string(port) + " 3";
  FILE* peer = popen(cmd.c_str(), "r");
  ASSERT_NE(peer, nullptr);
  auto names_known = [&] {
    char name[NET_NAME_SIZE];
    for (int n = 1; n <= 3; n++) {
      server->GetName(n, name, sizeof name);
      if (std::string(name) != "python-" + std::to_string(n)) return false;
    }
    return server->nb_players == 4;
  };
  // Generous: the peer's interpreter may take seconds to start on a loaded machine.
  bool ready = WaitFor(names_known, 120000);
  for (int n = 1; n <= 3; n++) server->SendTo(n, "go", nullptr, 2);
  bool got = ready && WaitItems(0, 1, 5000);
  for (int n = 1; n <= 3; n++) server->SendTo(n, "bye", nullptr, 3);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, peer)) > 0;) out.append(buf, n);
  int rc = pclose(peer);
  server->Free();
  ASSERT_TRUE(ready) << out;
  ASSERT_TRUE(got);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(Items(0), std::vector<std::string>{"split hello"});

  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  const std::string zero_tag = "0000000000000000";
  for (int i = 1; i <= 3; i++) {
    std::string n = std::to_string(i);
    EXPECT_TRUE(lines.count("number " + n + " " + n)) << out;
    // The server's status reply: player 0, 16 bytes.
    EXPECT_TRUE(lines.count("frame " + n + " 15 04000f00" + zero_tag + "00000000")) << out;
    // Number given {i, 0}.
    EXPECT_TRUE(lines.count("frame " + n + " 7 08000700" + zero_tag + "0" + n + "000000" + "00000000")) << out;
    EXPECT_TRUE(lines.count("data " + n + " go")) << out;
    EXPECT_TRUE(lines.count("data " + n + " bye")) << out;
  }
}

}  // namespace
