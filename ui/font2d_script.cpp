// Font descriptor files: a DATA group with a BODY and an OUTLINE sub-group
// that set the generator's colours, size, shadow and outline, and name the
// font file to open.
#include <algorithm>

#include "script/compiler/readscript.h"
#include "ui/font2d.h"
#include "ui/script_calls.h"

namespace {

struct Colour4 {
  float v[4] = {-1, -1, -1, -1};
  bool given() const { return v[0] >= 0; }
  unsigned packed() const {
    auto c = [](float f) { return unsigned(std::clamp(int(f), 0, 255)); };
    return c(v[0]) + c(v[1]) * 256 + c(v[2]) * 65536;
  }
};

struct Descriptor {
  Colour4 body, body_up, body_down, ring, ring_up, ring_down;
  int32_t size = 0, bold = 0, shadow_s = -1, shadow_t = -1, force = 128, passes = 0;
  char* bitmap = nullptr;
  char* name = nullptr;
};

els entry(uint8_t kind, const char* key) { return els{kind, key, nullptr, nullptr, nullptr, nullptr, 0}; }
els text(const char* key, char** t) { return els{ELS_TEXT, key, t, nullptr, nullptr, nullptr, 0}; }
els integer(const char* key, int32_t* t) { return els{ELS_INT, key, nullptr, t, nullptr, nullptr, 0}; }
els colour(const char* key, Colour4* t) { return els{ELS_FLOAT4, key, nullptr, nullptr, nullptr, t->v, 0}; }

}  // namespace

bool CFont2DGenerator::readScript(const char* path) {
  Descriptor d;
  els table[] = {
      entry(ELS_GROUP, "DATA"),
      entry(ELS_SUBGROUP, "BODY"),
      colour("COLOR", &d.body),
      colour("UP", &d.body_up),
      colour("DOWN", &d.body_down),
      integer("SIZE", &d.size),
      integer("BOLD", &d.bold),
      text("BITMAP", &d.bitmap),
      text("NAME", &d.name),
      integer("SHADOW_X", &d.shadow_s),
      integer("SHADOW", &d.shadow_s),
      integer("SHADOW_Y", &d.shadow_t),
      integer("FORCE", &d.force),
      entry(ELS_SUBGROUP_END, nullptr),
      entry(ELS_SUBGROUP, "OUTLINE"),
      colour("COLOR", &d.ring),
      colour("UP", &d.ring_up),
      colour("DOWN", &d.ring_down),
      integer("SIZE", &d.passes),
      entry(ELS_SUBGROUP_END, nullptr),
      entry(ELS_GROUP_END, nullptr),
      entry(ELS_END, nullptr),
  };
  if (!gui_script_calls.read_descriptor || !gui_script_calls.read_descriptor(table, path)) return false;
  if (d.ring.given()) setParams(8, d.ring.packed());
  if (d.ring_up.given()) setParams(9, d.ring_up.packed());
  if (d.ring_down.given()) setParams(10, d.ring_down.packed());
  outline_passes = d.passes;
  if (d.shadow_s >= 0) {
    shadow_on = 1;
    shadow_alpha = d.force;
    if (d.shadow_t < 0) {
      shadow_x = shadow_y = d.shadow_s;
    } else {
      shadow_x = d.shadow_t;
      shadow_y = d.shadow_s;
    }
    shadow_x = std::min(shadow_x, 65535);
    shadow_y = std::min(shadow_y, 65535);
  }
  if (d.body.given()) setParams(1, d.body.packed());
  if (d.body_up.given()) setParams(3, d.body_up.packed());
  if (d.body_down.given()) setParams(4, d.body_down.packed());
  size = d.size;
  bold = d.bold;
  const bool ok = d.name && load(d.name);
  if (gui_script_calls.free_descriptor) gui_script_calls.free_descriptor();
  return ok;
}
