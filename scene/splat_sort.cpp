// Gaussian splat ordering on the process pool. The main thread copies a
// cloud's triangles and positions into the job, so the job touches no
// buffer; its order waits in a result that only the main thread installs,
// and only the main thread begins and ends a buffer's sort, so whatever
// waits in the buffer's WaitSort is woken when it ends.
#include "scene/splat_sort.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "foundation/jobs.h"
#include "render/api/vertexbuffer.h"

namespace {

struct Result {
  std::atomic<int> done{0};
  std::vector<uint32_t> indices;  // the permuted index buffer
};

struct Pending {
  CVertexBuffer* vb;
  std::shared_ptr<Result> result;
};

// Main thread only: the sorts started and not yet installed or dropped.
std::vector<Pending>& pending() {
  static std::vector<Pending> p;
  return p;
}

qor::JobGroup& sorts() {
  static qor::JobGroup group;
  return group;
}

// The triangles of `indices` permuted into the order of their centres.
std::vector<uint32_t> permuted(const std::vector<uint32_t>& indices, const std::vector<float>& positions,
                               const CVector& eye, const CVector& dir, const CMatrix& world) {
  const int count = int(indices.size() / 3);
  std::vector<float> centres(size_t(count) * 9);
  const size_t nv = positions.size() / 3;
  for (int t = 0; t < count; t++)
    for (int c = 0; c < 3; c++) {
      const uint32_t v = indices[size_t(3 * t + c)];
      for (int a = 0; a < 3; a++) centres[size_t(9 * t + 3 * c + a)] = v < nv ? positions[3 * v + size_t(a)] : 0.0f;
    }
  const std::vector<uint32_t> order = GaussianSplatOrder(centres.data(), count, eye, dir, world);
  std::vector<uint32_t> out(indices.size());
  for (int k = 0; k < count; k++)
    for (int c = 0; c < 3; c++) out[size_t(3 * k + c)] = indices[size_t(3 * order[size_t(k)] + c)];
  return out;
}

bool snapshot(const CVertexBuffer* vb, std::vector<uint32_t>& indices, std::vector<float>& positions) {
  if (!vb || !vb->Indices || !vb->Positions || vb->nIndices < 3 || vb->nVertices <= 0) return false;
  const int n = vb->nIndices - vb->nIndices % 3;
  indices.assign(vb->Indices, vb->Indices + n);
  positions.assign(vb->Positions, vb->Positions + size_t(vb->nVertices) * 3);
  return true;
}

void install(CVertexBuffer* vb, const std::vector<uint32_t>& indices) {
  if (int(indices.size()) > vb->nIndices || !vb->Indices) return;
  std::memcpy(vb->Indices, indices.data(), indices.size() * sizeof(uint32_t));
  vb->UnlockIndices();
}

}  // namespace

std::vector<uint32_t> GaussianSplatOrder(const float* positions, int count, const CVector& eye, const CVector& dir,
                                         const CMatrix& world) {
  std::vector<float> depth(size_t(count > 0 ? count : 0));
  for (int k = 0; k < count; k++) {
    const float* p = positions + size_t(9) * size_t(k);
    const CVector c{(p[0] + p[3] + p[6]) / 3.0f, (p[1] + p[4] + p[7]) / 3.0f, (p[2] + p[5] + p[8]) / 3.0f};
    const CVector w = c * world - eye;
    const float d = w.x * dir.x + w.y * dir.y + w.z * dir.z;
    depth[size_t(k)] = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
  }
  std::vector<uint32_t> order(depth.size());
  for (size_t k = 0; k < order.size(); k++) order[k] = uint32_t(k);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return depth[a] > depth[b]; });
  return order;
}

bool SortingGaussianSplats(CVertexBuffer* vb, int, const CVector& eye, const CVector& dir, const CMatrix& world) {
  if (!vb || vb->SortState.load() != 0) return false;
  auto indices = std::make_shared<std::vector<uint32_t>>();
  auto positions = std::make_shared<std::vector<float>>();
  if (!snapshot(vb, *indices, *positions)) return false;
  auto result = std::make_shared<Result>();
  vb->BeginSort(&sorts());
  pending().push_back({vb, result});
  sorts().run([indices, positions, result, eye, dir, world] {
    result->indices = permuted(*indices, *positions, eye, dir, world);
    result->done.store(1, std::memory_order_release);
    return 0;
  });
  return true;
}

void SortGaussianSplatsNow(CVertexBuffer* vb, const CVector& eye, const CVector& dir, const CMatrix& world) {
  std::vector<uint32_t> indices;
  std::vector<float> positions;
  if (!snapshot(vb, indices, positions)) return;
  ForgetGaussianSort(vb);
  install(vb, permuted(indices, positions, eye, dir, world));
}

void UpdateGaussianIndicesAfterSort(CVertexBuffer* vb, CObject3D*) {
  std::vector<Pending>& p = pending();
  for (size_t i = 0; i < p.size(); i++) {
    if (p[i].vb != vb || p[i].result->done.load(std::memory_order_acquire) != 1) continue;
    install(vb, p[i].result->indices);
    vb->EndSort(0);
    p.erase(p.begin() + long(i));
    return;
  }
}

void ForgetGaussianSort(CVertexBuffer* vb) {
  std::vector<Pending>& p = pending();
  for (size_t i = 0; i < p.size();) {
    if (p[i].vb == vb) {
      p.erase(p.begin() + long(i));
    } else {
      i++;
    }
  }
  if (vb) vb->EndSort(0);
}

void WaitGaussianSortJobs() { sorts().wait(); }

void WaitGaussianSorts() {
  sorts().wait();
  for (Pending& e : pending()) e.vb->EndSort(0);
  pending().clear();
}

int GaussianSortsPending() { return sorts().pending(); }
