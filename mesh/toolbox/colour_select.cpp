#include "mesh/toolbox/colour_select.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <deque>

#include "formats/texel_view.h"
#include "foundation/jobs.h"
#include "foundation/log.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"

uint8_t FaceTheSameColorStrict = 0;
bool Colorimetrie = false;

namespace {

constexpr float kHueRatio = 1.5f;
constexpr float kNormalAgreement = 0.7f;
constexpr int kDarkSum = 70;
constexpr int kGreySpread = 3;
// Colorymetry's classes run from COLOUR_NONE to COLOUR_DARK.
constexpr int kClassCount = COLOUR_DARK - COLOUR_NONE + 1;

bool face_sound(const CObject3D* o, int f) {
  if (!o || f < 0 || f >= o->nFaces) return false;
  const CFace& F = o->Faces[f];
  for (int n : {F.n0, F.n1, F.n2})
    if (n < 0 || n >= o->nVertices) return false;
  return true;
}

bool facing(const CObject3D* o, int f, int normalTest, const CVector& normal) {
  return !normalTest || o->Faces[f].Norm.dot(normal) > kNormalAgreement;
}

// The class test of one face with the strictness given (the jobs take it
// from their caller, not from the global).
bool class_test(const CObject3D* o, TexelTable slots, int f, int k, int normalTest, const CVector& normal,
                bool strict) {
  Col s[COLOUR_FACE_SAMPLES];
  if (!ColourFaceSamples(o, slots, f, s)) return false;
  bool matched = false;
  int kept = COLOUR_GREY;
  int sum[3] = {0, 0, 0};
  for (const Col& c : s) {
    const int cls = Colorymetry(c.r, c.g, c.b);
    matched |= cls == k;
    if (cls >= COLOUR_RED && cls <= COLOUR_DARK) kept = cls;
    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
  }
  if (!matched) return false;
  if (strict) {
    const int mean = Colorymetry(sum[0] / COLOUR_FACE_SAMPLES, sum[1] / COLOUR_FACE_SAMPLES, sum[2] / COLOUR_FACE_SAMPLES);
    const int compared = (mean == COLOUR_GREY || mean == COLOUR_NONE) ? mean : kept;
    if (compared != k) return false;
  }
  return facing(o, f, normalTest, normal);
}

bool cube_test(const CObject3D* o, TexelTable slots, int f, const COLORDATA* cube, int normalTest,
               const CVector& normal, bool strict) {
  if (!cube) return false;
  Col s[COLOUR_FACE_SAMPLES];
  if (!ColourFaceSamples(o, slots, f, s)) return false;
  bool hit = false;
  if (strict) {
    for (const Col& c : s) hit |= cube->Occupied(c);
  } else {
    hit = cube->Confound2(s, COLOUR_FACE_SAMPLES);
  }
  return hit && facing(o, f, normalTest, normal);
}

// The one-face test named by a job's mode.
struct FaceTest {
  const CObject3D* o;
  TexelTable slots;
  bool cubeMode;
  int k;
  const COLORDATA* cube;
  int normalTest;
  CVector normal;
  bool strict;

  bool one(int f) const {
    return cubeMode ? cube_test(o, slots, f, cube, normalTest, normal, strict)
                    : class_test(o, slots, f, k, normalTest, normal, strict);
  }
  // The face and each neighbour it has.
  bool with_neighbours(int f) const {
    if (!face_sound(o, f) || !one(f)) return false;
    for (int e = 0; e < 3; e++) {
      const int n = face_groups::Neighbour(o, f, e);
      if (n >= 0 && !one(n)) return false;
    }
    return true;
  }
};

FaceTest test_of(const ColourJob& j, bool strict) {
  return {j.object, j.slots, j.cubeMode != 0, j.colourClass, j.cube, j.normalTest, j.normal, strict};
}

void flood(CObject3D* o, const FaceTest& t) {
  std::deque<int> queue;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag) queue.push_back(f);
  while (!queue.empty()) {
    const int f = queue.front();
    queue.pop_front();
    for (int e = 0; e < 3; e++) {
      const int n = face_groups::Neighbour(o, f, e);
      if (n < 0 || o->Faces[n].tag != 0 || !t.with_neighbours(n)) continue;
      o->Faces[n].tag = 1;
      queue.push_back(n);
    }
  }
}

void clear_tags(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
}

// Seeds of the floods: the selected faces whose slot can be read.
void seed_selection(CObject3D* o, TexelTable slots) {
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag = (F.tag2 && TexelSlot(slots, F.nT)) ? 1 : 0;
  }
}

void select_tagged(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag) o->Faces[f].tag2 = 1;
}

// What the selected faces show: the classes that occur, the cube, the
// mean class and the mean normal.
struct Reference {
  bool occurs[kClassCount] = {};
  COLORDATA cube;
  int meanClass = COLOUR_GREY;
  CVector normal{0, 0, 0};
};

bool reference(const CObject3D* o, TexelTable slots, Reference* ref) {
  long long sum[3] = {0, 0, 0};
  long long samples = 0;
  int kept = COLOUR_GREY;
  CVector normals{0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) {
    Col s[COLOUR_FACE_SAMPLES];
    if (!o->Faces[f].tag2 || !ColourFaceSamples(o, slots, f, s)) continue;
    for (const Col& c : s) {
      const int cls = Colorymetry(c.r, c.g, c.b);
      ref->occurs[cls - COLOUR_NONE] = true;
      if (cls >= COLOUR_RED && cls <= COLOUR_DARK) kept = cls;
      ref->cube.Mark(c);
      sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
      samples++;
    }
    normals += o->Faces[f].Norm;
  }
  if (samples == 0) return false;
  int mean = Colorymetry(int(sum[0] / samples), int(sum[1] / samples), int(sum[2] / samples));
  if (mean == COLOUR_GREY) mean = kept;
  ref->meanClass = mean;
  ref->occurs[mean - COLOUR_NONE] = true;
  normals.Normalise();
  ref->normal = normals;
  return true;
}

}  // namespace

namespace {
int channel_cell(int v, int n) { return std::clamp(v, 0, 255) * (n - 1) / 255; }
}  // namespace

COLORDATA::COLORDATA(int cells)
    : data(size_t(std::max(cells, 1)) * size_t(std::max(cells, 1)) * size_t(std::max(cells, 1)), 0),
      n(std::max(cells, 1)) {}

int COLORDATA::Cell(const Col& c) const {
  return channel_cell(c.r, n) + n * (channel_cell(c.g, n) + n * channel_cell(c.b, n));
}

void COLORDATA::Mark(const Col& c) { data[size_t(Cell(c))] = 1; }

bool COLORDATA::Occupied(const Col& c) const { return data[size_t(Cell(c))] != 0; }

bool COLORDATA::Confound2(const Col* s, int count) const {
  for (int q = 0; q < count; q++) {
    const int i = channel_cell(s[q].r, n), j = channel_cell(s[q].g, n), k = channel_cell(s[q].b, n);
    for (int dk = 0; dk < 2; dk++)
      for (int dj = 0; dj < 2; dj++)
        for (int di = 0; di < 2; di++) {
          const int a = i + di, b = j + dj, c = k + dk;
          if (a < n && b < n && c < n && data[size_t(a + n * (b + n * c))]) return true;
        }
  }
  return false;
}

bool COLORDATA::Confound2(const CList<Col>& samples) const {
  for (const CElement<Col>* e = samples.first; e; e = e->next)
    if (Confound2(&e->data, 1)) return true;
  return false;
}

int DominantHue(float R, float G, float B, float k, int none) {
  if (R > k * G && R > k * B) return COLOUR_RED;
  if (G > k * R && G > k * B) return COLOUR_GREEN;
  if (B > k * R && B > k * G) return COLOUR_BLUE;
  if (R > k * B && G > k * B) return COLOUR_YELLOW;
  if (R > k * G && B > k * G) return COLOUR_MAGENTA;
  if (G > k * R && B > k * R) return COLOUR_CYAN;
  return none;
}

int Colorymetry(int r, int g, int b) {
  const int s = 3 * r + 6 * g + b;
  if (s < kDarkSum) return COLOUR_DARK;
  const int L = s / 10;
  if (std::abs(L - r) <= kGreySpread && std::abs(L - g) <= kGreySpread && std::abs(L - b) <= kGreySpread)
    return COLOUR_GREY;
  return DominantHue(float(r * 128 / L), float(g * 128 / L), float(b * 128 / L), kHueRatio, COLOUR_NONE);
}

bool ColourSampleTexel(float u, int size, int* texel) {
  if (size < 1 || !std::isfinite(u)) return false;
  // floor(u size) mod size in double: exact for every finite float, and
  // the texel the offset by 100 sizes reads for every u above -100. Most
  // coordinates fit an integer, whose remainder is much cheaper.
  const double x = std::floor(double(u) * double(size));
  int t;
  if (std::fabs(x) < 9.0e18) {
    long long m = (long long)x % size;
    t = int(m < 0 ? m + size : m);
  } else {
    double m = std::fmod(x, double(size));
    if (m < 0) m += double(size);
    t = std::min(int(m), size - 1);
  }
  *texel = t;
  return true;
}

bool ColourFaceSamples(const CObject3D* o, TexelTable slots, int f, Col out[COLOUR_FACE_SAMPLES]) {
  if (!face_sound(o, f)) return false;
  const CFace& F = o->Faces[f];
  const TexelView* t = TexelSlot(slots, F.nT);
  if (!t) return false;
  const CVector2 c0 = o->Vertices[F.n0].Map, c1 = o->Vertices[F.n1].Map, c2 = o->Vertices[F.n2].Map;
  int q = 0;
  for (int ia = 0; ia < 4; ia++)
    for (int ib = 0; ib < 4; ib++) {
      const float a = float(ia) / 3.0f, b = float(ib) / 3.0f;
      const float u = c0.x + a * (c1.x - c0.x) + a * b * (c2.x - c1.x);
      const float v = c0.y + a * (c1.y - c0.y) + a * b * (c2.y - c1.y);
      int x, y;
      if (!ColourSampleTexel(u, t->width, &x) || !ColourSampleTexel(v, t->height, &y)) return false;
      const uint8_t* p = t->pixels + 4 * (size_t(x) + size_t(t->width) * size_t(y));
      out[q++] = {p[0], p[1], p[2]};
    }
  return true;
}

bool FaceTheSameColor1(const CObject3D* o, TexelTable slots, int f, int k, int normalTest, CVector normal) {
  return face_sound(o, f) && class_test(o, slots, f, k, normalTest, normal, FaceTheSameColorStrict != 0);
}

bool FaceTheSameColor(const CObject3D* o, TexelTable slots, int f, int k, int normalTest, CVector normal) {
  if (!o) return false;
  return FaceTest{o, slots, false, k, nullptr, normalTest, normal, FaceTheSameColorStrict != 0}.with_neighbours(f);
}

bool FaceTheSameColorCD1(const CObject3D* o, TexelTable slots, int f, const COLORDATA* cube, int normalTest,
                         CVector normal) {
  return face_sound(o, f) && cube_test(o, slots, f, cube, normalTest, normal, FaceTheSameColorStrict != 0);
}

bool FaceTheSameColorCD(const CObject3D* o, TexelTable slots, int f, const COLORDATA* cube, int normalTest,
                        CVector normal) {
  if (!o) return false;
  return FaceTest{o, slots, true, 0, cube, normalTest, normal, FaceTheSameColorStrict != 0}.with_neighbours(f);
}

void recursFaceTheSameColor(CObject3D* o, TexelTable slots, int k, int normalTest, CVector normal) {
  if (!o || !MeshFacesSound(o)) return;
  flood(o, FaceTest{o, slots, false, k, nullptr, normalTest, normal, FaceTheSameColorStrict != 0});
}

void recursFaceTheSameColorCD(CObject3D* o, TexelTable slots, const COLORDATA* cube, int normalTest,
                              CVector normal) {
  if (!o || !cube || !MeshFacesSound(o)) return;
  flood(o, FaceTest{o, slots, true, 0, cube, normalTest, normal, FaceTheSameColorStrict != 0});
}

namespace {

void run_range(ColourJob* job, bool strict) {
  const FaceTest t = test_of(*job, strict);
  CObject3D* o = job->object;
  if (const uint8_t* p = job->passes) {
    for (int f = job->firstFace; f < job->endFace; f++) {
      bool all = p[f] != 0;
      for (int e = 0; e < 3 && all; e++) {
        const int n = face_groups::Neighbour(o, f, e);
        all = n < 0 || p[n] != 0;
      }
      if (all) o->Faces[f].tag = 1;
    }
  } else {
    for (int f = job->firstFace; f < job->endFace; f++)
      if (t.with_neighbours(f)) o->Faces[f].tag = 1;
  }
  job->done = 1;
}

// Each face's own result over [first, end).
void own_results(const ColourJob& job, bool strict, int first, int end, uint8_t* passes) {
  const FaceTest t = test_of(job, strict);
  for (int f = first; f < end; f++) passes[f] = face_sound(job.object, f) && t.one(f) ? 1 : 0;
}

}  // namespace

void CD_thread(ColourJob* job) {
  if (!job || !job->object) return;
  run_range(job, FaceTheSameColorStrict != 0);
}

void ColourTestFaces(const ColourJob& proto, bool onJobs) {
  CObject3D* o = proto.object;
  if (!o || !MeshFacesSound(o)) return;
  clear_tags(o);
  const int N = o->nFaces;
  // The strictness is read once here: the jobs never touch the global.
  const bool strict = FaceTheSameColorStrict != 0;
  // Every face is sampled once; the neighbour test then reads the results.
  std::vector<uint8_t> passes(size_t(N > 0 ? N : 0));
  if (!onJobs) {
    own_results(proto, strict, 0, N, passes.data());
    ColourJob one = proto;
    one.firstFace = 0, one.endFace = N, one.passes = passes.data();
    run_range(&one, strict);
    return;
  }
  ColourJob jobs[3] = {proto, proto, proto};
  const int bounds[4] = {0, N / 3, 2 * N / 3, N};
  qor::JobGroup group;
  for (int i = 0; i < 3; i++) {
    jobs[i].firstFace = bounds[i], jobs[i].endFace = bounds[i + 1], jobs[i].done = 0;
    jobs[i].passes = passes.data();
    const int a = bounds[i], b = bounds[i + 1];
    uint8_t* out = passes.data();
    group.run([&proto, strict, a, b, out] {
      own_results(proto, strict, a, b, out);
      return 0;
    });
  }
  group.wait();
  for (int i = 0; i < 3; i++) {
    ColourJob* j = &jobs[i];
    group.run([j, strict] {
      run_range(j, strict);
      return 0;
    });
  }
  group.wait();
}

void SelectColouredBasic(CObject3D* o, TexelTable slots, int normalTest, int variant, int strictness) {
  if (!o || o->nFaces <= 0 || !MeshFacesSound(o)) return;
  o->SetF012Near();
  Reference ref;
  if (!reference(o, slots, &ref)) return;
  FaceTheSameColorStrict = strictness == 0 ? 1 : 0;
  ColourJob proto;
  proto.object = o, proto.slots = slots, proto.normalTest = normalTest, proto.normal = ref.normal;
  proto.colourClass = ref.meanClass, proto.cube = &ref.cube, proto.cubeMode = Colorimetrie ? 0 : 1;
  const bool onJobs = o->nFaces > COLOUR_JOB_FACES;
  if (variant != 0) {
    ColourTestFaces(proto, onJobs);
  } else if (Colorimetrie) {
    for (int k = COLOUR_NONE; k <= COLOUR_DARK; k++) {
      if (!ref.occurs[k - COLOUR_NONE]) continue;
      seed_selection(o, slots);
      recursFaceTheSameColor(o, slots, k, normalTest, ref.normal);
      select_tagged(o);
    }
  } else {
    seed_selection(o, slots);
    recursFaceTheSameColorCD(o, slots, &ref.cube, normalTest, ref.normal);
  }
  select_tagged(o);
}

namespace {
void notice_if_slow(const CObject3D* o) {
  if (o && o->nFaces > COLOUR_SLOW_FACES) qor::log("toolbox", qor::LogLevel::Info, "This may take a while...");
}
}  // namespace

void SelectColoured(CObject3D* o, TexelTable slots, int variant, int strictness) {
  notice_if_slow(o);
  SelectColouredBasic(o, slots, 0, variant, strictness);
}

void SelectColouredNorm(CObject3D* o, TexelTable slots, int variant, int strictness) {
  notice_if_slow(o);
  SelectColouredBasic(o, slots, 1, variant, strictness);
}
