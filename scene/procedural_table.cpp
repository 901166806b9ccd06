// Rows of the formula table and their callbacks, and the compiled field of
// implicit surfaces: the program's LOOP computes f from the globals x, y, z.
#include "scene/procedural_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mesh/object3d.h"
#include "mesh/procedural/proc_functions.h"
#include "mesh/procedural/surfaces.h"
#include "render/api/texture_slots.h"
#include "scene/classQOR.h"
#include "scene/formula_lanes.h"
#include "script/compiler/call_series.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/fault.h"
#include "script/compiler/vtextfile.h"
#include "script/runtime/script_session.h"

uint8_t* textureraw = nullptr;
int32_t texturew = -1, textureh = -1;
uint8_t* bumpraw = nullptr;
int32_t bumpw = -1, bumph = -1;
int32_t* alphavar = nullptr;
CVector ProceduralMin{0, 0, 0}, ProceduralMax{0, 0, 0};

namespace {

float ePI = PI;

float F(Variable* v, int i) { return v[i].value_float; }
int I(Variable* v, int i) { return v[i].value_int; }

RgbaImage current_texture() { return {textureraw, texturew, textureh}; }
RgbaImage current_bump() { return {bumpraw, bumpw, bumph}; }

// Texture or bump slot nt of ActualScene; no pixels when outside 0..447 or
// unused.
RgbaImage slot(int nt, bool bump) {
  QOR* s = ActualScene;
  if (!s || nt < 0 || nt >= QOR_TEXTURE_SLOTS) return {};
  const InfoTexture& t = bump ? s->BumpTextures[nt] : s->Textures[nt];
  if (!t.used || !t.pixels) return {};
  return {t.pixels, t.width, t.height};
}

int32_t randx(Variable* v, ...) { return I(v, 0) > 0 ? std::rand() % I(v, 0) : 0; }
float sup(Variable* v, ...) { return ProcSup(F(v, 0), F(v, 1)); }
float inf(Variable* v, ...) { return ProcInf(F(v, 0), F(v, 1)); }
float interval(Variable* v, ...) { return ProcInterval(F(v, 0), F(v, 1), F(v, 2)); }
float th(Variable* v, ...) { return std::tanh(F(v, 0)); }
float sh(Variable* v, ...) { return std::sinh(F(v, 0)); }
float ch(Variable* v, ...) { return std::cosh(F(v, 0)); }
int32_t bump(Variable* v, ...) { return Sample2D(current_bump(), 0, F(v, 0), F(v, 1)); }
int32_t bump_global(Variable* v, ...) { return Sample2D(slot(I(v, 0), true), 0, F(v, 1), F(v, 2)); }
template <int C>
int32_t tex(Variable* v, ...) {
  return Sample2D(current_texture(), C, F(v, 0), F(v, 1));
}
template <int C>
int32_t tex_global(Variable* v, ...) {
  return Sample2D(slot(I(v, 0), false), C, F(v, 1), F(v, 2));
}
template <int C>
int32_t tex3D_global(Variable* v, ...) {
  const RgbaImage im = slot(I(v, 0), false);
  return im.pixels ? Sample3D(im, C, F(v, 1), F(v, 2), F(v, 3)) : 0;
}
int32_t rgb(Variable* v, ...) { return ProcRgb(I(v, 0), I(v, 1), I(v, 2)); }
int32_t alpha(Variable* v, ...) {
  if (alphavar) *alphavar = I(v, 0);
  return 0;
}
float clamp(Variable* v, ...) { return ProcClamp(F(v, 0), F(v, 1), F(v, 2)); }
float mod(Variable* v, ...) { return ProcMod(F(v, 0), F(v, 1)); }
float fact(Variable* v, ...) { return ProcFact(F(v, 0)); }
float fexp(Variable* v, ...) { return std::exp(F(v, 0)); }
float flog(Variable* v, ...) { return std::log(F(v, 0)); }
float fabs_(Variable* v, ...) { return ProcAbs(F(v, 0)); }
float ffloor(Variable* v, ...) { return ProcFloor(F(v, 0)); }
float fract(Variable* v, ...) { return modulo1(F(v, 0)); }
float fpow(Variable* v, ...) { return ProcPow(F(v, 0), F(v, 1)); }
float finv(Variable* v, ...) { return ProcInv(F(v, 0)); }
float sat(Variable* v, ...) { return ProcSat(F(v, 0), F(v, 1)); }
float square(Variable* v, ...) { return ProcSquare(F(v, 0)); }
float scie(Variable* v, ...) { return ProcTriangular(F(v, 0)); }
float dirac(Variable* v, ...) { return ProcDirac(F(v, 0), F(v, 1), F(v, 2)); }

CVector point(Variable* v) { return {F(v, 0), F(v, 1), F(v, 2)}; }
float added(Variable* v, ...) {
  QOR* s = ActualScene;
  return s ? InteriorOf(s->AddedObjects, s->nbAddedObjects, I(v, 3), point(v), false) : 0;
}
float world(Variable* v, ...) {
  QOR* s = ActualScene;
  return s ? InteriorOf(s->WorldObjects, s->nbWorldObjects, I(v, 3), point(v), true) : 0;
}
float scene(Variable* v, ...) {
  QOR* s = ActualScene;
  if (!s) return 0;
  const float w = InteriorOf(s->WorldObjects, s->nbWorldObjects, -1, point(v), true);
  const float a = InteriorOf(s->AddedObjects, s->nbAddedObjects, -1, point(v), false);
  return w > 0 || a > 0 ? 1.0f : 0.0f;
}

TranslationVars fn_int(const char* text, IntCallback f) { return {TR_BUILTIN, text, nullptr, nullptr, f, nullptr, nullptr}; }
TranslationVars fn_float(const char* text, FloatCallback f) {
  return {TR_BUILTIN, text, nullptr, nullptr, nullptr, f, nullptr};
}

// The compiled field: the program, LOOP, and the globals it reads and sets.
class ProgramField : public SurfaceField {
 public:
  Program program;
  Fonction* loop = nullptr;
  Variable *x = nullptr, *y = nullptr, *z = nullptr, *f = nullptr;
  std::optional<ScriptCallSeries> series;  // open between BeginSeries and EndSeries
  // Plain float arithmetic runs on lanes, with no script call.
  FormulaLanes lanes;
  ~ProgramField() override {
    series.reset();
    program.Release();
  }
  float Eval(float px, float py, float pz) override {
    if (lanes.Ready()) return lanes.At(px, py, pz);
    x->value_float = px;
    y->value_float = py;
    z->value_float = pz;
    RunFormulaLoop(loop, series ? &*series : nullptr);
    return f->value_float;
  }
  bool EvalRow(const float* xs, float py, float pz, int n, float* out) override {
    if (!lanes.Ready()) return false;
    for (int i = 0; i < n; i += FormulaLanes::WIDTH)
      lanes.Row(xs + i, py, pz, std::min(n - i, FormulaLanes::WIDTH), out + i);
    return true;
  }
  void BeginSeries() override { series.emplace(loop); }
  void EndSeries() override { series.reset(); }
};

std::unique_ptr<SurfaceField> compile_field(const std::string& text) {
  auto field = std::make_unique<ProgramField>();
  if (!CompileFormulaProgram(text, &field->program)) return nullptr;
  Fonction* loop = field->program.fn_loop;
  auto global = [&](const char* name) -> Variable* {
    const int i = loop->QuelleVariableGlobale(name);
    return i >= 0 ? &loop->globals[i] : nullptr;
  };
  field->loop = loop;
  field->x = global("x"), field->y = global("y"), field->z = global("z"), field->f = global("f");
  if (!field->x || !field->y || !field->z || !field->f) return nullptr;
  field->lanes.Build(loop, field->x, field->y, field->z, field->f);
  return field;
}

}  // namespace

// Row 0 is a placeholder no name matches: the compiler takes index 0 for
// "not in the table".
TranslationVars TranslateZ[] = {
    {TR_INT, "", nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_FLOAT, "PI", nullptr, &ePI, nullptr, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    fn_int("int rand(int n)", randx),
    fn_float("float sup(float f,float s)", sup),
    fn_float("float inf(float f,float s)", inf),
    fn_float("float interval(float f,float a,float b)", interval),
    fn_float("float tanh(float f)", th),
    fn_float("float sinh(float f)", sh),
    fn_float("float cosh(float f)", ch),
    fn_int("int bump(float x,float y)", bump),
    fn_int("int bumpnt(int nt,float x,float y)", bump_global),
    fn_int("int textureR(float x,float y)", tex<0>),
    fn_int("int textureG(float x,float y)", tex<1>),
    fn_int("int textureB(float x,float y)", tex<2>),
    fn_int("int textureA(float x,float y)", tex<3>),
    fn_int("int textureRnt(int nt,float x,float y)", tex_global<0>),
    fn_int("int textureGnt(int nt,float x,float y)", tex_global<1>),
    fn_int("int textureBnt(int nt,float x,float y)", tex_global<2>),
    fn_int("int textureAnt(int nt,float x,float y)", tex_global<3>),
    fn_int("int texture3DR(int nt,float x,float y,float z)", tex3D_global<0>),
    fn_int("int texture3DG(int nt,float x,float y,float z)", tex3D_global<1>),
    fn_int("int texture3DB(int nt,float x,float y,float z)", tex3D_global<2>),
    fn_int("int texture3DA(int nt,float x,float y,float z)", tex3D_global<3>),
    fn_int("int rgb(int r,int g,int b)", rgb),
    fn_int("int setAlpha(int a)", alpha),
    fn_float("float clamp(float f,float a,float b)", clamp),
    fn_float("float mod(float f,float m)", mod),
    fn_float("float fact(float f)", fact),
    fn_float("float exp(float f)", fexp),
    fn_float("float log(float f)", flog),
    fn_float("float abs(float f)", fabs_),
    fn_float("float floor(float f)", ffloor),
    fn_float("float fract(float f)", fract),
    fn_float("float pow(float f,float e)", fpow),
    fn_float("float inv(float f)", finv),
    fn_float("float sat(float f,float s)", sat),
    fn_float("float square(float f)", square),
    fn_float("float triangular(float f)", scie),
    fn_float("float Added(float x,float y,float z,int n)", added),
    fn_float("float Scene(float x,float y,float z)", scene),
    fn_float("float World(float x,float y,float z,int n)", world),
    fn_float("float dirac(float f,float offset,float len)", dirac),
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

TranslationClass ClassZ[] = {{-1, 0, nullptr}};

void InitSalesCommunautes() {
  ProceduralMin.Init(100000, 100000, 100000);
  ProceduralMax.Init(-100000, -100000, -100000);
  QOR* s = ActualScene;
  if (!s) return;
  auto take = [&](CObject3D* const* objects, int n) {
    for (int i = 0; i < n && i < QOR_MAX_OBJECTS; i++) {
      CObject3D* o = objects[i];
      if (!o) continue;
      o->Calculate();
      for (int v = 0; v < o->nVertices; v++) {
        const CVector& p = o->Vertices[v].Calc;
        ProceduralMin.Init(std::fmin(ProceduralMin.x, p.x), std::fmin(ProceduralMin.y, p.y),
                           std::fmin(ProceduralMin.z, p.z));
        ProceduralMax.Init(std::fmax(ProceduralMax.x, p.x), std::fmax(ProceduralMax.y, p.y),
                           std::fmax(ProceduralMax.z, p.z));
      }
    }
  };
  take(s->WorldObjects, s->nbWorldObjects);
  take(s->AddedObjects, s->nbAddedObjects);
}

bool CompileFormulaProgram(const std::string& text, Program* program) {
  std::lock_guard<std::mutex> hold(ScriptCompileLock());
  const int mode = active_mode_debug;
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  VirtualTextFile file;
  file.Mem(text.c_str());
  program->ReadProgramFromFile(&file);
  const bool read = !program->read_stopped;
  if (read) program->Prepare(TranslateZ, ClassZ);
  const bool clean = read && DebugCount() == 0;
  CleanDebug();
  active_mode_debug = mode;
  Fonction* loop = program->fn_loop;
  if (!clean || !loop || !loop->globals) {
    program->Release();
    return false;
  }
  program->ReInit();
  // A formula that recurses or loops without end stops at this many
  // statements per evaluation instead of hanging the caller.
  program->statement_budget = 1000000;
  return true;
}

// A field is evaluated at every grid point: the fault records, clear
// nearly always, are only read then, not exchanged (two locked writes a
// call).
void RunFormulaLoop(Fonction* loop, ScriptCallSeries* series) {
  const char* const earlier = SCRIPT_RUNTIME_ERROR.load() ? SCRIPT_RUNTIME_ERROR.exchange(nullptr) : nullptr;
  const char* const earlierFn = SCRIPT_RUNTIME_ERROR_FN.load();
  const uint8_t earlierBounds = SCRIPT_RUNTIME_ERROR_BOUNDS.load() ? SCRIPT_RUNTIME_ERROR_BOUNDS.exchange(0) : 0;
  const int32_t earlierLine = SCRIPT_RUNTIME_ERROR_AT_LINE.load();
  Fonction* const outer = function_in_execution;
  function_in_execution = loop;
  if (series) series->Run();
  else loop->Execute(nullptr, nullptr);
  function_in_execution = outer;
  if (!earlier) return;
  SCRIPT_RUNTIME_ERROR_FN.store(earlierFn);
  SCRIPT_RUNTIME_ERROR_AT_LINE.store(earlierLine);
  SCRIPT_RUNTIME_ERROR_BOUNDS.store(earlierBounds);
  SCRIPT_RUNTIME_ERROR.store(earlier);
}

FloatCallback ProceduralFunction(const char* name) {
  const size_t n = strlen(name);
  for (const TranslationVars& r : TranslateZ) {
    if (r.kind != TR_BUILTIN || !r.fn_float || !r.name) continue;
    // "float sup(float f,float s)": the name follows the return type.
    const char* at = strchr(r.name, ' ');
    if (at && strncmp(at + 1, name, n) == 0 && at[1 + n] == '(') return r.fn_float;
  }
  return nullptr;
}

void ProceduralTableInstall() {
  surface_program_compiler = compile_field;
  surface_scene_prepare = InitSalesCommunautes;
}
