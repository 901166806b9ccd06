#include "foundation/bytereader.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor {

// Plain descriptor reads: a stdio stream would allocate and fill a buffer
// of its own for every file, however small.
bool read_whole_file(const char* path, std::vector<uint8_t>& out, size_t cap, std::string* why) {
  out.clear();
  const auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!path) return fail("no file named");
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  std::string reason;
  off_t n = 0;
  // A folder opens, and its end lies wherever its file system puts it.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  else if ((n = lseek(fd, 0, SEEK_END)) < 0 || lseek(fd, 0, SEEK_SET) != 0)
    reason = std::strerror(errno);
  else if (static_cast<unsigned long long>(n) > cap)
    reason = "larger than " + std::to_string(cap) + " bytes";
  if (reason.empty()) {
    out.resize(static_cast<size_t>(n));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t r = read(fd, out.data() + got, out.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) reason = std::strerror(errno);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    if (reason.empty() && got != out.size()) reason = "the file ended before its size";
  }
  close(fd);
  if (reason.empty()) return true;
  out.clear();
  return fail(reason);
}

}  // namespace qor
