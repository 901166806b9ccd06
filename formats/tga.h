#pragma once
// Truevision TGA: raw and run-length true colour, grey and colour-mapped
// images read; uncompressed true colour written.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/image.h"

// Byte order of TGA_Store*/TGA_Get*: 0 native (little-endian), 1 reversed.
extern int TGA_TYPE_READWRITE;
void TGA_SetNativeReadWrite();
void TGA_SetNonNativeReadWrite();
void TGA_StoreInt(uint32_t v, FILE* f);
void TGA_StoreWord(uint16_t v, FILE* f);
uint32_t TGA_GetInt(FILE* f);
int16_t TGA_GetWord(FILE* f);

// Result codes of the loader.
enum {
  IMG_OK = 1,
  IMG_ERR_NO_FILE = 2,
  IMG_ERR_MEM_FAIL = 4,
  IMG_ERR_BAD_FORMAT = 8,
  IMG_ERR_UNSUPPORTED = 64,
};

// Loads a TGA and leaves its pixels bottom row first, left to right,
// whatever order the file stores them in (descriptor bits 4 and 5).
class TGAImg {
 public:
  TGAImg() = default;
  ~TGAImg();
  TGAImg(const TGAImg&) = delete;
  TGAImg& operator=(const TGAImg&) = delete;

  int Load(const char* path);
  int LoadFromMem(const void* data, size_t length);
  int ReadHeader();
  int LoadRawData();
  int LoadTgaRLEData();
  int LoadTgaPalette();
  void BGRtoRGB();
  void FlipImg();
  void MirrorImg();

  int GetBPP() const { return bpp; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  unsigned char* GetImg() const { return img; }
  unsigned char* GetPalette() const { return palette; }
  int GetImageType() const { return imageType; }

  int16_t width = 0, height = 0, bpp = 0;
  int64_t imageSize = 0;
  uint8_t imageType = 0;
  unsigned char* img = nullptr;
  unsigned char* palette = nullptr;
  unsigned char* fileData = nullptr;
  size_t fileSize = 0;

 private:
  int Unpack();
  size_t DataStart() const;
};

// Reads a TGA into a top-down record: RGBA (alpha 1 for 32-bit pixels) or
// grey. 0 when read; -1 with an empty record (no pixels, size 0) otherwise,
// the reason in IMAGE_Error().
int READ_TGA(const char* path, IMAGE_DATAS* image, char unused);
int READ_TGA_FROM_MEM(const void* data, size_t length, IMAGE_DATAS* image, char unused);

// Writes an uncompressed TGA: 32-bit with alpha, else 24-bit, bottom-up rows
// (descriptor 8 or 0). 0 when written, -1 otherwise.
int SAVE_TGA(const char* path, const IMAGE_DATAS* image);

// Resamples an RGBA record to a square of the larger (flag != 0) or smaller
// side. Converts an RGBA record to grey from component k (0..3) or, for k = 4,
// the luminance. Both return 0, or -1 with the record unchanged.
int CNV_SQUARED(IMAGE_DATAS* image, int larger);
int CNV_COMPONENT(IMAGE_DATAS* image, int k);
