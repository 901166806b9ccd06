#pragma once
// Procedural textures from a small text script: up to four grey channels
// (wood rings, noise, rain streaks, products, sums, blurs), eight colour
// gradients, and regions of a mask painted through a gradient with drop
// shadows and bevels. A script file names a grey mask image, loaded as the
// first channel.
#include <cstdint>

#include "formats/image.h"

constexpr int TEXGEN_CHANNELS = 4;
constexpr int TEXGEN_GRADIENTS = 8;
constexpr int TEXGEN_SCRIPT_SIZE = 10000;  // a script file keeps 9,999 characters
constexpr int TEXGEN_MAX_SIDE = 4096;      // FORMAT sides above this are refused
constexpr int TEXGEN_PATH_SIZE = 1024;
// A script's work budget: this many operations (a pixel or a gradient entry
// visited once) for every pixel of its image, plus room for the gradient
// commands, which do not depend on the image. A script past it stops at the
// line that would pass it, with the reason in `error`.
constexpr int64_t TEXGEN_WORK_PER_PIXEL = 10000;
constexpr int64_t TEXGEN_WORK_FIXED = int64_t(1) << 20;
constexpr int TEXGEN_ERROR_SIZE = 160;

class CTextureGeneration {
 public:
  uint8_t* pixels = nullptr;  // width x height RGBA, made by FORMAT
  int width = 0;
  int height = 0;
  IMAGE_DATAS mask;
  char maskName[TEXGEN_PATH_SIZE] = {};
  char error[TEXGEN_ERROR_SIZE] = {};  // why the last run stopped early; empty when it ran to its end

  CTextureGeneration() = default;
  ~CTextureGeneration();
  CTextureGeneration(const CTextureGeneration&) = delete;
  CTextureGeneration& operator=(const CTextureGeneration&) = delete;

  // Reads a script file and runs it with the mask as channel 1; the script
  // text (malloc'd, the caller frees it), or null when the file does not open.
  char* loadScript(const char* path);
  // Runs a script. c1 .. c4, when given, are the channels 1 to 4 and must
  // hold the FORMAT size; null channels are allocated.
  void readScript(char* script, char* c1, char* c2, char* c3, char* c4);
  // The wrapped 1 2 1 / 2 3 2 / 1 2 1 mean (integer division by 15).
  static void smooth(uint8_t* buffer, int width, int height);
  char* getMaskName() { return maskName; }
  IMAGE_DATAS* getMask() { return &mask; }

 private:
  void run(const char* script, uint8_t* const given[TEXGEN_CHANNELS], int givenWidth, int givenHeight);
};
