// Drives every scanner and extractor of the text functions over one input
// text, as effect and attribute texts from scene files reach them.
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/textparse.h"

namespace {

using Scan = char* (*)(const char*, int*);
using ScanChar = char* (*)(const char*, int*, char);

void run_scan(const char* s, Scan scan) {
  int pos = 0;
  int len = static_cast<int>(strlen(s));
  while (char* piece = scan(s, &pos)) {
    if (strlen(piece) > 256 || pos > len) __builtin_trap();
  }
}

void run_scan_char(const char* s, ScanChar scan, char c) {
  int pos = 0;
  int len = static_cast<int>(strlen(s));
  while (char* piece = scan(s, &pos, c)) {
    if (strlen(piece) > 256 || pos > len) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* s = text.c_str();  // stops at the first NUL, as C callers do
  char sep = size ? static_cast<char>(data[0]) : ',';

  for (Scan scan : {Scan(str_parse), Scan(str_parse_virg), Scan(str_parse_virg2),
                    Scan(str_parse_virgkeep), Scan(str_parse_rl), Scan(str_parse_rln2)})
    run_scan(s, scan);
  for (ScanChar scan : {ScanChar(str_parse_char), ScanChar(str_parse_char2),
                        ScanChar(str_parse_char_prt), ScanChar(str_parse_char_prths)}) {
    run_scan_char(s, scan, ',');
    run_scan_char(s, scan, sep);
  }

  str_return_parentheses(s);
  str_return_crochets(s);
  str_apostrophes(s);
  char out[64];
  int offset = 0;
  str_translate_format(s, out, sizeof out, &offset);
  str_last_char(s, '.');
  str_char_prt(s, sep);
  str_simple(s);
  str_valid(s);
  str_parentheses(s);
  numb(s);
  str_int_value(s);
  str_get_vector(s);
  str_get_matrix(s);
  float r, g, b;
  str_get_color(s, &r, &g, &b);
  char cut[16];
  str_cut(s, sep, 20, cut);

  std::string copy = text;
  str_clean(copy.data());
  copy = text;
  str_clean2(copy.data());
  str_upcase(copy.data());
  str_ptr_to_var(copy.c_str());
  str_d3d_translate_value(copy.c_str());
  return 0;
}
