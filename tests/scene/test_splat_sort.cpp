// Gaussian splat ordering: the order against numpy's stable argsort of the
// view depth (far to near, not-a-number farthest), the hand-over of a sort
// on the pool (one sort per cloud at a time, the order installed by the
// main thread), and a scene change while sorts run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/api/vertexbuffer.h"
#include "scene/splat_sort.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// A buffer frees its arrays in Release, not in its destructor.
struct Released {
  void operator()(CVertexBuffer* vb) const {
    vb->Release();
    delete vb;
  }
};
using Cloud = std::unique_ptr<CVertexBuffer, Released>;

// A cloud of `n` splats whose centres are given; each splat's three
// vertices lie around its centre.
Cloud cloud(const std::vector<CVector>& centres) {
  Cloud vb(new CVertexBuffer());
  const int n = int(centres.size());
  vb->Type = VB_POSITION | VB_COLOR;
  vb->Init(3 * n, 3 * n);
  for (int k = 0; k < n; k++) {
    const CVector& c = centres[size_t(k)];
    vb->SetVertex(3 * k, c.x - 1, c.y, c.z);
    vb->SetVertex(3 * k + 1, c.x + 1, c.y, c.z);
    vb->SetVertex(3 * k + 2, c.x, c.y, c.z);
    vb->SetIndices(k, 3 * k, 3 * k + 1, 3 * k + 2);
  }
  return vb;
}

// The splat of each triangle of the index buffer, in drawing order.
std::vector<uint32_t> drawn_order(const CVertexBuffer& vb) {
  std::vector<uint32_t> out;
  for (int t = 0; 3 * t + 2 < vb.nIndices; t++) out.push_back(vb.Indices[3 * t] / 3);
  return out;
}

TEST(SplatSort, OrderIsNumpysStableArgsortOfTheDepthFarFirst) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  // Centres on a whole-number lattice with a translation and an axis view
  // direction, so both sides compute the same depths exactly; many splats
  // share a depth, and one has none.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-20, 20);
  std::vector<CVector> centres;
  for (int k = 0; k < 500; k++) centres.push_back({float(coord(rng)), float(coord(rng)), float(3 * coord(rng))});
  centres[17].z = NAN;
  std::vector<float> positions;
  for (const CVector& c : centres)
    for (float dx : {-1.0f, 1.0f, 0.0f}) positions.insert(positions.end(), {c.x + dx, c.y, c.z});
  CMatrix world;
  world.Id();
  world.Translation(2, -3, 5);
  const CVector eye{1, 2, -40}, dir{0, 0, 2};
  const std::vector<uint32_t> ours = GaussianSplatOrder(positions.data(), int(centres.size()), eye, dir, world);

  const fs::path in = fs::temp_directory_path() / ("qor_splats_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream f(in);
    for (const CVector& c : centres) f << c.x << " " << c.y << " " << c.z << "\n";
  }
  const std::string py =
      "import numpy as np,sys\n"
      "c=np.loadtxt(sys.argv[1],dtype=np.float64)\n"
      "d=((c+np.array([2,-3,5]))-np.array([1,2,-40]))@np.array([0,0,2.0])\n"
      "d[np.isnan(d)]=np.inf\n"
      "print(' '.join(str(i) for i in np.argsort(-d,kind='stable')))\n";
  const std::string out = qor_test::run_output("/usr/bin/python3 -c \"" + py + "\" " + in.string());
  fs::remove(in);
  std::istringstream s(out);
  std::vector<uint32_t> want;
  for (uint32_t i; s >> i;) want.push_back(i);
  EXPECT_EQ(ours, want);
  EXPECT_EQ(ours.front(), 17u) << "a depth that is not a number sorts as the farthest";
}

TEST(SplatSort, ASortRunsOnThePoolAndTheMainThreadInstallsIt) {
  std::vector<CVector> centres;
  for (int k = 0; k < 64; k++) centres.push_back({0, 0, float(k)});
  auto vb = cloud(centres);
  CMatrix id;
  id.Id();
  ASSERT_TRUE(SortingGaussianSplats(vb.get(), 0, {0, 0, -10}, {0, 0, 1}, id));
  EXPECT_EQ(vb->SortState.load(), -1);
  EXPECT_FALSE(SortingGaussianSplats(vb.get(), 0, {0, 0, -10}, {0, 0, 1}, id)) << "one sort per cloud at a time";
  WaitGaussianSortJobs();
  EXPECT_EQ(drawn_order(*vb).front(), 0u) << "nothing changes before the main thread installs it";
  // A thread waiting for the buffer's sort wakes when the order is installed.
  std::thread waiter([&vb] { vb->WaitSort(-1); });
  UpdateGaussianIndicesAfterSort(vb.get(), nullptr);
  waiter.join();
  EXPECT_EQ(vb->SortState.load(), 0);
  const std::vector<uint32_t> order = drawn_order(*vb);
  ASSERT_EQ(order.size(), 64u);
  for (uint32_t k = 0; k < 64; k++) EXPECT_EQ(order[k], 63 - k);

  // A forgotten sort is dropped: the buffer keeps its order and is free
  // for a new sort.
  ASSERT_TRUE(SortingGaussianSplats(vb.get(), 0, {0, 0, 100}, {0, 0, -1}, id));
  ForgetGaussianSort(vb.get());
  EXPECT_EQ(vb->SortState.load(), 0);
  WaitGaussianSortJobs();
  UpdateGaussianIndicesAfterSort(vb.get(), nullptr);
  EXPECT_EQ(drawn_order(*vb).front(), 63u);
  SortGaussianSplatsNow(vb.get(), {0, 0, 100}, {0, 0, -1}, id);
  EXPECT_EQ(drawn_order(*vb).front(), 0u) << "the synchronous sort installs at once";
}

// Clouds freed right after a scene change: the wait ends every sort first,
// so no job outlives what it was started for.
TEST(SplatSort, ASceneChangeWaitsForTheSortsThatRun) {
  CMatrix id;
  id.Id();
  for (int round = 0; round < 3; round++) {
    std::vector<Cloud> clouds;
    std::mt19937 rng{unsigned(round)};
    std::uniform_real_distribution<float> u(-50, 50);
    for (int c = 0; c < 6; c++) {
      std::vector<CVector> centres;
      for (int k = 0; k < 20000; k++) centres.push_back({u(rng), u(rng), u(rng)});
      clouds.push_back(cloud(centres));
      ASSERT_TRUE(SortingGaussianSplats(clouds.back().get(), c, {0, 0, -100}, {0, 0, 1}, id));
    }
    WaitGaussianSorts();
    EXPECT_EQ(GaussianSortsPending(), 0);
    for (auto& vb : clouds) EXPECT_EQ(vb->SortState.load(), 0);
    clouds.clear();
  }
}

}  // namespace
