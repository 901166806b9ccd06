#pragma once
// Operations on raw pixel buffers (RGBA: 4 bytes per pixel; grey: 1 byte),
// rows top-down, no padding.
#include <cstdint>

// Edge-adaptive upscaling followed by contrast-adaptive sharpening (the
// published FSR 1 passes EASU and RCAS, sharpness 0.1 stops). Each returns a
// new malloc'd buffer, or null when a size is unusable or memory runs out.
unsigned char* FSRUpscaleRGBA2x(const unsigned char* src, int w, int h);
unsigned char* FSRUpscaleRGBA(const unsigned char* src, int w, int h, int W, int H);
unsigned char* FSRUpscaleBUMP2x(const unsigned char* src, int w, int h);

// The pass state: RCAS constant, EASU constants, and the buffer sampled.
struct FSR {
  float rcasCon[4] = {0, 0, 0, 0};
  float con0[4] = {0, 0, 0, 0}, con1[4] = {0, 0, 0, 0}, con2[4] = {0, 0, 0, 0}, con3[4] = {0, 0, 0, 0};
  const unsigned char* src = nullptr;
  int width = 0;
  int height = 0;

  void EasuCon(float inW, float inH, float outW, float outH);
  void RcasCon(float sharpness);
  // One output pixel of each pass, four channels in 0..1.
  void FsrEasuF(float out[4], int x, int y) const;
  void FsrRcasF(float out[4], int x, int y) const;
};

// Smooths a grey buffer in place with a 3 x 3 or a 7 x 7 kernel; cells
// outside the image are left out of the sums and the weights.
void BumpMapSmooth(unsigned char* grey, int w, int h);
void BumpMapBigSmooth(unsigned char* grey, int w, int h);

// A new malloc'd RGBA buffer whose RGB come from at most maxColors colours
// picked from the image; A is copied. Null when a size is unusable.
unsigned char* MinimalColors(const unsigned char* rgba, int w, int h, int maxColors);
