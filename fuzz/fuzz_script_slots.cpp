// Drives the slot, splitter, parsing and memory built-ins with random texts,
// widths, counts and offsets. Every text lives in a heap block of exactly
// its storage size, so the address checker traps any write or read past it;
// the harness traps when a text loses its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"

namespace {

using qor::ByteReader;

constexpr int kTexts = 4;

struct Harness {
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  Harness() {
    fn = program->CreateFAnnexes("fuzz", 0);
    fn->globals = program->globals;
    program->executing = fn;
    for (const char* name : {"t0", "t1", "t2", "t3"}) {
      Variable* v = fn->NextLocal(name);
      v->type = VAR_TEXT;
    }
    Variable* a = fn->NewVar1("ia", VAR_INT_ARRAY, 4, 1);
    (void)a;
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

int32_t small(ByteReader& r) {
  int8_t b = 0;
  r.get(b);
  return b;
}

int32_t wide(ByteReader& r) {
  int32_t v = 0;
  r.get(v);
  return v;
}

Variable text_arg(Variable& v) {
  Variable a;
  a.type = VAR_TEXT;
  a.text = v.text;
  a.length = v.length;
  return a;
}

Variable int_arg(int32_t x) {
  Variable a;
  a.type = VAR_INT;
  a.value_int = x;
  return a;
}

Variable name_arg(const char* name) {
  Variable a;
  a.type = VAR_TEXT;
  a.text = const_cast<char*>(name);
  a.length = static_cast<int32_t>(strlen(name)) + 1;
  return a;
}

void check_ended(const Variable& v) {
  if (!memchr(v.text, 0, static_cast<size_t>(v.length))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = harness();
  function_in_execution = h.fn;
  ByteReader r(data, size);
  Variable* texts = h.fn->locals;
  // Texts of 1 to 64 bytes, filled from the input and ended.
  for (int k = 0; k < kTexts; k++) {
    int32_t cap = (small(r) & 63) + 1;
    texts[k].text = static_cast<char*>(malloc(static_cast<size_t>(cap)));
    texts[k].length = cap;
    for (int32_t i = 0; i < cap; i++) {
      uint8_t c = 0;
      r.get(c);
      texts[k].text[i] = static_cast<char>(c);
    }
    texts[k].text[cap - 1] = 0;
  }
  std::vector<Variable> a(SCRIPT_MAX_PARAMS);
  while (!r.failed && r.pos < r.size) {
    uint8_t op = 0;
    r.get(op);
    Variable& d = texts[op % kTexts];
    Variable& s = texts[(op / 4) % kTexts];
    int32_t x = small(r), y = r.pos & 1 ? wide(r) : small(r), z = small(r);
    std::fill(a.begin(), a.end(), Variable());
    switch ((op / 16) % 14) {
      case 0: a[0] = text_arg(s), a[1] = text_arg(d), a[2] = int_arg(x), a[3] = int_arg(y);
        script_get_string(a.data()); break;
      case 1: a[0] = text_arg(d), a[1] = text_arg(s), a[2] = int_arg(x), a[3] = int_arg(y);
        script_set_string(a.data()); break;
      case 2: a[0] = text_arg(s), a[1] = text_arg(d), a[2] = text_arg(texts[(op + 1) % kTexts]), a[3] = int_arg(x),
              a[4] = int_arg(y);
        script_get_2_strings(a.data()); break;
      case 3: a[0] = text_arg(s), a[1] = text_arg(d), a[2] = int_arg(x), a[3] = int_arg(y), a[4] = int_arg(z);
        script_last_string(a.data()); break;
      case 4: a[0] = text_arg(s), a[1] = text_arg(d), a[2] = int_arg(x);
        script_strdissociate(a.data()); break;
      case 5: a[0] = text_arg(s), a[1] = int_arg(y), a[2] = text_arg(d), a[3] = int_arg(x);
        script_strdissociatecomma(a.data()); break;
      case 6: a[0] = text_arg(s), a[1] = int_arg(y), a[2] = text_arg(d);
        script_strbracketsoffset(a.data()); break;
      case 7: a[0] = text_arg(d), a[1] = int_arg(x), a[2] = text_arg(s), a[3] = int_arg(y), a[4] = int_arg(z);
        script_memmove(a.data()); break;
      case 8: a[0] = text_arg(s), a[1] = int_arg(y), a[2] = int_arg(x), a[3] = int_arg(z);
        script_nextline(a.data()); break;
      case 9: a[0] = name_arg(op & 1 ? "t0" : "t1"), a[1] = int_arg(x), a[2] = name_arg(op & 2 ? "ia" : "t2"),
              a[3] = int_arg(y), a[4] = int_arg(z);
        script_memcopyofs(a.data(), h.program.get()); break;
      case 10: a[0] = name_arg(op & 1 ? "t3" : "t1"), a[1] = name_arg(op & 2 ? "t0" : "t2"), a[2] = int_arg(y);
        script_memadd(a.data(), h.program.get()); break;
      case 11: a[0] = name_arg(op & 1 ? "t2" : "ia"), a[1] = int_arg(x), a[2] = int_arg(y);
        script_memset(a.data(), h.program.get()); break;
      case 12: a[0] = name_arg("t0"), a[1] = name_arg("t1"), a[2] = int_arg(x), a[3] = int_arg(z);
        script_str_set_formatted_string_char(a.data(), h.program.get()); break;
      default: a[0] = text_arg(d), a[1] = int_arg(y), a[2] = int_arg(x);
        script_add_str_int(a.data()); break;
    }
    // Only the memory built-ins may take a text's end away.
    int kind = (op / 16) % 14;
    if (kind != 7 && kind != 9 && kind != 10 && kind != 11) check_ended(d);
    for (int k = 0; k < kTexts; k++) texts[k].text[texts[k].length - 1] = 0;
  }
  for (int k = 0; k < kTexts; k++) {
    free(texts[k].text);
    texts[k].text = nullptr;
  }
  function_in_execution = nullptr;
  return 0;
}
