#pragma once
// The voxel volume store of the volume built-ins: 32 cubes of bytes with
// their world boxes, the working volume that meshing reads, the iso level,
// the blend table and 64 banks of copies. Process-wide: scenes come and go,
// the store stays.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths.h"

constexpr int VOLUM_COUNT = 32;
constexpr int VOLUM_BANKS = 64;
// Sides above this would pass a 128 MB cube; the files refuse them too.
constexpr int32_t VOLUM_MAX_SIDE = 512;
constexpr int VOLUM_BLEND_SIZE = 256 * 256;

struct ErlVolume {
  int32_t side = 0;  // 0: empty
  CVector min{0, 0, 0};
  CVector max{0, 0, 0};
  std::vector<uint8_t> data;  // side^3 bytes, x fastest, then y, then z
  uint8_t& at(int x, int y, int z) { return data[size_t(x) + size_t(side) * (size_t(y) + size_t(side) * size_t(z))]; }
  void Release() {
    side = 0;
    std::vector<uint8_t>().swap(data);
  }
};

struct ErlBank {
  ErlVolume volumes[VOLUM_COUNT];
  std::vector<uint8_t> working;
  std::vector<uint8_t> blend;
  int32_t workingSide = -1;
  float isoLevel = 15.1f;
};

struct VolumeStore {
  ErlVolume erls[VOLUM_COUNT];
  std::vector<uint8_t> working;  // buferls: what the polygoniser reads
  int32_t volum_start = -1;      // the working side; -1 none set
  float VOLUM_EQ = 15.1f;
  std::vector<uint8_t> interpol = std::vector<uint8_t>(VOLUM_BLEND_SIZE, 0);
  std::unique_ptr<ErlBank> banks[VOLUM_BANKS];  // null: never stored

  ErlVolume* volume(int n) { return n >= 0 && n < VOLUM_COUNT ? &erls[n] : nullptr; }
  // A volume with a store.
  ErlVolume* filled(int n) {
    ErlVolume* v = volume(n);
    return v && v->side > 0 ? v : nullptr;
  }
  // Releases the 32 stores and the working volume; no working side.
  void ReleaseAll();
};

VolumeStore& Volumes();

// The filtered copy of a cube of side n: a 7 x 7 x 7 window of weights
// sqrt(max(0, 1 - d / 3)) (5 at the centre), cut at the borders, the sum
// divided by the full weight and truncated. Empty for n < 1.
std::vector<uint8_t> SmoothVolum(int n, const uint8_t* src);
// The full weight of the window (about 52.55).
double SmoothWeight();

// Fills the blend table: entry (i, j) = int(j * (i / 255)^power) in single
// precision.
void FillBlendTable(std::vector<uint8_t>& table, int power);
// The blend of two volumes of one side at position t (0..255) through the
// table: equal voxels stay, others are the smaller plus the table's part
// of their difference (row t towards b's larger value, 255 - t towards a's).
void BlendVolumes(const ErlVolume& a, const ErlVolume& b, int t, const std::vector<uint8_t>& table,
                  std::vector<uint8_t>& out);
// Releases the mesh, the vertex buffer and, with placement, resets the
// placement of the volume mesh (volume_mesh.cpp).
void ReleaseVolumeMesh(bool placement);
