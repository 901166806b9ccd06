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

// The four shape codes of a symbol, in this order: pen lifts and where its
// loops lie (grossomodo), probe crossings (inter), the zones its free ends
// reach (inter2), loops and sharp self-crossings (inter3). The normalised
// copy goes into lines. False, nothing written, for no segments, more than
// kMaxSegments, or a symbol with no extent.
struct ShapeCodes {
  int32_t grossomodo = 0, inter = 0, inter2 = 0, inter3 = 0;
};
constexpr int32_t kMaxCrossingPoints = 1024;
bool SymbolCodes(const CVector* starts, const CVector* ends, int32_t n, ShapeCodes& codes, Segment* lines);

// The two principal axes of the symbol's points in the xy plane: axis1 the
// one within 45 degrees of +x, axis2 within 45 degrees of +y; (1, 0, 0) and
// (0, 1, 0) for no segments or equal variances.
void Orientation2D(const CVector* starts, const CVector* ends, int32_t n, CVector& axis1, CVector& axis2);

}  // namespace qor::strokes
