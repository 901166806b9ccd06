#pragma once
// PNG reader and writers for the subset the engine uses: 8-bit samples,
// grey (0), RGB (2), palette (3) and RGBA (6), not interlaced.
#include <cstddef>

#include "formats/image.h"

// Opacity given to RGB pixels by alpha modes 1, 6 and 7 (low 8 bits used).
extern int PNG_Opacity;
// Lower threshold of alpha mode 2 in READ_PNG.
extern float PNG_valueofbeefsteack;

extern const unsigned int crc_table[256];
extern int crc_table_computed;

// The IHDR data as stored, then the width in host order.
struct HEADER {
  unsigned char ihdr[13];
  int width;
};

// Readers. Alpha modes for RGB images: 0 opaque, 1 near-black transparent,
// 2 luminance ramp, 3/4/5 fixed 128/70/150, 6 opacity, 7 magenta key; 88 in
// READ_PNG keeps the indices of a palette image. Result 0 when read; -1 when
// not, with the reason in IMAGE_Error(): a file that does not open leaves the
// record untouched, a side above IMAGE_MAX_SIDE (or too many pixels) gives an
// 8 x 8 white image with alpha 1, anything else a 16 x 16 image of zeros.
int READ_PNG(const char* path, IMAGE_DATAS* image, signed char mode);
int _READ_PNG_FROM_MEM(const void* data, size_t size, IMAGE_DATAS* image, signed char mode, int opacity);
int READ_PNG_FROM_MEM(const void* data, size_t size, IMAGE_DATAS* image, signed char mode);
// 1 when the data is an RGBA PNG (IHDR colour type 6), else 0.
int ALPHA_READ_PNG_FROM_MEM(const void* data, size_t size, IMAGE_DATAS* image, int unused);

// CRC-32 of the PNG chunks.
void make_crc_table();
unsigned int update_crc(unsigned int crc, const unsigned char* buf, int len);
unsigned int crc(const unsigned char* name, const unsigned char* buf, int len);

unsigned int PAETH(unsigned int a, unsigned int b, unsigned int c);

// Reconstruct row r of recon from row r of packed and row r-1 of recon; both
// hold width x bpp bytes per row (3 for Filter*, 4 for AFilter*, 1 for
// gFilter*). packed and recon may be the same buffer.
#define QOR_PNG_ROW_FILTER(name) void name(int row, unsigned char* packed, unsigned char* recon, HEADER* header)
QOR_PNG_ROW_FILTER(FilterNONE);
QOR_PNG_ROW_FILTER(FilterSUB);
QOR_PNG_ROW_FILTER(FilterUP);
QOR_PNG_ROW_FILTER(FilterAVERAGE);
QOR_PNG_ROW_FILTER(FilterPAETH);
QOR_PNG_ROW_FILTER(AFilterNONE);
QOR_PNG_ROW_FILTER(AFilterSUB);
QOR_PNG_ROW_FILTER(AFilterUP);
QOR_PNG_ROW_FILTER(AFilterAVERAGE);
QOR_PNG_ROW_FILTER(AFilterPAETH);
QOR_PNG_ROW_FILTER(gFilterNONE);
QOR_PNG_ROW_FILTER(gFilterSUB);
QOR_PNG_ROW_FILTER(gFilterUP);
QOR_PNG_ROW_FILTER(gFilterAVERAGE);
QOR_PNG_ROW_FILTER(gFilterPAETH);
#undef QOR_PNG_ROW_FILTER

// Writers: the signature, IHDR, one IDAT (zlib level 2) and IEND; one filter
// type (0 None, 1 Sub, 2 Up, 3 Average) for every row. Result 0 when done,
// -1 (reason in IMAGE_Error()) when the record is unusable, the filter type
// unknown, the file cannot be written or the output does not fit.
//   SAVE_PNG: grey records as grey, records with alpha as RGBA (filter 0),
//   others as RGB with the given filter. QUICKSAVE_PNG: always RGB.
int SAVE_PNG(const char* path, const IMAGE_DATAS* image, int type);
int QUICKSAVE_PNG(const char* path, const IMAGE_DATAS* image, int type);
// Build the PNG in out (capacity bytes) and store its length in *size.
// PNG_EncodeBound gives a capacity that always suffices.
int COMPRESS_PNG(const IMAGE_DATAS* image, int type, unsigned char* out, size_t capacity, int* size);
int COMPRESS_PNG_ALPHA(const IMAGE_DATAS* image, int type, unsigned char* out, size_t capacity, int* size);
int COMPRESS_PNG_GRAYSCALE(const IMAGE_DATAS* image, int unused, unsigned char* out, size_t capacity, int* size);
size_t PNG_EncodeBound(int width, int height, int bytesPerPixel);

// Average of the 2 x 2 pixels from (x, y) of an RGBA record (edges repeat).
void BILINEAR(const IMAGE_DATAS* image, int x, int y, int& r, int& g, int& b, int& a);

unsigned int B00(const unsigned char* p);  // 4 bytes big-endian
unsigned int ib(unsigned int v);           // bytes reversed
int _i_abs(int v);
inline int absl(int v) { return _i_abs(v); }
inline int i_abs(int v) { return _i_abs(v); }
inline int ii_abs(int v) { return _i_abs(v); }
inline int int_abs(int v) { return _i_abs(v); }
inline int pi_abs(int v) { return _i_abs(v); }
float iabs(int v);
