// The image built-ins: 64 script image slots loaded from files or script
// buffers, read pixel by pixel, copied to and from buffers, saved as PNG or
// TGA and made into render textures; and loads straight into the texture
// and bump slots of the texture scene, decoded as jobs of the pool.
//
// Every size a script gives is held against the buffer it names and the
// slot it fills: a copy that would pass either is refused (-1) with nothing
// changed. File names go through the media-file rules (media_files.h).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/imagefiles.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "formats/tga.h"
#include "foundation/checked.h"
#include "foundation/jobs.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/media_files.h"
#include "scene/classQOR.h"
#include "scene/normalmaps.h"
#include "scene/texture_updates.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_int;

namespace {

int I(const Variable* v, int k) { return v[k].value_int; }

IMAGE_DATAS* image(int n) { return qor::slot(images, n); }

size_t image_bytes(const IMAGE_DATAS& im) {
  if (im.width <= 0 || im.height <= 0) return 0;
  return size_t(im.width) * size_t(im.height) * (im.grayscale == 1 ? 1 : 4);
}

// w x h x bpp bytes; 0 for a size that is not positive or too large.
size_t copy_size(int w, int h, int bpp) {
  if (w <= 0 || h <= 0) return 0;
  const unsigned long long n = (unsigned long long)w * (unsigned long long)h * (unsigned long long)bpp;
  return n > IMAGE_MAX_PIXELS * 4 ? 0 : size_t(n);
}

// The text variable an argument names, with the bytes it holds.
struct Buffer {
  Variable* var = nullptr;  // null: no variable of that name
  uint8_t* bytes = nullptr;  // null: the variable is not text or has no buffer
  size_t size = 0;
};

Buffer named(const Variable& arg) {
  Buffer b;
  b.var = qor::rt::find_var(qor::rt::calling_function(nullptr), arg.text);
  if (b.var && b.var->type == VAR_TEXT && b.var->text) {
    const int32_t cap = qor::rt::text_capacity(*b.var);
    if (cap > 0) b.bytes = reinterpret_cast<uint8_t*>(b.var->text), b.size = size_t(cap);
  }
  return b;
}

// Releases the pixels of a slot; its size and kind stay.
void release(IMAGE_DATAS& im) {
  std::free(im.data);
  im.data = nullptr;
}

// Decodes by an upper-case extension into the record; false when the
// extension is none of PNG, TGA, JP2, J2K.
bool decode(const char* ext, const uint8_t* data, size_t size, IMAGE_DATAS* out) {
  if (!std::strcmp(ext, "PNG")) return READ_PNG_FROM_MEM(data, size, out, 0), true;
  if (!std::strcmp(ext, "TGA")) return READ_TGA_FROM_MEM(data, size, out, 0), true;
  if (!std::strcmp(ext, "JP2") || !std::strcmp(ext, "J2K")) return READ_JPEG2000(data, size, out, 0), true;
  return false;
}

void store_decoded(int n, const char* ext, const uint8_t* data, size_t size) {
  IMAGE_DATAS im;
  if (decode(ext, data, size, &im) && im.data) script_image_store(n, im);
  else std::free(im.data);
}

int32_t load_image(Variable* v) {
  IMAGE_DATAS* im = image(I(v, 0));
  if (!im) return -1;
  release(*im);
  std::vector<uint8_t> file;
  if (MediaNameRefused(v[1].text)) return -1;
  if (!ReadMediaFile(v[1].text, file)) return 0;
  store_decoded(I(v, 0), getExt(v[1].text), file.data(), file.size());
  return 0;
}

int32_t load_image_mem(Variable* v) {
  IMAGE_DATAS* im = image(I(v, 0));
  if (!im) return -1;
  const Buffer b = named(v[2]);
  if (!b.var) return -1;
  const int len = I(v, 3);
  if (b.bytes && (len <= 0 || size_t(len) > b.size)) return -1;
  release(*im);
  if (b.bytes && v[1].text) store_decoded(I(v, 0), v[1].text, b.bytes, size_t(len));
  return 0;
}

int32_t free_image(Variable* v) {
  IMAGE_DATAS* im = image(I(v, 0));
  if (!im) return -1;
  release(*im);
  return 0;
}

int32_t image_w(Variable* v) {
  const IMAGE_DATAS* im = image(I(v, 0));
  return im ? im->width : -1;
}
int32_t image_h(Variable* v) {
  const IMAGE_DATAS* im = image(I(v, 0));
  return im ? im->height : -1;
}
int32_t image_type(Variable* v) {
  const IMAGE_DATAS* im = image(I(v, 0));
  return im ? (im->grayscale != 1 ? 1 : 0) : -1;
}

const uint8_t* pixel_at(Variable* v, bool grey) {
  const IMAGE_DATAS* im = image(I(v, 0));
  const int x = I(v, 1), y = I(v, 2);
  if (!im || !im->data || (im->grayscale == 1) != grey) return nullptr;
  if (x < 0 || y < 0 || x >= im->width || y >= im->height) return nullptr;
  return im->data + (size_t(x) + size_t(y) * size_t(im->width)) * (grey ? 1 : 4);
}

template <int C>
int32_t image_channel(Variable* v) {
  const uint8_t* p = pixel_at(v, false);
  return p ? p[C] : 0;
}
int32_t image_gray(Variable* v) {
  const uint8_t* p = pixel_at(v, true);
  return p ? p[0] : 0;
}

int32_t copy_image(Variable* v) {
  const IMAGE_DATAS* im = image(I(v, 0));
  const Buffer b = named(v[1]);
  if (!im || !im->data || !b.bytes) return -1;
  const size_t n = image_bytes(*im);
  if (n == 0 || n > b.size) return -1;
  std::memcpy(b.bytes, im->data, n);
  return 0;
}

int32_t copy_to_image(Variable* v) {
  IMAGE_DATAS* im = image(I(v, 0));
  const Buffer b = named(v[1]);
  if (!im || !b.var) return -1;
  const int w = I(v, 2), h = I(v, 3), grey = I(v, 4) != 0;
  const size_t n = copy_size(w, h, grey ? 1 : 4);
  if (n == 0 || (b.bytes && n > b.size)) return -1;
  auto* data = static_cast<uint8_t*>(std::calloc(n, 1));
  if (!data) return -1;
  if (b.bytes) std::memcpy(data, b.bytes, n);
  IMAGE_DATAS made;
  made.data = data;
  made.width = w;
  made.height = h;
  made.grayscale = grey;
  made.alpha = im->alpha;
  script_image_store(I(v, 0), made);
  return b.bytes ? 0 : -1;
}

int32_t texture_image(Variable* v) {
  const IMAGE_DATAS* im = image(I(v, 0));
  const int nt = I(v, 1);
  if (!im || !im->data || im->grayscale == 1 || !Render.Textures || !qor::in_range(nt, API_TEXTURE_SLOTS)) return -1;
  if (Render.IsActiveTexture(nt)) Render.FreeTexture(nt);
  Render.CreateTexture(nt, im->width, im->height, im->data, im->width, im->height, 1);
  return 0;
}

int32_t save_record(const char* name, const IMAGE_DATAS& im, bool tga) {
  return WriteMediaFile(name, [&](const char* path) { return (tga ? SAVE_TGA(path, &im) : SAVE_PNG(path, &im, 2)) == 0; })
             ? 0
             : -1;
}

int32_t save_image(Variable* v) {
  const IMAGE_DATAS* im = image(I(v, 0));
  if (!im || !im->data || image_bytes(*im) == 0) return -1;
  return save_record(v[1].text, *im, false);
}

// A buffer argument: the argument's own text, held against its capacity.
int32_t save_buffer(Variable* v, bool grey, bool tga) {
  const int w = I(v, 2), h = I(v, 3);
  const size_t n = copy_size(w, h, grey ? 1 : 4);
  const int32_t cap = v[1].type == VAR_TEXT && v[1].text ? qor::rt::text_capacity(v[1]) : 0;
  if (n == 0 || cap <= 0 || n > size_t(cap)) return -1;
  IMAGE_DATAS im;
  im.data = reinterpret_cast<unsigned char*>(v[1].text);
  im.width = w;
  im.height = h;
  im.alpha = grey ? 0 : 1;
  im.grayscale = grey ? 1 : 0;
  return save_record(v[0].text, im, tga);
}

int32_t save_png(Variable* v) { return save_buffer(v, false, false); }
int32_t save_gray_png(Variable* v) { return save_buffer(v, true, false); }
int32_t save_tga(Variable* v) { return save_buffer(v, false, true); }

int32_t size_of(Variable* v) {
  const Variable* var = qor::rt::find_var(qor::rt::calling_function(nullptr), v[0].text);
  if (!var) return -1;
  switch (var->type) {
    case VAR_INT:
    case VAR_FLOAT:
      return 4;
    case VAR_INT_ARRAY:
    case VAR_FLOAT_ARRAY: {
      const int64_t n = qor::rt::array_elements(*var) * 4;
      return n > INT32_MAX ? INT32_MAX : int32_t(n);
    }
    case VAR_STRUCT:
      return var->length;
    case VAR_TEXT:
      if (!var->text) return 0;
      return var->length >= 0 ? var->length : int32_t(std::strlen(var->text) + 1);
    default:
      return 0;
  }
}

// ---- loads into texture and bump slots, decoded on the job pool ----

enum LoadKind { LOAD_TEXTURE = 0, LOAD_HEIGHTS = 1, LOAD_NORMALS = 2 };

struct ImageLoadJob {
  int kind;
  std::vector<uint8_t> bytes;
  int slot;
  int format;  // 0 PNG, 1 JPEG 2000
  QOR* scene;
};

qor::JobGroup& load_jobs() {
  static qor::JobGroup group;
  return group;
}

bool same_size(const IMAGE_DATAS& im, const InfoTexture& t) { return im.width == t.width && im.height == t.height; }

// Delivers a decoded picture into its slot, or drops it.
void deliver(const ImageLoadJob& job, IMAGE_DATAS& im) {
  QOR& s = *job.scene;
  if (job.kind == LOAD_TEXTURE) {
    InfoTexture& t = s.Textures[job.slot];
    if (im.grayscale != 1 && same_size(im, t)) {
      const size_t n = size_t(t.width) * size_t(t.height) * 4;
      if (!t.pixels) t.pixels = static_cast<uint8_t*>(std::malloc(n));
      if (t.pixels) {
        std::memcpy(t.pixels, im.data, n);
        RaiseTextureUpdate(s, job.slot);
      }
    }
    return;
  }
  InfoTexture& b = s.BumpTextures[job.slot];
  if (job.kind == LOAD_HEIGHTS && im.grayscale == 1 && same_size(im, b)) {
    if (uint8_t* nm = getnormalmapfromheightfield(im.data, im.width, im.height)) {
      std::free(b.normalMap);
      b.normalMap = nm;
      RaiseBumpUpdate(s, job.slot);
    }
  } else if (job.kind == LOAD_NORMALS && im.grayscale != 1 && same_size(im, b)) {
    std::free(b.normalMap);
    b.normalMap = im.data;
    im.data = nullptr;
    RaiseBumpUpdate(s, job.slot);
  }
}

int threadloadimage(const ImageLoadJob& job) {
  IMAGE_DATAS im;
  if (job.format == 0) READ_PNG_FROM_MEM(job.bytes.data(), job.bytes.size(), &im, 0);
  else READ_JPEG2000(job.bytes.data(), job.bytes.size(), &im, 0);
  if (im.data) deliver(job, im);
  std::free(im.data);
  return 0;
}

int format_of(const char* ext) {
  if (!ext) return -1;
  if (!std::strcmp(ext, "PNG")) return 0;
  if (!std::strcmp(ext, "JP2") || !std::strcmp(ext, "J2K")) return 1;
  return -1;
}

bool slot_in_use(int kind, int nt) {
  QOR* s = ActualTextureScene;
  if (!s || !qor::in_range(nt, QOR_TEXTURE_SLOTS)) return false;
  return (kind == LOAD_TEXTURE ? s->Textures[nt] : s->BumpTextures[nt]).used != 0;
}

void start_load(std::unique_ptr<ImageLoadJob> job) {
  job->scene = ActualTextureScene;
  std::shared_ptr<ImageLoadJob> shared(std::move(job));
  load_jobs().run([shared] { return threadloadimage(*shared); });
}

template <int KIND>
int32_t load_into_slot(Variable* v) {
  const int nt = I(v, 0);
  if (!qor::in_range(nt, QOR_TEXTURE_SLOTS)) return -1;
  if (!slot_in_use(KIND, nt)) return 0;
  auto job = std::make_unique<ImageLoadJob>();
  job->kind = KIND;
  job->slot = nt;
  job->format = format_of(getExt(v[1].text ? v[1].text : ""));
  if (job->format < 0) return 0;
  if (!ReadMediaFile(v[1].text, job->bytes)) return 0;
  start_load(std::move(job));
  return 0;
}

template <int KIND>
int32_t load_into_slot_mem(Variable* v) {
  const int nt = I(v, 0);
  if (!qor::in_range(nt, QOR_TEXTURE_SLOTS)) return -1;
  if (!slot_in_use(KIND, nt)) return 0;
  const Buffer b = named(v[2]);
  if (!b.var) return -1;
  const int len = I(v, 3);
  if (!b.bytes) return 0;
  if (len <= 0 || size_t(len) > b.size) return -1;
  auto job = std::make_unique<ImageLoadJob>();
  job->kind = KIND;
  job->slot = nt;
  job->format = format_of(v[1].text);
  if (job->format < 0) return 0;
  job->bytes.assign(b.bytes, b.bytes + len);
  start_load(std::move(job));
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"loadImage", as_int<load_image>},
    {"loadImageMem", as_int<load_image_mem>},
    {"freeImage", as_int<free_image>},
    {"valueImageW", as_int<image_w>},
    {"valueImageH", as_int<image_h>},
    {"typeImage", as_int<image_type>},
    {"getImageR", as_int<image_channel<0>>},
    {"getImageG", as_int<image_channel<1>>},
    {"getImageB", as_int<image_channel<2>>},
    {"getImageA", as_int<image_channel<3>>},
    {"getImageGray", as_int<image_gray>},
    {"copyImage", as_int<copy_image>},
    {"copyToImage", as_int<copy_to_image>},
    {"textureImage", as_int<texture_image>},
    {"saveImage", as_int<save_image>},
    {"savePNG", as_int<save_png>},
    {"saveGrayPNG", as_int<save_gray_png>},
    {"saveTGA", as_int<save_tga>},
    {"sizeof", as_int<size_of>},
    {"loadImageTexture", as_int<load_into_slot<LOAD_TEXTURE>>},
    {"loadImageTextureMem", as_int<load_into_slot_mem<LOAD_TEXTURE>>},
    {"loadImageBump", as_int<load_into_slot<LOAD_HEIGHTS>>},
    {"loadImageBumpMem", as_int<load_into_slot_mem<LOAD_HEIGHTS>>},
    {"loadImageNormals", as_int<load_into_slot<LOAD_NORMALS>>},
    {"loadImageNormalsMem", as_int<load_into_slot_mem<LOAD_NORMALS>>},
};

}  // namespace

void WaitImageLoads() { load_jobs().wait(); }

void ImageBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
