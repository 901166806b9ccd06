// The package writer: header, leading blocks, settings, the misc section,
// embedded files and the trailer, and the order of the whole body.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/myfile.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/qorsave_internal.h"
#include "scene/skeletons.h"

// ---------------------------------------------------------------- writer

void QORWriter::bytes(const void* p, size_t n) {
  if (!ok || n == 0) return;
  if (fwrite(p, 1, n, f) != n) ok = false;
}

void QORWriter::zeros(size_t n) {
  static const uint8_t none[4096] = {};
  while (n > 0 && ok) {
    size_t k = n < sizeof none ? n : sizeof none;
    bytes(none, k);
    n -= k;
  }
}

void QORWriter::lenBytes(const void* p, uint32_t n) {
  u32(n);
  if (n) bytes(p, n);
}

void QORWriter::block() {
  if (c.failed) outOfMemory = true;
  uint32_t raw = c.getLength();
  if (c.mode == 0 || raw == 0) {
    u32(raw);
    u32(raw);
    if (raw) bytes(c.getData(), raw);
  } else {
    if (best) c.compress();
    else c.compressFast();
    uint32_t n = c.getLZLength();
    uint8_t* data = c.getLZData();
    if (!data || n == 0xFFFFFFFFu) {
      outOfMemory = true;
      ok = false;
    } else {
      u32(n);
      u32(raw);
      bytes(data, n);
    }
  }
  c.clean();
}

void QORWriter::packed(Inflate* (*packer)(const uint8_t*, size_t), const uint8_t* data, size_t n) {
  if (n == 0) {
    u32(0);
    return;
  }
  Inflate* rec = packer(data, n);
  if (!rec) {
    outOfMemory = true;
    ok = false;
    return;
  }
  lenBytes(rec->data, rec->packed_length);
  FreeInflate(rec);
}

uint32_t PackedColor(const CRGBA& c) {
  auto ch = [](float v) { return uint32_t(unit_to_byte(v)); };
  return ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16 | ch(c.a) << 24;
}

int WorldSlots(const QOR& s, int* slots) {
  int n = 0;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.WorldObjects[i]) slots[n++] = i;
  return n;
}

int AddedSlots(const QOR& s, int* slots) {
  int n = 0;
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.AddedObjects[i]) slots[n++] = i;
  return n;
}

namespace {

// ---------------------------------------------------------- leading blocks

void write_description(QOR& s, QORWriter& w) {
  size_t len = strnlen(s.Comment, sizeof s.Comment - 1);
  memset(s.Comment + len, 0, sizeof s.Comment - len);
  w.bytes(s.Comment, sizeof s.Comment);
}

void write_scripts(QOR& s, QORWriter& w) {
  const char* first = s.TextBuffers[0];
  w.lenBytes(first, (uint32_t)strlen(first) + 1);
  for (int32_t o : s.ScriptOptions) w.i32(o);
  for (int i = 1; i < QOR_SCRIPT_TEXTS; i++) {
    const char* t = s.TextBuffers[i];
    if (t) w.lenBytes(t, (uint32_t)strlen(t) + 1);
    else w.u32(0);
  }
}

void write_links(QOR& s, QORWriter& w) {
  int n = s.nbLinks < 0 ? 0 : s.nbLinks > QOR_MAX_LINKS ? QOR_MAX_LINKS : s.nbLinks;
  w.u32((uint32_t)n);
  for (int i = 0; i < n; i++) {
    const QORLink& l = s.Links[i];
    const uint8_t* rec = (const uint8_t*)&l;
    int count = l.count < 0 ? 0 : l.count > QOR_LINKS_PER_RECORD ? QOR_LINKS_PER_RECORD : l.count;
    w.bytes(rec, 4);  // owner and the first linked number
    w.i16((int16_t)count);
    w.i16((int16_t)(l.value & 0xFFFF));
    // The linked numbers and as many bytes again of the record after them.
    w.bytes(rec + offsetof(QORLink, linked), (size_t)count * 4);
    for (int k = 0; k < count; k++) w.vec(l.offsets[k]);
  }
}

void write_animation(QOR& s, QORWriter& w) {
  const QORAnimation& a = *s.Animation;
  w.bytes("ANM", 4);
  CDataContainer& c = w.c;
  c.storeUInt(a.hasKeys);
  c.storeUInt(a.value1);
  c.storeUInt(a.value2);
  c.storeUInt(a.nKeys);
  c.storeUInt(a.value3);
  for (uint8_t f : a.flags) c.storeChar(f);
  int nw = s.nbWorldObjects < 0 ? 0 : s.nbWorldObjects > QOR_MAX_OBJECTS ? QOR_MAX_OBJECTS : s.nbWorldObjects;
  int na = s.nbAddedObjects < 0 ? 0 : s.nbAddedObjects > QOR_MAX_OBJECTS ? QOR_MAX_OBJECTS : s.nbAddedObjects;
  c.storeUInt((uint32_t)nw);
  c.storeUInt((uint32_t)na);
  // The record keeps the tenth start float first; the block stores it last.
  for (int i = 1; i < 10; i++) c.storeFloat(a.camera[i]);
  c.storeFloat(a.camera[0]);
  const uint32_t keys = a.nKeys + 1;
  for (uint32_t k = 0; k < keys; k++) {
    QORAnimation::CameraKey ck = a.cameraKeys ? a.cameraKeys[k] : QORAnimation::CameraKey{};
    c.storeVector(ck.a);
    c.storeVector(ck.b);
    c.storeVector(ck.c);
    c.storeFloat(ck.f);
  }
  for (int i = 0; i < nw; i++) {
    c.storeVector(a.worldStart[i][0]);
    c.storeVector(a.worldStart[i][1]);
    for (uint32_t k = 0; k < keys; k++) {
      QORAnimation::ObjectKey ok = a.worldKeys[i] ? a.worldKeys[i][k] : QORAnimation::ObjectKey{};
      c.storeVector(ok.position);
      c.storeVector(ok.rotation);
      c.storeFloat(ok.f);
    }
  }
  for (int i = 0; i < na; i++) {
    c.storeVector(a.addedStart[i][0]);
    c.storeVector(a.addedStart[i][1]);
    for (uint32_t k = 0; k < keys; k++) {
      QORAnimation::AddedKey ak = a.addedKeys[i] ? a.addedKeys[i][k] : QORAnimation::AddedKey{};
      c.storeVector(ak.position);
      c.storeVector(ak.rotation);
      for (float g : ak.g) c.storeFloat(g);
      c.storeFloat(ak.f);
    }
  }
  w.block();
}

void write_settings(QOR& s, QORWriter& w, int level) {
  w.i32(s.FocusObject);
  w.i32(s.FocusObject2);
  w.i32(s.SuperRendu);
  w.i32(s.SceneValueA);
  w.i32(s.SceneValueB);
  w.u8(0);
  w.i32(s.CameraAngleX);
  w.u8(0);
  w.i32(s.CameraAngleY);
  w.u8(0);
  w.f32(s.CameraZoom);
  w.u8(1);
  w.i32(s.SceneValueC);
  w.i32(s.AddedToggle);
  for (int32_t d : s.SceneValueD) w.i32(d);
  for (uint8_t e : s.SceneValueE) w.u8(e);
  if (level >= 2) {
    for (int32_t f : s.SceneValueF) w.i32(f);
    w.i32(s.SceneID);
  }
  if (level >= 3)
    for (int32_t g : s.SceneValueG) w.i32(g);
}

void write_colour4(QORWriter& w, const CVector4& c) {
  w.f32(c.x);
  w.f32(c.y);
  w.f32(c.z);
  w.f32(c.w);
}

void write_colours(QOR& s, QORWriter& w) {
  write_colour4(w, s.AmbientColor);
  write_colour4(w, s.InteriorColor);
  write_colour4(w, s.DaylightColor);
  write_colour4(w, s.LightColor);
  w.vec(s.SunDirection);
  w.vec(VECTOR_MULTI);
}

// ------------------------------------------------------------- misc section

void write_lights(QOR& s, QORWriter& w) {
  int n = s.nbLights < 0 ? 0 : s.nbLights > QOR_MAX_LIGHTS ? QOR_MAX_LIGHTS : s.nbLights;
  w.i32(n);
  for (int i = 0; i < n; i++) {
    const LightRecord& l = s.Lights[i];
    w.vec(l.Position);
    for (float c : l.Color) w.f32(c);
    w.f32(l.Attenuation);
    w.f32(l.Range);
    w.i32(l.CastsShadow);
    w.f32(s.LightSoftShadow[i]);
    w.i32(s.LightValue[i]);
  }
}

// The added objects' tags under the objects' numbers in the package, which
// has no holes; the entries after them are those of the slots past the
// scene's added objects, in order.
void write_added_tags(QOR& s, QORWriter& w) {
  const int entries = s.Header.MiscLevel >= 3 ? QOR_MAX_OBJECTS : 2048;
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = AddedSlots(s, slots.data());
  const int past = (s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS) - n;
  std::vector<uint8_t> tags(size_t(entries), 0);
  for (int k = 0; k < entries; k++) {
    const int slot = k < n ? slots[k] : k + past;
    if (slot < QOR_MAX_OBJECTS) tags[k] = s.AddedTagBytes[slot];
  }
  w.bytes(tags.data(), tags.size());
}

void write_misc(QOR& s, QORWriter& w) {
  const QORHeader& h = s.Header;
  write_added_tags(s, w);
  if (h.LightsMode) write_lights(s, w);
  if (h.BoneTreesMode) WriteBoneTrees(s, w);
  if (h.NodeListsMode) WriteNodeGraphs(s, w);
  if (h.WorldMorphs) WriteWorldMorphs(s, w);
  if (h.AddedSecondMeshes) WriteSecondMeshes(s, w);
  if (h.SkinningMode) WriteSkinning(s, w);
}

// ------------------------------------------------------ files and trailer

void write_inside_files(QOR& s, QORWriter& w) {
  CList<QORFile>& l = s.InsideFiles;
  for (CElement<QORFile>* e = l.first; e; e = e->next) {
    const QORFile& f = e->data;
    const char* base = TRUNK(f.name);
    uint32_t nameLen = (uint32_t)strlen(base) + 1;
    uint32_t size = f.size > 0 && f.data ? (uint32_t)f.size : 0;
    w.i32(666);
    w.u32(nameLen + 4 + size);
    w.bytes(base, nameLen);
    w.u32(size);
    w.bytes(f.data, size);
  }
  w.i32(-1);
}

void write_trailer(QOR& s, QORWriter& w) {
  w.i32(1992);
  w.i32(QOR_TEXTURE_SLOTS);
  for (const InfoTexture& t : s.Textures) w.u32(t.colour);
  w.i32(1997);
  w.i32(s.PointCloudSize);
  // A package without world objects cannot give a reader the vertex
  // counts the clouds are read with: it lists none.
  // Clouds are listed under their numbers in the package, which has no
  // holes.
  const int worlds = s.Header.WorldObjectsMode ? s.nbWorldObjects : 0;
  for (int i = 0, k = -1; i < worlds && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    k++;
    if (o->nFaces != 0) continue;
    w.i32(k);
    for (int v = 0; v < o->nVertices; v++) {
      const CVertex& x = o->Vertices[v];
      w.vec(x.Norm);
      w.f32(x.Diffuse.r);
      w.f32(x.Diffuse.g);
      w.f32(x.Diffuse.b);
      w.f32(x.Diffuse.a);
    }
  }
  w.i32(-1);
}

// --------------------------------------------------------------- the body

void progress(QOR& s, float f) {
  if (s.SaveProgress) s.SaveProgress(f);
}

void write_body(QOR& s, QORWriter& w, int jpegTextures, int flags) {
  const QORHeader& h = s.Header;
  if (h.HasDescription) write_description(s, w);
  if (h.HasThumbnail) w.lenBytes(s.Thumb, (uint32_t)s.ThumbSize);
  if (h.ScriptsLevel) write_scripts(s, w);
  if (h.DynamicFlagsLevel) w.bytes(s.WorldDynamic, sizeof s.WorldDynamic);
  if (h.LinksLevel) write_links(s, w);
  if (h.AnimationLevel) write_animation(s, w);
  if (h.SettingsLevel) write_settings(s, w, h.SettingsLevel);
  progress(s, 0.1f);
  if (h.ColoursLevel) write_colours(s, w);
  if (h.VegetationMode) WriteVegetation(s, w);
  progress(s, 0.2f);
  if (h.PrecalcMode) WritePrecalc(s, w);
  progress(s, 0.3f);
  if (h.LightmapsMode) WriteLightmaps(s, w);
  progress(s, 0.4f);
  if (h.WorldObjectsMode) WriteWorldObjects(s, w);
  progress(s, 0.5f);
  if (h.AddedObjectsMode) WriteAddedObjects(s, w);
  progress(s, 0.6f);
  write_misc(s, w);
  progress(s, 0.7f);
  if (h.TexturesMode) WriteTextures(s, w, jpegTextures, flags);
  progress(s, 0.85f);
  if (h.BumpMapsMode) WriteBumps(s, w, flags);
  if (h.EmbeddedFilesMode) write_inside_files(s, w);
  write_trailer(s, w);
}

// Textures without a bump map get a flat one of 16 x 16 before saving.
void make_flat_bumps(QOR& s) {
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    InfoTexture& b = s.BumpTextures[i];
    if (s.Textures[i].used != 1 || b.used == 1) continue;
    uint8_t* heights = (uint8_t*)calloc(256, 1);
    if (!heights) continue;
    free(b.pixels);
    free(b.png);
    free(b.jp2);
    b.pixels = heights;
    b.png = b.jp2 = nullptr;
    b.pngSize = b.jp2Size = 0;
    b.width = b.height = 16;
    b.used = 1;
  }
}

// Placed tree-prop duplicates are written at their saved placement.
bool placed_duplicate(const QOR& s, int i) {
  return s.WorldObjects[i] && s.WorldPlaced[i] && s.WorldTreesAlt[i] && s.WorldTreesAlt[i] != s.WorldTrees[i];
}

// A temporary file beside the target, so a failed save leaves the old one.
FILE* open_temporary(const char* path, std::string& tmp) {
  tmp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return nullptr;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(tmp.c_str());
  }
  return f;
}

}  // namespace

int QOR::Save(const char* path, bool saveLighting, int jpegTextures, bool packLightmaps, int flags,
              int* packModeUsed) {
  if (!path || !path[0]) return QOR_SAVE_CANNOT_CREATE;
  std::string tmp;
  FILE* f = open_temporary(path, tmp);
  if (!f) return QOR_SAVE_CANNOT_CREATE;
  Saving = 1;

  // The quantised layouts are used only when the scene fits them.
  int asked = flags & QOR_SAVE_PACK32 ? 4 : flags & QOR_SAVE_PACK16 ? 3 : 0;
  int pack = asked ? FittingPackMode(*this, asked, saveLighting && !(flags & QOR_SAVE_NO_OBJECTS)) : 0;
  if (pack != asked) {
    flags &= ~(QOR_SAVE_PACK16 | QOR_SAVE_PACK32);
    if (pack == 3) flags |= QOR_SAVE_PACK16;
    if (pack == 4) flags |= QOR_SAVE_PACK32;
  }
  if (packModeUsed) *packModeUsed = pack;

  if (!(flags & QOR_SAVE_NO_TEXTURES)) make_flat_bumps(*this);
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    if (!placed_duplicate(*this, i)) continue;
    WorldObjects[i]->Coo = WorldSavedPosition[i];
    WorldObjects[i]->Rot = WorldSavedRotation[i];
  }

  FillHeader(saveLighting, jpegTextures, packLightmaps, flags);
  QORWriter w;
  w.f = f;
  w.best = flags & QOR_SAVE_BEST;
  if (flags & QOR_SAVE_RAW_CONTAINERS) w.c.setRaw();
  if (!SaveHeader(&Header, f)) w.ok = false;
  write_body(*this, w, jpegTextures, flags);

  if (fflush(f) != 0 || fsync(fileno(f)) != 0) w.ok = false;
  if (fclose(f) != 0) w.ok = false;
  if (w.ok && rename(tmp.c_str(), path) != 0) w.ok = false;
  if (!w.ok) ::unlink(tmp.c_str());

  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    if (!placed_duplicate(*this, i)) continue;
    WorldObjects[i]->Coo = {0, 0, 0};
    WorldObjects[i]->Rot = {0, 0, 0};
  }
  if (SaveProgress) SaveProgress(1.0f);
  Saving = 0;
  if (w.outOfMemory) return QOR_SAVE_OUT_OF_MEMORY;
  return w.ok ? QOR_SAVE_OK : QOR_SAVE_WRITE_FAILED;
}
