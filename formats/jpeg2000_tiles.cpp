// The tiled pack: four 2 x 2 phase images encoded apart and decoded on up
// to three worker threads and the caller, within the thread budget.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/threadbudget.h"
#include "formats/image_internal.h"
#include "formats/jpeg2000.h"
#include "formats/jpeg2000_internal.h"

const char signsavejpeg2000[9] = "RTQTILES";

JPEG2000_THREAD_DATAS thjp2A, thjp2B, thjp2C;

namespace {

constexpr size_t kTagBytes = 8;

// Phase p of the 2 x 2 split: column offset (0 for tiles 1, 2) and row
// offset (0 for tiles 1, 3).
struct Phase {
  int dx, dy;
};
constexpr Phase kPhase[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

int phase_size(int full, int offset) { return offset ? full / 2 : (full + 1) / 2; }

void clear_tile(IMAGE_DATAS* t) { qor_img::set_record(t, nullptr, 0, 0, 0, 0); }

int split(const IMAGE_DATAS* src, IMAGE_DATAS* const tiles[4], size_t bpp) {
  for (int i = 0; i < 4; i++)
    if (!tiles[i]) return qor_img::fail("no tile record");
  for (int i = 0; i < 4; i++) clear_tile(tiles[i]);
  if (!qor_img::record_ok(src)) return -1;
  const int W = src->width, H = src->height;
  for (int i = 0; i < 4; i++) {
    const int w = phase_size(W, kPhase[i].dx), h = phase_size(H, kPhase[i].dy);
    unsigned char* d = static_cast<unsigned char*>(malloc(size_t(w) * size_t(h) * bpp + 1));
    if (!d) {
      for (int j = 0; j < i; j++) free(tiles[j]->data), clear_tile(tiles[j]);
      return qor_img::fail("out of memory splitting an image");
    }
    qor_img::set_record(tiles[i], d, w, h, src->alpha, src->grayscale);
  }
  for (int i = 0; i < 4; i++) {
    unsigned char* d = tiles[i]->data;
    for (int y = kPhase[i].dy; y < H; y += 2) {
      const unsigned char* row = src->data + size_t(y) * W * bpp;
      for (int x = kPhase[i].dx; x < W; x += 2, d += bpp) memcpy(d, row + size_t(x) * bpp, bpp);
    }
  }
  return 0;
}

// Checks that the tiles are the four phases of one image and joins them.
int join(IMAGE_DATAS* out, const IMAGE_DATAS* const t[4], size_t bpp) {
  if (!out) return qor_img::fail("no image record");
  clear_tile(out);
  for (int i = 0; i < 4; i++)
    if (!t[i] || !t[i]->data || t[i]->width < 1 || t[i]->height < 1)
      return qor_img::fail("tile %d is empty", i + 1);
  const int W = t[0]->width + t[2]->width, H = t[0]->height + t[1]->height;
  for (int i = 0; i < 4; i++) {
    if (t[i]->width != phase_size(W, kPhase[i].dx) || t[i]->height != phase_size(H, kPhase[i].dy) ||
        t[i]->grayscale != t[0]->grayscale || (t[i]->grayscale ? 1u : 4u) != bpp)
      return qor_img::fail("tile %d does not fit a %d x %d image", i + 1, W, H);
  }
  if (!qor_img::size_ok(W, H)) return -1;
  unsigned char* d = static_cast<unsigned char*>(malloc(size_t(W) * size_t(H) * bpp));
  if (!d) return qor_img::fail("out of memory joining tiles");
  for (int i = 0; i < 4; i++) {
    const unsigned char* s = t[i]->data;
    for (int y = kPhase[i].dy; y < H; y += 2) {
      unsigned char* row = d + size_t(y) * W * bpp;
      for (int x = kPhase[i].dx; x < W; x += 2, s += bpp) memcpy(row + size_t(x) * bpp, s, bpp);
    }
  }
  qor_img::set_record(out, d, W, H, t[0]->alpha, t[0]->grayscale);
  return 0;
}

void run_job(JPEG2000_THREAD_DATAS* job, bool withAlpha) {
  if (withAlpha) aREAD_JPEG2000(job->stream, job->streamSize, job->image, 0, job->alphaValue);
  else aREAD_JPEG2000(job->stream, job->streamSize, job->image, job->mode);
  free(job->stream);
  job->stream = nullptr;
  job->done.store(1, std::memory_order_release);
}

void fill_job(JPEG2000_THREAD_DATAS* job, unsigned char* stream, uint32_t size, IMAGE_DATAS* image, int mode, int alpha) {
  job->done.store(0, std::memory_order_relaxed);
  job->image = image;
  job->stream = stream;
  job->streamSize = size;
  job->mode = mode;
  job->alphaValue = alpha;
}

void run_by_alpha(JPEG2000_THREAD_DATAS* job) {
  if (job->alphaValue < 0) jp2_thread1(job);
  else jp2_thread2(job);
}

int start_worker(JPEG2000_THREAD_DATAS* job, unsigned char* stream, uint32_t size, IMAGE_DATAS* image, int mode, int alpha) {
  bool idle = false;
  if (!job->busy.compare_exchange_strong(idle, true)) {
    free(stream);
    return qor_img::fail("decode record still busy");
  }
  job->worker.wait();  // the previous job, ended
  fill_job(job, stream, size, image, mode, alpha);
  job->worker.run([job] {
    run_by_alpha(job);
    job->busy.store(false, std::memory_order_release);
    return 0;
  });
  return 0;
}

// One tile of a pack on the given number of threads, which the pack's
// lease holds.
void decode_tile(JPEG2000_THREAD_DATAS* job, int threads) {
  if (job->alphaValue >= 0) qor_jp2::decode(job->stream, job->streamSize, job->image, 0, std::clamp(job->alphaValue, 0, 255), threads);
  else qor_jp2::decode(job->stream, job->streamSize, job->image, job->mode, -1, threads);
  free(job->stream);
  job->stream = nullptr;
  job->done.store(1, std::memory_order_release);
}

// The pack's threads take tiles in turn until none is left; each decodes on
// its share of the pack's lease.
struct PackRun {
  JPEG2000_THREAD_DATAS* jobs;
  std::atomic<int> next{0};
  void run(int threads) {
    for (int i; (i = next.fetch_add(1)) < 4;) decode_tile(&jobs[i], threads);
  }
};

// Decodes a pack on as many threads as the thread budget grants (waiting
// for one when none is free): with four or more, tiles 1 to 3 as jobs on
// the pool and the last on the caller, as many as it gets otherwise, so the
// pack never runs more threads than its lease. Threads beyond four go to the
// tile decodes themselves. The wait ends when the jobs have ended, which is
// when the tiles are decoded.
int read_pack(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode, int alpha) {
  if (!image) return qor_img::fail("no image record");
  qor::ByteReader in(data, size);
  in.skip(kTagBytes + 1);
  JPEG2000_THREAD_DATAS jobs[4];
  IMAGE_DATAS tiles[4];
  bool ok = true;
  for (int i = 0; i < 4 && ok; i++) {
    uint32_t len = in.get_u32();
    const uint8_t* body = in.take(len);
    unsigned char* copy = body ? static_cast<unsigned char*>(malloc(len ? len : 1)) : nullptr;
    if (!copy) {
      ok = false;
      qor_img::fail(body ? "out of memory reading a tiled pack" : "tiled pack: tile %d runs past the data", i + 1);
      break;
    }
    memcpy(copy, body, len);
    fill_job(&jobs[i], copy, len, &tiles[i], mode, alpha);
  }
  if (!ok) {
    for (auto& j : jobs) free(j.stream);
    qor_img::set_record(image, nullptr, 0, 0, 0, 0);
    return -1;
  }
  const int wanted = JPEG2000_Threads > 0 ? 4 * JPEG2000_Threads : qor::thread_budget();
  qor::ThreadLease lease(wanted, qor::LeaseWait::wait_for_one);
  const int total = lease.threads(), runners = std::min(total, 4);
  auto share = [&](int k) { return total / runners + (k < total % runners ? 1 : 0); };
  PackRun run{jobs};
  {
    qor::JobGroup runners_group;
    for (int k = 1; k < runners; k++)
      runners_group.run([&run, n = share(k)] {
        qor::LeasedThread under;
        run.run(n);
        return 0;
      });
    run.run(share(0));
    runners_group.wait();
  }
  const IMAGE_DATAS* t[4] = {&tiles[0], &tiles[1], &tiles[2], &tiles[3]};
  for (int i = 0; i < 4; i++)
    if (jobs[i].done.load(std::memory_order_acquire) != 1) ok = false;
  int r = ok ? CreateFromTiles(image, t[0], t[1], t[2], t[3]) : -1;
  if (r != 0) qor_img::set_record(image, nullptr, 0, 0, 0, 0);
  for (auto& tile : tiles) free(tile.data);
  return r;
}

}  // namespace

void jp2_thread1(JPEG2000_THREAD_DATAS* job) { run_job(job, false); }
void jp2_thread2(JPEG2000_THREAD_DATAS* job) { run_job(job, true); }

int THREAD_JPEG2000A(unsigned char* s, uint32_t n, IMAGE_DATAS* im, int mode, int alpha) {
  return start_worker(&thjp2A, s, n, im, mode, alpha);
}
int THREAD_JPEG2000B(unsigned char* s, uint32_t n, IMAGE_DATAS* im, int mode, int alpha) {
  return start_worker(&thjp2B, s, n, im, mode, alpha);
}
int THREAD_JPEG2000C(unsigned char* s, uint32_t n, IMAGE_DATAS* im, int mode, int alpha) {
  return start_worker(&thjp2C, s, n, im, mode, alpha);
}

void JOIN_JPEG2000(JPEG2000_THREAD_DATAS* job) {
  if (job) job->worker.wait();
}

int CreateTiles2x2IMAGEDATAS(const IMAGE_DATAS* src, IMAGE_DATAS* t1, IMAGE_DATAS* t2, IMAGE_DATAS* t3, IMAGE_DATAS* t4) {
  IMAGE_DATAS* const t[4] = {t1, t2, t3, t4};
  return split(src, t, 1);
}

int CreateTiles2x2IMAGEDATASRGBA(const IMAGE_DATAS* src, IMAGE_DATAS* t1, IMAGE_DATAS* t2, IMAGE_DATAS* t3, IMAGE_DATAS* t4) {
  IMAGE_DATAS* const t[4] = {t1, t2, t3, t4};
  return split(src, t, 4);
}

int CreateTilesIMAGEDATAS(const IMAGE_DATAS* src, IMAGE_DATAS* t1, IMAGE_DATAS* t2, IMAGE_DATAS* t3, IMAGE_DATAS* t4) {
  if (src && src->grayscale) return CreateTiles2x2IMAGEDATAS(src, t1, t2, t3, t4);
  return CreateTiles2x2IMAGEDATASRGBA(src, t1, t2, t3, t4);
}

int CreateIMAGEDATASFromTiles(IMAGE_DATAS* out, const IMAGE_DATAS* t1, const IMAGE_DATAS* t2, const IMAGE_DATAS* t3, const IMAGE_DATAS* t4) {
  const IMAGE_DATAS* const t[4] = {t1, t2, t3, t4};
  return join(out, t, 1);
}

int CreateIMAGEDATASFromTilesRGBA(IMAGE_DATAS* out, const IMAGE_DATAS* t1, const IMAGE_DATAS* t2, const IMAGE_DATAS* t3, const IMAGE_DATAS* t4) {
  const IMAGE_DATAS* const t[4] = {t1, t2, t3, t4};
  return join(out, t, 4);
}

int CreateFromTiles(IMAGE_DATAS* out, const IMAGE_DATAS* t1, const IMAGE_DATAS* t2, const IMAGE_DATAS* t3, const IMAGE_DATAS* t4) {
  if (t1 && t1->grayscale) return CreateIMAGEDATASFromTiles(out, t1, t2, t3, t4);
  return CreateIMAGEDATASFromTilesRGBA(out, t1, t2, t3, t4);
}

bool NeedTiles(const IMAGE_DATAS* image) {
  return image && uint64_t(uint32_t(image->width)) * uint32_t(image->height) > JPEG2000_TILE_THRESHOLD;
}

bool isTiled2000(const unsigned char* block, size_t size) {
  return block && size >= kTagBytes && memcmp(block, signsavejpeg2000, kTagBytes) == 0;
}

int SAVETOMEM_JPEG2000(const IMAGE_DATAS* image, int q, unsigned char** out) {
  if (!NeedTiles(image)) return aSAVETOMEM_JPEG2000(image, q, out);
  if (out) *out = nullptr;
  if (!out) return -1;
  IMAGE_DATAS tiles[4];
  if (CreateTilesIMAGEDATAS(image, &tiles[0], &tiles[1], &tiles[2], &tiles[3]) != 0) return -1;
  unsigned char* streams[4] = {};
  int lengths[4] = {};
  bool ok = true;
  for (int i = 0; i < 4; i++) {
    if (ok) {
      lengths[i] = aSAVETOMEM_JPEG2000(&tiles[i], q, &streams[i]);
      ok = lengths[i] > 0;
    }
    free(tiles[i].data);
  }
  size_t total = kTagBytes + 1;
  for (int i = 0; ok && i < 4; i++) total += 4 + size_t(lengths[i]);
  if (ok && total > 0x7FFFFFFFu) ok = qor_img::fail("tiled pack larger than 2 GiB") && false;
  unsigned char* pack = ok ? static_cast<unsigned char*>(malloc(total)) : nullptr;
  if (pack) {
    memcpy(pack, signsavejpeg2000, kTagBytes);
    pack[kTagBytes] = 0;
    size_t at = kTagBytes + 1;
    for (int i = 0; i < 4; i++) {
      uint32_t n = uint32_t(lengths[i]);
      memcpy(pack + at, &n, 4);
      memcpy(pack + at + 4, streams[i], n);
      at += 4 + n;
    }
  }
  for (auto* s : streams) free(s);
  if (!pack) return -1;
  *out = pack;
  return int(total);
}

int READ_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode) {
  if (isTiled2000(data, size)) return read_pack(data, size, image, mode, -1);
  return aREAD_JPEG2000(data, size, image, mode);
}

int READ_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode, int alpha) {
  if (isTiled2000(data, size)) return read_pack(data, size, image, mode, alpha);
  if (alpha < 0) return aREAD_JPEG2000(data, size, image, mode);
  return aREAD_JPEG2000(data, size, image, mode, alpha);
}
