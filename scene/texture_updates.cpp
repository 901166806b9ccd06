// The after-frame texture update and the script pixel-map lookup.
#include "scene/texture_updates.h"

#include <atomic>

#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/hashmap.h"

QOR* ActualTextureScene = &Scene;

namespace {

constexpr int TEXTURE_REQUEST = 0;
constexpr int BUMP_REQUEST = 1;

std::atomic_ref<int32_t> request(QOR& s, int n, int which) { return std::atomic_ref<int32_t>(s.SlotUploadPending[n][which]); }


void raise(QOR& s, int n, int which) {
  if (TextureSlotOk(n)) request(s, n, which).store(1, std::memory_order_release);
}

int raised(const QOR& s, int n, int which) {
  if (!TextureSlotOk(n)) return 0;
  return request(const_cast<QOR&>(s), n, which).load(std::memory_order_acquire);
}

// Takes a raised request: true once per raise.
bool take(QOR& s, int n, int which) {
  auto r = request(s, n, which);
  if (r.load(std::memory_order_acquire) != 1) return false;
  r.store(0, std::memory_order_relaxed);
  return true;
}

void apply(QOR& s, bool release_bump_copies) {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (take(s, n, TEXTURE_REQUEST)) s.UpdateTextureFromRaw(n);
    if (take(s, n, BUMP_REQUEST)) {
      InfoTexture& b = s.BumpTextures[n];
      s.CreateBumpMap(n, b.pixels, b.width, b.height);
      if (release_bump_copies) FreePackedCopies(b);
    }
  }
}

bool lookup(int slot, int map, ScriptTextureMap* out) {
  QOR* s = ActualTextureScene;
  if (!s || !TextureSlotOk(slot) || (map != HASHMAP_COLOUR && map != HASHMAP_BUMP)) return false;
  InfoTexture& t = map == HASHMAP_COLOUR ? s->Textures[slot] : s->BumpTextures[slot];
  // A released buffer of a used colour slot comes back zeroed, as a poke
  // finds it.
  if (map == HASHMAP_COLOUR && t.used && !t.pixels && t.width > 0 && t.height > 0)
    t.pixels = static_cast<uint8_t*>(std::calloc(size_t(t.width) * size_t(t.height), 4));
  out->used = t.used;
  out->pixels = t.pixels;
  out->width = t.width;
  out->height = t.height;
  out->changed = &s->SlotUploadPending[slot][map == HASHMAP_COLOUR ? TEXTURE_REQUEST : BUMP_REQUEST];
  return true;
}

}  // namespace

void RaiseTextureUpdate(QOR& s, int n) { raise(s, n, TEXTURE_REQUEST); }
void RaiseBumpUpdate(QOR& s, int n) { raise(s, n, BUMP_REQUEST); }
int TextureUpdateRaised(const QOR& s, int n) { return raised(s, n, TEXTURE_REQUEST); }
int BumpUpdateRaised(const QOR& s, int n) { return raised(s, n, BUMP_REQUEST); }

void ApplyTextureUpdates(QOR& s) { apply(s, true); }

void UPDATEMEGAZOB() {
  bool switched = false;
  for (SecondaryScene* slot : SCENES) {
    if (!slot || !slot->scene) continue;
    SelectSecondaryContainers(slot);
    apply(*slot->scene, true);
    switched = true;
  }
  if (SCENEMODULE && SCENEMODULE->scene) {
    SelectSecondaryContainers(SCENEMODULE);
    apply(*SCENEMODULE->scene, true);
    switched = true;
  }
  if (switched) SelectPrimaryContainers();
  apply(Scene, true);
}

void TextureMapsInstall() { script_texture_map = lookup; }
