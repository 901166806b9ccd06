// The text-field rows on any text: the input's first line is the field
// name, the rest the field text, in a script text of exactly its own size
// (or of the first byte's choice of slack). Every reader and rewriter must
// stay inside the text's storage, keep it NUL-terminated, and leave it
// untouched when it answers -1.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/builtins/builtins.h"
#include "script/runtime/registry.h"

namespace {

Variable text_arg(char* s, int cap) {
  Variable v;
  v.type = VAR_TEXT;
  v.text = s;
  v.length = cap;
  return v;
}

Variable int_arg(int x) {
  Variable v;
  v.type = VAR_INT;
  v.value_int = x;
  return v;
}

// Calls a row and answers an int row's value; a float row's value may be
// any float (a field can hold 1e39), so it answers 0 rather than turn it
// into an int.
int run(const char* name, Variable* args) {
  const int row = qor::registry::find_builtin(name);
  if (row < 0) abort();
  if (Translate[row].fn_int) return Translate[row].fn_int(args);
  Translate[row].fn_float(args);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = (ScriptBuiltinsInstall(), true);
  (void)bound;
  if (size < 1 || size > 20000) return 0;
  const size_t slack = data[0] % 64;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = input.find('\n');
  std::string prm = input.substr(0, cut == std::string::npos ? input.size() : cut);
  std::string body = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  prm = prm.c_str();
  body = body.c_str();
  // The text with its slack, and a guard zone after it that must stay.
  const size_t cap = body.size() + 1 + slack;
  std::vector<char> store(cap + 16, 'G');
  memcpy(store.data(), body.c_str(), body.size() + 1);
  std::vector<char> name(prm.begin(), prm.end());
  name.push_back(0);
  char ret[64];
  memset(ret, 'R', sizeof ret - 1);
  ret[sizeof ret - 1] = 0;
  for (const char* row : {"getFieldi", "getFieldf"}) {
    Variable args[2] = {text_arg(store.data(), (int)cap), text_arg(name.data(), (int)name.size())};
    run(row, args);
  }
  Variable get[3] = {text_arg(store.data(), (int)cap), text_arg(name.data(), (int)name.size()),
                     text_arg(ret, (int)sizeof ret)};
  run("getFields", get);
  if (strnlen(ret, sizeof ret) == sizeof ret) abort();
  for (const char* row : {"setFieldi", "setFields"}) {
    const std::string before(store.data());
    char value[] = "v\"x";
    Variable args[3] = {text_arg(store.data(), (int)cap), text_arg(name.data(), (int)name.size()),
                        strcmp(row, "setFieldi") == 0 ? int_arg(-123456) : text_arg(value, (int)sizeof value)};
    const int r = run(row, args);
    if (strnlen(store.data(), cap) == cap) abort();
    if (r == -1 && before != store.data()) abort();
  }
  for (size_t k = cap; k < store.size(); k++)
    if (store[k] != 'G') abort();
  return 0;
}
