#pragma once
// Packets of the player protocol: the node queued in memory, its frame on the
// wire, and the two-way list a TCP endpoint keeps its outgoing and incoming
// packets in.
//
// A frame is a 12-byte header (int16 payload length 0..8192, int16 type,
// 8-byte tag) and the payload, little-endian. A bare int16 -666 in place of a
// length is a keep-alive.
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int NET_MAX_PAYLOAD = 8192;
constexpr int NET_HEADER_SIZE = 12;
constexpr int NET_FRAME_MAX = NET_MAX_PAYLOAD + NET_HEADER_SIZE;
constexpr int16_t NET_KEEPALIVE = -666;
constexpr int NET_TAG_SIZE = 8;

enum NetPacketType : int16_t {
#define NET_PACKET(n, id, text) NET_##id = n,
#include "net/packettypes.inc"
#undef NET_PACKET
};
constexpr int NET_TYPE_FIRST = 1;
constexpr int NET_TYPE_LAST = 20;

// "..." for 0, "<null>" for 21..32, nullptr outside 0..32.
const char* NetPacketName(int type);

// The payload is held at its own size: queues of many small messages cost
// a little more than the messages, not 8 KiB each.
struct PAQUET {
  int16_t connexion = 0;
  int16_t len = 0;
  int16_t type = 0;
  char tag[NET_TAG_SIZE] = {};
  uint8_t* data = nullptr;  // room for len bytes (owned); null while len is 0
  int capacity = 0;
  PAQUET* next = nullptr;
  PAQUET* prev = nullptr;

  PAQUET() = default;
  PAQUET(const PAQUET&) = delete;
  PAQUET& operator=(const PAQUET&) = delete;
  ~PAQUET() { delete[] data; }
  // Makes room for n payload bytes (0..8192) and sets len; what the payload
  // held is not kept when it grows.
  void SetLength(int n);
};

// Writes the frame of p into out (at least len + 12 bytes); returns its size,
// or 0 when p's length lies outside 0..8192 or out is too small.
size_t EncodeFrame(const PAQUET& p, uint8_t* out, size_t cap);

enum class FrameResult { NeedMore, KeepAlive, Frame, Bad };

// Reads one frame or keep-alive from the start of buf. Frame fills out
// (connexion left as it is) and sets used to the bytes taken; KeepAlive sets
// used to 2; NeedMore takes nothing; Bad is a length outside 0..8192, after
// which the stream cannot be read in step again.
FrameResult DecodeFrame(const uint8_t* buf, size_t n, PAQUET* out, size_t* used);

// A list of packets owned by the list: nodes come from new and are freed when
// they leave it. `busy` guards the list between the script thread and the
// network thread; whoever edits or walks the list holds it.
struct PacketList {
  PAQUET* first = nullptr;
  PAQUET* last = nullptr;
  PAQUET* current = nullptr;
  int count = 0;
  std::mutex busy;

  PacketList() = default;
  PacketList(const PacketList&) = delete;
  PacketList& operator=(const PacketList&) = delete;
  ~PacketList() { Clear(); }

  void Append(PAQUET* p);
  void Prepend(PAQUET* p);
  // Unlinks p (which must be in the list) without freeing it.
  void Unlink(PAQUET* p);
  // Unlinks and frees the current node; returns the next one, which becomes
  // current (nullptr at the end or on an empty list).
  PAQUET* DeleteAndGetNext();
  void Remove(PAQUET* p) { Unlink(p); delete p; }
  void Clear();
  bool Contains(const PAQUET* p) const;
};

// A new node with the given fields; payload copied when data is given (len
// bytes, which the caller has checked), the first 8 bytes of tag when given.
PAQUET* NewPacket(int connexion, int type, const void* data, const char* tag, int len);
