// The script file readers over arbitrary bytes: the line, word and
// zero-ended text readers give the same texts from a package file (memory)
// and from the same bytes on disk, never a text past its limit, and always
// reach the end; the dollar pass only turns '$' into '"'; an include file
// from the package never passes the include buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/runtime/warpfile.h"

namespace {

const std::vector<uint8_t>* current = nullptr;

bool find(const char*, const uint8_t** data, int32_t* size) {
  *data = current->data();
  *size = static_cast<int32_t>(current->size());
  return true;
}

std::vector<std::string> read_all(WARPFILE* f, char* (*reader)(WARPFILE*), size_t limit, size_t most) {
  std::vector<std::string> out;
  for (size_t k = 0; k <= most; k++) {
    const bool ended = WARPfeof(f);
    char* t = reader(f);
    if (!t || strlen(t) > limit) abort();
    out.push_back(t);
    free(t);
    if (ended) return out;
  }
  abort();  // a reader that does not move on
}

const std::string& disk_file() {
  static const std::string path = "/tmp/fuzz_script_files_" + std::to_string(getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  FILE* w = fopen(disk_file().c_str(), "wb");
  if (!w) return 0;
  if (size) fwrite(bytes.data(), size, 1, w);
  fclose(w);

  struct Reader { char* (*fn)(WARPFILE*); size_t limit; } readers[] = {
      {readstrln, READSTRLN_MAX}, {readstrlnspace, READSTRLNSPACE_MAX}, {readstrz, READSTRZ_MAX}};
  for (const Reader& r : readers) {
    WARPFILE* mem = WARPfopenMem(bytes.data(), static_cast<int32_t>(size));
    WARPFILE* disk = WARPfopen(disk_file().c_str(), "rb");
    if (!mem || !disk) abort();
    // Each text but the last ends on at least one byte, so size + 2 calls reach the end.
    auto a = read_all(mem, r.fn, r.limit, size + 2);
    // A disk stream reports its end only once a read has found none: one call more.
    auto b = read_all(disk, r.fn, r.limit, size + 3);
    while (b.size() > a.size() && b.back().empty()) b.pop_back();
    while (a.size() > b.size() && a.back().empty()) a.pop_back();
    if (a != b) abort();
    WARPfclose(mem);
    WARPfclose(disk);
  }
  // Nothing is left in /tmp when the run ends.
  std::remove(disk_file().c_str());

  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  std::string dollars = text;
  formatdollar(dollars.data());
  for (size_t i = 0; i < text.size(); i++)
    if (dollars[i] != text[i] && !(text[i] == '$' && dollars[i] == '"')) abort();

  current = &bytes;
  ScriptPackageFiles saved = script_package_files;
  script_package_files.find = find;
  std::vector<char> buf(SCRIPT_INCLUDE_BUFFER + 16, 'x');
  const bool got = methodGetDataInclude("inc.h", buf.data(), SCRIPT_INCLUDE_BUFFER);
  if (got != (size <= SCRIPT_INCLUDE_BUFFER - 3)) abort();
  if (buf[SCRIPT_INCLUDE_BUFFER] != 'x' || memchr(buf.data(), 0, SCRIPT_INCLUDE_BUFFER) == nullptr) abort();
  script_package_files = saved;
  return 0;
}
