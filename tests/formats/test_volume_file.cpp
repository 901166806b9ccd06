// Volume files of the three layouts: column sizes, runs, the clamp of the
// side value, and every refusal (short files, sides, long columns, runs
// past the side) with the output untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/volume_file.h"

namespace {

using qor::volume_file::Version;

struct Writer {
  std::vector<uint8_t> b;
  template <class T>
  void put(T v) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
  }
};

// A file of side s whose column (x, y) holds columns(x, y).
template <class F>
std::vector<uint8_t> File(const char* magic, int32_t side, F columns) {
  Writer w;
  w.b.assign(magic, magic + 13);
  w.put<int32_t>(side);
  for (float f : {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f}) w.put<float>(f);
  const Version v = qor::volume_file::VersionOf(w.b.data());
  for (int x = 0; x < side; x++)
    for (int y = 0; y < side; y++) {
      std::vector<uint16_t> values = columns(x, y);
      w.put<uint16_t>(uint16_t(values.size()));
      for (size_t i = 0; i < values.size(); i++) {
        w.put<uint16_t>(values[i]);
        if (v != Version::Compact) w.put<uint16_t>(0);
        if (v == Version::V10 && i == 0) w.put<uint8_t>(0);
      }
    }
  return w.b;
}

const char* kMagics[] = {"ERLv1.0(c)RTQ", "ERLv1.2(c)RTQ", "ERLv1.2(c)RTR"};

}  // namespace

TEST(VolumeFile, ColumnSizesOfTheThreeLayouts) {
  // One column of count 3: 15, 14 and 8 bytes.
  const size_t sizes[] = {15, 14, 8};
  const Version versions[] = {Version::V10, Version::V12, Version::Compact};
  for (int k = 0; k < 3; k++) {
    std::vector<uint8_t> f = File(kMagics[k], 1, [](int, int) { return std::vector<uint16_t>{0, 1, 0}; });
    EXPECT_EQ(f.size(), qor::volume_file::HEADER_SIZE + sizes[k]) << k;
    qor::volume_file::Volume v;
    ASSERT_TRUE(qor::volume_file::Read(f.data(), f.size(), v)) << k;
    EXPECT_EQ(v.version, versions[k]);
    EXPECT_EQ(v.side, 1);
    EXPECT_FLOAT_EQ(v.min[2], -3);
    EXPECT_FLOAT_EQ(v.max[1], 2);
    // The run (0, 1) clamps its end to 0: nothing filled; the odd third value is ignored.
    EXPECT_EQ(v.grid[0], 0);
  }
}

TEST(VolumeFile, RunsFillTheirColumnWithAnExclusiveEnd) {
  const int s = 8;
  for (const char* magic : kMagics) {
    std::vector<uint8_t> f = File(magic, s, [](int x, int y) {
      if (x == 1 && y == 2) return std::vector<uint16_t>{2, 5};
      if (x == 3 && y == 3) return std::vector<uint16_t>{0, 8};  // the side: up to s - 2
      if (x == 4 && y == 0) return std::vector<uint16_t>{3, 3, 5, 2};  // nothing
      return std::vector<uint16_t>{};
    });
    qor::volume_file::Volume v;
    ASSERT_TRUE(qor::volume_file::Read(f.data(), f.size(), v)) << magic;
    auto at = [&](int x, int y, int z) { return v.grid[size_t(x + s * (y + s * z))]; };
    int filled = 0;
    for (uint8_t b : v.grid) filled += b == 255;
    EXPECT_EQ(filled, 3 + 7) << magic;
    for (int z = 0; z < s; z++) {
      EXPECT_EQ(at(1, 2, z), z >= 2 && z < 5 ? 255 : 0) << z;
      EXPECT_EQ(at(3, 3, z), z < 7 ? 255 : 0) << z;
    }
  }
}

TEST(VolumeFile, RefusalsLeaveTheOutputAlone) {
  const auto empty = [](int, int) { return std::vector<uint16_t>{}; };
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(File(kMagics[1], 0, empty));    // side 0
  bad.push_back(File(kMagics[1], -4, empty));   // negative side
  std::vector<uint8_t> big = File(kMagics[1], 1, empty);
  int32_t side = 513;
  std::memcpy(big.data() + 13, &side, 4);       // above 512
  bad.push_back(big);
  std::vector<uint8_t> shortFile = File(kMagics[2], 4, [](int, int) { return std::vector<uint16_t>{1, 3}; });
  shortFile.pop_back();                         // the last value cut
  bad.push_back(shortFile);
  bad.push_back(std::vector<uint8_t>(shortFile.begin(), shortFile.begin() + 30));  // inside the header
  bad.push_back(File(kMagics[0], 2, [](int x, int y) {
    return x == 1 && y == 1 ? std::vector<uint16_t>(2049, 0) : std::vector<uint16_t>{};
  }));                                          // a column of 2049 values
  bad.push_back(File(kMagics[1], 4, [](int, int) { return std::vector<uint16_t>{1, 5}; }));  // past the side
  for (size_t k = 0; k < bad.size(); k++) {
    qor::volume_file::Volume v;
    v.side = 77;
    std::string why;
    EXPECT_FALSE(qor::volume_file::Read(bad[k].data(), bad[k].size(), v, &why)) << k;
    EXPECT_FALSE(why.empty()) << k;
    EXPECT_EQ(v.side, 77) << k;
    EXPECT_TRUE(v.grid.empty()) << k;
  }
  // A column of exactly 2048 values is taken.
  std::vector<uint8_t> most = File(kMagics[2], 1, [](int, int) { return std::vector<uint16_t>(2048, 0); });
  qor::volume_file::Volume v;
  EXPECT_TRUE(qor::volume_file::Read(most.data(), most.size(), v));
}
