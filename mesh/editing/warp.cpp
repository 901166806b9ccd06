// Warps along a closed curve and the curve's length measures.
#include "mesh/editing/warp.h"

#include <algorithm>
#include <vector>

#include "mesh/object3d.h"

namespace {

CVector point(const CVector* points, int count, int i) { return points[i + 1 < count ? i + 1 : 0]; }

// The running sums of the segment lengths, in segment order: sums[i] is the
// length before segment i, sums[count] the whole length. Summed one by one
// as the walk does, so that a search over them finds the walk's segment.
std::vector<float> running_sums(const CVector* points, int count) {
  std::vector<float> sums(size_t(count) + 1, 0.0f);
  float sum = 0.0f;
  for (int i = 0; i < count; i++) {
    sum += (point(points, count, i) - points[i]).Norme();
    sums[size_t(i) + 1] = sum;
  }
  return sums;
}

// The first segment whose running sum is strictly above length x f, -1 for
// none. The sums never decrease, so a binary search finds it.
int segment_at(const std::vector<float>& sums, float f) {
  const float length = sums.back();
  const float target = length * f;
  const auto it = std::upper_bound(sums.begin() + 1, sums.end(), target,
                                   [](float t, float s) { return t < s; });
  return it == sums.end() ? -1 : int(it - sums.begin()) - 1;
}

bool usable(const CVector* points, int count) { return points && count > 0; }

// What the warp needs of one segment: its start point, its unit direction
// with the two base vectors of that direction, and the share of the length
// before it.
struct SegmentFrame {
  CVector start{0, 0, 0}, dir{0, 0, 0}, e0{0, 0, 0}, e1{0, 0, 0};
  float weight = 0;
};

// Segment i's frame; -1 gives the frame of no segment.
SegmentFrame frame_of(const CVector* points, int count, const std::vector<float>& sums, int i) {
  SegmentFrame f;
  if (i >= 0) {
    f.start = points[i];
    f.dir = point(points, count, i) - points[i];
    f.weight = sums.back() > 0 ? sums[size_t(i)] / sums.back() : 0.0f;
  }
  f.dir.Normalise();
  f.e0.Base(f.dir, 0);
  f.e1.Base(f.dir, 1);
  return f;
}

}  // namespace

float getShapinglen(const CVector* points, int count) {
  if (!usable(points, count)) return 0.0f;
  return running_sums(points, count).back();
}

CVector getMiddle(const CVector* points, int count, float f) {
  if (!usable(points, count)) return {0, 0, 0};
  const int i = segment_at(running_sums(points, count), f);
  return i < 0 ? CVector{0, 0, 0} : points[i];
}

CVector getMiddleNext(const CVector* points, int count, float f) {
  if (!usable(points, count)) return {0, 0, 0};
  const int i = segment_at(running_sums(points, count), f);
  return i < 0 ? CVector{0, 0, 0} : point(points, count, i);
}

float getMiddleWeight(const CVector* points, int count, float f) {
  if (!usable(points, count)) return 0.0f;
  const std::vector<float> sums = running_sums(points, count);
  const int i = segment_at(sums, f);
  return i < 0 ? 0.0f : sums[size_t(i)] / sums.back();
}

void TransformWarpObject(CObject3D* o, int axis, const CVector* points, int count) {
  if (!o || axis < 0 || axis > 2) return;
  o->Modified = 1;
  if (!usable(points, count) || o->nVertices <= 0 || !o->Vertices) return;
  const auto coord = [axis](const CVector& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
  float lo = coord(o->Vertices[0].Stok), hi = lo;
  for (int v = 1; v < o->nVertices; v++) {
    const float c = coord(o->Vertices[v].Stok);
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  lo -= SMALLF3;
  hi += SMALLF3;
  const float range = hi - lo;
  CVector centre{0, 0, 0};
  for (int i = 0; i < count; i++) centre += points[i];
  centre = centre * (1.0f / float(count));
  // The frame of each segment, and past them the frame of no segment (the
  // origin to itself: no direction, and the base vectors of a zero vector).
  const std::vector<float> sums = running_sums(points, count);
  std::vector<SegmentFrame> frames(size_t(count) + 1);
  for (int i = 0; i <= count; i++) frames[size_t(i)] = frame_of(points, count, sums, i < count ? i : -1);
  for (int v = 0; v < o->nVertices; v++) {
    CVector& p = o->Vertices[v].Stok;
    const float t = (coord(p) - lo) / range;
    const int seg = segment_at(sums, t);
    const SegmentFrame& f = frames[size_t(seg < 0 ? count : seg)];
    const float s = f.weight * range + lo;
    p = (f.start - centre) + f.e0 * p.x + f.e1 * (p.y - s) + f.dir * p.z;
  }
  o->CalculateNormals(-1);
}

void TransformWarpObjectX(CObject3D* o, const CVector* points, int count) { TransformWarpObject(o, 0, points, count); }
void TransformWarpObjectY(CObject3D* o, const CVector* points, int count) { TransformWarpObject(o, 1, points, count); }
void TransformWarpObjectZ(CObject3D* o, const CVector* points, int count) { TransformWarpObject(o, 2, points, count); }
