// Lighting presets of the primary scene, and small text utilities.
#include "scene/lighting/lighting_presets.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/textbuf.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "script/runtime/script_paths.h"

LightingSet PRESET[LIGHTING_PRESETS];
LightingSet DEFAULTCOLOR;
LightingSet LOADCOLOR;
bool (*PresetSunKeyDown)() = nullptr;
char stringDate[STRING_DATE_SIZE] = "";

namespace {

char str_tmp[64];
char str_tmp2[64];

// Longest word the reader keeps; longer words are cut.
constexpr int PRESET_WORD = 1023;

bool presets_path(char* out, size_t cap) {
  return qor::str_format(out, cap, "%s/color_vector_presets.cfg", ExecutablePath);
}

LightingSet current_set() { return {Scene.AmbientColor, Scene.InteriorColor, Scene.DaylightColor, Scene.SunDirection}; }

void apply_set(const LightingSet& s) {
  Scene.AmbientColor = s.ambient;
  Scene.InteriorColor = s.interior;
  Scene.DaylightColor = s.daylight;
  if (PresetSunKeyDown && PresetSunKeyDown()) Scene.SunDirection = s.sun;
}

bool read_word(FILE* f, char* w) { return fscanf(f, "%1023s", w) == 1; }

// One key word, then three numbers into x, y, z.
bool read_entry(FILE* f, float* x, float* y, float* z) {
  char w[PRESET_WORD + 1];
  if (!read_word(f, w)) return false;
  float* dst[3] = {x, y, z};
  for (float* d : dst)
    if (!read_word(f, w) || sscanf(w, "%f", d) != 1) return false;
  return true;
}

bool read_presets(FILE* f, LightingSet* out) {
  char w[PRESET_WORD + 1];
  for (int i = 0; i < LIGHTING_PRESETS; i++) {
    LightingSet& s = out[i];
    if (!read_word(f, w)) return false;
    if (!read_entry(f, &s.ambient.x, &s.ambient.y, &s.ambient.z) ||
        !read_entry(f, &s.interior.x, &s.interior.y, &s.interior.z) ||
        !read_entry(f, &s.daylight.x, &s.daylight.y, &s.daylight.z) || !read_entry(f, &s.sun.x, &s.sun.y, &s.sun.z))
      return false;
  }
  return true;
}

}  // namespace

void InitPresets() {
  for (LightingSet& s : PRESET) s = current_set();
}

bool LoadPresets() {
  char path[SCRIPT_FOLDER_SIZE + 64];
  if (!presets_path(path, sizeof(path))) return false;
  FILE* f = fopen(path, "r");
  if (!f) return false;
  LightingSet read[LIGHTING_PRESETS];
  for (int i = 0; i < LIGHTING_PRESETS; i++) read[i] = PRESET[i];  // keeps the fourth components
  bool ok = read_presets(f, read);
  fclose(f);
  if (!ok) return false;
  for (int i = 0; i < LIGHTING_PRESETS; i++) PRESET[i] = read[i];
  return true;
}

bool SavePresets() {
  char path[SCRIPT_FOLDER_SIZE + 64];
  if (!presets_path(path, sizeof(path))) return false;
  FILE* f = fopen(path, "w");
  if (!f) return false;
  for (int i = 0; i < LIGHTING_PRESETS; i++) {
    const LightingSet& s = PRESET[i];
    fprintf(f, "PRESET%d\n", i + 1);
    fprintf(f, "AMBIENT %3.4f %3.4f %3.4f\n", s.ambient.x, s.ambient.y, s.ambient.z);
    fprintf(f, "INTERIOR %3.4f %3.4f %3.4f\n", s.interior.x, s.interior.y, s.interior.z);
    fprintf(f, "DAYLIGHT %3.4f %3.4f %3.4f\n", s.daylight.x, s.daylight.y, s.daylight.z);
    fprintf(f, "DAYLIGHTVECTOR %3.4f %3.4f %3.4f\n", s.sun.x, s.sun.y, s.sun.z);
  }
  return fclose(f) == 0;
}

int LoadPreset(int n) {
  if (n == PRESET_LOADED) {
    apply_set(LOADCOLOR);
  } else if (n == PRESET_DEFAULT) {
    apply_set(DEFAULTCOLOR);
  } else {
    if (n < 0 || n >= LIGHTING_PRESETS) return -1;
    if (!LoadPresets()) SavePresets();
    apply_set(PRESET[n]);
  }
  return 0;
}

int SavePreset(int n) {
  if (n == PRESET_LOADED) {
    LOADCOLOR = current_set();
  } else if (n == PRESET_DEFAULT) {
    DEFAULTCOLOR = current_set();
  } else {
    if (n < 0 || n >= LIGHTING_PRESETS) return -1;
    LoadPresets();
    PRESET[n] = current_set();
    SavePresets();
  }
  return 0;
}

int cnvslashies(char* s) {
  for (; *s; s++)
    if (*s == '\\') *s = '/';
  return 0;
}

bool matching(const char* text, const char* str) { return strncmp(text, str, strlen(str)) == 0; }

const char* zero(int v) {
  qor::str_format(str_tmp, sizeof(str_tmp), v < 10 ? "0%d" : "%d", v);
  return str_tmp;
}

const char* month_number(const char* s) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int m = 0;
  for (int i = 0; i < 12 && m == 0; i++)
    if (strcmp(s, kMonths[i]) == 0) m = i + 1;
  qor::str_format(str_tmp2, sizeof(str_tmp2), m < 10 ? "0%d" : "%d", m);
  return str_tmp2;
}

void convertStringDate() {
  time_t now = time(nullptr);
  char text[64];
  if (!ctime_r(&now, text)) return;
  char dayName[16], month[16], clock[16], year[16];
  int day = 0;
  if (sscanf(text, "%15s %15s %d %15s %15s", dayName, month, &day, clock, year) != 5) return;
  for (char* c = clock; *c; c++)
    if (*c == ':') *c = '_';
  qor::str_format(stringDate, sizeof(stringDate), "%s_%s_%s", zero(day), month, clock);
}
