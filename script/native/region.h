#pragma once
// The executable region of one function's native code. The bytes are copied
// into a private anonymous mapping while it is readable and writable, then
// the mapping becomes readable and executable: no mapping is ever writable
// and executable at once. When the mapping or the change of protection
// fails, or a cap would be passed, the function stays on the bytecode and
// the log gets one line per process.
#include <cstddef>
#include <cstdint>

#include "script/compiler/program.h"

constexpr size_t NATIVE_FUNCTION_CAP = size_t{8} << 20;   // bytes of one function's region
constexpr size_t NATIVE_PROCESS_CAP = size_t{256} << 20;  // bytes of all regions together

// The system calls the regions go through; tests replace them to fail.
struct NativeMapHooks {
  void* (*map)(size_t bytes);                    // readable and writable, null on failure
  int (*protect_exec)(void* at, size_t bytes);   // readable and executable, 0 on success
  int (*unmap)(void* at, size_t bytes);
};
extern NativeMapHooks native_map_hooks;
void NativeMapHooksReset();

// Forgets that the message was written, so a test sees it again.
void NativeMessageReset();

// One function's pieces placed end to end in a new region recorded in the
// function (code_region, code_size, code_used). entries[k] receives the
// address of piece k. False, with nothing mapped, when native code is
// unavailable for it.
bool NativeRegionCreate(Fonction* f, const uint8_t* const* pieces, const int* lengths, int count,
                        const uint8_t** entries);
// Unmaps the function's region.
void NativeRegionRelease(Fonction* f);
// A region of its own for `length` bytes of code copied in (a function's
// whole-function code), counted against the same caps; null when native
// code is unavailable for it. Unmapped with the same length.
void* NativeRegionMapRaw(const uint8_t* bytes, size_t length);
void NativeRegionUnmapRaw(void* region, size_t length);
// Installs the machine code of slim functions' whole-function code.
void NativeWholeInstall();
// Whether f runs as one routine of machine code through the float or the
// int entry point.
bool NativeWholeCode(const Fonction* f, bool as_float);
// Bytes of all regions now mapped.
size_t NativeRegionTotal();

// Installs the native generation of assignments, the placing of a
// function's routines and the release of regions into the compiler's
// back-end table.
void ScriptNativeInstall();
