#include "platform/gl/gl.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qor_gl {
namespace {

constexpr const char* GL_LIBRARY = "libOpenGL.so.0";

// Each entry starts at a stub of its own type: the first call loads every
// entry, then goes on through the real one.
template <auto* Slot, class F>
struct Stub;
template <auto* Slot, class R, class... A>
struct Stub<Slot, R (*)(A...)> {
  static R APIENTRY call(A... a) {
    load();
    return (*Slot)(a...);
  }
};

// Looked up in the global scope first, as the linker's binding was: a
// library preloaded ahead of the dispatch library (a GL tracer) still
// stands in for it.
template <class F>
void bind(void* library, F& slot, const char* name) {
  void* f = dlsym(RTLD_DEFAULT, name);
  if (!f) f = dlsym(library, name);
  if (!f) {
    fprintf(stderr, "%s has no %s\n", GL_LIBRARY, name);
    abort();
  }
  slot = reinterpret_cast<F>(f);
}

}  // namespace

#define QOR_GL_ENTRY(name, type) type name = Stub<&name, type>::call;
#include "platform/gl/gl_entries.inc"
#undef QOR_GL_ENTRY

void load() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen(GL_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
      fprintf(stderr, "cannot open %s: %s\n", GL_LIBRARY, dlerror());
      abort();
    }
#define QOR_GL_ENTRY(name, type) bind(library, name, #name);
#include "platform/gl/gl_entries.inc"
#undef QOR_GL_ENTRY
  });
}

}  // namespace qor_gl
