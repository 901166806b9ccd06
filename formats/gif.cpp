// GIF through giflib's record interface: each frame's lines are composited
// straight onto the canvas as they are decoded (transparency, disposal 2
// clears the frame's rectangle, 3 restores the canvas from before it), and
// a copy of the canvas is kept per frame.
#include "formats/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "formats/image_internal.h"

namespace {

constexpr size_t kMaxFile = size_t(1) << 30;

int read_mem(GifFileType* g, GifByteType* buf, int n) {
  auto* in = static_cast<qor::ByteReader*>(g->UserData);
  size_t k = std::min(size_t(n < 0 ? 0 : n), in->left());
  in->read(buf, k);
  return int(k);
}

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  const ColorMapObject* map = nullptr;
};

struct Decoder {
  GifFileType* gif = nullptr;
  int W = 0, H = 0;
  std::vector<uint8_t> canvas, saved, line;
  GraphicsControlBlock gcb{};
  bool gcbSeen = false;

  ~Decoder() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }

  bool fail_gif(const char* what) {
    qor_img::fail("GIF %s: %s", what, GifErrorString(gif ? gif->Error : D_GIF_ERR_READ_FAILED));
    return false;
  }

  // Draws one decoded line of indices at row y of the frame.
  void draw_line(const Frame& f, int y, int transparent) {
    const int cy = f.top + y;
    if (cy < 0 || cy >= H) return;
    uint8_t* row = canvas.data() + size_t(cy) * W * 4;
    const int x0 = std::max(0, f.left), x1 = std::min(W, f.left + f.width);
    for (int cx = x0; cx < x1; cx++) {
      const int idx = line[size_t(cx - f.left)];
      if (idx == transparent || idx >= f.map->ColorCount) continue;
      const GifColorType& c = f.map->Colors[idx];
      uint8_t* p = row + size_t(cx) * 4;
      p[0] = c.Red;
      p[1] = c.Green;
      p[2] = c.Blue;
      p[3] = 255;
    }
  }

  bool draw_frame(const Frame& f, int transparent) {
    line.assign(size_t(f.width), 0);
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = f.interlace ? 4 : 1;
    for (int p = 0; p < passes; p++) {
      const int start = f.interlace ? kStart[p] : 0, step = f.interlace ? kStep[p] : 1;
      for (int y = start; y < f.height; y += step) {
        if (DGifGetLine(gif, line.data(), f.width) != GIF_OK) return fail_gif("frame data");
        draw_line(f, y, transparent);
      }
    }
    return true;
  }

  void dispose(const Frame& f, int disposal) {
    if (disposal == DISPOSE_PREVIOUS) {
      canvas = saved;
    } else if (disposal == DISPOSE_BACKGROUND) {
      const int x0 = std::max(0, f.left), x1 = std::min(W, f.left + f.width);
      const int y0 = std::max(0, f.top), y1 = std::min(H, f.top + f.height);
      for (int y = y0; y < y1 && x1 > x0; y++)
        memset(canvas.data() + (size_t(y) * W + x0) * 4, 0, size_t(x1 - x0) * 4);
    }
  }

  bool read_extension() {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return fail_gif("extension");
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 &&
        DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
      gcbSeen = true;
    while (ext) {
      if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return fail_gif("extension");
    }
    return true;
  }
};

// Skips a chain of data sub-blocks up to its zero-length terminator.
bool skip_sub_blocks(qor::ByteReader& in) {
  for (uint8_t n = in.get_u8(); !in.failed && n; n = in.get_u8()) in.skip(n);
  return !in.failed;
}

// Counts the image descriptors by walking the block structure, without
// decoding anything, up to the trailer, damaged data or `limit` + 1.
int count_images(const void* data, size_t length, int limit) {
  qor::ByteReader in(data, length);
  const uint8_t* screen = in.take(13);  // signature, version, screen descriptor
  if (!screen) return 0;
  if (screen[10] & 0x80) in.skip(size_t(3) << ((screen[10] & 7) + 1));
  int images = 0;
  while (!in.failed && images <= limit) {
    const uint8_t kind = in.get_u8();
    if (in.failed || kind == 0x3B) break;
    if (kind == 0x21) {
      in.skip(1);
      if (!skip_sub_blocks(in)) break;
    } else if (kind == 0x2C) {
      const uint8_t* desc = in.take(9);
      if (!desc) break;
      images++;
      if (desc[8] & 0x80) in.skip(size_t(3) << ((desc[8] & 7) + 1));
      in.skip(1);  // LZW code size
      if (!skip_sub_blocks(in)) break;
    } else {
      break;
    }
  }
  return images;
}

// Refuses, before a pixel is composited, a GIF with no image or whose frame
// copies would go over the frame table or the byte budget.
bool check_budget(const void* data, size_t length, int W, int H, int maxFrames) {
  const int images = count_images(data, length, GIF_MAX_FRAMES);
  if (images == 0) return qor_img::fail("GIF holds no image"), false;
  if (maxFrames == GIF_MAX_FRAMES && images > GIF_MAX_FRAMES)
    return qor_img::fail("GIF has more than %d frames", GIF_MAX_FRAMES), false;
  const uint64_t frames = uint64_t(std::min(images, maxFrames));
  if (frames * uint64_t(W) * uint64_t(H) * 4 >= GIF_MAX_BYTES)
    return qor_img::fail("GIF frames exceed %llu bytes", (unsigned long long)GIF_MAX_BYTES), false;
  return true;
}

void set_delays(MULTIPLEGIF_DATAS* g) {
  g->maxDelay = 0;
  for (int i = 0; i < g->frameCount; i++) g->maxDelay = std::max(g->maxDelay, g->delays[i]);
  if (g->maxDelay == 0) {
    for (int i = 0; i < g->frameCount; i++) g->delays[i] = 10;
    g->maxDelay = 10;
  }
  g->totalDelay = 0;
  for (int i = 0; i < g->frameCount; i++) g->totalDelay += g->delays[i];
}

// Decodes frames until the end, a damaged record or maxFrames.
bool decode_frames(Decoder& d, MULTIPLEGIF_DATAS* out, int maxFrames) {
  const size_t canvasBytes = size_t(d.W) * d.H * 4;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(d.gif, &type) != GIF_OK) return d.fail_gif("record");
    if (type == TERMINATE_RECORD_TYPE) return true;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!d.read_extension()) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(d.gif) != GIF_OK) return d.fail_gif("image descriptor");
    if (out->frameCount >= maxFrames) {
      if (maxFrames == GIF_MAX_FRAMES) return qor_img::fail("GIF has more than %d frames", GIF_MAX_FRAMES), false;
      return true;
    }
    if (uint64_t(out->frameCount + 1) * canvasBytes >= GIF_MAX_BYTES)
      return qor_img::fail("GIF frames exceed %llu bytes", (unsigned long long)GIF_MAX_BYTES), false;
    Frame f;
    const GifImageDesc& desc = d.gif->Image;
    f.left = desc.Left;
    f.top = desc.Top;
    f.width = desc.Width;
    f.height = desc.Height;
    f.interlace = desc.Interlace;
    f.map = desc.ColorMap ? desc.ColorMap : d.gif->SColorMap;
    if (!f.map) return qor_img::fail("GIF frame without a colour map"), false;
    if (f.width < 1 || f.height < 1) return qor_img::fail("GIF frame of %d x %d", f.width, f.height), false;
    const int disposal = d.gcbSeen ? d.gcb.DisposalMode : DISPOSAL_UNSPECIFIED;
    const int transparent = d.gcbSeen ? d.gcb.TransparentColor : NO_TRANSPARENT_COLOR;
    const int delay = d.gcbSeen ? d.gcb.DelayTime : 0;
    d.gcbSeen = false;
    if (disposal == DISPOSE_PREVIOUS) d.saved = d.canvas;
    const bool drawn = d.draw_frame(f, transparent);
    unsigned char* copy = static_cast<unsigned char*>(malloc(canvasBytes));
    if (!copy) return qor_img::fail("out of memory for GIF frames"), false;
    memcpy(copy, d.canvas.data(), canvasBytes);
    out->frames[out->frameCount] = copy;
    out->delays[out->frameCount] = delay;
    out->frameCount++;
    if (!drawn) return false;
    if (out->frameCount >= maxFrames && maxFrames < GIF_MAX_FRAMES) return true;
    d.dispose(f, disposal);
  }
}

// Frames of the GIF; null when it cannot be used. With maxFrames 1 only
// the first frame is decoded.
MULTIPLEGIF_DATAS* decode(const void* data, size_t length, int maxFrames) {
  qor_img::clear_error();
  if (!data) return qor_img::fail("no GIF data"), nullptr;
  qor::ByteReader in(data, length);
  Decoder d;
  int err = 0;
  d.gif = DGifOpen(&in, read_mem, &err);
  if (!d.gif) return qor_img::fail("not a GIF: %s", GifErrorString(err)), nullptr;
  d.W = d.gif->SWidth;
  d.H = d.gif->SHeight;
  if (d.W < 1 || d.H < 1 || uint64_t(d.W) * d.H > GIF_MAX_CANVAS)
    return qor_img::fail("GIF canvas of %d x %d is empty or too large", d.W, d.H), nullptr;
  if (!check_budget(data, length, d.W, d.H, maxFrames)) return nullptr;
  d.canvas.assign(size_t(d.W) * d.H * 4, 0);
  auto* out = static_cast<MULTIPLEGIF_DATAS*>(calloc(1, sizeof(MULTIPLEGIF_DATAS)));
  if (!out) return qor_img::fail("out of memory for a GIF"), nullptr;
  out->width = d.W;
  out->height = d.H;
  bool ok = decode_frames(d, out, maxFrames);
  // A frame count over the table, or memory exhausted, refuses the GIF;
  // damaged data after a frame keeps the frames before it.
  if (!ok && (out->frameCount == 0 || out->frameCount >= GIF_MAX_FRAMES ||
              uint64_t(out->frameCount + 1) * size_t(d.W) * d.H * 4 >= GIF_MAX_BYTES)) {
    FREE_MULTIPLEGIF(out);
    return nullptr;
  }
  if (out->frameCount == 0) {
    qor_img::fail("GIF holds no image");
    FREE_MULTIPLEGIF(out);
    return nullptr;
  }
  set_delays(out);
  return out;
}

}  // namespace

void FREE_MULTIPLEGIF(MULTIPLEGIF_DATAS* g) {
  if (!g) return;
  for (int i = 0; i < g->frameCount && i < GIF_MAX_FRAMES; i++) free(g->frames[i]);
  free(g);
}

unsigned char* load_file(const char* path, size_t* size) {
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path, bytes, kMaxFile)) return nullptr;
  unsigned char* p = static_cast<unsigned char*>(malloc(bytes.size() ? bytes.size() : 1));
  if (!p) return nullptr;
  if (!bytes.empty()) memcpy(p, bytes.data(), bytes.size());
  if (size) *size = bytes.size();
  return p;
}

MULTIPLEGIF_DATAS* READ_MULTIPLEGIFMEM(const void* data, size_t length) {
  return decode(data, length, GIF_MAX_FRAMES);
}

MULTIPLEGIF_DATAS* READ_MULTIPLEGIF(const char* path) {
  size_t n = 0;
  unsigned char* bytes = load_file(path, &n);
  if (!bytes) return qor_img::fail("cannot read %s", path ? path : "(null)"), nullptr;
  MULTIPLEGIF_DATAS* g = READ_MULTIPLEGIFMEM(bytes, n);
  free(bytes);
  return g;
}

int READ_GIF(const char* path, IMAGE_DATAS* image, int) {
  if (!image) return qor_img::fail("no image record");
  size_t n = 0;
  unsigned char* bytes = load_file(path, &n);
  if (!bytes) return qor_img::fail("cannot read %s", path ? path : "(null)");
  MULTIPLEGIF_DATAS* g = decode(bytes, n, 1);
  free(bytes);
  if (!g) return -1;
  qor_img::set_record(image, g->frames[0], g->width, g->height, 0, 0);
  g->frames[0] = nullptr;
  FREE_MULTIPLEGIF(g);
  return 0;
}
