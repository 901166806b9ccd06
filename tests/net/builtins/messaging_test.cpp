// Scripts on loopback: a server and a client program on two network slots
// exchange named values; the bytes on the wire are read by a plain endpoint
// of the TCP layer; hostile messages go straight to the slot's callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "script/compiler/program.h"
#include "script/runtime/script_globals.h"
#include "tests/net/builtins/script_run.h"
#include "tests/net/net_test.h"

using namespace net_test;

namespace {

constexpr int kWait = 5000;

using net_builtins_test::Script;

class NetScripts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NetBuiltinsInstall(); }
  void SetUp() override {
    port = FreePort();
    net_script_settings() = NetScriptSettings{};
    ClearInboxes();
  }
  void TearDown() override {
    NetBuiltinsShutdown();
    SnetClearReceived();
  }
  std::string P() const { return std::to_string(port); }
  uint16_t port = 0;
};

TEST_F(NetScripts, ValuesTravelByNameAndKindInOrder) {
  Script server, client;
  server.open("int ok;\n", "ok = netserver(" + P() + ");\n", 0);
  ASSERT_EQ(server.global("ok"), 0);
  client.open("int ok;\nint i;\nfloat f;\nchar s[16];\nint a[3];\nint big[600];\nint refused;\n",
              "ok = netconnect(" + P() + ", \"127.0.0.1\");\n"
              "i = 7;\nnetsend(\"n\", \"i\", 1);\ni = 8;\nnetsend(\"n\", \"i\", 1);\n"
              "f = 2.5;\nnetsend(\"f\", \"f\", 1);\nstrcpy(s, \"abc\");\nnetsend(\"t\", \"s\", 0);\n"
              "a[0] = 4;\na[1] = 5;\na[2] = 6;\nnetsend(\"a\", \"a\", 3);\n"
              "refused = netsend(\"b\", \"big\", 600);\n",
              1);
  ASSERT_EQ(client.global("ok"), 0);
  EXPECT_EQ(client.global("refused"), -1);  // 2,400 bytes do not fit one message
  ASSERT_TRUE(SnetWaitQueued(0, 5, kWait));
  server.open("int first;\nint second;\nint none;\nint wrongkind;\nfloat f;\nfloat nf;\nchar s[16];\nint a[3];\n"
              "int ra;\nint rs;\n",
              "wrongkind = netrecv(\"n\", \"nf\");\n"  // an int message is no float
              "netrecv(\"n\", \"first\");\nnetrecv(\"n\", \"second\");\nnone = netrecv(\"n\", \"first\");\n"
              "netrecv(\"f\", \"f\");\nrs = netrecv(\"t\", \"s\");\nra = netrecv(\"a\", \"a\");\n",
              0);
  EXPECT_EQ(server.global("wrongkind"), -1);
  EXPECT_EQ(server.global("first"), 7);
  EXPECT_EQ(server.global("second"), 8);
  EXPECT_EQ(server.global("none"), -1);
  EXPECT_FLOAT_EQ(server.var("f").value_float, 2.5f);
  EXPECT_EQ(server.global("rs"), 0);
  EXPECT_STREQ(server.var("s").text, "abc");
  EXPECT_EQ(server.global("ra"), 0);
  EXPECT_EQ(server.var("a").data_int[2], 6);
  EXPECT_EQ(SnetQueued(0), 0);
}

// A client script's messages as the server's TCP layer delivers them.
TEST_F(NetScripts, MessagesAndLargeTransfersOnTheWire) {
  auto server = Endpoint(9, 1, port);
  ASSERT_TRUE(server->Init(nullptr));
  server->SetName("plain");
  Script client;
  client.open("int ok;\nint i;\nchar big[4096];\nint sent;\nint over;\n",
              "ok = netconnect(" + P() + ", \"127.0.0.1\");\ni = 7;\nnetsend(\"x\", \"i\", 1);\n"
              "strcpy(big, \"qrs\");\nsent = netsendlarge(-1, \"big\", 4096);\n"
              "over = netsendlarge(-1, \"big\", 4097);\n",
              0);
  ASSERT_EQ(client.global("ok"), 0);
  EXPECT_EQ(client.global("sent"), 0);
  EXPECT_EQ(client.global("over"), -1);
  ASSERT_TRUE(WaitItems(9, 5, kWait));
  std::vector<std::string> got = Items(9);
  std::string int_msg(28, '\0');
  int_msg[4] = 1;
  int_msg[8] = 'x';
  int_msg[24] = 7;
  EXPECT_EQ(got[0], int_msg);
  ASSERT_EQ(got[1].size(), 24u);
  uint32_t header[2];
  memcpy(header, got[1].data(), 8);
  EXPECT_EQ(header[0], SNET_LARGEINIT);
  EXPECT_EQ(header[1], 4096u);
  EXPECT_EQ(got[1].substr(8, 10), std::string("LARGEINIT\0", 10));
  const uint32_t counts[3] = {2048, 2048, 0};
  for (int k = 0; k < 3; k++) {
    ASSERT_EQ(got[2 + k].size(), 2072u) << k;
    memcpy(header, got[2 + k].data(), 8);
    EXPECT_EQ(header[0], SNET_LARGE);
    EXPECT_EQ(header[1], counts[k]);
  }
  EXPECT_EQ(got[2][24], 'q');
  EXPECT_EQ(got[2][26], 's');

  // The same chunks received: the size once, then -1, then the data.
  for (int k = 1; k < 5; k++) {
    RecvData d{};
    memcpy(d.data, got[k].data(), got[k].size());
    d.size = static_cast<int32_t>(got[k].size());
    SNET_NewMessageIncoming(&d, 0);
  }
  Script reader;
  reader.open("int size;\nint again;\nchar data[4096];\n",
              "size = netgetlargesize();\nagain = netgetlargesize();\nnetgetlargedata(\"data\", 4096);\n", 0);
  EXPECT_EQ(reader.global("size"), 4096);
  EXPECT_EQ(reader.global("again"), -1);
  EXPECT_EQ(reader.var("data").text[0], 'q');
  EXPECT_EQ(reader.var("data").text[2], 's');
  server->Free();
}

RecvData Message(uint32_t kind, uint32_t count, const char* name, int value_len) {
  RecvData d{};
  memcpy(d.data, &kind, 4);
  memcpy(d.data + 4, &count, 4);
  memcpy(d.data + 8, name, strlen(name));
  memset(d.data + 24, 'v', static_cast<size_t>(value_len));
  d.size = 24 + value_len;
  return d;
}

// Hostile messages: sizes and counts that would overrun are cut or refused.
TEST_F(NetScripts, HostileMessagesAreCutOrRefused) {
  RecvData huge = Message(SNET_LARGEINIT, 0x7fffffffu, "LARGEINIT", 0);
  SNET_NewMessageIncoming(&huge, 0);
  RecvData stray = Message(SNET_LARGE, 2048, "LARGE", 2048);
  SNET_NewMessageIncoming(&stray, 0);
  RecvData text = Message(SNET_STRING, 1000000, "t", 30);  // count 10^6 in 30 bytes
  SNET_NewMessageIncoming(&text, 0);
  RecvData ints = Message(SNET_INTS, 1000000, "a", 8);
  SNET_NewMessageIncoming(&ints, 0);
  RecvData shorter = Message(SNET_INT, 1, "n", 0);
  shorter.size = 10;  // not even a header
  SNET_NewMessageIncoming(&shorter, 0);
  ASSERT_EQ(SnetQueued(0), 2);
  // The slot must be in use for netrecv: a server on a free port.
  Script s;
  s.open("int ok;\nint size;\nchar t[8];\nint a[4];\nint rt;\nint ra;\n",
         "ok = netserver(" + P() + ");\nsize = netgetlargesize();\n"
         "a[2] = 77;\nrt = netrecv(\"t\", \"t\");\nra = netrecv(\"a\", \"a\");\n",
         0);
  ASSERT_EQ(s.global("ok"), 0);
  EXPECT_EQ(s.global("size"), -1);
  EXPECT_EQ(s.global("rt"), 0);
  EXPECT_EQ(std::string(s.var("t").text), "vvvvvvv");  // cut to the variable
  EXPECT_EQ(s.global("ra"), 0);
  EXPECT_EQ(s.var("a").data_int[2], 77);  // only the 8 bytes that came
}

TEST_F(NetScripts, ConnectGivesUpOnRefusalAndSilence) {
  net_script_settings().wait_ms = 300;
  Script refused;
  refused.open("int ok;\n", "ok = netconnect(" + P() + ", \"127.0.0.1\");\n", 0);
  EXPECT_EQ(refused.global("ok"), -1);
  int l = SilentListener(port);  // it never answers the login
  ASSERT_GE(l, 0);
  Script silent;
  silent.open("int ok;\nint nb;\n", "ok = netconnect(" + P() + ", \"127.0.0.1\");\nnb = netnb();\n", 0);
  EXPECT_EQ(silent.global("ok"), -1);
  EXPECT_EQ(silent.global("nb"), 0);  // the slot was closed
  close(l);
}

TEST_F(NetScripts, AnInterruptEndsAWait) {
  // waitMS pauses through ScriptPauseUnlessInterrupted: an hour's pause
  // ends at the watchdog's request, whether it comes during the pause or
  // before it, and at once while the request stands.
  std::thread asker(ScriptRequestInterrupt);
  EXPECT_TRUE(ScriptPauseUnlessInterrupted(3600000));
  asker.join();
  EXPECT_TRUE(ScriptPauseUnlessInterrupted(3600000));
  ScriptClearInterrupt();
  EXPECT_FALSE(ScriptPauseUnlessInterrupted(5));  // no request: the pause runs its time
}

TEST_F(NetScripts, DepartureIsAnEventAndSynchroCounts) {
  Script server, c1, c2, c3;
  server.open("int ok;\n", "ok = netserver(" + P() + ");\n", 0);
  const std::string connect = "int ok;\nint CLOSENET()\n{\nnetclose();\n}\n";
  c1.open(connect, "ok = netconnect(" + P() + ", \"127.0.0.1\");\n", 1);
  c2.open(connect, "ok = netconnect(" + P() + ", \"127.0.0.1\");\n", 2);
  c3.open(connect, "ok = netconnect(" + P() + ", \"127.0.0.1\");\n", 3);
  ASSERT_EQ(c3.global("ok"), 0);
  TCP* t = qor::netb::slot_of(0).snet.get();
  ASSERT_TRUE(t->WaitProcessed(kWait, [t] { return t->nb_players == 4; }));
  c2.call("CLOSENET");
  ASSERT_TRUE(t->WaitProcessed(kWait, [t] { return t->nb_players == 3; }));
  LEVELEDIT_TIME_DT = 0.5f;
  server.open("int e1;\nint e2;\nint nb;\nint s1;\nint s2;\nint s3;\nint s4;\nint s5;\n",
              "e1 = netcheck();\ne2 = netcheck();\nnb = netnb();\n"
              "s1 = netsynchro();\ns2 = netsynchro();\ns3 = netsynchro();\ns4 = netsynchro();\ns5 = netsynchro();\n",
              0);
  EXPECT_EQ(server.global("e1"), 2);
  EXPECT_EQ(server.global("e2"), -1);
  EXPECT_EQ(server.global("nb"), 3);
  // The first open of a slot clears the sum; this program opened none.
  int expect[5] = {0, 0, 1, 0, 1};
  const char* names[5] = {"s1", "s2", "s3", "s4", "s5"};
  for (int k = 0; k < 5; k++) EXPECT_EQ(server.global(names[k]), expect[k]) << k;
}

}  // namespace
