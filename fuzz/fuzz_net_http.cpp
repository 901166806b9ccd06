// HTTP replies as the lobby and download built-ins read them: the entries
// after a tag line into fixed-width slots, and a download's body. Entries
// stay within their slots and NUL-terminated; a body lies inside the reply
// and is never longer than it.
#include <cstdint>
#include <cstring>
#include <string>

#include "net/builtins/net_builtins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int width = 1 + data[0] % 40;
  std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  static char out[256];
  memset(out, 0x5a, sizeof out);
  int n = WebTreatString(reply.c_str(), "TARNWICK", out, sizeof out, width, data[0] & 1);
  if (n < 0 || n * width > static_cast<int>(sizeof out)) __builtin_trap();
  for (int k = 0; k < n; k++)
    if (strnlen(out + k * width, static_cast<size_t>(width)) >= static_cast<size_t>(width)) __builtin_trap();
  if (strnlen(WebPublicIP(), 128) >= 128) __builtin_trap();
  const char* body = nullptr;
  int len = WebDownloadBody(reply.data(), reply.size(), 1 << 20, &body);
  if (len >= 0 && (!body || body < reply.data() || body + len > reply.data() + reply.size())) __builtin_trap();
  return 0;
}
