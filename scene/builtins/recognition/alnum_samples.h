#pragma once
// The handwritten samples of the alphanumeric recogniser: kAlnumSets
// hands of the kAlnumSymbols symbols of kAlnumAlphabet, each sample a
// run of segments (x1, y1, x2, y2) normalised to 0..1 by the larger
// side of its box, y down; kAlnumLengths gives the runs' lengths in
// order (set by set, symbol by symbol).
#include <cstdint>

constexpr int kAlnumSets = 13;
constexpr int kAlnumSymbols = 73;
constexpr int kAlnumSegmentCount = 12990;
constexpr char kAlnumAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,.;:?!+-/*=";

extern const int16_t kAlnumLengths[kAlnumSets * kAlnumSymbols];
extern const float kAlnumSegments[kAlnumSegmentCount][4];
