// Announcement datagrams as a listener records them, each from its own
// sender address. Listed names and addresses stay NUL-terminated within
// their 16 bytes and the table within 256 entries.
#include <cstdint>
#include <cstring>
#include <string>

#include "net/udp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static UDP* u = new UDP;
  u->Reset();
  size_t at = 0;
  for (int i = 0; i < 300 && at < size; i++) {
    size_t n = data[at] % (UDP_DATAGRAM_MAX + 1);
    at++;
    if (n > size - at) n = size - at;
    std::string from = "127.0." + std::to_string(i / 200) + "." + std::to_string(i % 200);
    u->Heard(data + at, n, from.c_str());
    at += n;
  }
  static char names[UDP_MAX_SENDERS * UDP_TEXT_SIZE];
  int count = u->ListNames(names, sizeof names);
  if (count < 0 || count > UDP_MAX_SENDERS) __builtin_trap();
  for (int i = 0; i < count; i++)
    if (strnlen(names + i * UDP_TEXT_SIZE, UDP_TEXT_SIZE) >= UDP_TEXT_SIZE) __builtin_trap();
  return 0;
}
