// The reader's non-mesh sections: key frames, view state and light
// colours, vegetation, lights.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "scene/qorload_internal.h"
#include "scene/vegetation.h"

namespace {

constexpr int64_t MAX_KEY_INDEX = 8191;  // keys 0 to N, N at most this
constexpr int PLAIN_TAG_BYTES = 2048;
constexpr uint8_t MARKER_SKIP = 0xFF;

void free_tracks(QORAnimation& a) {
  delete[] a.cameraKeys;
  a.cameraKeys = nullptr;
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    delete[] a.worldKeys[i];
    delete[] a.addedKeys[i];
    a.worldKeys[i] = nullptr;
    a.addedKeys[i] = nullptr;
  }
}

bool read_key_frames(QORReader& r, int format) {
  const bool packed = format >= 7;
  QORValues k{r, packed};
  r.in.skip(4);  // opening tag
  if (!r.ok() || (packed && !r.getBlock())) return false;
  QORAnimation* a = new QORAnimation();
  auto drop = [&]() {
    free_tracks(*a);
    delete a;
  };
  auto refuse = [&](bool) {
    drop();
    return false;
  };
  a->hasKeys = k.u32();
  a->value1 = k.u32();
  a->value2 = k.u32();
  const int32_t n = k.i32();
  a->value3 = k.u32();
  if (!k.ok()) return refuse(false);
  if (n < -1 || n > MAX_KEY_INDEX) return refuse(r.refuse("the key count is outside 0 to 8,191"));
  a->nKeys = (uint32_t)n;
  const uint32_t keys = (uint32_t)(n + 1);
  if (!k.bytes(a->flags, format == 8 ? QOR_MAX_OBJECTS : PLAIN_TAG_BYTES)) return refuse(false);
  if (!packed) r.in.skip(4);  // middle tag
  const int32_t w = k.i32(), na = k.i32();
  if (!k.count(w, QOR_MAX_OBJECTS, 24 + 24 * (uint64_t)keys, "the world track count is outside the table") ||
      !k.count(na, QOR_MAX_OBJECTS, 24 + 24 * (uint64_t)keys, "the added track count is outside the table"))
    return refuse(false);
  if (format >= 2) {
    for (int i = 1; i < 10; i++) a->camera[i] = k.f32();
    a->camera[0] = k.f32();
    if (!k.count(keys, MAX_KEY_INDEX + 1, 40, "the camera keys exceed the package")) return refuse(false);
    if (keys) a->cameraKeys = new QORAnimation::CameraKey[keys]();
    for (uint32_t j = 0; j < keys; j++) {
      a->cameraKeys[j].a = k.vec();
      a->cameraKeys[j].b = k.vec();
      a->cameraKeys[j].c = k.vec();
      a->cameraKeys[j].f = k.f32();
    }
  }
  const bool worldMorph = format >= 4, worldMorphInt = format == 4 || format == 5;
  const bool quaternion = format >= 3, addedMorph = format >= 5, addedMorphInt = format == 5;
  auto morph = [&](bool asInt) { return asInt ? (float)k.i32() : k.f32(); };
  for (int i = 0; i < w; i++) {
    a->worldStart[i][0] = k.vec();
    a->worldStart[i][1] = k.vec();
    if (!k.count(keys, MAX_KEY_INDEX + 1, worldMorph ? 28 : 24, "the world keys exceed the package"))
      return refuse(false);
    if (keys) a->worldKeys[i] = new QORAnimation::ObjectKey[keys]();
    for (uint32_t j = 0; j < keys; j++) {
      QORAnimation::ObjectKey& o = a->worldKeys[i][j];
      o.position = k.vec();
      o.rotation = k.vec();
      if (worldMorph) o.f = morph(worldMorphInt);
    }
  }
  for (int i = 0; i < na; i++) {
    a->addedStart[i][0] = k.vec();
    a->addedStart[i][1] = k.vec();
    const uint64_t size = 24 + (quaternion ? 16 : 0) + (addedMorph ? 4 : 0);
    if (!k.count(keys, MAX_KEY_INDEX + 1, size, "the added keys exceed the package")) return refuse(false);
    if (keys) a->addedKeys[i] = new QORAnimation::AddedKey[keys]();
    for (uint32_t j = 0; j < keys; j++) {
      QORAnimation::AddedKey& o = a->addedKeys[i][j];
      o.position = k.vec();
      o.rotation = k.vec();
      if (quaternion) for (float& g : o.g) g = k.f32();
      else o.g[0] = 1.0f;  // the identity, scalar first
      if (addedMorph) o.f = morph(addedMorphInt);
    }
  }
  if (!packed) r.in.skip(4);  // closing tag
  if (!k.ok()) return refuse(false);
  QOR& s = r.s;
  s.KeyFramesLoaded = 1;
  // A merge load keeps the scene's own animation: the plain values are
  // read and the tracks dropped.
  if (s.MergeLoad && format >= 3) {
    drop();
    return true;
  }
  if (s.Animation) {
    free_tracks(*s.Animation);
    delete s.Animation;
  }
  s.Animation = a;
  return true;
}

// The view-state block as read, applied to the scene unless merging.
struct ViewState {
  int32_t focus[2], superRendu, spare, modified, angleX, angleY, glow, toggle;
  float zoom;
  int32_t slots[4];
  uint8_t toggles[4];
  int32_t masks[4];
  int32_t maskIndex;
  int32_t metaballs[2];

  void apply(QOR& s) const {
    s.FocusObject = focus[0];
    s.FocusObject2 = focus[1];
    s.SuperRendu = superRendu;
    s.SceneValueA = spare;
    s.SceneValueB = modified;
    s.CameraAngleX = angleX;
    s.CameraAngleY = angleY;
    s.CameraZoom = zoom;
    s.SceneValueC = glow;
    s.AddedToggle = toggle;
    memcpy(s.SceneValueD, slots, sizeof slots);
    memcpy(s.SceneValueE, toggles, sizeof toggles);
    memcpy(s.SceneValueF, masks, sizeof masks);
    s.SceneID = maskIndex;
    memcpy(s.SceneValueG, metaballs, sizeof metaballs);
  }
};

}  // namespace

bool LoadKeyFrames(QORReader& r) {
  r.section = "key frames";
  const int format = r.s.Header.AnimationLevel;
  if (format < 1 || format > 8) return true;
  return read_key_frames(r, format);
}

bool LoadViewState(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  r.section = "view state";
  const int level = h.SettingsLevel;
  // Level 4 marks a scene whose new trees grow metaball trunks; any other
  // level (also none, and in a merge load) grows them with tubes.
  s.SettingsExtension = level == 4 ? 1 : 0;
  if (level >= 1 && level <= 4) {
    ViewState d;
    d.focus[0] = r.i32();
    d.focus[1] = r.i32();
    d.superRendu = r.i32();
    d.spare = r.i32();
    d.modified = r.i32();
    d.angleX = s.CameraAngleX;
    d.angleY = s.CameraAngleY;
    d.zoom = s.CameraZoom;
    d.glow = s.SceneValueC;
    if (r.in.get_u8() != MARKER_SKIP) d.angleX = r.i32(); else r.i32();
    if (r.in.get_u8() != MARKER_SKIP) d.angleY = r.i32(); else r.i32();
    if (r.in.get_u8() != MARKER_SKIP) d.zoom = r.f32(); else r.f32();
    if (r.in.get_u8() == 1) d.glow = r.i32(); else r.i32();
    d.toggle = r.i32();
    r.in.read(d.slots, sizeof d.slots);
    r.in.read(d.toggles, sizeof d.toggles);
    if (level == 1) {
      for (int32_t& x : d.slots) x = d.focus[0];
      if (d.toggle >= 0) for (uint8_t& x : d.toggles) x = (uint8_t)d.toggle;
      memcpy(d.masks, s.SceneValueF, sizeof d.masks);
      d.maskIndex = s.SceneID;
    } else {
      r.in.read(d.masks, sizeof d.masks);
      d.maskIndex = r.i32();
    }
    d.metaballs[0] = s.SceneValueG[0];
    d.metaballs[1] = s.SceneValueG[1];
    if (level >= 3) {
      d.metaballs[0] = r.i32();
      d.metaballs[1] = r.i32();
    }
    if (!r.ok()) return false;
    if (!s.MergeLoad) d.apply(s);
  }
  if (s.CameraZoom < 1.0f) s.CameraZoom = 5.0f;
  r.section = "light colours";
  const int colours = h.ColoursLevel;
  if (colours < 1 || colours > 3) return true;
  auto colour = [&]() {
    CVector4 c;
    c.x = r.f32();
    c.y = r.f32();
    c.z = r.f32();
    c.w = r.f32();
    return c;
  };
  const bool keep = (r.flags & LOAD_KEEP_COLOURS) || s.MergeLoad == 1;
  CVector4 ambient = colour();
  CVector4 interior = colours >= 2 ? colour() : ambient;
  CVector4 daylight = colour();
  CVector4 light = colour();
  CVector sun = r.vec();
  // Loads on several threads at once share the process-wide vector: each
  // reads and sets it whole, one at a time.
  static std::mutex multiTurn;
  std::unique_lock<std::mutex> turn(multiTurn);
  CVector multi = colours == 3 ? r.vec() : VECTOR_MULTI;
  if (!r.ok()) return false;
  if (!keep) {
    s.AmbientColor = ambient;
    s.InteriorColor = interior;
    s.DaylightColor = daylight;
  }
  if (s.MergeLoad != 1) s.LightColor = light;
  if (!(r.flags & LOAD_KEEP_SUN) && s.MergeLoad != 1) s.SunDirection = sun;
  VECTOR_MULTI = multi;
  return true;
}

namespace {

constexpr int VEGETAL_RECORD_BYTES = 17 * 4;  // the smallest tree: format 1

// A number stored as a float, truncated toward zero; out of range gives 0.
int32_t truncated(float v) { return v > -2147483648.0f && v < 2147483648.0f ? (int32_t)v : 0; }

// One tree's record, position and blend flag in the layout of `format`.
void read_tree(CDataReader& b, int format, VegetalRecord& rec, CVector& position, int32_t& blend) {
  rec.r[0] = b.readUInt();
  for (int k = 1; k <= 9; k++) {
    const float v = b.readFloat();
    memcpy(&rec.r[k], &v, 4);
  }
  if (format == 3) {
    rec.r[10] = (uint32_t)truncated(b.readFloat());
    for (int k = 11; k <= 17; k++) {
      const float v = b.readFloat();
      memcpy(&rec.r[k], &v, 4);
    }
  } else {
    rec.r[10] = rec.r[0];
    for (int k = 11; k <= 17; k++) rec.r[k] = 0;
  }
  for (int k = 18; k <= 27; k++) rec.r[k] = b.readUInt();
  position = b.readVector();
  blend = format >= 2 ? (int32_t)b.readUInt() : 0;
}

}  // namespace

// The trees' records are kept as stored; the near and far models are the
// tree generator's to build from them.
bool LoadVegetation(QORReader& r) {
  QOR& s = r.s;
  r.section = "vegetation";
  const int format = s.Header.VegetationMode;
  if (format < 1 || format > 3) return true;
  if (!r.getBlock()) return false;
  const int64_t n = r.block.readUInt();
  if (!r.blockOk()) return false;
  if (r.flags & LOAD_SECONDARY) {
    if (!s.MergeLoad) s.nbVegetals = 0;
    return true;
  }
  const int first = format == 3 && s.MergeLoad ? s.nbVegetals : 0;
  if (!r.blockCount(n, QOR_MAX_OBJECTS - first, VEGETAL_RECORD_BYTES, "the tree count exceeds the table"))
    return false;
  if (format == 3 && !s.MergeLoad) s.nbVegetals = 0;
  for (int64_t i = 0; i < n; i++) {
    VegetalRecord rec;
    CVector position{0, 0, 0};
    int32_t blend = 0;
    read_tree(r.block, format, rec, position, blend);
    if (!r.blockOk()) return false;
    const int k = first + (int)i;
    VegetalRecord* kept = (VegetalRecord*)malloc(sizeof(VegetalRecord));
    if (!kept) return r.refuse("no memory for a tree record");
    *kept = rec;
    free(s.VegetalData[k]);
    FreeVegetalTrees(s, k);
    s.VegetalData[k] = kept;
    s.VegetalPositions[k] = position;
    s.VegetalBlend[k] = blend;
    if (format == 3) s.nbVegetals = k + 1;
  }
  if (format != 3) {
    // A merge load of the older layouts replaces the trees from entry 0:
    // records past the new count go.
    for (int k = (int)n; k < s.nbVegetals && k < QOR_MAX_OBJECTS; k++) {
      free(s.VegetalData[k]);
      FreeVegetalTrees(s, k);
      s.VegetalData[k] = nullptr;
    }
    s.nbVegetals = (int)n;
  }
  return true;
}
