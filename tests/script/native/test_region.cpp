// Element guards with their fault tails, and the code regions: never
// writable and executable at once, capped, released, and the bytecode
// fallback with its one message when a region cannot be had.
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/script/native/run_fixture.h"

namespace {

// Pushes eight values and adds them: NaN when the x87 stack was left holding
// anything.
float eight_pushes(NativeRun& t) {
  static float one = 1;
  float r = 0;
  t.run([&](NativeGroup& g) {
    for (int k = 0; k < 8; k++) g.put([&](uint8_t* o) { return code_fld(&t.fn, o, &one); });
    for (int k = 0; k < 7; k++) g.put([&](uint8_t* o) { return code_faddp(&t.fn, o); });
    g.put([&](uint8_t* o) { return code_float_return_float(&t.fn, o, &r); });
  });
  NativeRegionRelease(&t.fn);
  return r;
}

std::vector<std::string> maps_lines() {
  std::ifstream in("/proc/self/maps");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// True while an executable mapping holds p. (Once a region is unmapped the
// allocator may map data pages at the same address, so only executable
// mappings count.)
bool mapped(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  for (const std::string& l : maps_lines()) {
    unsigned long lo = 0, hi = 0;
    char perms[8] = {};
    if (sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi && perms[2] == 'x') return true;
  }
  return false;
}

std::vector<std::string> messages;
void capture(const char*, qor::LogLevel, const char* line) { messages.push_back(line); }

}  // namespace

struct NativeGuards : NativeRun {
  void SetUp() override {
    NativeRun::SetUp();
    fn.name = strdup("guarded");
  }
  void TearDown() override {
    NativeRun::TearDown();
    free(fn.name);
    fn.name = nullptr;
  }
};

TEST_F(NativeGuards, IndexOutOfRangeRecordsTheFaultAndLeavesTheGroup) {
  int32_t data[4] = {10, 11, 12, 13};
  Variable v;
  v.length = 4;
  int32_t index = 4, out = -1, after = 0;
  float pushed = 1;
  for (int32_t bad : {4, -1, 1000000}) {
    ScriptFaultReset();
    index = bad;
    after = 0;
    run([&](NativeGroup& g) {
      g.put([&](uint8_t* o) { return code_fld(&fn, o, &pushed); });
      g.guard_index(&index, NativeBound{&v.length, 0}, 1, 42);
      g.put([&](uint8_t* o) { return code_tabfloatfloatptr(&fn, o, &out, data, &index); });
      g.put([&](uint8_t* o) { return code_float_return_float(&fn, o, reinterpret_cast<float*>(&after)); });
    });
    NativeRegionRelease(&fn);
    EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_SEGFAULT) << bad;
    EXPECT_STREQ(SCRIPT_RUNTIME_ERROR_FN.load(), "guarded");
    EXPECT_EQ(SCRIPT_RUNTIME_ERROR_LINE, 42);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(after, 0);
    ScriptFaultReset();
    EXPECT_EQ(eight_pushes(*this), 8.0f) << "the tail left the x87 stack dirty";
  }
  // In range, and the bound read when the code runs: a longer variable
  // admits the index the code was built with.
  ScriptFaultReset();
  index = 3;
  Routine r = build([&](NativeGroup& g) {
    g.guard_index(&index, NativeBound{&v.length, 0}, 0, 7);
    g.put([&](uint8_t* o) { return code_tabfloatfloatptr(&fn, o, &out, data, &index); });
  });
  ASSERT_NE(r, nullptr);
  r();
  EXPECT_EQ(out, 13);
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), nullptr);
  v.length = 3;
  r();
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_SEGFAULT);
}

TEST_F(NativeGuards, IndexInEaxAndConstantBounds) {
  unsigned char text[4] = {1, 2, 3, 4};
  unsigned char* tp = text;
  int32_t index = 2, value = 9;
  Routine r = build([&](NativeGroup& g) {
    g.put([&](uint8_t* o) { return code_return_func(&fn, o, &index); });
    g.guard_index(nullptr, NativeBound{nullptr, 4}, 0, 3);
    g.put([&](uint8_t* o) { return code_storeeaxchardi(&fn, o, &tp, &value); });
  });
  ASSERT_NE(r, nullptr);
  r();
  EXPECT_EQ(text[2], 9);  // eax kept for the store
  index = 4;
  value = 5;
  r();
  EXPECT_EQ(text[3], 4);
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_SEGFAULT);
}

TEST_F(NativeGuards, NullDataPointerAndPendingFault) {
  int32_t* data = nullptr;
  int32_t index = 0, out = 5;
  run([&](NativeGroup& g) {
    g.guard_pointer(reinterpret_cast<void* const*>(&data), 0, 9);
    g.put([&](uint8_t* o) { return code_tabfloatfloatptr_p(&fn, o, &out, &data, &index); });
  });
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_PTRFAULT);
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR_LINE, 9);
  NativeRegionRelease(&fn);
  // With a fault pending a group does nothing, as a bytecode block.
  int32_t a = 1, b = 2;
  run1([&](Fonction* f, uint8_t* o) { return code_intintadd(f, o, &out, &a, &b); });
  EXPECT_EQ(out, 5);
  ScriptFaultReset();
  NativeRegionRelease(&fn);
  run1([&](Fonction* f, uint8_t* o) { return code_intintadd(f, o, &out, &a, &b); });
  EXPECT_EQ(out, 3);
}

TEST_F(NativeRun, GroupThatDoesNotFitIsRefused) {
  NativeGroup g(&fn, 64);
  ASSERT_TRUE(g.begin());
  float x = 0;
  for (int k = 0; k < 8; k++) g.put([&](uint8_t* o) { return code_fld(&fn, o, &x); });
  EXPECT_TRUE(g.failed());
  EXPECT_FALSE(g.finish());
}

struct NativeRegions : NativeRun {
  void SetUp() override {
    NativeRun::SetUp();
    messages.clear();
    qor::set_log_sink(capture);
    NativeMessageReset();
  }
  void TearDown() override {
    NativeMapHooksReset();
    NativeMessageReset();
    qor::set_log_sink(nullptr);
    NativeRun::TearDown();
  }
  bool place(Fonction* f, const std::vector<uint8_t>& bytes) {
    const uint8_t* p = bytes.data();
    int n = static_cast<int>(bytes.size());
    const uint8_t* entry = nullptr;
    return NativeRegionCreate(f, &p, &n, 1, &entry);
  }
};

TEST_F(NativeRegions, NoMappingIsWritableAndExecutable) {
  Fonction other;
  std::vector<uint8_t> ret = {0xC3};
  ASSERT_TRUE(place(&fn, ret));
  ASSERT_TRUE(place(&other, ret));
  EXPECT_TRUE(mapped(fn.code_region));
  for (const std::string& l : maps_lines()) {
    char perms[8] = {};
    unsigned long lo = 0, hi = 0;
    if (sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3) {
      EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << l;
    }
  }
  // The region is executable and no longer writable.
  reinterpret_cast<void (*)()>(fn.code_region)();
  EXPECT_EQ(fn.code_size % 4096, 0);
  EXPECT_EQ(fn.code_used, 1);
  size_t before = NativeRegionTotal();
  void* region = other.code_region;
  NativeRegionRelease(&other);
  EXPECT_FALSE(mapped(region));
  EXPECT_EQ(NativeRegionTotal(), before - 4096);
  EXPECT_TRUE(messages.empty());
}

TEST_F(NativeRegions, FailuresFallBackWithOneMessage) {
  std::vector<uint8_t> ret = {0xC3};
  native_map_hooks.map = [](size_t) -> void* { return nullptr; };
  EXPECT_FALSE(place(&fn, ret));
  EXPECT_FALSE(place(&fn, ret));
  EXPECT_EQ(fn.code_region, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "native code unavailable (mmap failed): running the bytecode interpreter");
  // A failing change of protection unmaps what was mapped.
  NativeMapHooksReset();
  NativeMessageReset();
  static int unmapped = 0;
  native_map_hooks.protect_exec = [](void*, size_t) { return -1; };
  native_map_hooks.unmap = [](void* at, size_t n) {
    unmapped++;
    return munmap(at, n);
  };
  size_t before = NativeRegionTotal();
  EXPECT_FALSE(place(&fn, ret));
  EXPECT_EQ(unmapped, 1);
  EXPECT_EQ(NativeRegionTotal(), before);
  EXPECT_EQ(messages.back(), "native code unavailable (mprotect failed): running the bytecode interpreter");
}

TEST_F(NativeRegions, Caps) {
  // One function's code over its cap: refused before anything is mapped.
  std::vector<uint8_t> big(NATIVE_FUNCTION_CAP + 1, 0xC3);
  EXPECT_FALSE(place(&fn, big));
  EXPECT_EQ(messages.back(), "native code unavailable (function code over its cap): running the bytecode interpreter");
  // The process cap: regions of a full function each, on a fake mapping.
  static std::vector<uint8_t> arena(NATIVE_FUNCTION_CAP);
  native_map_hooks.map = [](size_t) -> void* { return arena.data(); };
  native_map_hooks.protect_exec = [](void*, size_t) { return 0; };
  native_map_hooks.unmap = [](void*, size_t) { return 0; };
  NativeMessageReset();
  std::vector<uint8_t> full(NATIVE_FUNCTION_CAP, 0x90);
  size_t fit = (NATIVE_PROCESS_CAP - NativeRegionTotal()) / NATIVE_FUNCTION_CAP;
  std::vector<std::unique_ptr<Fonction>> fs;
  for (size_t k = 0; k < fit; k++) {
    fs.push_back(std::make_unique<Fonction>());
    ASSERT_TRUE(place(fs.back().get(), full)) << k;
  }
  Fonction one_more;
  EXPECT_FALSE(place(&one_more, full));
  EXPECT_EQ(messages.back(), "native code unavailable (process code cap reached): running the bytecode interpreter");
  for (auto& f : fs) NativeRegionRelease(f.get());
  EXPECT_TRUE(place(&one_more, full));
  NativeRegionRelease(&one_more);
}

// Releasing the function releases its region, through the back-end table.
TEST_F(NativeRegions, FunctionReleaseUnmaps) {
  ScriptNativeInstall();
  auto f = std::make_unique<Fonction>();
  ASSERT_TRUE(place(f.get(), {0xC3}));
  void* region = f->code_region;
  size_t before = NativeRegionTotal();
  f->Release();
  EXPECT_EQ(f->code_region, nullptr);
  EXPECT_FALSE(mapped(region));
  EXPECT_EQ(NativeRegionTotal(), before - 4096);
}
