// HTTP/1.0 requests to the lobby and to any server, and file downloads.
// Everything runs on the calling script thread with a bounded wait. The
// host, path and query a script gives go into the request line only when
// they hold no space or control byte (so no header can be slipped in); the
// user name is percent-encoded into the query. A download lands in a script
// variable and nowhere else: nothing downloaded is written to disk or run.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "net/tcp.h"
#include "script/runtime/registry.h"
#include "script/runtime/builtin_kit.h"

namespace qor::netb {
namespace {

constexpr size_t WEB_BUF = 65536;
// The reply of the last lobby request (WEBbuf), at most 65,535 bytes and a
// NUL; the caller's public address as the lobby gave it (PublicIP).
std::string g_web;
char g_public_ip[128] = "";

// A text fit for the request line: no space, no control byte.
bool clean(const char* s) {
  if (!s) return false;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c; c++)
    if (*c <= ' ' || *c == 0x7f) return false;
  return true;
}

std::string percent_encoded(const char* s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s ? s : ""); *c; c++) {
    if (isalnum(*c) || *c == '-' || *c == '_' || *c == '.' || *c == '~') {
      out += static_cast<char>(*c);
    } else {
      out += '%';
      out += hex[*c >> 4];
      out += hex[*c & 15];
    }
  }
  return out;
}

int64_t now_ms() { return NetNowMs(); }

// Connects to host on the web port within the time-out; -1 when the lookup
// or the connection fails.
int dial(const char* host, int64_t deadline) {
  sockaddr_in a{};
  const WebSettings& w = net_script_settings().web;
  if (w.port <= 0 || w.port > 65535 || !ResolveHost(host, static_cast<uint16_t>(w.port), &a)) return -1;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    pollfd p{s, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    int left = static_cast<int>(deadline - now_ms());
    if (errno != EINPROGRESS || left <= 0 || poll(&p, 1, left) != 1 ||
        getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(s);
      return -1;
    }
  }
  return s;
}

bool send_all(int s, const std::string& text, int64_t deadline) {
  size_t at = 0;
  while (at < text.size()) {
    ssize_t r = send(s, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (r > 0) {
      at += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{s, POLLOUT, 0};
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || poll(&p, 1, left) != 1) return false;
  }
  return true;
}

// Sends the request and keeps the reply until the server closes the link,
// cap bytes have come or the time is up. False when the server could not be
// reached or the request could not be sent.
bool exchange(const char* host, const std::string& request, std::string* reply, size_t cap) {
  reply->clear();
  int64_t deadline = now_ms() + net_script_settings().web.timeout_ms;
  int s = dial(host, deadline);
  if (s < 0) return false;
  if (!send_all(s, request, deadline)) {
    close(s);
    return false;
  }
  char buf[16384];
  while (reply->size() < cap) {
    pollfd p{s, POLLIN, 0};
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || poll(&p, 1, left) != 1) break;
    ssize_t r = recv(s, buf, sizeof buf < cap - reply->size() ? sizeof buf : cap - reply->size(), 0);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) break;
    reply->append(buf, static_cast<size_t>(r));
  }
  close(s);
  return true;
}

// A lobby or custom query: "GET http://host/path?query HTTP/1.0".
bool query(const char* host, const char* path, const std::string& q) {
  g_web.clear();
  if (!clean(host) || !clean(path) || !clean(q.c_str())) return false;
  std::string request = std::string("GET http://") + host + "/" + path + "?" + q + " HTTP/1.0\r\n\r\n";
  return exchange(host, request, &g_web, WEB_BUF - 1);
}

bool lobby(const char* keys, const char* name) {
  const WebSettings& w = net_script_settings().web;
  return query(w.lobby_host, w.lobby_path, keys + percent_encoded(name));
}

// The reply into the named variable, width bytes an entry.
int32_t treat(const char* tag, const char* var_name, int width, bool public_ip) {
  Variable* v = qor::rt::find_text_var(qor::rt::calling_function(nullptr), var_name);
  if (!v) return -1;
  qor::rt::TextOut out = qor::rt::text_out(*v);
  if (!out.ok()) return -1;
  return WebTreatString(g_web.c_str(), tag, out.s, out.cap, width, public_ip);
}

int32_t register_as(Variable* a, const char* keys) {
  if (!lobby(keys, a[0].text)) return -1;
  return treat(net_script_settings().web.tag, a[1].text, a[2].value_int, true);
}

int32_t script_web_register_name_create(Variable* a) {
  return register_as(a, "SETIP=1&GETIPS=1&DELIP=0&CREATE=1&NAME=");
}
int32_t script_web_register_name(Variable* a) { return register_as(a, "SETIP=1&GETIPS=1&DELIP=0&CREATE=0&NAME="); }

int32_t script_web_update_list(Variable* a) {
  if (!lobby("SETIP=0&GETIPS=1&DELIP=0&CREATE=0&NAME=WWW", "")) return -1;
  return treat(net_script_settings().web.tag, a[0].text, a[1].value_int, true);
}

int32_t script_web_unregister_name(Variable* a) {
  return lobby("SETIP=0&GETIPS=0&DELIP=1&CREATE=0&NAME=", a[0].text) ? 0 : -1;
}

int32_t script_web_request(Variable* a) {
  if (!query(a[0].text, a[1].text, a[2].text ? a[2].text : "")) return -1;
  return treat(a[3].text, a[4].text, a[5].value_int, false);
}

// The script's own request, sent as it stands.
int32_t script_web_request_basic(Variable* a) {
  g_web.clear();
  if (!clean(a[0].text) || !a[1].text || !exchange(a[0].text, a[1].text, &g_web, WEB_BUF - 1)) return -1;
  return treat(a[2].text, a[3].text, a[4].value_int, false);
}

int32_t script_web_public_ip(Variable* a) {
  Variable* v = qor::rt::find_text_var(qor::rt::calling_function(nullptr), a[0].text);
  if (!v) return -1;
  qor::rt::set_text(qor::rt::text_out(*v), g_public_ip);
  return 0;
}

// "downloadWEBFile": the body becomes the variable's text; the size, -1
// for a reply that is no whole 2xx body of a stated length, 0 when the
// server could not be reached.
int32_t script_download_file(Variable* a, Program* p) {
  Variable* v = qor::rt::find_var(qor::rt::calling_function(p), a[2].text);
  if (!v || v->type != VAR_TEXT || !clean(a[0].text) || !clean(a[1].text)) return -1;
  const WebSettings& w = net_script_settings().web;
  std::string request = std::string("GET http://") + a[0].text + "/" + a[1].text + " HTTP/1.0\r\n\r\n";
  std::string reply;
  if (!exchange(a[0].text, request, &reply, static_cast<size_t>(w.max_download) + WEB_BUF)) return 0;
  const char* body = nullptr;
  int size = WebDownloadBody(reply.data(), reply.size(), w.max_download, &body);
  if (size < 0) return -1;
  char* block = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (!block) return -1;
  memcpy(block, body, static_cast<size_t>(size));
  block[size] = 0;
  adopt_text(*v, block, size);
  return size;
}

// The next line of text from at: its start and length; runs of CR and LF
// before it are skipped. False at the end.
bool next_line(const char*& at, const char** line, size_t* len) {
  while (*at == '\r' || *at == '\n') at++;
  if (!*at) return false;
  *line = at;
  while (*at && *at != '\r' && *at != '\n') at++;
  *len = static_cast<size_t>(at - *line);
  return true;
}

bool starts_blind(const char* s, size_t n, const char* prefix) {
  size_t k = strlen(prefix);
  return n >= k && strncasecmp(s, prefix, k) == 0;
}

}  // namespace

int bind_web() {
  using Row = qor::registry::BuiltinRow<IntCallback>;
  using qor::registry_rows::as_int;
  static constexpr Row kRows[] = {
      {"webRegisterCreate", as_int<script_web_register_name_create>},
      {"webRegisterJoin", as_int<script_web_register_name>},
      {"webUnregister", as_int<script_web_unregister_name>},
      {"webUpdateInfo", as_int<script_web_update_list>},
      {"webRequest", as_int<script_web_request>},
      {"webRequestBasic", as_int<script_web_request_basic>},
      {"webPublicIP", as_int<script_web_public_ip>},
  };
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  bound += qor::registry::bind_builtin("downloadWEBFile", script_download_file) ? 1 : 0;
  return bound;
}

}  // namespace qor::netb

int WebTreatString(const char* reply, const char* tag, char* out, int cap, int width, bool public_ip) {
  using namespace qor::netb;
  if (!reply || !*reply || !tag) return 0;
  qor::rt::Slots slots = qor::rt::slots_of(out, cap, width);
  const char* at = reply;
  const char* line;
  size_t len;
  bool found = false;
  while (!found && next_line(at, &line, &len)) found = len == strlen(tag) && strncmp(line, tag, len) == 0;
  if (!found) return 0;
  if (public_ip && next_line(at, &line, &len))
    qor::str_copy(g_public_ip, sizeof g_public_ip, std::string(line, len).c_str());
  int n = 0;
  while (slots.has(n) && next_line(at, &line, &len)) {
    slots.write(n, line, len);
    n++;
  }
  return n;
}

int WebDownloadBody(const char* reply, size_t n, int max, const char** body) {
  using namespace qor::netb;
  std::string head(reply, n < WEB_BUF ? n : WEB_BUF);
  size_t end = head.find("\r\n\r\n");
  size_t skip = 4;
  if (end == std::string::npos) {
    end = head.find("\n\n");
    skip = 2;
  }
  if (end == std::string::npos) return -1;
  // "HTTP/1.x 2xx ...".
  if (head.size() < 12 || strncmp(head.c_str(), "HTTP/1.", 7) != 0 || head[9] != '2' || !isdigit(head[10]) ||
      !isdigit(head[11]))
    return -1;
  long long length = -1;
  const char* at = head.c_str();
  const char* stop = at + end;
  const char* line;
  size_t len;
  while (at < stop && next_line(at, &line, &len)) {
    if (!starts_blind(line, len, "content-length:")) continue;
    std::string digits(line + 15, len - 15);
    char* tail = nullptr;
    length = strtoll(digits.c_str(), &tail, 10);
    while (tail && (*tail == ' ' || *tail == '\t')) tail++;
    if (!tail || *tail || digits.find_first_of("0123456789") == std::string::npos) length = -1;
    break;
  }
  if (length < 0 || length > max) return -1;
  size_t from = end + skip;
  if (n - from < static_cast<size_t>(length)) return -1;
  *body = reply + from;
  return static_cast<int>(length);
}

const char* WebPublicIP() { return qor::netb::g_public_ip; }
