#pragma once
// JPEG 2000 glue: image records to and from JP2 files, length-prefixed
// streams, memory, and the tiled pack of four 2 x 2 phase images used above
// 7168 x 7168 pixels.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/image.h"
#include "foundation/jobs.h"

// Alpha of three-component images: mode 0 opaque, 1 near-black transparent,
// 3/4/5 fixed 128/70/150, 6 JPEG2000_Opacity, 7 colour key.
extern int JPEG2000_Opacity;
extern int JPEG2000_r, JPEG2000_g, JPEG2000_b;
// Threads one decode may use: 0 (the default) for as many as the process's
// thread budget has free, up to the core count; n for at most n.
extern int JPEG2000_Threads;
extern const char signsavejpeg2000[9];  // "RTQTILES"

// Above this many pixels SAVETOMEM_JPEG2000 writes a tiled pack.
constexpr uint32_t JPEG2000_TILE_THRESHOLD = 0x3100000;  // 7168 x 7168

// Encoders, quality 1..100 (compression ratio 100 / q; 100 is lossless).
int SAVE_JPEG2000(const char* path, const IMAGE_DATAS* image, int q);  // 0 written, 1 not
int aWRITE_JPEG2000(FILE* f, const IMAGE_DATAS* image, int q);        // u32 n + n bytes; 0 or 1
int WRITE_JPEG2000(FILE* f, const IMAGE_DATAS* image, int q);         // always 0
// A new malloc'd JP2 stream in *out, its length as result; -1 (out null)
// when nothing was encoded; -666 when no output stream could be opened.
int aSAVETOMEM_JPEG2000(const IMAGE_DATAS* image, int q, unsigned char** out);
// As above, or a tiled pack above the threshold.
int SAVETOMEM_JPEG2000(const IMAGE_DATAS* image, int q, unsigned char** out);

// Readers: a JP2 file or a bare codestream. Result 0 when decoded; -1 with
// the reason in IMAGE_Error() otherwise: the record is then left untouched
// when a file cannot be opened, and made empty (no pixels, size 0) when the
// data cannot be decoded. The record's previous pixels are not freed.
int READ_JPEG2000(const char* path, IMAGE_DATAS* image, int mode);
int aREAD_JPEG2000(FILE* f, IMAGE_DATAS* image, int mode);  // u32 n + n bytes
int READ_JPEG2000(FILE* f, IMAGE_DATAS* image, int mode);
// A block of blockSize bytes that begins with u32 n and n bytes.
int READ_JPEG2000_FROM_MEM(const unsigned char* block, size_t blockSize, IMAGE_DATAS* image, int mode);
int aREAD_JPEG2000_FROM_MEM(const unsigned char* block, size_t blockSize, IMAGE_DATAS* image, int mode);
int aREAD_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode);
// Three-component images get A = alpha (0..255).
int aREAD_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int unused, int alpha);
// Tiled pack or plain stream.
int READ_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode);
int READ_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode, int alpha);

// Tiles: 1 even x even y, 2 even x odd y, 3 odd x even y, 4 odd x odd y.
// The split returns 0, or -1 (tiles empty) when the source is unusable or
// memory runs out; the join returns 0, or -1 (output empty) when the four
// tiles do not fit together as one image.
int CreateTiles2x2IMAGEDATAS(const IMAGE_DATAS* src, IMAGE_DATAS* t1, IMAGE_DATAS* t2, IMAGE_DATAS* t3, IMAGE_DATAS* t4);
int CreateTiles2x2IMAGEDATASRGBA(const IMAGE_DATAS* src, IMAGE_DATAS* t1, IMAGE_DATAS* t2, IMAGE_DATAS* t3, IMAGE_DATAS* t4);
int CreateTilesIMAGEDATAS(const IMAGE_DATAS* src, IMAGE_DATAS* t1, IMAGE_DATAS* t2, IMAGE_DATAS* t3, IMAGE_DATAS* t4);
int CreateIMAGEDATASFromTiles(IMAGE_DATAS* out, const IMAGE_DATAS* t1, const IMAGE_DATAS* t2, const IMAGE_DATAS* t3, const IMAGE_DATAS* t4);
int CreateIMAGEDATASFromTilesRGBA(IMAGE_DATAS* out, const IMAGE_DATAS* t1, const IMAGE_DATAS* t2, const IMAGE_DATAS* t3, const IMAGE_DATAS* t4);
int CreateFromTiles(IMAGE_DATAS* out, const IMAGE_DATAS* t1, const IMAGE_DATAS* t2, const IMAGE_DATAS* t3, const IMAGE_DATAS* t4);
bool NeedTiles(const IMAGE_DATAS* image);
bool isTiled2000(const unsigned char* block, size_t size);

// One decode job, run on the process's job pool. The job owns and frees
// stream, fills image, and sets done (release) as its last action. The
// record keeps the job's group: it is waited for by the next start, by
// JOIN_JPEG2000 and at the latest when the record goes away, so no decode
// outlives the record.
struct JPEG2000_THREAD_DATAS {
  JPEG2000_THREAD_DATAS() = default;
  JPEG2000_THREAD_DATAS(const JPEG2000_THREAD_DATAS&) = delete;
  JPEG2000_THREAD_DATAS& operator=(const JPEG2000_THREAD_DATAS&) = delete;
  std::atomic<int> done{0};
  IMAGE_DATAS* image = nullptr;
  unsigned char* stream = nullptr;
  uint32_t streamSize = 0;
  int mode = 0;
  int alphaValue = -1;  // negative: decode by mode
  std::atomic<bool> busy{false};
  qor::JobGroup worker;
};
extern JPEG2000_THREAD_DATAS thjp2A, thjp2B, thjp2C;

void jp2_thread1(JPEG2000_THREAD_DATAS* job);  // by mode
void jp2_thread2(JPEG2000_THREAD_DATAS* job);  // with the alpha value
// Start one job on record A, B or C on the job pool (the job frees
// stream). 0 when started; -1 when the record still runs a job (the stream
// is then freed here).
int THREAD_JPEG2000A(unsigned char* stream, uint32_t size, IMAGE_DATAS* image, int mode, int alpha);
int THREAD_JPEG2000B(unsigned char* stream, uint32_t size, IMAGE_DATAS* image, int mode, int alpha);
int THREAD_JPEG2000C(unsigned char* stream, uint32_t size, IMAGE_DATAS* image, int mode, int alpha);
// Waits for the record's job to end; its image is then the caller's again.
void JOIN_JPEG2000(JPEG2000_THREAD_DATAS* job);
