#pragma once
// Descriptors of drawings made of straight segments: an 8-bin histogram of
// how many times fixed pseudo-random test lines cross the normalised
// drawing (over eleven rotations of -5 to +5 degrees), the score of one
// histogram against another, the segment crossing test and the count of a
// drawing's self-crossings.
#include <cstdint>

#include "foundation/maths.h"

namespace qor::strokes {

constexpr int32_t kMaxSegments = 256;
constexpr int32_t kBins = 8;
// Eleven samples per test line: more than this many test lines could pass
// the 16-bit bins.
constexpr int32_t kMaxTestLines = 32767 / 11;

struct Segment {
  CVector start, end;
};

// Whether probe a->b crosses segment c->d strictly inside both (the
// parameter margins are SMALLF2); the crossing point's x and y go into
// *at (its z is left) when they do.
bool Crossing(const CVector& a, const CVector& b, const CVector& c, const CVector& d, CVector* at);

// Histogram of n segments with nrand test lines. The normalised copy of the
// drawing goes into lines (kMaxSegments entries). False, nothing written,
// for n past kMaxSegments, nrand outside 0 .. kMaxTestLines, or a drawing
// whose box has no width or height to normalise by.
bool Histogram(const CVector* starts, const CVector* ends, int32_t n, int32_t nrand, bool proportional,
               int32_t bins[kBins], Segment* lines);

// 1000 x the weighted sum of the squared bin differences over the first
// histogram's total; false when that total is 0.
bool Score(const int32_t h[kBins], const int16_t s[kBins], float& score);

// Pairs i < j of the n segments that cross (segment i as probe).
int32_t SelfCrossings(const CVector* starts, const CVector* ends, int32_t n);

}  // namespace qor::strokes
