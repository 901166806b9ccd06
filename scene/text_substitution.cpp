// Two-pattern substitution of names and file contents.
#include "scene/text_substitution.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/textbuf.h"

char str_base[SUBSTITUTION_TEXT_SIZE] = "";
char str_rename[SUBSTITUTION_TEXT_SIZE] = "";
char str_base2[SUBSTITUTION_TEXT_SIZE] = "";
char str_rename2[SUBSTITUTION_TEXT_SIZE] = "";
char temp_str_renamefile[SUBSTITUTION_TEXT_SIZE] = "";

namespace {

// Largest file convert reads whole.
constexpr size_t CONVERT_MAX_BYTES = size_t(1) << 30;

// Whether pattern p (non-empty) occurs in t at the start, t holding n bytes.
bool pattern_at(const char* p, size_t plen, const uint8_t* t, size_t n) {
  return plen > 0 && plen <= n && memcmp(p, t, plen) == 0;
}

// Substitutes t (n bytes) into out; the first pattern wins where both match.
void substitute(const uint8_t* t, size_t n, std::string& out) {
  size_t l1 = strlen(str_base), l2 = strlen(str_base2);
  size_t p = 0;
  while (p < n) {
    if (pattern_at(str_base, l1, t + p, n - p)) {
      out += str_rename;
      p += l1;
    } else if (pattern_at(str_base2, l2, t + p, n - p)) {
      out += str_rename2;
      p += l2;
    } else {
      out += (char)t[p++];
    }
  }
}

bool write_file(const char* path, const std::string& data) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (fclose(f) == 0) && ok;
  return ok;
}

}  // namespace

int __match(const char* a, const char* b) {
  for (; *a; a++, b++)
    if (*a != *b) return 0;
  return 1;
}

int fullmatch(const char* a, const char* text) {
  if (!text[0]) return 0;
  return strstr(text, a) ? 1 : 0;
}

void renamefile(const char* name) {
  std::string out;
  substitute((const uint8_t*)name, strlen(name), out);
  qor::str_copy(temp_str_renamefile, out.c_str());
}

int convert(const char* path) {
  std::vector<uint8_t> in;
  if (!qor::read_whole_file(path, in, CONVERT_MAX_BYTES)) return -1;
  std::string out;
  substitute(in.data(), in.size(), out);
  bool inPlace = path[0] && str_base[0] && !strstr(path, str_base) && str_base2[0] && !strstr(path, str_base2);
  if (!inPlace) {
    renamefile(path);
    // A name cut at the buffer's size is not the substituted name: keep the
    // file where it is rather than write it under a wrong one.
    if (strlen(temp_str_renamefile) + 1 >= sizeof(temp_str_renamefile)) return -1;
    inPlace = strcmp(temp_str_renamefile, path) == 0;
  }
  if (inPlace) return write_file(path, out) ? 0 : -1;
  std::string target = temp_str_renamefile;
  if (!write_file(target.c_str(), out)) return -1;
  remove(path);
  return 0;
}
