// The record files' byte ends over script file handles: reads take the
// handle's disk stream or package bytes from its position and never pass
// the size measured at open; writes go to the disk stream.
#include "script/runtime/record_io.h"
#include "script/runtime/warpfile.h"

namespace qor::rt {

namespace {

uint64_t handle_left(void* ctx) {
  auto* f = static_cast<WARPFILE*>(ctx);
  int32_t at = WARPftell(f);
  return at < 0 || at >= f->size ? 0 : static_cast<uint64_t>(f->size - at);
}

bool handle_read(void* ctx, void* dst, size_t n) {
  if (n > handle_left(ctx)) return false;
  return WARPfread(dst, n, static_cast<WARPFILE*>(ctx)) == n;
}

bool handle_write(void* ctx, const void* src, size_t n) {
  auto* f = static_cast<WARPFILE*>(ctx);
  return f->file && fwrite(src, 1, n, f->file) == n;
}

bool handle_flush(void* ctx) {
  auto* f = static_cast<WARPFILE*>(ctx);
  return f->file && fflush(f->file) == 0;
}

}  // namespace

bool handle_in(int32_t h, ByteIn& in) {
  WARPFILE* f = ScriptFileHandle(h);
  if (!f) return false;
  in = ByteIn{f, handle_read, handle_left};
  return true;
}

bool handle_out(int32_t h, ByteOut& out) {
  WARPFILE* f = ScriptFileHandle(h);
  // A package file has no disk stream to write to.
  if (!f || !f->file) return false;
  out = ByteOut{f, handle_write, handle_flush};
  return true;
}

}  // namespace qor::rt
