// Video textures: 32 slots each holding a whole video file, a cache of
// decoded frames per video, and frames put into texture slots of the
// texture scene. The first frame after a load is served on the calling
// thread; later ones are decoded as jobs of the process's pool, which put
// the frame into the slot and raise its request for the after-frame
// update. The cache holds at most VideoCacheLimit bytes over all videos,
// dropping its oldest frames first.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "formats/frame_resample.h"
#include "formats/video.h"
#include "foundation/checked.h"
#include "foundation/jobs.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/media_files.h"
#include "scene/builtins/media_slots.h"
#include "scene/builtins/quad_pass_texts.h"
#include "scene/classQOR.h"
#include "scene/texture_updates.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_int;

size_t VideoCacheLimit = size_t(256) << 20;

namespace {

struct VideoSlot {
  std::vector<uint8_t> file;
  VideoIndex index;
  int count = 0;  // 0: empty
  int tag = 0;    // 1 once the first frame request was served
  // The cache: frames of cw x ch RGBA, by frame number.
  int cw = -1, ch = -1;
  uint8_t* frames[VIDEO_MAX_FRAMES] = {};
};

VideoSlot videos[VIDEO_SLOTS];
int mipmappingupdatetexturedirect = 0;

// Guards every cache (entries, sizes, order, bytes) and the copies of
// cached frames into slots.
std::mutex cache_mutex;
struct CachedFrame {
  int slot, frame;
};
std::deque<CachedFrame> cache_order;  // oldest first
size_t cache_bytes = 0;

qor::JobGroup& video_jobs() {
  static qor::JobGroup group;
  return group;
}

int I(const Variable* v, int k) { return v[k].value_int; }

VideoSlot* video(int nv) {
  VideoSlot* s = qor::slot(videos, nv);
  return s && s->count > 0 ? s : nullptr;
}

size_t frame_bytes(int w, int h) { return size_t(w) * size_t(h) * 4; }

// ---- the cache (callers hold cache_mutex) ----

void release_cache(int nv) {
  VideoSlot& s = videos[nv];
  for (uint8_t*& f : s.frames)
    if (f) {
      std::free(f);
      f = nullptr;
      cache_bytes -= frame_bytes(s.cw, s.ch);
    }
  std::erase_if(cache_order, [nv](const CachedFrame& c) { return c.slot == nv; });
  s.cw = s.ch = -1;
}

void size_cache(int nv, int w, int h) {
  VideoSlot& s = videos[nv];
  if (s.cw == w && s.ch == h) return;
  release_cache(nv);
  s.cw = w;
  s.ch = h;
}

const uint8_t* cached(int nv, int k, int w, int h) {
  const VideoSlot& s = videos[nv];
  return s.cw == w && s.ch == h ? s.frames[k] : nullptr;
}

// Takes the frame into the cache when the cache holds that size and the
// entry is free; else frees it.
void cache_store(int nv, int k, int w, int h, uint8_t* frame) {
  VideoSlot& s = videos[nv];
  if (s.cw != w || s.ch != h || s.frames[k] || frame_bytes(w, h) > VideoCacheLimit) {
    std::free(frame);
    return;
  }
  s.frames[k] = frame;
  cache_bytes += frame_bytes(w, h);
  cache_order.push_back({nv, k});
  while (cache_bytes > VideoCacheLimit && !cache_order.empty()) {
    const CachedFrame old = cache_order.front();
    cache_order.pop_front();
    VideoSlot& o = videos[old.slot];
    if (o.frames[old.frame]) {
      std::free(o.frames[old.frame]);
      o.frames[old.frame] = nullptr;
      cache_bytes -= frame_bytes(o.cw, o.ch);
    }
  }
}

// ---- decoding ----

// Frame k at its own size; null when it does not decode.
uint8_t* decode(const VideoSlot& s, int k, int* w, int* h) {
  IMAGE_DATAS im;
  if (VideoDecodeFrame(s.file.data(), s.index, k, &im) != 0) return nullptr;
  *w = im.width;
  *h = im.height;
  return im.data;
}

// Frame k resampled to w x h; null when it does not decode.
uint8_t* decode_to(const VideoSlot& s, int k, int w, int h) {
  int sw = 0, sh = 0;
  uint8_t* own = decode(s, k, &sw, &sh);
  if (!own) return nullptr;
  auto* out = static_cast<uint8_t*>(std::malloc(frame_bytes(w, h)));
  if (out) ResampleFrame(own, sw, sh, out, w, h, 4);
  std::free(own);
  return out;
}

// Copies a w x h frame into the slot when the slot still has that size.
bool put_frame(InfoTexture& t, const uint8_t* frame, int w, int h) {
  if (t.width != w || t.height != h) return false;
  uint8_t* dst = FramePixels(t);
  if (!dst) return false;
  std::memcpy(dst, frame, frame_bytes(w, h));
  return true;
}

struct VideoFrameJob {
  int ntex, nv, frame;
  QOR* scene;
};

// A worker: the frame decoded at the slot's size, cached, put into the
// slot and its request raised.
int video_thread(const VideoFrameJob& job) {
  InfoTexture& t = job.scene->Textures[job.ntex];
  const int w = t.width, h = t.height;
  if (w <= 0 || h <= 0) return 0;
  uint8_t* frame = decode_to(videos[job.nv], job.frame, w, h);
  if (!frame) return 0;
  std::lock_guard<std::mutex> lock(cache_mutex);
  const bool shown = put_frame(t, frame, w, h);
  cache_store(job.nv, job.frame, w, h, frame);
  if (shown) RaiseTextureUpdate(*job.scene, job.ntex);
  return 0;
}

void start_worker(int nv, int ntex, int m) {
  const VideoFrameJob job{ntex, nv, m, ActualTextureScene};
  video_jobs().run([job] { return video_thread(job); });
}

// A worker of frameVideoPrecalc: the frame at its own size, cross-faded
// when a band is asked, cached.
int video_raw_thread(int nv, int k, bool xy, bool horizontal, bool vertical) {
  int w = 0, h = 0;
  uint8_t* frame = decode(videos[nv], k, &w, &h);
  if (!frame) return 0;
  if (horizontal || vertical) {
    if (xy) {
      FrameJitter jitter(uint32_t(k) + 1);
      RaccordXYTex(frame, w, h, horizontal, vertical, jitter);
    } else {
      RaccordRGBATex(frame, w, h, horizontal, vertical);
    }
  }
  std::lock_guard<std::mutex> lock(cache_mutex);
  cache_store(nv, k, w, h, frame);
  return 0;
}

// Frame numbers of the frame built-ins: n may run below 0 down to -100 x
// count; below that it still lands inside the video.
int frame_number(int n, int count) {
  const long long m = ((long long)n + 100ll * count) % count;
  return int(m < 0 ? m + count : m);
}

// Uploads texture slot nt of the texture scene at once.
void UpdateTextureDirect(int nt) {
  QOR* s = ActualTextureScene;
  InfoTexture& t = s->Textures[nt];
  if (mipmappingupdatetexturedirect) {
    s->UpdateTextureFromRaw(nt);
    return;
  }
  if (!t.pixels) return;
  if (Render.IsActiveTexture(nt)) Render.FreeTexture(nt);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.CreateTexture(nt, t.width, t.height, t.pixels, t.width, t.height, 1);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
}

// ---- rows ----

int32_t load_video(Variable* v) {
  VideoSlot* s = qor::slot(videos, I(v, 0));
  if (!s || s->count != 0) return -1;
  std::vector<uint8_t> file;
  if (MediaNameRefused(v[1].text)) return -1;
  if (!ReadMediaFile(v[1].text, file)) return 0;
  if (VideoIndexFrames(file.data(), file.size(), &s->index) <= 0) return -1;
  s->file = std::move(file);
  s->count = s->index.count;
  s->tag = 0;
  FillPrecalcMuls();
  return s->count;
}

void free_slot(int nv) {
  VideoSlot& s = videos[nv];
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    release_cache(nv);
  }
  s.file = {};
  s.count = 0;
  s.tag = 0;
}

int32_t free_video(Variable* v) {
  if (!qor::in_range(I(v, 0), VIDEO_SLOTS)) return -1;
  video_jobs().wait();
  free_slot(I(v, 0));
  return 0;
}

int32_t free_all_videos(Variable*) {
  CacheVideoFree();
  return 0;
}

int32_t nb_frames_video(Variable* v) {
  const VideoSlot* s = qor::slot(videos, I(v, 0));
  return s ? s->count : 0;
}

template <bool DIRECT>
int32_t frame_video(Variable* v) {
  const int nv = I(v, 0), ntex = I(v, 1);
  VideoSlot* s = video(nv);
  InfoTexture* t = FrameTarget(ntex);
  if (!s || !t) return -1;
  const int m = frame_number(I(v, 2), s->count), w = t->width, h = t->height;
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    if (const uint8_t* f = cached(nv, m, w, h)) {
      if (!put_frame(*t, f, w, h)) return -1;
      if (DIRECT) UpdateTextureDirect(ntex);
      else RaiseTextureUpdate(*ActualTextureScene, ntex);
      return 0;
    }
    size_cache(nv, w, h);
  }
  if (s->tag == 0) {
    s->tag = 1;
    if (DIRECT) {
      if (uint8_t* dst = FramePixels(*t)) std::memset(dst, 0, frame_bytes(w, h));
      ActualTextureScene->UpdateTextureFromRaw(ntex);
    } else {
      uint8_t* frame = decode_to(*s, m, w, h);
      if (!frame) return 0;
      std::lock_guard<std::mutex> lock(cache_mutex);
      put_frame(*t, frame, w, h);
      cache_store(nv, m, w, h, frame);
      RaiseTextureUpdate(*ActualTextureScene, ntex);
      return 0;
    }
  }
  start_worker(nv, ntex, m);
  return 0;
}

int32_t frame_video_mipmap(Variable* v) {
  mipmappingupdatetexturedirect = I(v, 0);
  return 0;
}

int32_t frame_video_precalc(Variable* v) {
  const int nv = I(v, 0), flags = I(v, 1);
  VideoSlot* s = video(nv);
  if (!s) return -1;
  int w = 0, h = 0;
  uint8_t* first = decode(*s, 0, &w, &h);
  if (!first) return -1;
  const bool fade = flags < 8 && flags >= 0, xy = fade && (flags & 4);
  const int bands = fade ? (flags & 3) : 0;
  const bool horizontal = bands == 1 || bands == 3, vertical = bands == 2 || bands == 3;
  if (fade) {
    if (xy) {
      FrameJitter jitter(1);
      RaccordXYTex(first, w, h, horizontal, vertical, jitter);
    } else {
      RaccordRGBATex(first, w, h, horizontal, vertical);
    }
  }
  std::vector<int> missing;
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    size_cache(nv, w, h);
    if (!s->frames[0]) cache_store(nv, 0, w, h, first);
    else std::free(first);
    for (int i = 1; i < s->count; i++)
      if (!s->frames[i]) missing.push_back(i);
  }
  for (int i : missing) video_jobs().run([=] { return video_raw_thread(nv, i, xy, horizontal, vertical); });
  return 0;
}

// Frame k of the cache at w x h, decoded and stored when missing. Runs
// under cache_mutex. Null when it does not decode or its size is not w x h.
const uint8_t* cached_or_decoded(int nv, int k, int w, int h) {
  if (const uint8_t* f = cached(nv, k, w, h)) return f;
  int sw = 0, sh = 0;
  uint8_t* own = decode(videos[nv], k, &sw, &sh);
  if (!own || sw != w || sh != h) return std::free(own), nullptr;
  cache_store(nv, k, w, h, own);
  return cached(nv, k, w, h);
}

template <bool XY>
int32_t frame_video_interpolate(Variable* v) {
  const int nv = I(v, 0), ntex = I(v, 1);
  VideoSlot* s = video(nv);
  InfoTexture* t = FrameTarget(ntex);
  const float time = v[2].value_float;
  if (!s || !t || !std::isfinite(time) || std::fabs(time) > 1e9f) return -1;
  const int w = t->width, h = t->height;
  const int g = frame_number(int(std::trunc(time)), s->count), next = (g + 1) % s->count;
  const float wt = time - std::trunc(time);
  uint8_t* dst = FramePixels(*t);
  if (!dst) return -1;
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    size_cache(nv, w, h);
    const uint8_t* f0 = cached_or_decoded(nv, g, w, h);
    // Storing the second frame may drop the first from a full cache.
    std::vector<uint8_t> first(f0 ? f0 : dst, (f0 ? f0 : dst) + (f0 ? frame_bytes(w, h) : 0));
    const uint8_t* f1 = f0 ? cached_or_decoded(nv, next, w, h) : nullptr;
    if (!f0 || !f1) return -1;
    if (XY) InterpolateFrames8x16y(first.data(), f1, wt, dst, size_t(w) * size_t(h));
    else InterpolateFramesRGBA(first.data(), f1, wt, dst, size_t(w) * size_t(h));
  }
  UpdateTextureDirect(ntex);
  return 0;
}

int32_t frame_clear(Variable* v) {
  InfoTexture* t = FrameTarget(I(v, 0));
  uint8_t* dst = t ? FramePixels(*t) : nullptr;
  if (!dst) return -1;
  std::memset(dst, 0, frame_bytes(t->width, t->height));
  return 0;
}

template <bool FRACTIONS>
int32_t frame_video_map(Variable* v) {
  const int nv = I(v, 0), ntex = I(v, 1);
  VideoSlot* s = video(nv);
  InfoTexture* t = FrameTarget(ntex);
  if (!s || !t) return -1;
  const int n = I(v, 2), m = n < 0 ? 0 : n % s->count;
  FrameCorner c[4];
  if (!FrameCorners(v, 3, FRACTIONS, *t, c)) return -1;
  int sw = 0, sh = 0;
  uint8_t* frame = decode(*s, m, &sw, &sh);
  if (!frame) return -1;
  uint8_t* dst = FramePixels(*t);
  const int r = dst ? MappingFrame(c, dst, t->width, t->height, frame, sw, sh, false) : -1;
  std::free(frame);
  if (r != 0) return -1;
  RaiseTextureUpdate(*ActualTextureScene, ntex);
  return 0;
}

constexpr char kMerge8x16yEffect[] =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tTEXTURE Next;\n\tMATRIX PROJ;\n\tPSVECTOR koef;\n\n"
    "[TECHNIQUE]\tModel3\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER] \n\t\tval = samplehalf16(0,Tex0);\n\t\tval2 = samplehalf16(1,Tex0);\n\t\ttmp.xy = mix(val.xy,val2.xy,koef.x);\n"
    "\t\tOut = halfValue16ToRGB(tmp.x,tmp.y);\n\t[RENDER_STATE]\n\t\tTexture[0]\t\t\t\tTex\n\t\tTexture[1]\t\t\t\tNext\n"
    "\t\tBlend\t\t\t\t\tFalse\n\t\tMip[0]\t\t\t\t\tPoint\n\t\tMag[0]\t\t\t\t\tLinear\n\t\tMin[0]\t\t\t\t\tLinear\n"
    "\t\tMip[1]\t\t\t\t\tPoint\n\t\tMag[1]\t\t\t\t\tLinear\n\t\tMin[1]\t\t\t\t\tLinear\n"
    "\t\tTextureCoordinate[0]\tTexCoo0\n\t\tZBuffer\t\t\t\t\tFalse\n\t\tZBufferWrite\t\t\tFalse\n[END]\n";

CVertexBuffer* eff_8x16y = nullptr;

int32_t quad_merge_8x16y(Variable* v) {
  const float t = v[2].value_float;
  CVertexBuffer* fx = PassHolder(eff_8x16y, kMerge8x16yEffect);
  if (!fx || !std::isfinite(t)) return -1;
  fx->setVector4("koef", {t - std::trunc(t), 0, 0, 0});
  fx->setTexture("Next", I(v, 1));
  Render.SetOverClassQuadEffect(fx);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(I(v, 0));
  Render.Quad(0, 0, float(Render.GetWidth()), float(Render.GetHeight()), 0, 0, 1, 1, 1, 1, 1, 1);
  Render.Flush();
  Render.SetOverClassQuadEffect(nullptr);
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"loadVideo", as_int<load_video>},
    {"freeVideo", as_int<free_video>},
    {"freeAllVideos", as_int<free_all_videos>},
    {"nbFramesVideo", as_int<nb_frames_video>},
    {"frameVideo", as_int<frame_video<false>>},
    {"frameVideoDirect", as_int<frame_video<true>>},
    {"frameVideoMipMap", as_int<frame_video_mipmap>},
    {"frameVideoPrecalc", as_int<frame_video_precalc>},
    {"frameVideoDirectInterpolate", as_int<frame_video_interpolate<false>>},
    {"frameVideoDirectInterpolate8x16y", as_int<frame_video_interpolate<true>>},
    {"quadMerge8x16y", as_int<quad_merge_8x16y>},
    {"frameClear", as_int<frame_clear>},
    {"frameVideoMap", as_int<frame_video_map<false>>},
    {"frameVideoMapFloats", as_int<frame_video_map<true>>},
};

}  // namespace

void WaitVideoDecodes() { video_jobs().wait(); }

size_t VideoCacheBytes() {
  std::lock_guard<std::mutex> lock(cache_mutex);
  return cache_bytes;
}

void CacheVideoFree() {
  video_jobs().wait();
  for (int n = 0; n < VIDEO_SLOTS; n++) free_slot(n);
}

void VideoBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
