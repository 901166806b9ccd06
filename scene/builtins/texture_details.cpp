// Texture-detail streaming: slots with a 512 x 512 reduced copy show it
// while far from the viewer and their full pixels when near. Switching to
// full detail decodes the slot's packed copy as a job of the scene's decode
// group when the full pixels are not in memory; the poll built-in then
// puts them on the GPU on the script's thread.
//
// Per scene and slot a load state (texture and bump): 0 idle, -1 a decode
// runs, 1 decoded and waiting for the poll. The states are the only
// hand-over between the decodes and the script's thread, read and written
// atomically. Per added object the list of streamable slots its faces use
// (at most 256, in slot order), made on first use and by the reset row.
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "scene/builtins/media_slots.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_int;

namespace {

constexpr uint16_t DETAIL_STREAMED = 1;  // the slot has a reduced copy
constexpr uint16_t DETAIL_DROP_FULL = 2;  // full pixels go once on the GPU
constexpr int DETAIL_LIST = 256;
constexpr int FULL = 1, REDUCED = 0;
constexpr int16_t IDLE = 0, DECODING = -1, DECODED = 1;

struct SceneDetails {
  std::atomic<int16_t> loads[2][QOR_TEXTURE_SLOTS] = {};  // texture, bump
  std::vector<std::vector<int16_t>> lists;                // by added object
  std::vector<uint8_t> listed;                            // 1 when computed
};

std::mutex details_mutex;
std::map<const QOR*, std::unique_ptr<SceneDetails>> details_by_scene;

SceneDetails& details(const QOR& s) {
  std::lock_guard<std::mutex> lock(details_mutex);
  auto& d = details_by_scene[&s];
  if (!d) d = std::make_unique<SceneDetails>();
  return *d;
}

std::atomic<int16_t>& load(SceneDetails& d, bool bump, int n) { return d.loads[bump ? 1 : 0][n]; }

bool streamed(const InfoTexture& t) { return (t.detailFlags & DETAIL_STREAMED) != 0; }

// The streamable slots the faces of object o use, in slot order.
std::vector<int16_t> slot_list(const QOR& s, const CObject3D* o) {
  std::vector<int16_t> list;
  if (!o || !o->Faces) return list;
  std::vector<uint8_t> marked(QOR_TEXTURE_SLOTS, 0);
  for (int f = 0; f < o->nFaces; f++) {
    const unsigned nt = uint16_t(o->Faces[f].nT);
    if (nt < unsigned(QOR_TEXTURE_SLOTS)) marked[nt] = 1;
  }
  for (int n = 0; n < QOR_TEXTURE_SLOTS && int(list.size()) < DETAIL_LIST; n++)
    if (marked[n] && streamed(s.Textures[n])) list.push_back(int16_t(n));
  return list;
}

void size_lists(SceneDetails& d) {
  if (d.lists.size() < size_t(QOR_MAX_OBJECTS)) d.lists.resize(QOR_MAX_OBJECTS), d.listed.resize(QOR_MAX_OBJECTS, 0);
}

// The object's list; made when not yet computed (make), else empty.
const std::vector<int16_t>& object_list(QOR& s, SceneDetails& d, int wo, bool make) {
  static const std::vector<int16_t> none;
  size_lists(d);
  if (!qor::in_range(wo, QOR_MAX_OBJECTS)) return none;
  if (!d.listed[wo]) {
    if (!make) return none;
    d.lists[wo] = slot_list(s, wo < s.nbAddedObjects ? s.AddedObjects[wo] : nullptr);
    d.listed[wo] = 1;
  }
  return d.lists[wo];
}

// Decodes a slot's packed copy into its pixels when they are absent, then
// marks the load decoded.
int decode_slot(QOR* s, SceneDetails* d, int n, bool bump) {
  InfoTexture& t = bump ? s->BumpTextures[n] : s->Textures[n];
  if (!t.pixels) {
    const int opacity = (int(t.opacity) * 255) / 100;
    IMAGE_DATAS im;
    if (t.png && t.pngSize) _READ_PNG_FROM_MEM(t.png, t.pngSize, &im, 6, opacity);
    if (!im.data && t.jp2 && t.jp2Size) aREAD_JPEG2000(t.jp2, t.jp2Size, &im, 0, opacity);
    const bool fits = im.data && im.width == t.width && im.height == t.height && (im.grayscale == 1) == bump;
    if (fits) t.pixels = im.data;
    else std::free(im.data);
  }
  load(*d, bump, n).store(DECODED, std::memory_order_release);
  return 0;
}

void start_decode(QOR& s, SceneDetails& d, int n, bool bump) {
  load(d, bump, n).store(DECODING, std::memory_order_relaxed);
  QOR* scene = &s;
  SceneDetails* state = &d;
  s.DecodeJobs.run([scene, state, n, bump] { return decode_slot(scene, state, n, bump); });
}

bool idle(SceneDetails& d, bool bump, int n) { return load(d, bump, n).load(std::memory_order_acquire) == IDLE; }

// Full detail for one side (texture or bump) of slot n: at once when its
// pixels are in memory, else by a decode. True when acted.
bool go_full(QOR& s, SceneDetails& d, int n, bool bump) {
  InfoTexture& t = bump ? s.BumpTextures[n] : s.Textures[n];
  if (t.fullDetail || !idle(d, bump, n)) return false;
  if (t.pixels) bump ? s.SetBumpTo(n, FULL) : s.SetTextureTo(n, FULL);
  else start_decode(s, d, n, bump);
  return true;
}

int TextureDynamicallyTexturesDetails(QOR& s, int n, int state, bool texture, bool bump) {
  if (!qor::in_range(n, QOR_TEXTURE_SLOTS) || !streamed(s.Textures[n])) return 0;
  SceneDetails& d = details(s);
  InfoTexture& t = s.Textures[n];
  InfoTexture& b = s.BumpTextures[n];
  int result = 0;
  if (state == FULL) {
    if (texture && go_full(s, d, n, false)) result = 1;
    if (bump && b.used && go_full(s, d, n, true)) result = 1;
    return result;
  }
  if (t.fullDetail && idle(d, false, n)) {
    if (texture) s.SetTextureTo(n, REDUCED);
    if (t.detailFlags & DETAIL_DROP_FULL) {
      std::free(t.pixels);
      t.pixels = nullptr;
    }
    result = 1;
  }
  if (!b.used || !b.fullDetail || !idle(d, true, n)) return result;
  if (bump) s.SetBumpTo(n, REDUCED);
  return 1;
}

int ObjectDynamicallyTexturesDetails(QOR& s, int wo, int state) {
  SceneDetails& d = details(s);
  const std::vector<int16_t> list = object_list(s, d, wo, true);
  int result = 0;
  for (int16_t n : list) {
    InfoTexture& t = s.Textures[n];
    if (!streamed(t)) continue;
    if (state == FULL) {
      if (!t.fullDetail && go_full(s, d, n, false)) result = 1;
      if (s.BumpTextures[n].used && idle(d, true, n) && go_full(s, d, n, true)) result = 1;
    } else if (t.fullDetail && idle(d, false, n) && idle(d, true, n)) {
      s.SetTextureTo(n, REDUCED);
      s.SetBumpTo(n, REDUCED);
      if (t.detailFlags & DETAIL_DROP_FULL) {
        std::free(t.pixels);
        t.pixels = nullptr;
      }
      result = 1;
    }
  }
  return result;
}

int I(const Variable* v, int k) { return v[k].value_int; }

int32_t reset_details(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s) return 0;
  SceneDetails& d = details(*s);
  size_lists(d);
  for (int wo = 0; wo < QOR_MAX_OBJECTS; wo++) {
    d.listed[wo] = 0;
    d.lists[wo].clear();
    if (wo < s->nbAddedObjects) object_list(*s, d, wo, true);
  }
  for (auto& side : d.loads)
    for (auto& l : side) l.store(IDLE, std::memory_order_relaxed);
  return 0;
}

int32_t poll_details(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s) return 0;
  SceneDetails& d = details(*s);
  int switched = 0;
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (s->Textures[n].used && load(d, false, n).load(std::memory_order_acquire) == DECODED) {
      load(d, false, n).store(IDLE, std::memory_order_relaxed);
      s->SetTextureTo(n, FULL);
      switched = 1;
    }
    if (s->BumpTextures[n].used && load(d, true, n).load(std::memory_order_acquire) == DECODED) {
      load(d, true, n).store(IDLE, std::memory_order_relaxed);
      s->SetBumpTo(n, FULL);
      switched = 1;
    }
  }
  return switched;
}

int32_t set_added_details(Variable* v) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(I(v, 0), s->nbAddedObjects)) return -1;
  return ObjectDynamicallyTexturesDetails(*s, I(v, 0), I(v, 1));
}

InfoTexture* used_slot(int nt) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(nt, QOR_TEXTURE_SLOTS) || !s->Textures[nt].used) return nullptr;
  return &s->Textures[nt];
}

int32_t set_texture_details(Variable* v) {
  if (!used_slot(I(v, 0))) return qor::in_range(I(v, 0), QOR_TEXTURE_SLOTS) ? 0 : -1;
  return TextureDynamicallyTexturesDetails(*builtins::ActingScene(), I(v, 0), I(v, 1), true, true);
}

int32_t set_texture_bump_details(Variable* v) {
  if (!used_slot(I(v, 0))) return qor::in_range(I(v, 0), QOR_TEXTURE_SLOTS) ? 0 : -1;
  if (!I(v, 2) && !I(v, 3)) return 0;
  return TextureDynamicallyTexturesDetails(*builtins::ActingScene(), I(v, 0), I(v, 1), I(v, 2) != 0, I(v, 3) != 0);
}

int32_t get_texture_details(Variable* v) {
  const InfoTexture* t = used_slot(I(v, 0));
  return t ? int32_t(t->fullDetail) : -1;
}

int32_t get_bump_details(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int nt = I(v, 0);
  if (!s || !qor::in_range(nt, QOR_TEXTURE_SLOTS) || !s->BumpTextures[nt].used) return -1;
  return s->BumpTextures[nt].fullDetail;
}

// Decides every listed slot by the nearest user: full detail when one
// object using it is closer than r, reduced when all are at r or farther.
template <typename ForEachUser>
int32_t decide(QOR& s, const float* p, float r, ForEachUser for_each_user) {
  std::vector<int8_t> decision(QOR_TEXTURE_SLOTS, -1);
  SceneDetails& d = details(s);
  for_each_user(d, [&](const std::vector<int16_t>& list, const CVector& at) {
    const float dx = at.x - p[0], dy = at.y - p[1], dz = at.z - p[2];
    const bool far = r * r <= dx * dx + dy * dy + dz * dz;
    for (int16_t n : list)
      if (!far) decision[n] = 1;
      else if (decision[n] != 1) decision[n] = 0;
  });
  int32_t acted = 0;
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++)
    if (decision[n] >= 0) acted += TextureDynamicallyTexturesDetails(s, n, decision[n], true, true);
  return acted;
}

int32_t process_added(Variable* v) {
  QOR* s = builtins::ActingScene();
  const float* p = builtins::VectorArg(v[0]);
  if (!s || !p) return 0;
  return decide(*s, p, v[1].value_float, [s](SceneDetails& d, auto use) {
    for (int wo = 0; wo < s->nbAddedObjects && wo < QOR_MAX_OBJECTS; wo++) {
      const CObject3D* o = s->AddedObjects[wo];
      if (!o || !s->AddedVisible[wo]) continue;
      const std::vector<int16_t>& list = object_list(*s, d, wo, false);
      if (!list.empty()) use(list, o->M.getTranslation());
    }
  });
}

int32_t process_clones(Variable* v) {
  QOR* s = builtins::ActingScene();
  const float* p = builtins::VectorArg(v[0]);
  if (!s || !p) return 0;
  return decide(*s, p, v[1].value_float, [s](SceneDetails& d, auto use) {
    for (int c = 0; c < s->nbClones && c < QOR_MAX_CLONES; c++) {
      const QORClone& k = s->Clones[c];
      if (k.type != 2) continue;
      const std::vector<int16_t>& list = object_list(*s, d, k.object, false);
      if (!list.empty()) use(list, k.position);
    }
  });
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"resetAddedTexturesDetails", as_int<reset_details>},
    {"pollAddedTexturesDetails", as_int<poll_details>},
    {"setAddedTexturesDetails", as_int<set_added_details>},
    {"setTexturesDetails", as_int<set_texture_details>},
    {"setTextureBumpDetails", as_int<set_texture_bump_details>},
    {"getTexturesDetails", as_int<get_texture_details>},
    {"getTextureDetails", as_int<get_texture_details>},
    {"getBumpDetails", as_int<get_bump_details>},
    {"processAddedTexturesDetails", as_int<process_added>},
    {"processClonesTexturesDetails", as_int<process_clones>},
};

}  // namespace

void TextureDetailBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
