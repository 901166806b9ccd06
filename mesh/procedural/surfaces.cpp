// Each grid value is computed once and shared by the cubes around it; the
// program text grows as its parts need.
#include "mesh/procedural/surfaces.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/textbuf.h"

std::unique_ptr<SurfaceField> (*surface_program_compiler)(const std::string& text) = nullptr;
void (*surface_scene_prepare)() = nullptr;

std::string SurfaceProgramText(const char* expression, const char* declarations) {
  std::string t = "{\nfloat f;\nfloat x;\nfloat y;\nfloat z;\n";
  t += declarations ? declarations : "";
  t += "\nvoid OPEN()\n{\n\n}\nvoid CLOSE()\n{\n\n}\nvoid LOOP()\n{\nf=";
  t += expression ? expression : "";
  t += ";\n}\n}\n";
  return t;
}

namespace {

// Whether the expression is made of x, y, z, PI, digits, '.', the four
// operators, parentheses and spaces only, with nothing declared: no name
// that could call or keep anything.
bool PlainArithmetic(const char* expression, const char* declarations) {
  if (!expression || (declarations && *declarations)) return false;
  for (const char* c = expression; *c;) {
    if (isalpha((unsigned char)*c) || *c == '_') {
      // A whole name: x, y, z or PI only.
      const char* e = c;
      while (isalnum((unsigned char)*e) || *e == '_') e++;
      const std::string name(c, e);
      if (name != "x" && name != "y" && name != "z" && name != "PI") return false;
      c = e;
      continue;
    }
    if (!strchr("0123456789.+-*/() \t", *c)) return false;
    c++;
  }
  return true;
}

}  // namespace

bool CSurfaces::Init(const char* expression, const char* declarations) {
  field.reset();
  plainArithmetic = PlainArithmetic(expression, declarations);
  if (!surface_program_compiler || !expression) return false;
  field = surface_program_compiler(SurfaceProgramText(expression, declarations));
  orientation = 1;
  return field != nullptr;
}

void CSurfaces::SetEquipotentielle(float level, float second) {
  L = level;
  T = 0.01f * second;
}

float CSurfaces::Potentiel(const CVector* p) { return field && p ? field->Eval(p->x, p->y, p->z) : 0.0f; }

int CSurfaces::Calculate() {
  if (!field) return -1;
  if (!std::isfinite(step) || !(step > 0)) {
    qor::log_text("mesh", qor::LogLevel::Warning, "surfaces: the step must be finite and above 0");
    return -1;
  }
  const float inv = 1.0f / step;
  const double lo = std::trunc(-16.0 * inv), hi = std::trunc(16.0 * inv);
  const double n = hi - lo;
  if (!(n > 0) || n * n * n > (double)MAX_SURFACE_CELLS) {
    qor::log_text("mesh", qor::LogLevel::Warning, "surfaces: the step gives more than 2^24 cells");
    return -1;
  }
  for (int a = 0; a < 3; a++) start[a] = (int)lo, end[a] = (int)hi;
  const int64_t cells = CheckedCellCount();
  if (cells < 0) return -1;
  if (surface_scene_prepare) surface_scene_prepare();
  mirror = 0;
  // The grid and the crossing searches sample the field as one series.
  struct Series {
    SurfaceField& f;
    explicit Series(SurfaceField& field) : f(field) { f.BeginSeries(); }
    ~Series() { f.EndSeries(); }
  };
  {
    Series series(*field);
    const size_t n1 = (size_t)n + 1;
    grid.resize(n1 * n1 * n1);
    // The grid a row of x at a time where the field takes rows.
    std::vector<float> xs(n1);
    for (size_t gx = 0; gx < n1; gx++) xs[gx] = (float)(start[0] + (int)gx) * step;
    for (size_t gz = 0; gz < n1; gz++)
      for (size_t gy = 0; gy < n1; gy++) {
        const float y = (float)(start[1] + (int)gy) * step, z = (float)(start[2] + (int)gz) * step;
        float* row = grid.data() + n1 * (gy + n1 * gz);
        if (!field->EvalRow(xs.data(), y, z, (int)n1, row))
          for (size_t gx = 0; gx < n1; gx++) row[gx] = field->Eval(xs[gx], y, z);
      }
    Polygonise();
  }
  FillMesh();
  const int nv = VertexCount();
  centre.Init(0, 0, 0);
  if (nv > 0) {
    double sx = 0, sy = 0, sz = 0;
    for (const CVector& v : vertices) sx += v.x, sy += v.y, sz += v.z;
    centre.Init((float)(sx / nv), (float)(sy / nv), (float)(sz / nv));
  }
  for (int v = 0; v < nv; v++) mesh.Vertices[v].Stok = vertices[v] - centre;
  mesh.CalculateNormals(-1);
  // The vertex normals the mesh just got give the texture coordinates.
  for (int v = 0; v < nv; v++) {
    const CVector& nn = mesh.Vertices[v].Norm;
    mesh.Vertices[v].Map.x = 0.5f + 0.5f * nn.x;
    mesh.Vertices[v].Map.y = 0.5f * nn.y;
  }
  mesh.Coo = centre;
  qor::str_copy(mesh.Name, sizeof mesh.Name, "Surfaces");
  mesh.Radius = -1.0f;
  ReleaseLists();
  return (int)cells;
}

void CSurfaces::Free() {
  ReleaseLists();
  if (built) mesh.Free();
  built = 0;
}
