// The visibility side files of a scene: the first byte gives the scene's
// world-object count (bits 1-7) and whether a shadowing grid file is there
// (bit 0); the next two bytes, little-endian, the length of the visibility
// table file; then that file and the grid file. A load that succeeds leaves
// a table of exactly count x count bytes and a grid of its cells' bytes; a
// refused one says why and leaves the tables as they were.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_files.h"
#include "scene/classQOR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QOR* scene = new QOR();
  if (size < 3) return 0;
  const int count = data[0] >> 1;
  const bool grid = data[0] & 1;
  size_t pvs = size_t(data[1]) | size_t(data[2]) << 8;
  if (pvs > size - 3) pvs = size - 3;
  const std::string table = fuzz::write_file("scene.pvs", data + 3, pvs);
  const std::string cells = grid ? fuzz::write_file("scene.shd", data + 3 + pvs, size - 3 - pvs) : "";
  scene->nbWorldObjects = count;
  const uint8_t* oldTable = scene->PvsTable;
  const uint8_t* oldGrid = scene->ShadowGrid;
  const std::string path = fuzz::scratch_dir() + "/scene.qor";
  if (scene->LoadPVS(path.c_str())) {
    if (scene->PvsCount != count || !scene->PvsTable || scene->PVSError[0]) abort();
    // The sanitizer checks that the whole table lies in its allocation.
    volatile uint8_t last = count ? scene->PvsTable[size_t(count) * count - 1] : 0;
    (void)last;
    if (grid) {
      const size_t bytes = size_t(scene->ShadowGridCells[0]) * scene->ShadowGridCells[1] * scene->ShadowGridCells[2];
      if (!scene->ShadowGrid) abort();
      volatile uint8_t end = bytes ? scene->ShadowGrid[bytes - 1] : 0;
      (void)end;
    } else if (scene->ShadowGrid != oldGrid) {
      abort();
    }
  } else if (!scene->PVSError[0] || scene->PvsTable != oldTable || scene->ShadowGrid != oldGrid) {
    abort();
  }
  fuzz::remove_file(table);
  if (grid) fuzz::remove_file(cells);
  return 0;
}
