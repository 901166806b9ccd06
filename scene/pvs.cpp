// The visibility side files beside a scene file: "<base>.pvs" holds the
// n x n visibility table of the world objects, "<base>.shd" the shadowing
// grid. A file that is short, made for another world-object count or
// larger than its header says is refused and the scene keeps its tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/myfile.h"
#include "foundation/textbuf.h"
#include "scene/classQOR.h"

namespace {

constexpr size_t SIDE_FILE_CAP = (size_t)1 << 31;
constexpr size_t GRID_HEADER = 9 * 4;

// The path without its extension: cut at the last dot of the file name
// (a dot in a folder name or in the first character is kept).
bool base_of(const char* path, char* out, size_t cap) {
  if (!qor::str_copy(out, cap, path)) return false;
  const size_t n = strlen(out);
  for (size_t i = n; i-- > 1;) {
    if (out[i] == '/' || out[i] == '\\') break;
    if (out[i] == '.') {
      out[i] = 0;
      break;
    }
  }
  return true;
}

bool side_name(const char* path, const char* extension, char* out, size_t cap) {
  char base[QOR_NAME_SIZE];
  return base_of(path, base, sizeof base) && qor::str_format(out, cap, "%s.%s", base, extension);
}

bool write_all(FILE* f, const void* p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

bool close_ok(FILE* f, bool ok) { return fclose(f) == 0 && ok; }

}  // namespace

void QOR::FreePVS() {
  free(PvsTable);
  PvsTable = nullptr;
  PvsCount = 0;
  free(ShadowGrid);
  ShadowGrid = nullptr;
  memset(ShadowGridCells, 0, sizeof ShadowGridCells);
}

int QOR::SavePVS(const char* path) {
  char name[QOR_NAME_SIZE];
  if (!path) return -1;
  if (PvsTable) {
    if (!side_name(path, "pvs", name, sizeof name)) return -1;
    FILE* f = fopen(name, "wb");
    if (!f) return -1;
    const int32_t n = PvsCount;
    bool ok = write_all(f, &n, 4) && write_all(f, PvsTable, (size_t)n * (size_t)n);
    if (!close_ok(f, ok)) return -1;
  }
  if (ShadowGrid) {
    if (!side_name(path, "shd", name, sizeof name)) return -1;
    FILE* f = fopen(name, "wb");
    if (!f) return -1;
    const size_t cells = (size_t)ShadowGridCells[0] * ShadowGridCells[1] * ShadowGridCells[2];
    bool ok = write_all(f, ShadowGridCells, 12) && write_all(f, &ShadowGridMin, 12) &&
              write_all(f, &ShadowGridMax, 12) && write_all(f, ShadowGrid, cells);
    if (!close_ok(f, ok)) return -1;
  }
  return 0;
}

bool QOR::LoadPVS(const char* path) {
  PVSError[0] = 0;
  // A package image installed on this thread is the next load's source.
  if (MyFILEBuffer) return false;
  char name[QOR_NAME_SIZE];
  std::vector<uint8_t> pvs, shd;
  if (!path || !side_name(path, "pvs", name, sizeof name) || !qor::read_whole_file(name, pvs, SIDE_FILE_CAP)) {
    qor::str_copy(PVSError, "cannot open the visibility table file");
    return false;
  }
  qor::ByteReader in(pvs.data(), pvs.size());
  const int32_t n = in.get_i32();
  if (in.failed || n < 0 || (uint64_t)pvs.size() != 4 + (uint64_t)n * (uint64_t)n) {
    qor::str_copy(PVSError, "the visibility table file is short or damaged");
    return false;
  }
  if (n != nbWorldObjects) {
    qor::str_format(PVSError, sizeof PVSError, "the visibility table is made for %d world objects, not %d", n,
                    nbWorldObjects);
    return false;
  }
  // A scene without a shadowing grid saves no grid file: it keeps its grid.
  const bool hasGrid = side_name(path, "shd", name, sizeof name) && qor::read_whole_file(name, shd, SIDE_FILE_CAP);
  int32_t cells[3] = {};
  CVector lo{0, 0, 0}, hi{0, 0, 0};
  size_t gridBytes = 0;
  if (hasGrid) {
    qor::ByteReader g(shd.data(), shd.size());
    g.read(cells, sizeof cells);
    g.read(&lo, sizeof lo);
    g.read(&hi, sizeof hi);
    const bool sane = !g.failed && cells[0] >= 0 && cells[1] >= 0 && cells[2] >= 0;
    const uint64_t product = sane ? (uint64_t)cells[0] * (uint64_t)cells[1] * (uint64_t)cells[2] : 0;
    if (!sane || product > SIDE_FILE_CAP || shd.size() != GRID_HEADER + product) {
      qor::str_copy(PVSError, "the shadowing grid file is short or damaged");
      return false;
    }
    gridBytes = (size_t)product;
  }
  uint8_t* table = (uint8_t*)malloc(n ? (size_t)n * n : 1);
  uint8_t* grid = hasGrid ? (uint8_t*)malloc(gridBytes ? gridBytes : 1) : nullptr;
  if (!table || (hasGrid && !grid)) {
    free(table);
    free(grid);
    qor::str_copy(PVSError, "no memory for the visibility tables");
    return false;
  }
  memcpy(table, pvs.data() + 4, (size_t)n * n);
  free(PvsTable);
  PvsTable = table;
  PvsCount = n;
  if (hasGrid) {
    memcpy(grid, shd.data() + GRID_HEADER, gridBytes);
    free(ShadowGrid);
    ShadowGrid = grid;
    memcpy(ShadowGridCells, cells, sizeof cells);
    ShadowGridMin = lo;
    ShadowGridMax = hi;
  }
  return true;
}
