#include "scene/qorheader.h"

#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

// Widths of the header's fields in file order: magic, banner, sixteen
// words (260-323), thirty bytes (324-353), two 16-bit words, two bytes.
struct FieldWidths {
  int w[52];
  int n = 0;
  constexpr FieldWidths() : w() {
    w[n++] = 4;
    w[n++] = 256;
    for (int i = 0; i < 16; i++) w[n++] = 4;
    for (int i = 0; i < 30; i++) w[n++] = 1;
    w[n++] = 2;
    w[n++] = 2;
    w[n++] = 1;
    w[n++] = 1;
  }
};
constexpr FieldWidths HEADER_FIELDS;

constexpr int total_width() {
  int t = 0;
  for (int i = 0; i < HEADER_FIELDS.n; i++) t += HEADER_FIELDS.w[i];
  return t;
}
static_assert(total_width() == sizeof(QORHeader));

uint64_t memory_left(const MyFILE* f) {
  if (!f) return MyFILEBufferSize - (uint64_t)(MyFILEBuffer - MyFILEBufferStart);
  return f->size - (uint64_t)(f->current - f->start);
}

bool from_memory(const MyFILE* f) { return f ? f->size != 0 : MyFILEBuffer != nullptr; }

// One field: from memory only when all its bytes are there; from disk
// whatever part of it the file still holds. False once the source has run
// short: the fields after it keep their values rather than take bytes
// that belong to another field.
bool read_field(MyFILE* f, uint8_t* dst, int n) {
  if (from_memory(f)) {
    uint64_t done = f ? (uint64_t)(f->current - f->start) : (uint64_t)(MyFILEBuffer - MyFILEBufferStart);
    uint64_t size = f ? f->size : MyFILEBufferSize;
    if (done > size || memory_left(f) < (uint64_t)n) return false;
    Myfread(dst, 1, n, f);
    return true;
  }
  if (!f || !f->file) return false;
  uint8_t tmp[256];
  int64_t got = Myfread(tmp, 1, n, f);
  if (got > 0) memcpy(dst, tmp, (size_t)got);
  return got == n;
}

char tmp_bin[33];

}  // namespace

const char* binaire(uint32_t value) {
  for (int i = 0; i < 32; i++) tmp_bin[i] = (value >> i) & 1 ? '1' : '0';
  tmp_bin[32] = 0;
  return tmp_bin;
}

bool QOR::SaveHeader(const QORHeader* header, FILE* f) {
  if (!header || !f) return false;
  const uint8_t* p = (const uint8_t*)header;
  bool ok = true;
  for (int i = 0; i < HEADER_FIELDS.n; i++) {
    int w = HEADER_FIELDS.w[i];
    if (fwrite(p, 1, (size_t)w, f) != (size_t)w) ok = false;
    p += w;
  }
  return ok;
}

void QOR::ReadHeader(QORHeader* header, MyFILE* f) {
  if (!header) return;
  uint8_t* p = (uint8_t*)header;
  for (int i = 0; i < HEADER_FIELDS.n; i++) {
    if (!read_field(f, p, HEADER_FIELDS.w[i])) return;
    p += HEADER_FIELDS.w[i];
  }
}

uint32_t QOR::AverageColor(int n) const {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS) return QOR_NO_TEXTURE_COLOR;
  const InfoTexture& t = Textures[n];
  if (t.used != 1) return QOR_NO_TEXTURE_COLOR;
  // A used slot whose pixels were released keeps the colour it had.
  if (!t.pixels || t.width <= 0 || t.height <= 0) return t.colour;
  const int w = t.width, h = t.height;
  const int at[5][2] = {{w / 2, h / 2}, {w / 4, h / 2}, {3 * w / 4, h / 2}, {w / 2, h / 4}, {w / 2, 3 * h / 4}};
  uint32_t sum[4] = {};
  for (const auto& xy : at) {
    const uint8_t* px = t.pixels + ((size_t)xy[1] * (size_t)w + (size_t)xy[0]) * 4;
    for (int c = 0; c < 4; c++) sum[c] += px[c];
  }
  uint32_t colour = 0;
  for (int c = 0; c < 4; c++) colour |= ((sum[c] * 13108u) >> 16) << (8 * c);
  return colour;
}

namespace {

bool any_world(const QOR& s, bool (*test)(const QOR&, int)) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.WorldObjects[i] && test(s, i)) return true;
  return false;
}

bool any_added(const QOR& s, bool (*test)(const QOR&, int)) {
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.AddedObjects[i] && test(s, i)) return true;
  return false;
}

void write_banner(QORHeader& h, int flags) {
  char* b = h.Banner;
  const size_t cap = sizeof h.Banner;
  qor::str_copy(b, cap, "QOR scene package: meshes, textures, lighting and scripts of one scene");
  qor::str_append(b, cap, "\r\nversion 6.2\r\n");
  if (flags & QOR_SAVE_PACK16) qor::str_append(b, cap, "PACK!\r\n");
  else if (flags & QOR_SAVE_PACK32) qor::str_append(b, cap, "PACK32!\r\n");
}

}  // namespace

void QOR::FillHeader(bool saveLighting, int jpegTextures, bool packLightmaps, int flags) {
  QORHeader& h = Header;
  memset(&h, 0, sizeof h);
  memcpy(h.Magic, "QOR", 4);
  write_banner(h, flags);

  const bool noObjects = flags & QOR_SAVE_NO_OBJECTS;
  const bool oneContainer = flags & QOR_SAVE_ONE_CONTAINER;
  h.WorldObjectsMode = noObjects ? 0 : oneContainer ? 2 : 3;
  h.AddedObjectsMode = noObjects ? 0 : oneContainer ? 1 : 2;
  h.LightsMode = noObjects ? 0 : 5;
  h.Reserved272 = noObjects ? 0 : 1;
  h.EmbeddedFilesMode = InsideFiles.count > 0 ? 2 : 0;
  h.AddedSecondMeshes = any_added(*this, [](const QOR& s, int i) { return s.AddedObjects[i]->ObjSecond != nullptr; });
  h.WorldLightPairs = 1;

  if (!(flags & QOR_SAVE_NO_TEXTURES)) {
    bool bumps = false, textures = false;
    for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
      if (BumpTextures[i].used == 1) bumps = true;
      if (Textures[i].used == 1) textures = true;
      Textures[i].colour = AverageColor(i);
    }
    h.BumpMapsMode = bumps ? 2 : 0;
    h.TexturesMode = textures ? 2 : 0;
  }

  if (!noObjects)
    h.WorldMorphs = any_world(*this, [](const QOR& s, int i) { return s.WorldObjects[i]->nKeys > 0; });
  h.SettingsLevel = (int16_t)(3 + SettingsExtension);
  h.WorldGroupWords = any_world(*this, [](const QOR& s, int i) { return s.WorldObjects[i]->Group > 0; });

  if (!noObjects) {
    if (saveLighting) {
      h.PrecalcMode = 3;
      if (flags & QOR_SAVE_NO_LIGHTMAPS) h.LightmapsMode = 0;
      else if (flags & (QOR_SAVE_PACK16 | QOR_SAVE_PACK32)) h.LightmapsMode = 3;
      else h.LightmapsMode = packLightmaps ? 3 : 5;
    }
    for (int i = 0; i < nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
      if (!WorldObjects[i]) continue;
      if (WorldTrees[i]) {
        h.BoneTreesMode = 10;
        h.SkinningMode = 2;
      }
      if (WorldNoding[i] > 0) {
        h.NodeListsMode = 1;
        h.SkinningMode = 2;
      }
    }
    h.VegetationMode = nbVegetals > 0 ? 3 : 0;
  }
  h.MiscLevel = 3;
  h.SceneOption340 = (uint8_t)SceneOption340;
  h.AddedFaceExtras = 2;
  h.ColoursLevel = 3;
  h.VegetationShadowMaps = (uint8_t)VegetationShadowMapMode;
  h.HighPrecision = (uint8_t)HighPrecision;
  h.HasDescription = Comment[0] != 0;
  h.AnimationLevel = (flags & QOR_SAVE_NO_ANIMATION) || !Animation || !Animation->hasKeys
                         ? 0 : (uint8_t)(8 * (Animation->hasKeys & 0xFF));
  h.ScriptsLevel = TextBuffers[0] && TextBuffers[0][0] ? 5 : 0;
  h.HasThumbnail = Thumb && ThumbSize > 0;
  if (flags & QOR_SAVE_PACK16) h.PackMode = 3;
  if (flags & QOR_SAVE_PACK32) h.PackMode = 4;
  h.DynamicFlagsLevel = (flags & QOR_SAVE_NO_DYNAMIC_FLAGS) ? 0 : 2;
  h.AddedKindWords = 1;
  h.RawContainers = (flags & QOR_SAVE_RAW_CONTAINERS) ? 1 : 0;
  h.LinksLevel = 2;
  h.LightmapsRGB = 1;

  h.TextureCopies = (uint8_t)(jpegTextures & 0xFF);
  bool noCopy = false;
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    const InfoTexture& t = Textures[i];
    if (t.used != 1 || t.png) continue;
    h.TextureCopies = 1;
    if (!t.jp2) noCopy = true;
  }
  h.BumpMode = (uint8_t)BumpMode;
  h.AddedTexts = any_added(*this, [](const QOR& s, int i) { return s.AddedObjects[i]->AnimString != nullptr; });
  h.CompressedObjects = (flags & QOR_SAVE_PLAIN_OBJECTS) ? 0 : 2;
  h.TextureLoadMode = (uint8_t)TextureLoadMode;
  h.ShadowLevel = (int16_t)ShadowLevel;
  if (flags & QOR_SAVE_RAW_TEXTURES) h.RawTextures = 1;
  if (noCopy) {
    h.TextureCopies = 0;
    h.RawTextures = 1;
  }
  h.PackedSettings = (uint8_t)(BumpSlotValue * 16 + DeferredProcessing);
}
