// Script messages as the network thread hands them to a slot: a byte of
// length then the payload, again and again. Queued messages, large-transfer
// starts and chunks of any size and count are cut to what came and to the
// announced size; the queue holds only what was delivered.
#include <cstdint>
#include <cstring>

#include "net/builtins/net_builtins.h"
#include "net/tcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecvData* d = new RecvData;
  size_t at = 0;
  int delivered = 0;
  while (at + 2 <= size && delivered < 64) {
    size_t n = (static_cast<size_t>(data[at]) << 8 | data[at + 1]) % (NET_MAX_PAYLOAD + 1);
    at += 2;
    if (n > size - at) n = size - at;
    memcpy(d->data, data + at, n);
    d->size = static_cast<int32_t>(n);
    d->sender = 1;
    SNET_NewMessageIncoming(d, delivered % NET_SLOTS);
    at += n;
    delivered++;
  }
  int queued = 0;
  for (int s = 0; s < NET_SLOTS; s++) queued += SnetQueued(s);
  if (queued > delivered) __builtin_trap();
  SnetClearReceived();
  return 0;
}
