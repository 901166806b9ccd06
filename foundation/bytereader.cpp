#include "foundation/bytereader.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace qor {

// Plain descriptor reads: a stdio stream would allocate and fill a buffer
// of its own for every file, however small.
bool read_whole_file(const char* path, std::vector<uint8_t>& out, size_t cap) {
  out.clear();
  if (!path) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t n = lseek(fd, 0, SEEK_END);
  bool ok = n >= 0 && static_cast<unsigned long long>(n) <= cap && lseek(fd, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(static_cast<size_t>(n));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t r = read(fd, out.data() + got, out.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ok = got == out.size();
  }
  close(fd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace qor
