// The lobby and downloads against tests/net/http_peer.py (python's
// http.server) on loopback, downloads compared with curl's; the reply
// reading on fixed texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "net/builtins/net_builtins.h"
#include "script/runtime/script_session.h"
#include "tests/net/builtins/script_run.h"
#include "tests/net/net_test.h"

namespace {

using net_builtins_test::Script;

// tests/net/http_peer.py serving a folder; it ends when its input closes.
struct HttpPeer {
  pid_t pid = -1;
  int in = -1;
  int port = 0;
  bool Start(const std::string& folder) {
    FILE* out = nullptr;
    pid = net_test::StartPythonPeer(QOR_SOURCE_DIR "/tests/net/http_peer.py", {folder}, &in, &out);
    // A blocking read of the first line: the peer prints it once it listens.
    bool ok = pid > 0 && out && fscanf(out, "port %d", &port) == 1;
    if (out) fclose(out);
    return ok;
  }
  ~HttpPeer() {
    if (in >= 0) close(in);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class NetWeb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NetBuiltinsInstall(); }
  void SetUp() override {
    net_script_settings() = NetScriptSettings{};
    folder = ::testing::TempDir() + "net_web_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    std::mt19937 rng(7);
    blob.resize(100000);
    for (char& c : blob) c = static_cast<char>(rng());
    std::ofstream(folder + "/blob.bin", std::ios::binary).write(blob.data(), static_cast<std::streamsize>(blob.size()));
    ASSERT_TRUE(peer.Start(folder));
    net_script_settings().web.port = peer.port;
  }
  void TearDown() override { NetBuiltinsShutdown(); }
  std::string folder, blob;
  HttpPeer peer;
};

TEST_F(NetWeb, LobbyRegistersListsAndUnregisters) {
  Script s;
  s.open("char list[96];\nchar ip[32];\nint a;\nint b;\nint gone;\nint c;\nint got;\n",
         "a = webRegisterCreate(\"alice\", \"list\", 32);\n"
         "b = webRegisterJoin(\"bob & co\", \"list\", 32);\n"
         "got = webPublicIP(\"ip\");\n"
         "gone = webUnregister(\"alice\", \"list\", 32);\n"
         "c = webUpdateInfo(\"list\", 32);\n");
  EXPECT_EQ(s.global("a"), 1);
  EXPECT_EQ(s.global("b"), 2);
  EXPECT_EQ(s.global("got"), 0);
  EXPECT_STREQ(s.var("ip").text, "127.0.0.1");
  EXPECT_EQ(s.global("gone"), 0);
  EXPECT_EQ(s.global("c"), 1);
  // The name arrived whole: its '&' was no second query key.
  EXPECT_STREQ(s.var("list").text, "bob & co");
}

TEST_F(NetWeb, DownloadsEqualCurlsAndRefuseBadReplies) {
  std::string url = "http://127.0.0.1:" + std::to_string(peer.port);
  std::string curl_out = folder + "/curl.bin";
  ASSERT_EQ(system(("curl -s -o " + curl_out + " " + url + "/blob.bin").c_str()), 0);
  Script s;
  s.open("char data[4];\nchar small[4];\nint nb;\nint missing;\nint shortbody;\nint lower;\nint unsafe;\n"
         "int unreachable;\nint notext;\nint i;\n",
         "nb = downloadWEBFile(\"127.0.0.1\", \"blob.bin\", \"data\");\n"
         "missing = downloadWEBFile(\"127.0.0.1\", \"nothing.bin\", \"small\");\n"
         "shortbody = downloadWEBFile(\"127.0.0.1\", \"short\", \"small\");\n"
         "lower = downloadWEBFile(\"127.0.0.1\", \"lower\", \"small\");\n"
         "unsafe = downloadWEBFile(\"127.0.0.1\", \"blob.bin HTTP/1.0\\r\\nX: y\", \"small\");\n"
         "notext = downloadWEBFile(\"127.0.0.1\", \"blob.bin\", \"i\");\n");
  EXPECT_EQ(s.global("nb"), 100000);
  std::string got(s.var("data").text, 100000);
  EXPECT_EQ(got, blob);
  EXPECT_EQ(got, ReadFile(curl_out));
  EXPECT_EQ(s.global("missing"), -1);
  EXPECT_EQ(s.global("shortbody"), -1);
  EXPECT_EQ(s.global("lower"), 5);
  EXPECT_STREQ(s.var("small").text, "abcde");
  EXPECT_EQ(s.global("unsafe"), -1);
  EXPECT_EQ(s.global("notext"), -1);
  net_script_settings().web.port = net_test::FreePort();
  Script t;
  t.open("char small[4];\nint unreachable;\n",
         "unreachable = downloadWEBFile(\"127.0.0.1\", \"blob.bin\", \"small\");\n");
  EXPECT_EQ(t.global("unreachable"), 0);
}

// Buffer words over a downloaded body of ten bytes: a word is read or
// written only where its four bytes lie in the body, never over the
// terminator after it. (The last word stays below 2^24: the script's int
// results pass through a float.)
TEST_F(NetWeb, BufferWordsStayInsideADownloadedBody) {
  const char ten[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0};
  std::ofstream(folder + "/ten.bin", std::ios::binary).write(ten, sizeof ten);
  Script s;
  s.open("char body[4];\nint nb;\nint last;\nint in7;\nint in8;\nint in9;\nint set7;\nfloat f7;\n",
         "nb = downloadWEBFile(\"127.0.0.1\", \"ten.bin\", \"body\");\n"
         "last = bufferGetInt(\"body\", 6);\nin7 = bufferGetInt(\"body\", 7);\n"
         "in8 = bufferGetInt(\"body\", 8);\nin9 = bufferGetInt(\"body\", 9);\n"
         "set7 = bufferSetInt(\"body\", 7, 0);\nf7 = bufferGetFloat(\"body\", 7);\n");
  ASSERT_EQ(s.global("nb"), 10);
  EXPECT_EQ(s.global("last"), 0x00121110);
  EXPECT_EQ(s.global("in7"), -1);
  EXPECT_EQ(s.global("in8"), -1);
  EXPECT_EQ(s.global("in9"), -1);
  EXPECT_EQ(s.global("set7"), -1);
  EXPECT_FLOAT_EQ(s.var("f7").value_float, -1.0f);
  EXPECT_EQ(std::string(s.var("body").text, 10), std::string(ten, 10)) << "nothing written";
}

TEST(NetWebReply, EntriesAfterTheTagLine) {
  const char* crlf = "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nTARNWICK\r\n10.1.2.3\r\none\r\ntwo\r\nthree-is-long\r\n";
  const char* lf = "HTTP/1.0 200 OK\nServer: x\n\nTARNWICK\n10.1.2.3\none\ntwo\nthree-is-long\n";
  for (const char* reply : {crlf, lf}) {
    char out[5 * 8] = {};
    EXPECT_EQ(WebTreatString(reply, "TARNWICK", out, sizeof out, 8, true), 3);
    EXPECT_STREQ(WebPublicIP(), "10.1.2.3");
    EXPECT_STREQ(out, "one");
    EXPECT_STREQ(out + 8, "two");
    EXPECT_STREQ(out + 16, "three-i");  // cut to the width
    EXPECT_EQ(WebTreatString(reply, "TARNWICK", out, sizeof out, 8, false), 4);
    EXPECT_STREQ(out, "10.1.2.");
    EXPECT_EQ(WebTreatString(reply, "NOTAG", out, sizeof out, 8, false), 0);
    // No more entries than the text holds.
    EXPECT_EQ(WebTreatString(reply, "TARNWICK", out, 16, 8, false), 2);
  }
}

TEST(NetWebReply, DownloadBodiesNeedAWholeStatedLength) {
  struct Case {
    const char* reply;
    int size;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", 3},
      {"HTTP/1.1 204 No\r\nCONTENT-LENGTH: 0\r\n\r\n", 0},
      {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", -1},
      {"HTTP/1.0 200 OK\r\n\r\nabc", -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabc", -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nabc", -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3x\r\n\r\nabc", -1},
      {"garbage", -1},
  };
  for (const Case& c : cases) {
    const char* body = nullptr;
    EXPECT_EQ(WebDownloadBody(c.reply, strlen(c.reply), 1 << 20, &body), c.size) << c.reply;
    if (c.size > 0) {
      EXPECT_EQ(std::string(body, 3), "abc");
    }
  }
}

}  // namespace
