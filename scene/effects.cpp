// The scene's effect slots: the holders the scene makes for the current
// shadow method, the backup that undoes a script's replacements, and the
// sharing of the slots with secondary scenes, which borrow the pointers and
// never release them.
#include <cstring>

#include "render/api/builtin_effects.h"
#include "render/api/effect_link.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/scene_hooks.h"

namespace {

// Slots filled by shaders_init from the render API's built-in effects, and
// the built-in each is made from: the one of the same vertex format as the
// buffers that clone the slot. The other slots hold the draw's own texts
// (scene/draw/draw_effects.cpp).
struct SlotSource {
  int slot;
  CVertexBuffer* builtin;
};

const SlotSource kSlotSources[] = {
    {EFFECT_SCRIPT_REF, &effect_hll_TNL},                           // glass: XYZ NORMAL TEX0
    {EFFECT_SCRIPT_REF_MORPH, &effect_hll_TNL_morph},               // glass with morph keys
    {EFFECT_SCRIPT_BUMP, &effect_hll_TNL},                          // plain added objects
    {EFFECT_SCRIPT_BUMP_MORPH, &effect_hll_TNL_morph},              // plain added objects with morph keys
    {EFFECT_SCRIPT_FLAT, &effect_hll_TNL},
};

const char* builtin_text(const CVertexBuffer* holder) {
  for (int i = 0; i < BUILTIN_COUNT && BUILTIN[i].effect; i++)
    if (BUILTIN[i].effect == holder) return BUILTIN[i].text;
  return nullptr;
}

// A new holder carrying the built-in's program; null when it does not
// translate or compile (the slot then stays empty).
CVertexBuffer* make_holder(const CVertexBuffer* builtin) {
  const char* text = builtin_text(builtin);
  if (!text) return nullptr;
  CVertexBuffer* h = new CVertexBuffer();
  h->BasicEffect();
  const char* failure = h->SetVertexProgram(text);
  if (failure || !h->Program) {
    if (failure && strcmp(failure, "ERROR SHADER") != 0) free(const_cast<char*>(failure));
    DELETEVERTEXBUFFER(h);
    return nullptr;
  }
  return h;
}

// The bindings of a holder: "Tex" follows the group's texture, "Bump" the
// bump slot (mode nonzero) or the texture number plus one, "Env" the
// second texture.
constexpr int kAssocTexture = 1, kAssocTexture2 = 2, kAssocBump = 5, kAssocTexturePlusOne = 14;

void bind_holder(CVertexBuffer* h, int mode) {
  h->resetAssignation();
  if (VertexProgramDefinedVar(h, "Tex")) h->setTextureAssociation("Tex", kAssocTexture);
  if (VertexProgramDefinedVar(h, "Bump")) h->setTextureAssociation("Bump", mode ? kAssocBump : kAssocTexturePlusOne);
  if (VertexProgramDefinedVar(h, "Env")) h->setTextureAssociation("Env", kAssocTexture2);
}

}  // namespace

// The draw's own slots are made at their first use: a scene draws a few of
// its hundred-odd effects, and each translated program costs some hundred
// kilobytes. A slot waiting for its first use gets its holder here, as
// shaders_init would have made it (with the bindings TextureNTplusONEorBump
// gave the others since); a borrower's empty slot is its source's.
namespace {

constexpr uint8_t kMadeHere = 1, kSourcesHolder = 2;  // EffectPending's values

CVertexBuffer* first_use(QOR& s, int n) {
  const uint8_t pending = s.EffectPending[n];
  s.EffectPending[n] = 0;
  if (pending == kSourcesHolder) return SceneEffect(s.EffectSource, n);
  if (pending == kMadeHere) {
    CVertexBuffer* h = QORDraw.makeEffect ? QORDraw.makeEffect(&s, n) : nullptr;
    if (!h) return nullptr;
    if (s.EffectBindMode >= 0) bind_holder(h, s.EffectBindMode);
    s.EffectOwned[n] = 1;
    return h;
  }
  return nullptr;
}

// A borrower's slot takes the source's holder, or the source's holder at
// its first use when the source has not made it yet.
void share_slot(QOR& borrower, const QOR& source, int i) {
  borrower.Effects[i] = source.Effects[i];
  borrower.EffectPending[i] = !source.Effects[i] && source.EffectPending[i] ? kSourcesHolder : 0;
}

}  // namespace

CVertexBuffer* SceneEffect(QOR* scene, int n) {
  if (!scene || n < 0 || n >= QOR_EFFECT_HOLDERS) return nullptr;
  if (!scene->Effects[n]) {
    CVertexBuffer* h = first_use(*scene, n);
    if (!h) return nullptr;
    scene->Effects[n] = h;
    // The backup a script's replacement goes back to is the holder made now.
    if (n < QOR_REPLACEABLE_EFFECTS && !scene->EffectBackups[n]) scene->EffectBackups[n] = h;
  }
  return static_cast<CVertexBuffer*>(scene->Effects[n]);
}

CVertexBuffer* MadeSceneEffect(const QOR* scene, int n) {
  if (!scene || n < 0 || n >= QOR_EFFECT_HOLDERS) return nullptr;
  return static_cast<CVertexBuffer*>(scene->Effects[n]);
}

void QOR::shaders_null() {
  for (void*& e : Effects) e = nullptr;
  memset(EffectOwned, 0, sizeof EffectOwned);
  memset(EffectPending, 0, sizeof EffectPending);
}

// A borrower keeps no pointer to a holder this scene releases.
void QOR::ForgetHolder(int i) {
  for (CElement<QOR*>* e = EffectBorrowers.first; e; e = e->next) {
    QOR* b = e->data;
    if (b->Effects[i] == Effects[i]) b->Effects[i] = nullptr;
    if (b->EffectPending[i] == kSourcesHolder) b->EffectPending[i] = 0;  // it would take this holder
    for (void*& backup : b->EffectBackups)
      if (backup == Effects[i]) backup = nullptr;
  }
}

void QOR::shaders_kill() {
  // A slot a script effect replaced (a shader reference) holds the script's
  // holder: the one this scene owns and releases is the registered one.
  for (int i = 0; i < QOR_REPLACEABLE_EFFECTS; i++)
    if (EffectOwned[i] && EffectBackups[i] && Effects[i] != EffectBackups[i]) Effects[i] = EffectBackups[i];
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++) {
    if (EffectOwned[i] && Effects[i]) {
      ForgetHolder(i);
      DELETEVERTEXBUFFER(static_cast<CVertexBuffer*>(Effects[i]));
    } else if (EffectPending[i] == kMadeHere) {
      // Borrowers would take the holder this scene no longer makes.
      for (CElement<QOR*>* e = EffectBorrowers.first; e; e = e->next)
        if (e->data->EffectPending[i] == kSourcesHolder) e->data->EffectPending[i] = 0;
    }
    // A backup of the slot must not outlive the holder.
    for (void*& backup : EffectBackups)
      if (EffectOwned[i] && backup == Effects[i]) backup = nullptr;
    Effects[i] = nullptr;
    EffectOwned[i] = 0;
    EffectPending[i] = 0;
  }
  EffectBindMode = -1;
}

void QOR::shaders_init() {
  EffectInits++;
  shaders_kill();
  {
    EffectLinkAtFirstDraw deferred;  // compiled by the first draw that uses one
    for (const SlotSource& s : kSlotSources) {
      CVertexBuffer* h = make_holder(s.builtin);
      if (!h) continue;
      bind_holder(h, 1);
      Effects[s.slot] = h;
      EffectOwned[s.slot] = 1;
    }
  }
  if (QORDraw.makeEffects) QORDraw.makeEffects(this);
  CreatePolarMappingTetra();
  const int method = ShadowMethod;
  if (method >= 0 && method < QOR_SHADOW_METHODS) ShadowMethodReady[method] = 1;
  RegisterShaders();
  // Scenes that borrow this scene's slots would keep the released holders.
  for (EffectBorrowers.cursor = EffectBorrowers.first; EffectBorrowers.cursor;
       EffectBorrowers.cursor = EffectBorrowers.cursor->next)
    UpdateShadersOf(EffectBorrowers.cursor->data);
}

void QOR::RegisterShaders() {
  for (int i = 0; i < QOR_REPLACEABLE_EFFECTS; i++) EffectBackups[i] = Effects[i];
}

void QOR::RestoreShaders() {
  for (int i = 0; i < QOR_REPLACEABLE_EFFECTS; i++) Effects[i] = EffectBackups[i];
  for (int32_t& r : ShaderReferenceSlots) r = -1;
}

void QOR::TextureNTplusONEorBump(int mode) {
  EffectBindMode = mode;
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++)
    if (EffectOwned[i]) bind_holder(static_cast<CVertexBuffer*>(Effects[i]), mode);
}

void QOR::BorrowShaders(QOR* source) {
  if (!source || source == this) return;
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++) {
    if (i == QOR_OWN_SHADOW_EFFECT || i == QOR_OWN_SPOT_MAP_EFFECT) continue;
    if (EffectOwned[i]) DELETEVERTEXBUFFER(static_cast<CVertexBuffer*>(Effects[i]));
    EffectOwned[i] = 0;
    share_slot(*this, *source, i);
  }
  if (QORDraw.makeOwnEffects) QORDraw.makeOwnEffects(this);
  RegisterShaders();
  EffectSource = source;
  for (source->EffectBorrowers.cursor = source->EffectBorrowers.first; source->EffectBorrowers.cursor;
       source->EffectBorrowers.cursor = source->EffectBorrowers.cursor->next)
    if (source->EffectBorrowers.cursor->data == this) return;
  source->EffectBorrowers.Add(this);
}

void QOR::ForgetEffectSource() {
  QOR* source = EffectSource;
  EffectSource = nullptr;
  if (!source) return;
  CList<QOR*>& l = source->EffectBorrowers;
  for (CElement<QOR*>* e = l.first; e; e = e->next)
    if (e->data == this) {
      l.DelEl(e);
      return;
    }
}

// Slots a secondary scene takes from this scene: 0 to 165 and 168, except
// 40 and the two ambient environment-map slots.
void QOR::UpdateShadersOf(QOR* secondary) {
  if (!secondary || secondary == this) return;
  for (int i = 0; i <= EFFECT_SCRIPT_SHADER_DOF; i++) {
    if (i == QOR_OWN_SHADOW_EFFECT || i == EFFECT_SCRIPT_BUMP_ENVMAP_AMB || i == EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB)
      continue;
    if (i == EFFECT_SCRIPT_FLAT || i == EFFECT_SCRIPT_FLAT_MORPH) continue;
    if (secondary->EffectOwned[i]) continue;  // its own holder stays its own
    share_slot(*secondary, *this, i);
  }
}
