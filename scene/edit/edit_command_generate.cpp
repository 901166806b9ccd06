// The generator commands of the editing language that are not the
// replication generators: the cloud relief built from a generated height
// map, the keeping of the shaping curve, and the impostor and grass
// scatter words.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_toolbox.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/shaping.h"

namespace edit_ops {
void (*CreateImpostors)(QOR&, CObject3D*, int, int, int, int, int, int, int, int, int) = nullptr;
void (*CreateGrass)(QOR&, const int*, int) = nullptr;
}  // namespace edit_ops

CVector baklist[SHAPE_BACKUP];
int32_t nbak = 0;

namespace generate_cmds {

int word_int(const EditWords& w, int k, int preset) {
  int v = preset;
  ReadInt(w[k], v);
  return v;
}

float word_float(const EditWords& w, int k) {
  float f = 0.0f;
  ReadFloat(w[k], f);
  return f;
}

// ---- CLOUDS ----

struct CloudSettings {
  int w = 64, h = 64, lo = 70, hi = 130, skip = 666, mirror = 0, contrast = 1;
};

CloudSettings cloud_settings(const EditWords& w) {
  CloudSettings c;
  c.w = word_int(w, 3, c.w);
  c.h = word_int(w, 4, c.h);
  c.lo = word_int(w, 5, c.lo);
  c.hi = word_int(w, 6, c.hi);
  c.skip = word_int(w, 8, c.skip);
  c.mirror = word_int(w, 9, c.mirror);
  c.contrast = word_int(w, 10, c.contrast);
  return c;
}

// The shared random sequence restarted, then `skip` values drawn and
// dropped. The table repeats every RAND_TABLE_SIZE draws, so the skip
// lands where that many draws would.
void restart_random(int skip) { pos_RAND = skip > 0 ? skip % RAND_TABLE_SIZE : 0; }

void mirror_map(std::vector<uint8_t>& m, int w, int h) {
  for (int x = 0; x < w / 2; x++)
    for (int y = 0; y < h / 2; y++) {
      const uint8_t v = m[size_t(y) * w + x];
      m[size_t(y) * w + (w - 1 - x)] = v;
      m[size_t(h - 1 - y) * w + x] = v;
      m[size_t(h - 1 - y) * w + (w - 1 - x)] = v;
    }
}

// The tent: 0 at lo, 255 at the middle, 0 again at hi; integer division
// toward zero. In 64 bits, so that levels near the int range do not
// overflow.
void contrast_map(std::vector<uint8_t>& m, int lo, int hi) {
  const int64_t l = lo, h = hi, mid = (l + h) / 2;
  for (uint8_t& b : m) {
    const int64_t v = b;
    int64_t r = 0;
    if (l < v && v < h) r = v < mid ? (v - l) * 255 / (mid - l) : 255 - (v - mid) * 255 / (h - mid);
    b = uint8_t(r);
  }
}

// A cell is kept when the byte at its corner (x, y), (x, y + 1) or
// (x + 1, y + 1) is not zero.
bool kept_cell(const std::vector<uint8_t>& m, int w, int x, int y) {
  const auto at = [&](int i, int j) { return m[size_t(j) * w + i]; };
  return at(x + 1, y + 1) || at(x, y + 1) || at(x, y);
}

// The cells of the map that become two faces each.
int64_t kept_cells(const std::vector<uint8_t>& m, int w, int h) {
  int64_t q = 0;
  for (int x = 0; x + 1 < w; x++)
    for (int y = 0; y + 1 < h; y++) q += kept_cell(m, w, x, y);
  return q;
}

// The most cells of a height map (16,777,216 bytes) and the most faces of
// the mesh made of it: a line could otherwise ask for billions.
constexpr int64_t kCloudMostCells = int64_t(1) << 24;
constexpr int64_t kCloudMostFaces = 1'500'000;

// The mesh of the q kept cells of the map.
CObject3D* cloud_mesh(const std::vector<uint8_t>& m, int w, int h, int64_t q) {
  auto* o = new CObject3D();
  o->Init(int(4 * q), int(2 * q));
  const auto height = [&](int i, int j) { return -float(m[size_t(j) * w + i]) / 32.0f; };
  int v = 0, f = 0;
  for (int x = 0; x + 1 < w; x++)
    for (int y = 0; y + 1 < h; y++) {
      if (!kept_cell(m, w, x, y)) continue;
      o->Vertices[v + 0].Stok = {float(x), height(x, y), float(y)};
      o->Vertices[v + 1].Stok = {float(x + 1), height(x + 1, y), float(y)};
      o->Vertices[v + 2].Stok = {float(x + 1), height(x + 1, y + 1), float(y + 1)};
      o->Vertices[v + 3].Stok = {float(x), height(x, y + 1), float(y + 1)};
      o->Faces[f++].Init(v, v + 2, v + 1);
      o->Faces[f++].Init(v, v + 3, v + 2);
      v += 4;
    }
  if (q > 0) o->BoundingCentered();
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

// Why CLOUDS builds nothing: a width or depth of 0 or below, a height map
// past kCloudMostCells, or a full world table; empty when it builds.
std::string clouds_refusal(const QOR& s, const CloudSettings& c) {
  if (c.w <= 0 || c.h <= 0)
    return "CLOUDS needs a width and a depth above 0 as words 3 and 4, separated by blanks (word 2 is not read)";
  if (int64_t(c.w) * int64_t(c.h) > kCloudMostCells)
    return "CLOUDS of " + std::to_string(c.w) + " by " + std::to_string(c.h) + " needs a height map of more than " +
           std::to_string(kCloudMostCells) + " cells";
  if (s.nbWorldObjects < 0 || s.nbWorldObjects >= QOR_MAX_OBJECTS) return WORLD_TABLE_FULL;
  return {};
}

// False, with nothing changed, when the line is refused (clouds_refusal).
bool clouds(EditCall& call) {
  QOR& s = call.scene;
  const CloudSettings c = cloud_settings(call.w);
  if (Refused(call, clouds_refusal(s, c))) return false;
  std::vector<uint8_t> map(size_t(c.w) * size_t(c.h), 0);
  const int32_t drawn = pos_RAND;
  restart_random(c.skip);
  sc_genereclouds(map.data(), c.w, c.h, 0, 0, c.w - 1, c.h - 1);
  if (c.mirror && c.w >= 2) mirror_map(map, c.w, c.h);
  if (c.contrast) contrast_map(map, c.lo, c.hi);
  const int64_t q = kept_cells(map, c.w, c.h);
  if (2 * q > kCloudMostFaces) {
    // Refused whole: the random sequence is where the line found it.
    pos_RAND = drawn;
    RefuseLine(call.line, ("CLOUDS of " + std::to_string(c.w) + " by " + std::to_string(c.h) + " would make " +
                           std::to_string(2 * q) + " faces, more than " + std::to_string(kCloudMostFaces) +
                           "; nothing is made")
                              .c_str());
    return false;
  }
  CObject3D* o = cloud_mesh(map, c.w, c.h, q);
  o->nGroup = CurrentSceneGroup;
  o->Rot = CVector{0, 0, 0};
  o->Coo = ProcessGenerateParametersS(s);
  o->Status = 0;
  o->Modified = 1;
  resetobjecttags(o);
  return AppendCurrentWorldObject(s, o);
}

// ---- the shaping curve ----

void backup_shape() {
  // A longer curve keeps its first SHAPE_BACKUP points.
  nbak = 0;
  for (CElement<CVector>* e = SHAPING.first; e && nbak < SHAPE_BACKUP; e = e->next) baklist[nbak++] = e->data;
}

void restore_shape() {
  SHAPING.Free();
  for (int i = 0; i < std::clamp(nbak, 0, SHAPE_BACKUP); i++) SHAPING.Add(baklist[i]);
}

// ---- impostors and grass ----

// The kind and the no-under flag of the impostor words; false for a word
// that is none of them.
bool impostor_word(const EditWords& w, int& kind, int& noUnder) {
  struct Form {
    const char* word;
    int kind, noUnder;
  };
  static const Form kForms[] = {{"IMPOSTORS", 0, 0},         {"IMPOSTORSNOUNDER", 0, 1},
                                {"VERTICALIMPOSTORS", 1, 0}, {"VERTICALIMPOSTORSNOUNDER", 1, 1},
                                {"VERTICALSINGLEIMPOSTORS", 666, 0}, {"VERTICALSINGLEIMPOSTORSNOUNDER", 666, 1}};
  for (const Form& f : kForms)
    if (w.is(1, f.word)) return kind = f.kind, noUnder = f.noUnder, true;
  return false;
}

// True when the line ends; false when it is refused or has no effect.
bool impostors(QOR& s, const EditWords& w, int kind, int noUnder) {
  if (!w.is(2, "BANK")) {
    // Without BANK the two plain forms scatter grass; the vertical forms
    // do nothing.
    if (kind != 0) return false;
    int g[8];
    for (int k = 0; k < 8; k++) g[k] = word_int(w, 2 + k, 0);
    if (!edit_ops::CreateGrass) return NotAvailable("IMPOSTORS (grass)"), true;
    edit_ops::CreateGrass(s, g, noUnder);
    return true;
  }
  // A slot outside the bank or an empty one makes nothing; the line still
  // ends, as every generator command but CLOUDS ends it.
  const int bank = word_int(w, 3, 0);
  if (bank < 0 || bank >= OBJECT_BANKS || !Bank_Object[bank]) return true;
  if (!edit_ops::CreateImpostors) return NotAvailable("IMPOSTORS BANK"), true;
  edit_ops::CreateImpostors(s, Bank_Object[bank], word_int(w, 4, 0), word_int(w, 5, 0), word_int(w, 6, 0),
                            word_int(w, 7, 0), 1, 1, word_int(w, 8, 0), noUnder, kind);
  return true;
}

}  // namespace generate_cmds

bool GeneratorWordCommands(EditCall& c) {
  using namespace generate_cmds;
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "CLOUDS")) {
    // Built or refused, the line runs on through the later tests and ends
    // unknown.
    clouds(c);
    c.continued = true;
    return false;
  }
  if (w.is(1, "SHAPE")) {
    if (!Refused(c, MissingNumber(w, "SHAPE", 2, 4, "x y z", false)))
      SHAPING.Add(CVector{word_float(w, 2), word_float(w, 3), word_float(w, 4)});
    return true;
  }
  if (w.is(1, "RESETSHAPE")) return SHAPING.Free(), true;
  if (w.is(1, "BACKUPSHAPE")) return backup_shape(), true;
  if (w.is(1, "RESTORESHAPE")) return restore_shape(), true;
  int kind = 0, noUnder = 0;
  if (impostor_word(w, kind, noUnder)) {
    if (impostors(s, w, kind, noUnder)) return true;
    c.continued = true;  // refused or without effect: no command to report
    return false;
  }
  return false;
}
