// Textures and texture containers. Slot numbers 0..4095 come from scripts and
// scene data: anything else is refused (null, -1 or no effect).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/checked.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

int MipLevels(int w, int h) {
  const int side = w < h ? w : h;
  int k = 1;
  while ((side >> k) > 1) k++;
  return k;
}

namespace {

// Every pixel's alpha is 255.
bool opaque(const uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; i++)
    if (rgba[i * 4 + 3] != 255) return false;
  return true;
}

bool all_white(const uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels * 4; i++)
    if (rgba[i] != 255) return false;
  return true;
}

}  // namespace

void CTextureAPI::create32(int w, int h, const uint8_t* src, int sw, int sh, int keepAlpha, int option,
                           int mip) {
  Info.option = option;
  MipMapped = mip ? 1 : 0;
  Info.width = w;
  Info.height = h;
  Info.larger = w > h ? w : h;
  Material = nullptr;
  White = 0;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !src) return;
  // Without a back end there is nothing to hand the pixels to (the bridge
  // would answer -1): tools and loads without a window skip the copy.
  if (!MTLHasRenderer()) {
    Id = -1;
    return;
  }
  const bool same = w == sw && h == sh;
  // A picture of the texture's size goes up as it is when its alpha is kept
  // or is opaque already: the copy below would be the same bytes.
  if (same && (keepAlpha || opaque(src, size_t(w) * size_t(h)))) {
    Id = mip ? MTLAddTextureMipMap(src, w, h, MipLevels(w, h)) : MTLAddTexture(src, w, h);
    White = Id >= 0 && all_white(src, size_t(w) * size_t(h));
    return;
  }
  uint8_t* buffer = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
  if (!buffer) {
    Id = -1;
    return;
  }
  const int step = int((int64_t(sw) * 256) / w);
  for (int y = 0; y < h; y++) {
    const int sy = same ? y : int((int64_t(sh) * y) / h);
    for (int x = 0; x < w; x++) {
      const int sx = same ? x : int((int64_t(x) * step) >> 8);
      const uint8_t* s = src + (size_t(sy) * size_t(sw) + size_t(sx < sw ? sx : sw - 1)) * 4;
      uint8_t* d = buffer + (size_t(y) * size_t(w) + size_t(x)) * 4;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = keepAlpha ? s[3] : 255;
    }
  }
  Id = mip ? MTLAddTextureMipMap(buffer, w, h, MipLevels(w, h)) : MTLAddTexture(buffer, w, h);
  White = Id >= 0 && all_white(buffer, size_t(w) * size_t(h));
  free(buffer);
}

void CTextureAPI::createBump(const uint8_t* heights, int w, int h, float scale) {
  if (w <= 0 || h <= 0 || !heights) return;
  uint8_t* normals = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
  const float a = -scale / 255.0f;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float c = heights[y * w + x];
      const float r = heights[y * w + (x + 1) % w];
      const float d = heights[((y + 1) % h) * w + x];
      const float dx = a * (r - c), dy = a * (d - c);
      const float f = 127.0f / sqrtf(dx * dx + 1 + dy * dy);
      uint8_t* t = normals + (size_t(y) * size_t(w) + size_t(x)) * 4;
      t[0] = uint8_t(int(dx * f + 128));
      t[1] = uint8_t(int(dy * f + 128));
      t[2] = uint8_t(int(128 - f));
      t[3] = 255;
    }
  create32(w, h, normals, w, h, 0, 0, 0);
  free(normals);
}

void CTextureAPI::modifyRGB(int x, int y, int w, int h, const uint8_t* rgb) {
  if (Id < 0 || w <= 0 || h <= 0 || !rgb) return;
  White = 0;
  const size_t n = size_t(w) * size_t(h);
  uint8_t* rgba = static_cast<uint8_t*>(malloc(n * 4));
  for (size_t i = 0; i < n; i++) {
    memcpy(rgba + 4 * i, rgb + 3 * i, 3);
    rgba[4 * i + 3] = 255;
  }
  MTLUpdateTexture(Id, x, y, w, h, rgba);
  free(rgba);
}

void CTextureAPI::modifyRGBA(int x, int y, int w, int h, const uint8_t* rgba) {
  if (Id < 0 || !rgba) return;
  White = 0;
  MTLUpdateTexture(Id, x, y, w, h, rgba);
}

void CTextureAPI::release() {
  White = 0;
  if (Clone) {
    Id = -1;
    Material = nullptr;
    Clone = 0;
    return;
  }
  // At process exit the back end may be gone before the last container.
  if (Id != -1 && RenderBackEndAlive()) MTLFreeTexture(Id);
  Id = -1;
  delete Material;
  Material = nullptr;
}

void* CTextureAPI::get() const {
  return calloc(size_t(Info.width > 0 ? Info.width : 0) * size_t(Info.height > 0 ? Info.height : 0) * 4 + 1, 1);
}

void CTextureAPI::copyFrom(const CTextureAPI& from) {
  const int slot = Info.slot;
  Info = from.Info;
  Info.slot = slot;
  MipMapped = from.MipMapped;
  White = 0;  // the pixels are the original's, which may change under it
  Group = from.Group;
  Material = from.Material;
  for (CElement<int>* e = from.References.first; e; e = e->next) References.Add(e->data);
  Id = from.Id;
  Clone = 1;
}

uint8_t* CreateMipMap(const uint8_t* src, int w, int h, int bpp) {
  const int ow = w / 2, oh = h / 2;
  uint8_t* out = static_cast<uint8_t*>(calloc(size_t(ow > 0 ? ow : 1) * size_t(oh > 0 ? oh : 1) * size_t(bpp > 4 ? bpp : 4), 1));
  auto at = [&](int x, int y, int c) { return int(src[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp) + size_t(c)]); };
  for (int y = 0; y < oh; y++)
    for (int x = 0; x < ow; x++) {
      const int sx = 2 * x, sy = 2 * y;
      for (int c = 0; c < 4; c++) {
        int sum, centre = at(sx, sy, c);
        const int right = sx + 1 < w ? at(sx + 1, sy, c) : 0;
        const int below = sy + 1 < h ? at(sx, sy + 1, c) : 0;
        if (sx == 0 && sy == 0) sum = 6 * centre + right + below;
        else if (sy == 0) sum = 5 * centre + at(sx - 1, sy, c) + right + below;
        else if (sx == 0) sum = 5 * centre + right + at(sx, sy - 1, c) + below;
        else sum = 4 * centre + at(sx - 1, sy, c) + right + at(sx, sy - 1, c) + below;
        out[(size_t(y) * size_t(ow) + size_t(x)) * size_t(bpp) + size_t(c)] = uint8_t(sum / 8);
      }
    }
  return out;
}

// ---------------------------------------------------------------- containers

CTextureAPIContainerBase::~CTextureAPIContainerBase() { clean(); }

CTextureAPI* CTextureAPIContainerBase::get(int n) const {
  CTextureAPI** s = qor::slot(Slots, API_TEXTURE_SLOTS, n);
  return s ? *s : nullptr;
}

CTextureAPI* CTextureAPIContainerBase::place(int n) {
  CTextureAPI* t = new CTextureAPI;
  List.Add(t);
  Slots[n] = t;
  t->Group = GroupName;
  t->Info.slot = n;
  return t;
}

CTextureAPI* CTextureAPIContainerBase::newRef() {
  if (!Slots) Slots = static_cast<CTextureAPI**>(calloc(API_TEXTURE_SLOTS, sizeof(CTextureAPI*)));
  for (int n = 0; n < API_TEXTURE_SLOTS; n++)
    if (!Slots[n]) return place(n);
  return nullptr;
}

CTextureAPI* CTextureAPIContainerBase::addRef(int n) {
  if (!qor::in_range(n, API_TEXTURE_SLOTS)) return nullptr;
  if (!Slots) Slots = static_cast<CTextureAPI**>(calloc(API_TEXTURE_SLOTS, sizeof(CTextureAPI*)));
  if (Slots[n]) Slots[n]->release();
  return place(n);
}

void CTextureAPIContainerBase::forget(CTextureAPI* t) {
  for (CElement<CTextureAPI*>* e = List.first; e; e = e->next)
    if (e->data == t) {
      List.DelEl(e);
      break;
    }
  t->release();
  delete t;
}

void CTextureAPIContainerBase::del(int n) {
  CTextureAPI* t = get(n);
  if (!t) return;
  t->References.Free();
  t->release();
  forget(t);
  Slots[n] = nullptr;
}

void CTextureAPIContainerBase::delAll() {
  if (!Slots) return;
  for (int n = 0; n < API_TEXTURE_SLOTS; n++) {
    const CTextureAPI* t = Slots[n];
    if (!t) continue;
    if (GroupName && !(t->Group && strcmp(t->Group, GroupName) == 0)) continue;
    del(n);
  }
}

void CTextureAPIContainerBase::clean() {
  delAll();
  free(Slots);
  Slots = nullptr;
  for (CElement<CTextureAPI*>* e = List.first; e; e = e->next) {
    e->data->release();
    delete e->data;
  }
  List.Free();
}

int CTextureAPIContainer::add(int w, int h, const uint8_t* src, int sw, int sh, int flags) {
  CTextureAPI* t = newRef();
  if (!t) return -1;
  t->create32(w, h, src, sw, sh, flags & 1, (flags >> 2) & 1, (flags >> 4) & 1);
  return t->Info.slot;
}

void CTextureAPIContainer::create(int n, int w, int h, const uint8_t* src, int sw, int sh, int flags) {
  if (CTextureAPI* t = addRef(n)) t->create32(w, h, src, sw, sh, flags & 1, (flags >> 2) & 1, (flags >> 4) & 1);
}

int CTextureAPIContainer::addBump(const uint8_t* heights, int w, int h, float scale) {
  CTextureAPI* t = newRef();
  if (!t) return -1;
  t->createBump(heights, w, h, scale);
  return t->Info.slot;
}

void CTextureAPIContainer::createBump(int n, const uint8_t* heights, int w, int h, float scale) {
  if (CTextureAPI* t = addRef(n)) t->createBump(heights, w, h, scale);
}

CTextureAPI* CTextureAPIContainer::clone(int n, int from) {
  const CTextureAPI* source = get(from);
  if (!source || !qor::in_range(n, API_TEXTURE_SLOTS) || n == from) return nullptr;
  CTextureAPI* t = addRef(n);
  t->copyFrom(*source);
  return t;
}

int CTextureAPIContainer::addclone(int from) {
  const CTextureAPI* source = get(from);
  if (!source) return -1;
  CTextureAPI* t = newRef();
  if (!t) return -1;
  t->copyFrom(*source);
  return t->Info.slot;
}

void CTextureAPIContainer::modifyRGB(int n, int x, int y, int w, int h, const uint8_t* rgb) {
  if (CTextureAPI* t = get(n)) t->modifyRGB(x, y, w, h, rgb);
}

void CTextureAPIContainer::modifyRGBA(int n, int x, int y, int w, int h, const uint8_t* rgba) {
  if (CTextureAPI* t = get(n)) t->modifyRGBA(x, y, w, h, rgba);
}

// ---------------------------------------------------------------- API side

int C3DAPIBASE::AdjustTextureFlags(int flags) const {
  if (getState(STATE_TEXTURE_MIPMAPS) != 0) flags |= 16;
  if (getState(STATE_TEXTURE_OPTION) != 0) flags |= 4;
  return flags;
}

int C3DAPIBASE::ClampSide(int side) const {
  const int most = getState(STATE_MAX_TEXTURE_SIDE);
  return side > most ? most : side;
}

void C3DAPIBASE::CreateTexture(int n, int w, int h, const uint8_t* src, int sw, int sh, int flags) {
  Textures->create(n, ClampSide(w), ClampSide(h), src, sw, sh, AdjustTextureFlags(flags));
}

int C3DAPIBASE::AddTexture(int w, int h, const uint8_t* src, int sw, int sh, int flags) {
  return Textures->add(ClampSide(w), ClampSide(h), src, sw, sh, AdjustTextureFlags(flags));
}

void C3DAPIBASE::BumpNormals(const uint8_t* heights, int w, int h, float scale, bool flip, uint8_t* out) const {
  const float s = scale / 255.0f;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float c = heights[y * w + x];
      const float r = heights[y * w + (x + 1) % w];
      const float d = heights[((y + 1) % h) * w + x];
      CVector v{(r - c) * s, (d - c) * s, 1};
      v.Normalise();
      uint8_t* t = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
      t[0] = uint8_t(int(v.x * 127 + 128));
      t[1] = uint8_t(int(v.y * 127 + 128));
      const uint8_t b = uint8_t(int(v.z * 127 + 128));
      t[2] = flip ? uint8_t(-b) : b;
      t[3] = 255;
    }
}

void C3DAPIBASE::CreateBumpMap(int n, const uint8_t* heights, int w, int h, float scale) {
  if (!qor::in_range(n, API_TEXTURE_SLOTS) || w <= 0 || h <= 0 || !heights) return;
  uint8_t* normals = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
  BumpNormals(heights, w, h, scale, false, normals);
  Textures->create(n, ClampSide(w), ClampSide(h), normals, w, h, AdjustTextureFlags(0));
  free(normals);
}

int C3DAPIBASE::AddBumpMap(const uint8_t* heights, int w, int h, float scale) {
  if (w <= 0 || h <= 0 || !heights) return -1;
  uint8_t* normals = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
  BumpNormals(heights, w, h, scale, true, normals);
  // The source is the first w x w texels: only the square form calls this.
  const int side = w <= h ? w : h;
  const int n = Textures->add(ClampSide(side), ClampSide(side), normals, side, side, AdjustTextureFlags(0));
  free(normals);
  return n;
}

CMaterial* C3DAPIBASE::Material(int n) {
  CTextureAPI* t = Textures->get(n);
  if (!t) return nullptr;
  if (!t->Material) t->Material = new CMaterial;
  return t->Material;
}

void C3DAPIBASE::DuplicateTexture(int n, int from) { Textures->clone(n, from); }

int C3DAPIBASE::CloneTexture(int from) { return Textures->addclone(from); }

int C3DAPIBASE::GetWidthTexture(int n) const {
  const CTextureAPI* t = Textures->get(n);
  return t ? t->Info.width : 0;
}

int C3DAPIBASE::GetHeightTexture(int n) const {
  const CTextureAPI* t = Textures->get(n);
  return t ? t->Info.height : 0;
}

void C3DAPIBASE::ModifyTextureFromMem_RGB(int n, int x, int y, int w, int h, const uint8_t* rgb) {
  Textures->modifyRGB(n, x, y, w, h, rgb);
}

void C3DAPIBASE::ModifyTextureFromMem4_RGB(int n, int x, int y, int w, int h, const uint8_t* rgba) {
  Textures->modifyRGBA(n, x, y, w, h, rgba);
}

void C3DAPIBASE::SetTexture(int t) {
  UpdateLines();
  SetTexture(0, t);
}

void C3DAPIBASE::SetTexture2(int t) { SetTexture(1, t); }

void C3DAPIBASE::SetTexture(int stage, int t) {
  int32_t* s = qor::slot(StageTexture, stage);
  if (!s) return;
  if (t != *s && !(stage == 0 && KeepQuadBatch(t))) Flush();
  if (stage < 2) StageLightmap[stage] = RS_UNKNOWN;
  *s = t;
}
