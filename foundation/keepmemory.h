#pragma once
// Allocator tuning for drawing programs. The GL driver's software rasteriser
// allocates its binning memory per scene and frees it once the scene is
// drawn. With the C library's default thresholds that memory goes back to
// the system after each scene and the next one faults it in again page by
// page, which costs several times the drawing itself (and whether it happens
// depends on what else the process freed before). Freed memory stays in the
// process instead: up to 64 MB at the top of the heap, and blocks under 32 MB
// come from the heap rather than a fresh mapping.
//
// This tunes the whole process, so only a program's own start-up calls it
// (the player, and the benchmarks that measure the player's drawing), never
// a library.
#ifdef __GLIBC__
#include <malloc.h>
#endif

inline void KeepFreedMemoryInProcess() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
