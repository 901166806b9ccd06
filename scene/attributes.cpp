// The attribute text of an added object: "KEY : value" lines that switch
// drawing, collision, level of detail and impostors, and INIT lines that
// attach up to two lights. Every call works on its own copies of the
// lines (read whole, however long), so loaders on other threads can run it
// on their own scenes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/reserved.h"
#include "foundation/textparse.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "script/compiler/rsscript.h"

namespace {

constexpr float LIGHT_ATTENUATION = 0.5f;
constexpr float LIGHT_RANGE = 12.0f;
constexpr int DIRECTION_SPOTMAP = 666;
constexpr int DETAIL_DISTANT = 8;
constexpr float ANCHOR_GAP = 0.4f;
constexpr float ANCHOR_LIMIT = 1000.0f;
constexpr float PENUMBRAS[6] = {0.042f, 0.17f, 0.35f, 0.55f, 0.75f, 0.95f};

bool has(const std::string& text, const char* word) { return str_cmp_match(text.c_str(), word); }

std::vector<std::string> lines_of(const char* text) {
  std::vector<std::string> lines;
  for (const char* p = text; *p;) {
    const char* end = strchr(p, '\n');
    if (!end) end = p + strlen(p);
    lines.emplace_back(p, (size_t)(end - p));
    p = *end ? end + 1 : end;
  }
  return lines;
}

// The number after the first occurrence of word, from its first digit.
template <class T>
void number_after(const std::string& text, const char* word, T* out) {
  const int at = str_icmp_match(text.c_str(), word);
  if (at < 0) return;
  if constexpr (std::is_same_v<T, int>) str_get_int(text.c_str() + at, out);
  else str_get_float(text.c_str() + at, out);
}

// The text between the first pair of double quotes; false when none.
bool quoted(const std::string& text, std::string* out) {
  RSScript rs(true);
  const char* q = rs.rs_str_return_guillemet(text.c_str());
  if (!q) return false;
  *out = q;
  return true;
}

struct Attributes {
  QOR& s;
  int n;
  CObject3D* o;
  bool notImpostorBased = false;
  CObject3D* place = nullptr;  // the impostor source after the first pass, else the object

  // instanceOf names another added object that exists, or is -1.
  void set_instance(int k) {
    const bool other = k >= 0 && k < s.nbAddedObjects && k < QOR_MAX_OBJECTS && k != n && s.AddedObjects[k];
    o->Impostor = other ? k : -1;
  }

  void by_name(const std::string& text) {
    std::string name;
    int found = -1;
    if (quoted(text, &name))
      for (int k = 0; k < s.nbAddedObjects && k < QOR_MAX_OBJECTS; k++)
        if (s.AddedObjects[k] && name == s.AddedObjects[k]->Name) found = k;
    set_instance(found);
  }

  // "IMPOSTOR 3" without a colon.
  void by_number(const std::string& text) {
    int k = 0;
    if (sscanf(text.c_str(), "IMPOSTOR %d", &k) == 1) set_instance(k);
  }

  void first_pass(const std::string& line) {
    if (has(line, "IMPOSTORNAME")) {
      by_name(line);
    } else if (has(line, "NOIMPOSTORBASED")) {
      notImpostorBased = true;
    } else if (has(line, "IMPOSTOR")) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) return by_number(line);
      std::string value = line.substr(colon + 1);
      str_clean(value.data());
      int k = 0;
      if (sscanf(value.c_str(), "%d", &k) == 1) set_instance(k);
    }
  }

  void switches(const std::string& t) {
    if (has(t, "BUMPALPHA") || has(t, "BUMPINALPHA") || has(t, "BUMP ALPHA") || has(t, "BUMP IN ALPHA"))
      o->BumpInAlpha = 1;
    if (has(t, "DRAWLAST") || has(t, "DRAWAFTER") || has(t, "DRAW LAST") || has(t, "DRAW AFTER")) o->DrawOrder = 1;
    if (has(t, "NOWRITEZ") || has(t, "NO WRITE Z")) o->NoWriteZ = 1;
    if (has(t, "NOCOLLIDE") || has(t, "NO COLLIDE")) o->NoCollide = 1;
    if (has(t, "NOLODDRAW") || has(t, "NO LOD DRAW")) o->NoLodDraw = 1.0f;
    if (has(t, "DRAWFIRST") || has(t, "DRAWBEFORE") || has(t, "DRAW FIRST") || has(t, "DRAW BEFORE"))
      o->DrawOrder = -1;
    if (has(t, "DRAWFLAT") || has(t, "DRAW FLAT")) o->DrawFlat = 1;
    if (has(t, "ONLYSHADOW") || has(t, "ONLY SHADOW")) o->OnlyShadow = 1;
    if (has(t, "DRAWFLATAFTER") || has(t, "DRAW FLAT AFTER")) {
      o->DrawFlat = 1;
      o->DrawOrder = 1;
    }
  }

  void choose_placement() { place = o->Impostor >= 0 && !notImpostorBased ? s.AddedObjects[o->Impostor] : o; }

  void define_light(std::string value) {
    const bool spotmap = has(value, "SPOTMAP");
    const bool spot = !spotmap && has(value, "SPOTLIGHT");
    const bool point = !spotmap && !spot && has(value, "LIGHT");
    if (!spotmap && !spot && !point) return;
    int k = -1;
    for (int i = 0; i < 2 && k < 0; i++)
      if (s.AttachedLights[n][i].attenuation < 0) k = i;
    if (k < 0) return;
    QORAttachedLight& l = s.AttachedLights[n][k];
    l.castsShadows = 1;
    l.attenuation = -1.0f;
    l.direction = 0;
    l.anchor = 0;
    if (has(value, "TOP")) l.anchor = 1;
    if (has(value, "CENTER")) l.anchor = 2;
    if (has(value, "BOTTOM")) l.anchor = 3;
    for (int p = 0; p < 6; p++) {
      const std::string word = "PENUMBRA" + std::to_string(p);
      if (has(value, word.c_str())) l.penumbraLevel = (int16_t)p;
    }
    if (k == 0 && (has(value, " NOTTHIS") || has(value, " NOT THIS"))) s.AttachedNotThis[n] = 1;
    l.scope = 1;
    if (has(value, point ? "SELFLIGHT" : "SELF")) l.scope = 0;
    if (has(value, " NO SHADOW")) l.castsShadows = 0;
    CObject3D* p = place;
    bool bottom = false;
    l.position = {0, 0, 0};
    if (has(value, " TOP")) {
      float y = ANCHOR_LIMIT;
      for (int v = 0; v < p->nVertices; v++) y = p->Vertices[v].Stok.y < y ? p->Vertices[v].Stok.y : y;
      l.position = {0, y - ANCHOR_GAP, 0};
    }
    if (has(value, " CENTER")) l.position = p->Center();
    if (has(value, " BOTTOM")) {
      float y = -ANCHOR_LIMIT;
      for (int v = 0; v < p->nVertices; v++) y = p->Vertices[v].Stok.y > y ? p->Vertices[v].Stok.y : y;
      l.position = {0, y + ANCHOR_GAP, 0};
      bottom = true;
    }
    if (!spotmap) coord(value, l);
    float r = 0, g = 0, b = 0;
    if (str_get_color(value.c_str(), &r, &g, &b) == 3) l.colour = {r, g, b, 1.0f};
    l.range = LIGHT_RANGE;
    number_after(value, " RANGE", &l.range);
    l.attenuation = LIGHT_ATTENUATION;
    if (spotmap) {
      l.scale = 1.0f;
      number_after(value, " SCALE", &l.scale);
      number_after(value, " RAD", &l.scale);
      l.shadowTexture = TEXTURE_WHITE;
      number_after(value, " NT", &l.shadowTexture);
      l.direction = bottom ? -DIRECTION_SPOTMAP : DIRECTION_SPOTMAP;
    } else {
      number_after(value, point && k == 1 ? "ATT" : " ATT", &l.attenuation);
      if (spot) l.direction = bottom ? -1 : 1;
    }
    l.penumbra = PENUMBRAS[0];
    l.detail = 1;
    if (has(value, " HIGHD")) l.detail = 0;
    if (has(value, " MEDIUMD")) l.detail = 1;
    if (has(value, " LOWD")) l.detail = 2;
    if (!spotmap && k == 0 && has(value, " DISTANT")) l.detail += DETAIL_DISTANT;
    for (int q = 0; q < 6; q++) {
      const std::string word = " PENUMBRA" + std::to_string(q);
      if (has(value, word.c_str())) l.penumbra = PENUMBRAS[q];
    }
  }

  // " COORD (x, y, z)" moves the light; the value then starts after it.
  static void coord(std::string& value, QORAttachedLight& l) {
    const int at = str_icmp_match(value.c_str(), " COORD");
    if (at < 0) return;
    const size_t open = value.find('(', (size_t)at);
    const size_t close = open == std::string::npos ? open : value.find(')', open);
    if (close == std::string::npos) return;
    std::string inside = value.substr(open + 1, close - open - 1);
    for (char& c : inside)
      if (c == ',') c = ' ';
    float x = 0, y = 0, z = 0;
    if (str_get_color(inside.c_str(), &x, &y, &z) == 3) {
      l.position.x += x;
      l.position.y += y;
      l.position.z += z;
    }
    value = value.substr(close + 1);
  }

  void second_pass(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string key = line.substr(0, colon), value = line.substr(colon + 1);
    switches(key);
    if (has(key, "IMPOSTORNAME")) by_name(value);
    else if (has(key, "IMPOSTOR")) {
      int k = 0;
      if (sscanf(value.c_str(), "%d", &k) == 1) set_instance(k);
    }
    if (has(key, "LOD") && !value.empty()) {
      o->Lod = 1.0f;
      str_get_float(value.c_str(), &o->Lod);
    }
    if (has(key, "INIT")) define_light(value);
  }

  void third_pass(const std::string& line) {
    const size_t colon = line.find(':');
    const std::string tested = colon == std::string::npos ? line : line.substr(0, colon);
    switches(tested);
    if (has(tested, "IMPOSTORNAME")) by_name(tested);
    else if (has(tested, "IMPOSTOR")) by_number(tested);
    if (has(tested, "LOD")) {
      o->Lod = 1.0f;
      number_after(line, "LOD", &o->Lod);
    }
  }
};

void reset(QOR& s, int n, CObject3D* o) {
  o->Impostor = -1;
  o->DrawOrder = o->NoWriteZ = o->DrawFlat = o->NoCollide = o->OnlyShadow = 0;
  o->BumpInAlpha = 0;
  o->Lod = 1.0f;
  o->NoLodDraw = -1.0f;
  s.AttachedNotThis[n] = 0;
  for (QORAttachedLight& l : s.AttachedLights[n]) l = QORAttachedLight();
}

}  // namespace

int str_icmp_match(const char* text, const char* keyword) {
  if (!text || !keyword) return -1;
  const char* at = strstr(text, keyword);
  return at ? (int)(at - text) + (int)strlen(keyword) : -1;
}

int str_get_int(const char* text, int* out) {
  const char* p = text ? strpbrk(text, "0123456789") : nullptr;
  return p ? sscanf(p, "%d", out) : 0;
}

int str_get_float(const char* text, float* out) {
  const char* p = text ? strpbrk(text, "0123456789") : nullptr;
  return p ? sscanf(p, "%f", out) : 0;
}

char* ConvertAnimString(char* text) {
  if (!text) return nullptr;
  if (!text[0]) {
    free(text);
    return nullptr;
  }
  std::string kept;
  bool dropped = false;
  for (const std::string& line : lines_of(text)) {
    if (line.empty()) {
      dropped = true;
      continue;
    }
    kept += line;
    kept += '\n';
  }
  if (!dropped) return text;
  free(text);
  char* copy = (char*)malloc(kept.size() + 1);
  if (copy) memcpy(copy, kept.c_str(), kept.size() + 1);
  return copy;
}

int FSM_Cmp(QOR* scene, int n, const char* keyword) {
  if (!scene || !keyword || n < 0 || n >= QOR_MAX_OBJECTS || !scene->AddedObjects[n]) return 0;
  const char* text = scene->AddedObjects[n]->AnimString;
  if (!text || !text[0]) return 0;
  for (const std::string& line : lines_of(text))
    if (has(line, keyword)) return 1;
  return 0;
}

void FSM_Execute(QOR* scene, int n, unsigned int) {
  if (!scene || n < 0 || n >= QOR_MAX_OBJECTS || !scene->AddedObjects[n]) return;
  CObject3D* o = scene->AddedObjects[n];
  reset(*scene, n, o);
  o->AnimString = ConvertAnimString(o->AnimString);
  if (o->AnimString && !o->AnimString[0]) {
    free(o->AnimString);
    o->AnimString = nullptr;
  }
  if (!o->AnimString) return;
  const std::vector<std::string> lines = lines_of(o->AnimString);
  Attributes a{*scene, n, o};
  for (const std::string& line : lines) a.first_pass(line);
  a.choose_placement();
  for (const std::string& line : lines) a.second_pass(line);
  for (const std::string& line : lines) a.third_pass(line);
}
