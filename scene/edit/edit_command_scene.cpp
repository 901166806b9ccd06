// The scene light and link commands of the editing language: the scene's
// light colours and links between added objects, straight from the words.
#include <cstdint>
#include <cstdio>

#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"

namespace {

// A word that does not read as a number leaves the value as it was.
void read_float(const char* word, float& v) { ReadFloat(word, v); }

// The link table keeps object numbers in 16 bits: a wider number would
// name another object, so such a line links nothing.
bool fits_link_table(int n) { return n >= INT16_MIN && n <= INT16_MAX; }

// Three numbers from word k on.
void read_three(const EditWords& w, int k, float& a, float& b, float& c) {
  read_float(w[k], a);
  read_float(w[k + 1], b);
  read_float(w[k + 2], c);
}

}  // namespace

bool SceneLightAndLinkCommands(EditCall& c) {
  const EditWords& w = c.w;
  QOR& s = c.scene;
  if (w.is(1, "AMBIENT")) return read_three(w, 2, s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z), true;
  if (w.is(1, "AMBIENTINTERIOR"))
    return read_three(w, 2, s.InteriorColor.x, s.InteriorColor.y, s.InteriorColor.z), true;
  if (w.is(1, "DAYLIGHT")) return read_three(w, 2, s.DaylightColor.x, s.DaylightColor.y, s.DaylightColor.z), true;
  if (w.is(1, "DAYLIGHTVECTOR"))
    return read_three(w, 2, s.SunDirection.x, s.SunDirection.y, s.SunDirection.z), true;
  // The light colour lives in the scene (the start-up sets it there); its
  // fourth value stays.
  if (w.is(1, "LIGHTCOLOR")) return read_three(w, 2, s.LightColor.x, s.LightColor.y, s.LightColor.z), true;
  // Words 2 and 5 of LINK and word 2 of UNLINK are not read. Missing
  // numbers count as 0.
  if (w.is(1, "LINK") || w.is(1, "UNLINK")) {
    int a = 0, b = 0;
    ReadInt(w[3], a);
    ReadInt(w[4], b);
    if (!fits_link_table(a) || !fits_link_table(b)) return true;
    if (w.is(1, "UNLINK")) return s.unlink(a, b), true;
    CVector offset{0, 0, 0};
    read_three(w, 6, offset.x, offset.y, offset.z);
    s.setlink(a, b, offset);
    return true;
  }
  return false;
}
