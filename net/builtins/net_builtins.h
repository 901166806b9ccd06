#pragma once
// The script built-ins of the networking: network slots and script
// messages, large transfers, LAN announcements, and their companions
// ("join", "waitMS"). NetBuiltinsInstall binds their registry rows (before
// the first script is compiled); NetBuiltinsShutdown closes every open slot
// and stops the announcement threads.
#include <cstdint>

#include "net/tcp.h"
#include "net/udp.h"

constexpr int NET_SLOTS = 8;
constexpr int SNET_NAME_SIZE = 16;
constexpr int SNET_HEADER = 24;
constexpr int SNET_VALUE_MAX = 2048;
constexpr int SNET_MESSAGE_MAX = SNET_HEADER + SNET_VALUE_MAX;
constexpr int SNET_LARGE_MAX = 16 << 20;

enum SnetKind : uint32_t {
  SNET_INT = 0,
  SNET_FLOAT = 1,
  SNET_INTS = 2,
  SNET_FLOATS = 3,
  SNET_STRING = 4,
  SNET_STRUCTS = 5,
  SNET_LARGE = 6,
  SNET_LARGEINIT = 7,
};

// The lobby and the downloads: the lobby's host, port, script path and the
// tag line its replies carry; the time one request may take; the largest
// body a download accepts.
struct WebSettings {
  char lobby_host[256] = "127.0.0.1";
  int port = 80;
  char lobby_path[256] = "party/party.php";
  char tag[64] = "TARNWICK";
  int timeout_ms = 5000;
  int max_download = 64 << 20;
};

// The network rows' settings, each defaulted to the engine's own value:
// every slot's endpoint starts from `tcp` (its port then comes from the
// script), the two announcement objects from `udp`; `wait_ms` bounds every
// wait of a built-in on the network ("netserver", "netconnect", "netwait",
// "netcheck").
struct NetScriptSettings {
  NetSettings tcp;
  UdpSettings udp;
  WebSettings web;
  int wait_ms = 5000;
};
NetScriptSettings& net_script_settings();

int NetBuiltinsInstall();
void NetBuiltinsShutdown();

// The data callback of every slot's endpoint (network thread): queues a
// script message, or takes a large-transfer start or chunk. Always true.
bool SNET_NewMessageIncoming(RecvData* d, int slot);
// Messages queued on a slot; a wait of at most ms until n are (tests and
// the harness).
int SnetQueued(int slot);
bool SnetWaitQueued(int slot, int n, int ms);
// Drops every queued message and the large transfer being received.
void SnetClearReceived();

// The HTTP layer (web.cpp). A reply cut into entries after the tag line:
// with public_ip the first line after it is the caller's public address.
// Entries go to slots of width bytes of out; the count written.
int WebTreatString(const char* reply, const char* tag, char* out, int cap, int width, bool public_ip);
// The body of a download reply: 2xx status, a Content-Length header (any
// case) within max, and at least that many body bytes; else -1 and body
// untouched.
int WebDownloadBody(const char* reply, size_t n, int max, const char** body);
const char* WebPublicIP();

// The object of an object buffer: len bytes at ofs of bytes (cap long), a
// uint32 flag then a mesh stream (and for an added object, flag 1, its
// child's). Null when the range lies outside or a stream is not whole and
// sound. The texture offset of the unpack built-ins is applied.
class CObject3D;
CObject3D* ObjectBufferUnpack(const char* bytes, int32_t cap, int ofs, int len, bool added);
