#include "net/packet.h"

#include <cstring>

#include "foundation/bytereader.h"

const char* NetPacketName(int type) {
  switch (type) {
    case 0: return "...";
#define NET_PACKET(n, id, text) case n: return text;
#include "net/packettypes.inc"
#undef NET_PACKET
    default: break;
  }
  return type > NET_TYPE_LAST && type <= 32 ? "<null>" : nullptr;
}

void PAQUET::SetLength(int n) {
  if (n > capacity) {
    delete[] data;
    data = new uint8_t[static_cast<size_t>(n)];
    capacity = n;
  }
  len = static_cast<int16_t>(n);
}

size_t EncodeFrame(const PAQUET& p, uint8_t* out, size_t cap) {
  if (p.len < 0 || p.len > NET_MAX_PAYLOAD) return 0;
  size_t size = static_cast<size_t>(p.len) + NET_HEADER_SIZE;
  if (cap < size) return 0;
  memcpy(out, &p.len, 2);
  memcpy(out + 2, &p.type, 2);
  memcpy(out + 4, p.tag, NET_TAG_SIZE);
  if (p.len) memcpy(out + NET_HEADER_SIZE, p.data, static_cast<size_t>(p.len));
  return size;
}

FrameResult DecodeFrame(const uint8_t* buf, size_t n, PAQUET* out, size_t* used) {
  *used = 0;
  qor::ByteReader r(buf, n);
  int16_t len = 0;
  if (!r.get(len)) return FrameResult::NeedMore;
  if (len == NET_KEEPALIVE) {
    *used = 2;
    return FrameResult::KeepAlive;
  }
  if (len < 0 || len > NET_MAX_PAYLOAD) return FrameResult::Bad;
  if (r.left() < static_cast<size_t>(len) + NET_HEADER_SIZE - 2) return FrameResult::NeedMore;
  out->SetLength(len);
  r.get(out->type);
  r.read(out->tag, NET_TAG_SIZE);
  r.read(out->data, static_cast<size_t>(len));
  *used = r.pos;
  return FrameResult::Frame;
}

void PacketList::Append(PAQUET* p) {
  p->next = nullptr;
  p->prev = last;
  if (last) last->next = p; else first = p;
  last = p;
  count++;
}

void PacketList::Prepend(PAQUET* p) {
  p->prev = nullptr;
  p->next = first;
  if (first) first->prev = p; else last = p;
  first = p;
  count++;
}

void PacketList::Unlink(PAQUET* p) {
  if (p->prev) p->prev->next = p->next; else first = p->next;
  if (p->next) p->next->prev = p->prev; else last = p->prev;
  if (current == p) current = p->next;
  p->next = p->prev = nullptr;
  if (--count == 0) first = last = current = nullptr;
}

PAQUET* PacketList::DeleteAndGetNext() {
  if (!current) return nullptr;
  PAQUET* next = current->next;
  Remove(current);
  current = next;
  return next;
}

void PacketList::Clear() {
  while (first) Remove(first);
  current = nullptr;
}

bool PacketList::Contains(const PAQUET* p) const {
  for (const PAQUET* q = first; q; q = q->next)
    if (q == p) return true;
  return false;
}

PAQUET* NewPacket(int connexion, int type, const void* data, const char* tag, int len) {
  PAQUET* p = new PAQUET;
  p->connexion = static_cast<int16_t>(connexion);
  p->type = static_cast<int16_t>(type);
  p->SetLength(len < 0 ? 0 : len);
  if (data && len > 0) memcpy(p->data, data, static_cast<size_t>(len));
  // The tag is the first 8 bytes of a name, zero-padded, not NUL-terminated.
  for (int i = 0; tag && i < NET_TAG_SIZE && tag[i]; i++) p->tag[i] = tag[i];
  return p;
}
