#pragma once
// Runs emitted pieces: one group (prologue, the pieces, epilogue) placed in
// a code region of the fixture's function and called.
#include <gtest/gtest.h>

#include <functional>

#include "script/compiler/fault.h"
#include "script/native/group.h"
#include "script/native/region.h"
#include "script/native/stores.h"
#include "script/native/templates.h"

struct NativeRun : ::testing::Test {
  Fonction fn;
  void SetUp() override { ScriptFaultReset(); }
  void TearDown() override {
    NativeRegionRelease(&fn);
    ScriptFaultReset();
  }

  using Routine = void (*)();
  // Builds one group into the function's region; null when it could not be
  // built.
  Routine build(const std::function<void(NativeGroup&)>& body) {
    NativeGroup g(&fn);
    if (!g.begin()) return nullptr;
    body(g);
    if (!g.finish()) return nullptr;
    const uint8_t* piece = g.buf.data;
    int len = g.buf.len;
    const uint8_t* entry = nullptr;
    if (!NativeRegionCreate(&fn, &piece, &len, 1, &entry)) return nullptr;
    return reinterpret_cast<Routine>(const_cast<uint8_t*>(entry));
  }
  // Builds and runs one group; false when it could not be built.
  bool run(const std::function<void(NativeGroup&)>& body) {
    Routine r = build(body);
    if (r) r();
    return r != nullptr;
  }
  // One emitter alone in a group.
  template <class E>
  bool run1(E&& emit) {
    return run([&](NativeGroup& g) { g.put([&](uint8_t* o) { return emit(&fn, o); }); });
  }
};
