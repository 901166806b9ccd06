// Confinement of the names scripts and scene files give. A name the helper
// accepts must be relative with no ".." component (checked here by a plain
// split of its own), and a joined path must be exactly base, a separator
// and the name, within the buffer given. Input: the buffer size byte, a base
// up to the first NUL, then the name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/paths.h"

namespace {

bool escapes(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  size_t start = 0;
  for (;;) {
    size_t end = name.find_first_of("/\\", start);
    std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t cap = data[0] + 1;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string base = nul == std::string::npos ? "" : rest.substr(0, nul);
  std::string name = nul == std::string::npos ? rest : rest.substr(nul + 1);
  name = name.substr(0, name.find('\0'));

  const bool confined = qor::path_is_confined(name.c_str());
  if (confined == escapes(name)) abort();

  std::vector<char> out(cap, 'x');
  const bool joined = qor::path_join_confined(out.data(), cap, base.c_str(), name.c_str());
  if (memchr(out.data(), 0, cap) == nullptr) abort();  // always terminated
  std::string expect = base.empty() ? name : base + (base.back() == '/' ? "" : "/") + name;
  if (joined && (!confined || expect != out.data())) abort();
  if (!joined && confined && expect.size() < cap) abort();
  if (!joined && out[0] != 0) abort();
  return 0;
}
