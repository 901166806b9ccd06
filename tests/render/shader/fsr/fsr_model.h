#pragma once
// The FSR helper texts compiled as C++ member functions of a pixel shader
// model (fsr_texts.inc is written at build time from the translator's texts).
#include "msl_model.h"

#define FSR_SOURCE0 source0
#define FSR_SOURCE1 source1

struct PixelShaderModel {
  texture2d<float> source0, source1;
  sampler s0{true}, s1{false};
  float4 SIZETEX, SIZEDEST, SIZEDEST0, SIZEDEST1;
#include "fsr_texts.inc"
};

#undef FSR_SOURCE0
#undef FSR_SOURCE1
