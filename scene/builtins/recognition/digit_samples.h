#pragma once
// The digit drawings the pattern rows load as patterns 0 to 71: each the
// digit it stands for and its segments (x1, y1, x2, y2), normalised to 0..1
// by the larger side of its box.

constexpr int kDigitSampleCount = 72;

struct DigitSample {
  int value;
  int count;
  const float (*vects)[4];
};

extern const DigitSample kDigitSamples[kDigitSampleCount];
