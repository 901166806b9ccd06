// The form editor: a view of the plane z = 0 from a distance, outlines
// drawn point by point with the mouse, forms picked and dragged, point
// lengths changed with the arrow keys, and the forms, their marks and a
// grid drawn as line overlays.
#include <cmath>

#include "foundation/reserved.h"
#include "render/api/api.h"
#include "scene/builtins/shapes/form_store.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;

FormEditorInput FORM_EDITOR_INPUT;

namespace form_editor {

constexpr float MARKER_HALF = 0.1f;
constexpr float LENGTH_STEP = 0.1f;
constexpr float LENGTH_MAX = 5.0f;
constexpr float FAR_DISTANCE = 100000.0f;
constexpr float CLOSE_FRACTION = 0.01f;
constexpr int GRID_LINES = 32;
constexpr float GRID_SPACING = 1.5f;
constexpr float GRID_EXTENT = 48.0f;

FormState& F() { return Forms(); }

bool Pressed() { return FORM_EDITOR_INPUT.button && FORM_EDITOR_INPUT.button[0] != 0; }
void ConsumeClick() {
  if (FORM_EDITOR_INPUT.button) FORM_EDITOR_INPUT.button[0] = 0;
}
bool Key(int k) {
  if (!FORM_EDITOR_INPUT.keys || FORM_EDITOR_INPUT.keys[k] == 0) return false;
  FORM_EDITOR_INPUT.keys[k] = 0;
  return true;
}

CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

// The mouse position in form space, picked on the render size or on the
// current surface.
CVector2 MouseInForms(bool renderSize) {
  FormState& s = F();
  const float mx = FORM_EDITOR_INPUT.x ? float(*FORM_EDITOR_INPUT.x) : 0;
  const float my = FORM_EDITOR_INPUT.y ? float(*FORM_EDITOR_INPUT.y) : 0;
  const CVector V = renderSize ? Render.PickVecteur(mx, my, RENDERX, RENDERY) : Render.PickVecteur(mx, my);
  const CVector2 C{-s.decalx, -s.decaly};
  return {s.Zoom * (V.x - C.x) - s.decalx, s.Zoom * (V.y - C.y) - s.decaly};
}

// The nearest point to m of `only` (every form when null): Ref, the
// selection and its list follow it. The point number, -1 for none.
int Nearest(const CVector2& m, const CForm* only) {
  FormState& s = F();
  float best = FAR_DISTANCE;
  int found = -1;
  for (size_t l = 0; l < s.lists.size(); l++)
    for (const std::unique_ptr<CForm>& f : s.lists[l]->forms) {
      if (only && f.get() != only) continue;
      for (int i = 0; i < f->nb; i++) {
        const float dx = f->coords[i].x + f->position.x - m.x, dy = f->coords[i].y + f->position.y - m.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
          best = d;
          found = i;
          s.Ref = f->coords[i];
          s.SelectedCF = f.get();
          s.SELECTED_CLF = int32_t(l);
        }
      }
    }
  return found;
}

int GetFormCloser(const CForm* form) {
  F().Pointed = MouseInForms(true);
  return Nearest(F().Pointed, form);
}

int32_t script_form_startedit(Variable*) {
  FormState& s = F();
  s.OldCF = s.SelectedCF;
  const int n = s.NewList();
  s.SelectedCF = s.NewForm(n, 1);
  s.EDIT_FORM = 1;
  return DONE;
}

int32_t script_form_clear(Variable*) {
  if (CForm* f = F().SelectedCF) {
    f->nb = 0;
    f->tag = 1;
    f->position = {0, 0};
  }
  return DONE;
}

void EndEdit(int tag) {
  FormState& s = F();
  if (!s.EDIT_FORM) return;
  if (CForm* f = s.SelectedCF) {
    f->tag = tag;
    for (float& l : f->arrayLength) l = 1.0f;
  }
  s.EDIT_FORM = 0;
}

int32_t script_form_endedit(Variable*) {
  EndEdit(1);
  return DONE;
}

int32_t script_form_endeditclose(Variable*) {
  EndEdit(0);
  return DONE;
}

// Appends a point; false when the form is full.
bool AddPoint(CForm* f, const CVector2& p) {
  if (f->nb >= FORM_MAX_POINTS) return false;
  f->coords[f->nb] = p;
  f->arrayLength[f->nb] = 1.0f;
  f->nb++;
  return true;
}

int32_t script_forms_editadd(Variable* v) {
  CForm* f = F().SelectedCF;
  if (!f) return DONE;
  return AddPoint(f, {v[0].value_float, v[1].value_float}) ? DONE : FAILED;
}

int32_t script_form_translate(Variable* v) {
  CForm* f = F().SelectedCF;
  const int n = v[0].value_int;
  if (!f || n < 0 || n >= f->nb) return DONE;
  f->coords[n] = {f->coords[n].x + v[1].value_float, f->coords[n].y + v[2].value_float};
  return DONE;
}

int32_t script_form_getvertex(Variable*) { return F().selected_vertex; }

int32_t script_edit_normals(Variable* v) {
  F().EDIT_NORMALS = v[0].value_int;
  return DONE;
}

void EditLengths() {
  FormState& s = F();
  if (Pressed()) {
    s.SelectedNormal = s.selected_vertex = GetFormCloser(s.SelectedCF);
    ConsumeClick();
  }
  CForm* f = s.SelectedCF;
  const bool valid = f && s.SelectedNormal >= 0 && s.SelectedNormal < f->nb;
  if (Key(FORM_KEY_UP) && valid)
    f->arrayLength[s.SelectedNormal] = std::fmin(f->arrayLength[s.SelectedNormal] + LENGTH_STEP, LENGTH_MAX);
  if (Key(FORM_KEY_DOWN) && valid)
    f->arrayLength[s.SelectedNormal] = std::fmax(f->arrayLength[s.SelectedNormal] - LENGTH_STEP, 0.0f);
}

void Click() {
  FormState& s = F();
  if (s.EDIT_FORM == 1) {
    CForm* f = s.SelectedCF;
    if (!f) return;
    Camera = Vec(-s.decalx, -s.decaly, -s.Zoom);
    const CVector2 m = MouseInForms(true);
    const float near = s.Zoom * CLOSE_FRACTION;
    if (f->nb >= 3 && std::fabs(f->coords[0].x - m.x) < near && std::fabs(f->coords[0].y - m.y) < near) {
      s.EDIT_FORM = 0;
      f->tag = 0;
      for (float& l : f->arrayLength) l = 1.0f;
      return;
    }
    AddPoint(f, m);
    ConsumeClick();
    return;
  }
  s.OldCF = s.SelectedCF;
  s.Pointed = MouseInForms(true);
  s.selected_vertex = Nearest(s.Pointed, nullptr);
  s.FORM_MOVING = 1;
}

int32_t script_form_shaper_editor(Variable*) {
  FormState& s = F();
  if (s.EDIT_NORMALS) {
    EditLengths();
    return DONE;
  }
  s.SelectedNormal = -1;
  if (Pressed() && s.FORM_MOVING == 0) Click();
  if (Pressed() && s.FORM_MOVING == 1 && s.EDIT_FORM == 0 && s.SelectedCF) {
    s.selected_vertex = GetFormCloser(s.SelectedCF);
    s.SelectedCF->position = {s.Pointed.x - s.Ref.x, s.Pointed.y - s.Ref.y};
  }
  if (!Pressed() && s.FORM_MOVING == 1) s.FORM_MOVING = 0;
  return DONE;
}

int32_t script_forms_setview(Variable* v) {
  FormState& s = F();
  s.decalx = v[0].value_float;
  s.decaly = v[1].value_float;
  s.Zoom = v[2].value_float;
  return DONE;
}

int32_t script_form_get_coo(Variable* v) {
  float* out = VectorArg(v[0]);
  CForm* f = F().SelectedCF;
  if (!out) return FAILED;
  if (!f) return DONE;  // nothing selected: nothing written
  out[0] = f->position.x, out[1] = f->position.y, out[2] = 0;
  return DONE;
}

int32_t script_form_get_pointed(Variable* v) {
  float* out = VectorArg(v[0]);
  if (!out) return FAILED;
  const CVector2 m = MouseInForms(false);
  out[0] = m.x, out[1] = m.y, out[2] = 0;
  return DONE;
}

int32_t script_form_getcloser(Variable*) { return GetFormCloser(F().SelectedCF); }

// ---- drawing ----

void DrawSetup() {
  FormState& s = F();
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  CMatrix view;
  view.Id();
  view.Translation(s.decalx, s.decaly, s.Zoom);
  Render.LoadViewMatrix(view);
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_WHITE);
}

void FormDrawPoint(const CVector& p, float r, float g, float b) {
  const CVector a = Vec(p.x - MARKER_HALF, p.y - MARKER_HALF, p.z), c = Vec(p.x + MARKER_HALF, p.y + MARKER_HALF, p.z);
  const CVector b1 = Vec(c.x, a.y, p.z), d = Vec(a.x, c.y, p.z);
  Render.Line(a, b1, r, g, b);
  Render.Line(b1, c, r, g, b);
  Render.Line(c, d, r, g, b);
  Render.Line(d, a, r, g, b);
}

void DrawForm(const CForm& f) {
  FormState& s = F();
  CMatrix world;
  world.Id();
  world.Translation(f.position.x, f.position.y, 0);
  Render.LoadWorldMatrix(world);
  const bool selected = &f == s.SelectedCF;
  const int edges = f.tag == 0 ? f.nb : f.nb - 1;
  auto P = [&](int i) { return Vec(f.coords[i].x, f.coords[i].y, 0); };
  auto marker = [&](int i) {
    if (!s.DRAWPOINTSFORMS) return;
    if (!selected)
      FormDrawPoint(P(i), 0, 0, 0);
    else if (i == s.selected_vertex)
      FormDrawPoint(P(i), 1, 0, 0);
    else
      FormDrawPoint(P(i), 0, 0, 1);
  };
  for (int i = 0; i < edges; i++) {
    const CVector a = P(i), b = P((i + 1) % f.nb);
    marker(i);
    if (selected) {
      if (s.DRAWPOINTSFORMS2) {
        const float big = s.Zoom != 0 ? 0.02f / s.Zoom : 0, small = s.Zoom != 0 ? 0.01f / s.Zoom : 0;
        const float shifts[8][2] = {{big, 0}, {-big, 0}, {0, big}, {0, -big}, {small, 0}, {-small, 0}, {0, small}, {0, -small}};
        for (const auto& d : shifts) Render.Line(a + Vec(d[0], d[1], 0), b + Vec(d[0], d[1], 0), 0, 0, 0);
        Render.Line(a, b, 0, 0, 0);
      }
      Render.Line(a, b, s.FORMS_R, s.FORMS_G, s.FORMS_B);
    } else if (&f == s.OldCF) {
      Render.Line(a, b, 1, 0, 1);
    } else {
      Render.Line(a, b, 0, 1, 1);
    }
    if (s.DRAWNORMALSFORMS) {
      CVector n = Vec(b.y - a.y, a.x - b.x, 0);
      const float l = std::sqrt(n.x * n.x + n.y * n.y);
      if (l > 0) n = n * (1.0f / l);
      const CVector mid = (a + b) * 0.5f;
      Render.Line(mid, mid + n * f.arrayLength[i], 0, 0.5f, 0);
    }
  }
  if (f.tag != 0 && f.nb > 0) marker(f.nb - 1);
}

int32_t script_form_drawgrid(Variable*) {
  DrawSetup();
  for (int i = -GRID_LINES; i <= GRID_LINES; i++) {
    const float c = GRID_SPACING * float(i);
    Render.Line(Vec(c, -GRID_EXTENT, 0), Vec(c, GRID_EXTENT, 0), 0.2f, 0.2f, 0.2f);
    Render.Line(Vec(-GRID_EXTENT, c, 0), Vec(GRID_EXTENT, c, 0), 0.2f, 0.2f, 0.2f);
  }
  return DONE;
}

int32_t script_forms_draw(Variable* v) {
  FormList* l = F().list(v[0].value_int);
  if (!l) return FAILED;
  DrawSetup();
  for (const std::unique_ptr<CForm>& f : l->forms) DrawForm(*f);
  return DONE;
}

int32_t script_form_draw(Variable* v) {
  CForm* f = F().form(v[0].value_int, v[1].value_int);
  if (!f) return FAILED;
  DrawSetup();
  DrawForm(*f);
  return DONE;
}

int32_t script_form_drawoption1(Variable* v) {
  F().DRAWNORMALSFORMS = v[0].value_int;
  return DONE;
}
int32_t script_form_drawoption2(Variable* v) {
  F().DRAWPOINTSFORMS = v[0].value_int;
  return DONE;
}
int32_t script_form_drawoption3(Variable* v) {
  F().DRAWPOINTSFORMS2 = v[0].value_int;
  return DONE;
}

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"formStartEdit", as_int<script_form_startedit>},
    {"formClear", as_int<script_form_clear>},
    {"formEndEdit", as_int<script_form_endedit>},
    {"formEndEditClose", as_int<script_form_endeditclose>},
    {"formsEditAdd", as_int<script_forms_editadd>},
    {"formTranslateVertex", as_int<script_form_translate>},
    {"formGetVertex", as_int<script_form_getvertex>},
    {"formToggleEditNormals", as_int<script_edit_normals>},
    {"formShaperEdit", as_int<script_form_shaper_editor>},
    {"formsSetView", as_int<script_forms_setview>},
    {"formGetCoo", as_int<script_form_get_coo>},
    {"formGetPointed", as_int<script_form_get_pointed>},
    {"formGetCloser", as_int<script_form_getcloser>},
    {"formDrawGrid", as_int<script_form_drawgrid>},
    {"formsDraw", as_int<script_forms_draw>},
    {"formDraw", as_int<script_form_draw>},
    {"formsDrawNormals", as_int<script_form_drawoption1>},
    {"formsDrawPoints", as_int<script_form_drawoption2>},
    {"formsDrawCrosses", as_int<script_form_drawoption3>},
};

}  // namespace form_editor

void FormEditorBuiltinsInstall() { qor::registry::bind_builtins(form_editor::kRows); }
