// Text overlays: 128 entries of a text with its colour, size and rest
// position, and timed animations of position and size keyed to the frame
// counter of the scene's key-frame animation. Playing an entry draws it at
// once with the console font, over what the frame holds.
#include <cmath>
#include <cstring>

#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "scene/anim_play.h"
#include "scene/anim_store.h"
#include "scene/builtins/bone_rows.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/text_rows.h"
#include "scene/key_range_anims.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/runtime.h"
#include "ui/builtins/script_draw.h"
#include "ui/fonte.h"

using qor::registry_rows::as_int;

TextOverlay text_overlays[TEXT_OVERLAYS];

namespace {

constexpr int FLAG_TEXT = 1, FLAG_POS = 4, FLAG_ZOOM = 8, FLAG_POS_LIST = 16, FLAG_ZOOM_LIST = 32;
constexpr int KEY_START = -100, KEY_END = -101, KEY_MID = -102;

float TMP_r = 1, TMP_g = 1, TMP_b = 1, TMP_scale = 1;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

TextOverlay* entry(int n) { return qor::slot(text_overlays, n); }

// A script key: the three constants resolved now; another negative key
// keeps the stored one.
void set_key(int32_t& stored, int key) {
  if (key == KEY_START) stored = 0;
  else if (key == KEY_END) stored = Anim.NBFRAMES;
  else if (key == KEY_MID) stored = Anim.NBFRAMES / 2;
  else if (key >= 0) stored = key;
}

int32_t set_color(Variable* v) {
  TMP_r = F(v, 0), TMP_g = F(v, 1), TMP_b = F(v, 2);
  return 0;
}

int32_t set_scale(Variable* v) {
  TMP_scale = F(v, 0);
  return 0;
}

int32_t add_text(Variable* v) {
  TextOverlay* e = entry(I(v, 0));
  if (!e) return -1;
  qor::str_copy(e->text, sizeof e->text, v[1].text ? v[1].text : "");
  e->color[0] = TMP_r, e->color[1] = TMP_g, e->color[2] = TMP_b;
  e->scale = TMP_scale;
  e->flags = FLAG_TEXT;
  e->speed = 1.0f;
  // The entry becomes a text: it stops being a bone or morph animation.
  if (KeyRangeEntry* k = qor::slot(list_text, I(v, 0))) k->flags = 0;
  for (int i = 0; i < TEXT_ANIM_SLOTS; i++) {
    e->x1[i] = e->y1[i] = e->x2[i] = e->y2[i] = 0;
    e->posKey1[i] = e->posKey2[i] = e->zoomKeys1[i] = e->zoomKeys2[i] = -1;
  }
  return 0;
}

template <typename Set>
int32_t with_entry(Variable* v, Set set) {
  TextOverlay* e = entry(I(v, 0));
  if (!e) return -1;
  set(*e);
  return 0;
}

int32_t set_text_state(Variable* v) { return with_entry(v, [v](TextOverlay& e) { e.state = I(v, 1); }); }
int32_t set_text_pos(Variable* v) {
  return with_entry(v, [v](TextOverlay& e) { e.pos[0] = F(v, 1), e.pos[1] = F(v, 2); });
}
int32_t set_text_off_pos(Variable* v) {
  return with_entry(v, [v](TextOverlay& e) { e.restPos[0] = F(v, 1), e.restPos[1] = F(v, 2); });
}
int32_t set_text_off_zoom(Variable* v) { return with_entry(v, [v](TextOverlay& e) { e.restZoom = F(v, 1); }); }
int32_t set_anim_speed(Variable* v) { return with_entry(v, [v](TextOverlay& e) { e.speed = F(v, 1); }); }
int32_t set_zanim_speed(Variable* v) { return with_entry(v, [v](TextOverlay& e) { e.zoomSpeed = F(v, 1); }); }

int32_t set_text_anim(Variable* v) {
  return with_entry(v, [v](TextOverlay& e) {
    set_key(e.key1, I(v, 1));
    set_key(e.key2, I(v, 2));
    e.from[0] = F(v, 3), e.from[1] = F(v, 4), e.to[0] = F(v, 5), e.to[1] = F(v, 6);
    e.flags |= FLAG_POS;
  });
}

int32_t set_text_zoom_anim(Variable* v) {
  return with_entry(v, [v](TextOverlay& e) {
    set_key(e.zoomKey1, I(v, 1));
    set_key(e.zoomKey2, I(v, 2));
    e.zoomFrom = F(v, 3), e.zoomTo = F(v, 4);
    e.flags |= FLAG_ZOOM;
  });
}

int32_t set_text_anim_multi(Variable* v) {
  const int nb = I(v, 1);
  if (!qor::in_range(nb, TEXT_ANIM_SLOTS)) return -1;
  return with_entry(v, [v, nb](TextOverlay& e) {
    set_key(e.posKey1[nb], I(v, 2));
    set_key(e.posKey2[nb], I(v, 3));
    e.x1[nb] = F(v, 4), e.y1[nb] = F(v, 5), e.x2[nb] = F(v, 6), e.y2[nb] = F(v, 7);
    e.flags |= FLAG_POS_LIST;
  });
}

int32_t set_text_zoom_anim_multi(Variable* v) {
  const int nb = I(v, 1);
  if (!qor::in_range(nb, TEXT_ANIM_SLOTS)) return -1;
  return with_entry(v, [v, nb](TextOverlay& e) {
    set_key(e.zoomKeys1[nb], I(v, 2));
    set_key(e.zoomKeys2[nb], I(v, 3));
    e.zoom1[nb] = F(v, 4), e.zoom2[nb] = F(v, 5);
    e.flags |= FLAG_ZOOM_LIST;
  });
}

int32_t set_anim_speed_full(Variable* v) {
  const float s = F(v, 0);
  Anim.SPEED = std::isfinite(s) && std::fabs(s) < 2e9f ? int32_t(s) : 0;
  return 0;
}

// (tp - trunc(tp)) + trunc(tp) mod F, the remainder with the sign of tp.
float wrap(float t, int frames) {
  const float whole = std::trunc(t);
  const long long w = std::fabs(whole) < 9e18f ? (long long)whole : 0;
  return (t - whole) + float(w % frames);
}

bool inside(float t, int k1, int k2) { return float(k1) <= t && t < float(k2) && k2 > k1; }
float along(float t, int k1, int k2) { return (t - float(k1)) / float(k2 - k1); }

// A bone or morph entry of the list, played at its time: each step whose
// frame range holds the time poses the entry's bone tree (and sets the
// key being edited) or morphs its added object between the step's keys.
// Nothing is drawn. False when the entry is neither.
bool play_key_range(int n, int frames) {
  const KeyRangeEntry* k = qor::slot(list_text, n);
  if (!k || !(k->flags & (KEY_RANGE_BONES | KEY_RANGE_MORPH))) return false;
  const bool bones = (k->flags & KEY_RANGE_BONES) != 0;
  const float fp = wrap(k->speed * ANIM_DT, frames);
  for (int i = 0; i < KEY_RANGE_STEPS && k->steps[i].frameStart >= 0; i++) {
    const KeyRangeStep& st = k->steps[i];
    if (!inside(fp, st.frameStart, st.frameEnd)) continue;
    const float t = along(fp, st.frameStart, st.frameEnd);
    const float key = float(st.keyFirst) + float(st.keyLast - st.keyFirst) * t;
    if (!std::isfinite(key) || std::fabs(key) > 1e9f) continue;
    const int whole = int(std::trunc(key));
    if (bones) {
      KEYFRAMER_KEYNUM = whole;
      if (CTree* tree = k->target >= 0 ? bone_rows::Tree(k->target) : nullptr) tree->InterpolateKeys(whole, whole + 1, key - float(whole));
    } else if (k->target >= 0 && builtins::ActingScene()) {
      DoMorphAdded(builtins::ActingScene(), k->target, whole, whole + 1, t);
    }
  }
  return true;
}

int32_t play_text_anim(Variable* v) {
  TextOverlay* e = entry(I(v, 0));
  const int frames = Anim.NBFRAMES;
  if (!e || frames <= 0) return -1;
  if (play_key_range(I(v, 0), frames)) return 0;
  if (!(e->flags & FLAG_TEXT)) return 0;
  const float fp = wrap(e->speed * ANIM_DT, frames), fz = wrap(e->zoomSpeed * ANIM_DT, frames);
  TextOverlayAnimate(*e, fp, fz, I(v, 1) != 0);
  Fonte* font = script_draw_fonts.console;
  if (!font) return 0;
  const int W = RENDERX / 2, H = RENDERY / 2;
  const float x = (e->pos[0] + 1) * float(W);
  const float y = float(H) * (1 + e->pos[1]) + (0.5f - 0.5f * e->scale) * float(font->height);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  font->AffString_c2(x, y, e->text, e->scale, e->color[0], e->color[1], e->color[2]);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"setColor", as_int<set_color>},
    {"setScale", as_int<set_scale>},
    {"addText", as_int<add_text>},
    {"setTextState", as_int<set_text_state>},
    {"setTextPos", as_int<set_text_pos>},
    {"setTextOffPos", as_int<set_text_off_pos>},
    {"setTextOffZoom", as_int<set_text_off_zoom>},
    {"setTextAnim", as_int<set_text_anim>},
    {"setTextZoomAnim", as_int<set_text_zoom_anim>},
    {"setTextAnimMulti", as_int<set_text_anim_multi>},
    {"setTextZoomAnimMulti", as_int<set_text_zoom_anim_multi>},
    {"setTextAnimSpeed", as_int<set_anim_speed>},
    {"setTextAnimZoomSpeed", as_int<set_zanim_speed>},
    {"setAnimZoomSpeed", as_int<set_zanim_speed>},
    {"setAnimSpeed", as_int<set_anim_speed_full>},
    {"playAnim", as_int<play_text_anim>},
    {"playTextAnim", as_int<play_text_anim>},
};

}  // namespace

void TextOverlayAnimate(TextOverlay& e, float fp, float fz, bool animate) {
  e.pos[0] = e.restPos[0], e.pos[1] = e.restPos[1];
  if (!animate) return;
  if ((e.flags & FLAG_POS) && inside(fp, e.key1, e.key2)) {
    const float t = along(fp, e.key1, e.key2);
    for (int c = 0; c < 2; c++) e.pos[c] = e.from[c] + (e.to[c] - e.from[c]) * t;
  }
  if (e.flags & FLAG_POS_LIST)
    for (int i = 0; i < TEXT_ANIM_SLOTS && e.posKey1[i] >= 0; i++)
      if (inside(fp, e.posKey1[i], e.posKey2[i])) {
        const float t = along(fp, e.posKey1[i], e.posKey2[i]);
        e.pos[0] = e.x1[i] + (e.x2[i] - e.x1[i]) * t;
        e.pos[1] = e.y1[i] + (e.y2[i] - e.y1[i]) * t;
      }
  if ((e.flags & FLAG_ZOOM) && inside(fz, e.zoomKey1, e.zoomKey2))
    e.scale = e.zoomFrom + (e.zoomTo - e.zoomFrom) * along(fz, e.zoomKey1, e.zoomKey2);
  if (e.flags & FLAG_ZOOM_LIST)
    for (int i = 0; i < TEXT_ANIM_SLOTS && e.zoomKeys1[i] >= 0; i++)
      if (inside(fz, e.zoomKeys1[i], e.zoomKeys2[i]))
        e.scale = e.zoom1[i] + (e.zoom2[i] - e.zoom1[i]) * along(fz, e.zoomKeys1[i], e.zoomKeys2[i]);
}

void TextOverlayBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
