// The volume store's rows: volumes made, written point by point, by lines,
// boxes and balls, combined voxel by voxel, kept in banks and read from
// volume files.
#include <cmath>
#include <string>

#include "formats/volume_file.h"
#include "foundation/bytereader.h"
#include "scene/acting_scene.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/builtins/shapes/volume_store.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/script_paths.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;

VolumeStore& Volumes() {
  static VolumeStore store;
  return store;
}

void VolumeStore::ReleaseAll() {
  for (ErlVolume& v : erls) v.Release();
  std::vector<uint8_t>().swap(working);
  volum_start = -1;
}

namespace volume_rows {

constexpr int SMOOTH_RADIUS = 3;
constexpr int SMOOTH_WIDTH = 2 * SMOOTH_RADIUS + 1;
// Files larger than a 512^3 grid of full columns cannot be volume files.
constexpr size_t MAX_FILE_BYTES = size_t(1) << 31;

struct Kernel {
  double w[SMOOTH_WIDTH][SMOOTH_WIDTH][SMOOTH_WIDTH];
  double total = 0;
  Kernel() {
    for (int dz = -3; dz <= 3; dz++)
      for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++) {
          float d = std::sqrt(float(dx * dx + dy * dy + dz * dz)) / 3.0f;
          float k = std::sqrt(std::fmax(0.0f, 1.0f - d));
          if (dx == 0 && dy == 0 && dz == 0) k = 5.0f;
          w[dz + 3][dy + 3][dx + 3] = k;
          total += k;
        }
  }
};

const Kernel& kernel() {
  static const Kernel k;
  return k;
}

}  // namespace volume_rows

double SmoothWeight() { return volume_rows::kernel().total; }

std::vector<uint8_t> SmoothVolum(int n, const uint8_t* src) {
  using volume_rows::SMOOTH_RADIUS;
  if (n < 1 || !src) return {};
  const volume_rows::Kernel& k = volume_rows::kernel();
  const size_t s = size_t(n);
  const double inv = 1.0 / k.total;
  std::vector<uint8_t> out(s * s * s);
  std::vector<double> acc(s);
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++) {
      std::fill(acc.begin(), acc.end(), 0.0);
      for (int dz = -SMOOTH_RADIUS; dz <= SMOOTH_RADIUS; dz++) {
        if (z + dz < 0 || z + dz >= n) continue;
        for (int dy = -SMOOTH_RADIUS; dy <= SMOOTH_RADIUS; dy++) {
          if (y + dy < 0 || y + dy >= n) continue;
          const uint8_t* row = src + s * (size_t(y + dy) + s * size_t(z + dz));
          for (int dx = -SMOOTH_RADIUS; dx <= SMOOTH_RADIUS; dx++) {
            const double w = k.w[dz + 3][dy + 3][dx + 3];
            if (w == 0) continue;
            const int x0 = dx < 0 ? -dx : 0, x1 = dx > 0 ? n - dx : n;
            const uint8_t* r = row + dx;
            double* a = acc.data();
            for (int x = x0; x < x1; x++) a[x] += w * double(r[x]);
          }
        }
      }
      uint8_t* o = out.data() + s * (size_t(y) + s * size_t(z));
      for (size_t x = 0; x < s; x++) o[x] = uint8_t(int(acc[x] * inv));
    }
  return out;
}

void FillBlendTable(std::vector<uint8_t>& table, int power) {
  const float c = 1.0f / 255.0f;
  table.assign(VOLUM_BLEND_SIZE, 0);
  for (int i = 0; i < 256; i++) {
    float f = float(i) * c;
    float p = power == 4 ? f * f * f * f : f * f;
    for (int j = 0; j < 256; j++) table[size_t(i) * 256 + size_t(j)] = uint8_t(int(float(j) * p));
  }
}

namespace volume_rows {

CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

bool Inside(const ErlVolume& v, int x, int y, int z) {
  return x >= 0 && y >= 0 && z >= 0 && x < v.side && y < v.side && z < v.side;
}

bool SideFits(int rez) { return rez >= 1 && rez <= VOLUM_MAX_SIDE; }

void NewStore(ErlVolume& v, int rez, const CVector& mn, const CVector& mx) {
  v.side = rez;
  v.data.assign(size_t(rez) * size_t(rez) * size_t(rez), 0);
  v.min = mn;
  v.max = mx;
}

// The three truncated coordinates of a vector argument.
bool Coords(Variable& a, int c[3]) {
  const float* f = VectorArg(a);
  if (!f) return false;
  for (int i = 0; i < 3; i++) {
    if (!std::isfinite(f[i]) || std::fabs(f[i]) > 1e9f) return false;
    c[i] = int(f[i]);
  }
  return true;
}

int32_t Poke(int n, int x, int y, int z, int val) {
  ErlVolume* v = Volumes().volume(n);
  if (!v) return FAILED;
  if (Inside(*v, x, y, z)) v->at(x, y, z) = uint8_t(val & 255);
  return DONE;
}

int32_t Peek(int n, int x, int y, int z) {
  ErlVolume* v = Volumes().volume(n);
  if (!v) return FAILED;
  return Inside(*v, x, y, z) ? v->at(x, y, z) : 0;
}

int32_t script_store_volum(Variable* v) {
  const int b = v[0].value_int;
  if (b < 0 || b >= VOLUM_BANKS) return FAILED;
  VolumeStore& s = Volumes();
  auto bank = std::make_unique<ErlBank>();
  for (int i = 0; i < VOLUM_COUNT; i++) bank->volumes[i] = s.erls[i];
  bank->working = s.working;
  bank->blend = s.interpol;
  bank->workingSide = s.volum_start;
  bank->isoLevel = s.VOLUM_EQ;
  s.banks[b] = std::move(bank);
  return DONE;
}

// A bank never stored holds nothing to read back: refused.
int32_t script_read_volum(Variable* v) {
  const int b = v[0].value_int;
  VolumeStore& s = Volumes();
  if (b < 0 || b >= VOLUM_BANKS || !s.banks[b]) return FAILED;
  const ErlBank& bank = *s.banks[b];
  for (int i = 0; i < VOLUM_COUNT; i++) s.erls[i] = bank.volumes[i];
  s.working = bank.working;
  s.interpol = bank.blend;
  s.volum_start = bank.workingSide;
  s.VOLUM_EQ = bank.isoLevel;
  return DONE;
}

int32_t script_seteq_volum(Variable* v) {
  Volumes().VOLUM_EQ = float(v[0].value_int) + 0.1f;
  return DONE;
}

int32_t script_new_volum(Variable* v) {
  VolumeStore& s = Volumes();
  const int rez = v[1].value_int;
  ErlVolume* e = s.volume(v[0].value_int);
  if (!e || !SideFits(rez)) return FAILED;
  if (s.volum_start >= 0 && s.volum_start != rez) return FAILED;
  s.working.assign(size_t(rez) * size_t(rez) * size_t(rez), 0);
  s.volum_start = rez;
  NewStore(*e, rez, Vec(-1, -1, -1), Vec(1, 1, 1));
  return DONE;
}

int32_t script_create_volum(Variable* v) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  const float* mn = VectorArg(v[2]);
  const float* mx = VectorArg(v[3]);
  const int rez = v[1].value_int;
  if (!e || !mn || !mx || !SideFits(rez)) return FAILED;
  NewStore(*e, rez, Vec(mn[0], mn[1], mn[2]), Vec(mx[0], mx[1], mx[2]));
  return DONE;
}

int32_t script_poke_volum(Variable* v) {
  return Poke(v[0].value_int, v[1].value_int, v[2].value_int, v[3].value_int, v[4].value_int);
}

int32_t script_peek_volum(Variable* v) {
  return Peek(v[0].value_int, v[1].value_int, v[2].value_int, v[3].value_int);
}

int32_t script_poke_volumV(Variable* v) {
  int c[3];
  if (!Coords(v[1], c)) return FAILED;
  return Poke(v[0].value_int, c[0], c[1], c[2], v[2].value_int);
}

int32_t script_peek_volumV(Variable* v) {
  int c[3];
  if (!Coords(v[1], c)) return FAILED;
  return Peek(v[0].value_int, c[0], c[1], c[2]);
}

int32_t script_line_volum(Variable* v) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  int a[3], b[3];
  if (!e || !Coords(v[1], a) || !Coords(v[2], b)) return FAILED;
  const int d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const int steps = std::max(std::abs(d[0]), std::max(std::abs(d[1]), std::abs(d[2])));
  for (int i = 0; i < steps; i++) {
    int x = a[0] + int((long long)i * d[0] / steps);
    int y = a[1] + int((long long)i * d[1] / steps);
    int z = a[2] + int((long long)i * d[2] / steps);
    if (Inside(*e, x, y, z)) e->at(x, y, z) = uint8_t(v[3].value_int & 255);
  }
  return DONE;
}

int Clamp(int c, int side) { return std::min(std::max(c, 0), side - 1); }

int32_t script_cube_volum(Variable* v) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  int a[3], b[3];
  if (!e || !Coords(v[1], a) || !Coords(v[2], b)) return FAILED;
  if (e->side < 1) return DONE;
  int lo[3], hi[3];
  for (int i = 0; i < 3; i++) {
    lo[i] = Clamp(std::min(a[i], b[i]), e->side);
    hi[i] = Clamp(std::max(a[i], b[i]), e->side);
    if (lo[i] >= hi[i]) return DONE;
  }
  for (int z = lo[2]; z < hi[2]; z++)
    for (int y = lo[1]; y < hi[1]; y++)
      for (int x = lo[0]; x < hi[0]; x++) e->at(x, y, z) = uint8_t(v[3].value_int & 255);
  return DONE;
}

int32_t script_ball_volum(Variable* v) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  int c[3];
  const int R = v[2].value_int;
  if (!e || !Coords(v[1], c)) return FAILED;
  if (e->side < 1 || R < 0 || R > 1 << 20) return DONE;
  int lo[3], hi[3];
  for (int i = 0; i < 3; i++) {
    lo[i] = Clamp(c[i] - R, e->side);
    hi[i] = Clamp(c[i] + R, e->side);
    if (lo[i] >= hi[i]) return DONE;
  }
  for (int z = lo[2]; z < hi[2]; z++)
    for (int y = lo[1]; y < hi[1]; y++)
      for (int x = lo[0]; x < hi[0]; x++) {
        float dx = float(x - c[0]), dy = float(y - c[1]), dz = float(z - c[2]);
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < float(R)) e->at(x, y, z) = uint8_t(v[3].value_int & 255);
      }
  return DONE;
}

int32_t script_getREZ_volum(Variable* v) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  return e ? e->side : FAILED;
}

int32_t script_clear_volum(Variable* v) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  if (!e) return FAILED;
  std::fill(e->data.begin(), e->data.end(), uint8_t(0));
  return DONE;
}

// Voxel-wise n = op(a, b) over volumes of one side; sources read before
// the destination is written, so n may be a or b.
template <class Op>
int32_t Boolean(Variable* v, Op op) {
  VolumeStore& s = Volumes();
  ErlVolume *n = s.volume(v[0].value_int), *a = s.volume(v[1].value_int), *b = s.volume(v[2].value_int);
  if (!n || !a || !b || a->side != n->side || b->side != n->side) return FAILED;
  for (size_t i = 0; i < n->data.size(); i++) n->data[i] = op(a->data[i], b->data[i]);
  return DONE;
}

int32_t script_bool_add_volum(Variable* v) {
  return Boolean(v, [](int a, int b) { return uint8_t(std::min(a + b, 255)); });
}
int32_t script_bool_sub_volum(Variable* v) {
  return Boolean(v, [](int a, int b) { return uint8_t(a > b ? a - b : 0); });
}
int32_t script_bool_adds_volum(Variable* v) {
  return Boolean(v, [](int a, int b) { return uint8_t((a + b) / 2); });
}
int32_t script_bool_subs_volum(Variable* v) {
  return Boolean(v, [](int a, int b) { return uint8_t(a != 0 && b == 0 ? a : 0); });
}

int32_t SetCorner(Variable* v, bool max) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  if (!e) return FAILED;
  (max ? e->max : e->min) = Vec(v[1].value_float, v[2].value_float, v[3].value_float);
  return DONE;
}

int32_t GetCorner(Variable* v, bool max) {
  ErlVolume* e = Volumes().volume(v[0].value_int);
  float* m = VectorArg(v[1]);
  if (!e || !m) return FAILED;
  const CVector& c = max ? e->max : e->min;
  m[0] = c.x, m[1] = c.y, m[2] = c.z;
  return DONE;
}

int32_t script_setmin_volum(Variable* v) { return SetCorner(v, false); }
int32_t script_setmax_volum(Variable* v) { return SetCorner(v, true); }
int32_t script_getmin_volum(Variable* v) { return GetCorner(v, false); }
int32_t script_getmax_volum(Variable* v) { return GetCorner(v, true); }

int32_t script_smooth_volum(Variable* v) {
  ErlVolume* e = Volumes().filled(v[0].value_int);
  if (!e) return FAILED;
  e->data = SmoothVolum(e->side, e->data.data());
  return DONE;
}

// The scene's embedded file of that name, else the file in the scene folder.
bool FileBytes(const char* name, std::vector<uint8_t>& out) {
  if (!name || !*name) return false;
  if (QOR* s = builtins::ActingScene())
    if (const QORFile* f = s->LoadingInsideFile(name)) {
      if (!f->data || f->size <= 0) return false;
      out.assign(f->data, f->data + f->size);
      return true;
    }
  char path[QOR_PATH_SIZE];
  if (!ScriptResolvePath(path, sizeof path, str_directory_qor, name, SCRIPT_PATH_SLASH)) return false;
  return qor::read_whole_file(path, out, MAX_FILE_BYTES);
}

int32_t script_load_volum(Variable* v) {
  VolumeStore& s = Volumes();
  ErlVolume* e = s.volume(v[0].value_int);
  std::vector<uint8_t> bytes;
  if (!e || !FileBytes(v[1].text, bytes)) return FAILED;
  qor::volume_file::Volume file;
  if (!qor::volume_file::ReadHeader(bytes.data(), bytes.size(), file)) return FAILED;
  if (s.volum_start >= 0 && file.side != s.volum_start) return FAILED;
  if (!qor::volume_file::Read(bytes.data(), bytes.size(), file)) return FAILED;
  const size_t n = size_t(file.side);
  s.working.assign(n * n * n, 0);
  s.volum_start = file.side;
  e->side = file.side;
  e->min = Vec(file.min[0], file.min[1], file.min[2]);
  e->max = Vec(file.max[0], file.max[1], file.max[2]);
  e->data = SmoothVolum(file.side, file.grid.data());
  return DONE;
}

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"volumBankStore", as_int<script_store_volum>},
    {"volumBankRead", as_int<script_read_volum>},
    {"volumEqui", as_int<script_seteq_volum>},
    {"volumNew", as_int<script_new_volum>},
    {"volumCreate", as_int<script_create_volum>},
    {"volumPoke", as_int<script_poke_volum>},
    {"volumPatch", as_int<script_poke_volum>},
    {"volumPeek", as_int<script_peek_volum>},
    {"volumPokeV", as_int<script_poke_volumV>},
    {"volumPeekV", as_int<script_peek_volumV>},
    {"volumLine", as_int<script_line_volum>},
    {"volumCube", as_int<script_cube_volum>},
    {"volumSphere", as_int<script_ball_volum>},
    {"volumGetDimension", as_int<script_getREZ_volum>},
    {"volumClear", as_int<script_clear_volum>},
    {"volumBoolAdd", as_int<script_bool_add_volum>},
    {"volumBoolSub", as_int<script_bool_sub_volum>},
    {"volumBoolAddStrict", as_int<script_bool_adds_volum>},
    {"volumBoolSubStrict", as_int<script_bool_subs_volum>},
    {"volumSetMin", as_int<script_setmin_volum>},
    {"volumSetMax", as_int<script_setmax_volum>},
    {"volumGetMin", as_int<script_getmin_volum>},
    {"volumGetMax", as_int<script_getmax_volum>},
    {"volumSmooth", as_int<script_smooth_volum>},
    {"volumLoad", as_int<script_load_volum>},
};

}  // namespace volume_rows

void VolumeBuiltinsInstall() { qor::registry::bind_builtins(volume_rows::kRows); }
