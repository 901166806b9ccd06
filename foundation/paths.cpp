#include "foundation/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/textbuf.h"

char TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK[4096] = "";

namespace qor {

bool path_is_confined(const char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

bool path_join_confined(char* out, std::size_t cap, const char* base, const char* name) {
  if (!out || cap == 0) return false;
  out[0] = '\0';
  if (!path_is_confined(name)) return false;
  bool ok;
  if (!base || !base[0]) {
    ok = str_copy(out, cap, name);
  } else {
    bool slash = base[strlen(base) - 1] == '/';
    ok = str_copy(out, cap, base) && (slash || str_append(out, cap, "/")) && str_append(out, cap, name);
  }
  // A name cut to fit is another name: a failed join leaves nothing behind.
  if (!ok) out[0] = '\0';
  return ok;
}

}  // namespace qor

namespace qor {

namespace {

// Appends one component after a normalised absolute prefix of length n.
bool push_component(char* out, std::size_t cap, std::size_t& n, const char* part, std::size_t len) {
  if (len == 1 && part[0] == '.') return true;
  if (len == 2 && part[0] == '.' && part[1] == '.') {
    while (n > 1 && out[n - 1] != '/') n--;
    if (n > 1) n--;  // the slash before the component, unless it is the root
    out[n] = '\0';
    return true;
  }
  std::size_t need = n + (n > 1 ? 1 : 0) + len;
  if (need + 1 > cap) return false;
  if (n > 1) out[n++] = '/';
  memcpy(out + n, part, len);
  n += len;
  out[n] = '\0';
  return true;
}

bool push_path(char* out, std::size_t cap, std::size_t& n, const char* path) {
  for (const char* p = path; *p;) {
    while (*p == '/') p++;
    const char* end = p;
    while (*end && *end != '/') end++;
    if (end > p && !push_component(out, cap, n, p, static_cast<std::size_t>(end - p))) return false;
    p = end;
  }
  return true;
}

}  // namespace

bool path_absolute(char* out, std::size_t cap, const char* path) {
  if (!out || cap < 2) return false;
  out[0] = '/';
  out[1] = '\0';
  std::size_t n = 1;
  bool ok = path != nullptr;
  if (ok && path[0] != '/') {
    char cwd[4096];
    ok = getcwd(cwd, sizeof cwd) != nullptr && push_path(out, cap, n, cwd);
  }
  ok = ok && push_path(out, cap, n, path);
  if (!ok) out[0] = '\0';
  return ok;
}

bool path_canonical(char* out, std::size_t cap, const char* path) {
  char lexical[4096];
  if (!out || cap == 0) return false;
  out[0] = '\0';
  if (!path_absolute(lexical, sizeof lexical, path)) return false;
  // Take components off the end until what is left exists.
  std::size_t head = strlen(lexical);
  char resolved[PATH_MAX];
  for (;;) {
    char saved = lexical[head];
    lexical[head] = '\0';
    bool found = realpath(head ? lexical : "/", resolved) != nullptr;
    lexical[head] = saved;
    if (found) break;
    if (head <= 1) return false;
    while (head > 1 && lexical[head - 1] != '/') head--;
    if (head > 1) head--;
  }
  std::size_t n = strlen(resolved);
  if (n + 1 > cap) return false;
  memcpy(out, resolved, n + 1);
  if (!push_path(out, cap, n, lexical + head)) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool path_is_below(const char* path, const char* root) {
  if (!path || !root || !root[0]) return false;
  std::size_t n = strlen(root);
  if (strcmp(root, "/") == 0) return path[0] == '/';
  if (strncmp(path, root, n) != 0) return false;
  return path[n] == '\0' || path[n] == '/';
}

}  // namespace qor

void qor::path_to_slashes(char* text) {
  for (; text && *text; text++)
    if (*text == '\\') *text = '/';
}

namespace qor {

namespace {

bool refuse(std::string* why, int error) {
  if (why) *why = std::strerror(error);
  return false;
}

}  // namespace

bool path_readable(const char* path, std::string* why) {
  if (!path || !path[0]) return refuse(why, ENOENT);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(why, errno);
  struct stat st;
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  return folder ? refuse(why, EISDIR) : true;
}

bool path_writable(const char* path, std::string* why) {
  if (!path || !path[0]) return refuse(why, ENOENT);
  struct stat st;
  if (stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(why, EISDIR);
    return access(path, W_OK) == 0 ? true : refuse(why, errno);
  }
  if (errno != ENOENT) return refuse(why, errno);
  // A new file: its folder must be there and take it.
  const char* slash = strrchr(path, '/');
  const std::string folder = !slash ? "." : slash == path ? "/" : std::string(path, size_t(slash - path));
  if (stat(folder.c_str(), &st) != 0) return refuse(why, errno);
  if (!S_ISDIR(st.st_mode)) return refuse(why, ENOTDIR);
  return access(folder.c_str(), W_OK | X_OK) == 0 ? true : refuse(why, errno);
}

}  // namespace qor
