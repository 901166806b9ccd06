#include "script/native/region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "script/native/assign.h"

namespace {

void* sys_map(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
int sys_protect(void* at, size_t bytes) { return mprotect(at, bytes, PROT_READ | PROT_EXEC); }
int sys_unmap(void* at, size_t bytes) { return munmap(at, bytes); }

std::atomic<size_t> mapped_total{0};
std::atomic<bool> message_sent{false};

void unavailable(const char* reason) {
  if (message_sent.exchange(true)) return;
  char line[160];
  qor::str_format(line, sizeof line, "native code unavailable (%s): running the bytecode interpreter", reason);
  qor::log_text("script", qor::LogLevel::Warning, line);
}

size_t page_round(size_t n) {
  long page = sysconf(_SC_PAGESIZE);
  size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
  return (n + p - 1) / p * p;
}

// Takes bytes from the process budget, or refuses without taking any.
bool reserve_total(size_t bytes) {
  size_t now = mapped_total.load();
  do {
    if (bytes > NATIVE_PROCESS_CAP - now) return false;
  } while (!mapped_total.compare_exchange_weak(now, now + bytes));
  return true;
}

}  // namespace

NativeMapHooks native_map_hooks = {sys_map, sys_protect, sys_unmap};
void NativeMapHooksReset() { native_map_hooks = {sys_map, sys_protect, sys_unmap}; }
void NativeMessageReset() { message_sent.store(false); }
size_t NativeRegionTotal() { return mapped_total.load(); }

bool NativeRegionCreate(Fonction* f, const uint8_t* const* pieces, const int* lengths, int count,
                        const uint8_t** entries) {
  size_t total = 0;
  for (int k = 0; k < count; k++) total += lengths[k] > 0 ? static_cast<size_t>(lengths[k]) : 0;
  if (total == 0) return false;
  size_t bytes = page_round(total);
  if (bytes > NATIVE_FUNCTION_CAP) {
    unavailable("function code over its cap");
    return false;
  }
  if (!reserve_total(bytes)) {
    unavailable("process code cap reached");
    return false;
  }
  uint8_t* region = static_cast<uint8_t*>(native_map_hooks.map(bytes));
  if (!region) {
    mapped_total.fetch_sub(bytes);
    unavailable("mmap failed");
    return false;
  }
  size_t at = 0;
  for (int k = 0; k < count; k++) {
    entries[k] = region + at;
    if (lengths[k] > 0) {
      std::memcpy(region + at, pieces[k], static_cast<size_t>(lengths[k]));
      at += static_cast<size_t>(lengths[k]);
    }
  }
  if (native_map_hooks.protect_exec(region, bytes) != 0) {
    native_map_hooks.unmap(region, bytes);
    mapped_total.fetch_sub(bytes);
    for (int k = 0; k < count; k++) entries[k] = nullptr;
    unavailable("mprotect failed");
    return false;
  }
  NativeRegionRelease(f);
  f->code_region = region;
  f->code_size = static_cast<int32_t>(bytes);
  f->code_used = static_cast<int32_t>(total);
  return true;
}

void NativeRegionRelease(Fonction* f) {
  if (!f->code_region) return;
  size_t bytes = static_cast<size_t>(f->code_size);
  native_map_hooks.unmap(f->code_region, bytes);
  mapped_total.fetch_sub(bytes);
  f->code_region = nullptr;
  f->code_size = f->code_used = 0;
}

void* NativeRegionMapRaw(const uint8_t* bytes, size_t length) {
  if (length == 0) return nullptr;
  const size_t size = page_round(length);
  if (size > NATIVE_FUNCTION_CAP) {
    unavailable("function code over its cap");
    return nullptr;
  }
  if (!reserve_total(size)) {
    unavailable("process code cap reached");
    return nullptr;
  }
  uint8_t* region = static_cast<uint8_t*>(native_map_hooks.map(size));
  if (!region) {
    mapped_total.fetch_sub(size);
    unavailable("mmap failed");
    return nullptr;
  }
  std::memcpy(region, bytes, length);
  if (native_map_hooks.protect_exec(region, size) != 0) {
    native_map_hooks.unmap(region, size);
    mapped_total.fetch_sub(size);
    unavailable("mprotect failed");
    return nullptr;
  }
  return region;
}

void NativeRegionUnmapRaw(void* region, size_t length) {
  if (!region) return;
  const size_t size = page_round(length);
  native_map_hooks.unmap(region, size);
  mapped_total.fetch_sub(size);
}

void ScriptNativeInstall() {
  NativeWholeInstall();
  script_backend.free_code = NativeRegionRelease;
  script_backend.native_assign = NativeGenAssign;
  script_backend.native_condition = NativeGenCondition;
  script_backend.native_statement = NativeGenOther;
  script_backend.native_tree_call = NativeGenTreeCall;
  script_backend.native_finish = NativeFinish;
}
