#pragma once
// Every emitter of the back end called with distinct operand values: its
// name, the length the templates have, and the values its placeholders must
// hold, in order. The emitters never run here: the addresses are made up.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/native/stores.h"
#include "script/native/templates.h"

namespace native_test {

struct TemplateCase {
  std::string name;
  int length;
  std::function<int(Fonction*, uint8_t*)> emit;
  std::vector<uint64_t> fills;
};

template <class T = void>
T* fake(int k) {
  return reinterpret_cast<T*>(uintptr_t{0x00007E5A00001000} + uintptr_t(k) * 0x10100);
}
inline uint64_t u(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// All the cases; the scratch cells are those of f.
std::vector<TemplateCase> AllTemplateCases(Fonction* f);

}  // namespace native_test
