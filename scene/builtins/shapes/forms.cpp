// The form rows: form lists made, combined, transformed, selected, queried
// and deleted, and the forms file written and read in the data folder.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/forms_file.h"
#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "scene/builtins/shapes/form_store.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/script_paths.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;

FormState& Forms() {
  static FormState state;
  return state;
}

std::unique_ptr<CForm> MakeForm(int tag) {
  auto f = std::make_unique<CForm>();
  f->nb = 0;
  f->tag = tag;
  f->position = {0, 0};
  f->param = 0;
  for (float& l : f->arrayLength) l = 1.0f;
  return f;
}

int FormState::NewList() {
  lists.push_back(std::make_unique<FormList>());
  return int(lists.size()) - 1;
}

CForm* FormState::NewForm(int n, int tag) {
  FormList* l = list(n);
  if (!l) return nullptr;
  l->forms.push_back(MakeForm(tag));
  return l->forms.back().get();
}

void FormState::DeleteList(int n) {
  if (lists.empty()) return;
  if (n < 0) n = 0;
  if (n >= int(lists.size())) return;
  for (const std::unique_ptr<CForm>& f : lists[size_t(n)]->forms) {
    if (SelectedCF == f.get()) SelectedCF = nullptr;
    if (OldCF == f.get()) OldCF = nullptr;
  }
  lists.erase(lists.begin() + n);
}

void FormState::Reset() {
  std::vector<std::unique_ptr<FormList>>().swap(lists);
  SelectedCF = OldCF = nullptr;
  SELECTED_CLF = -1;
  selected_vertex = 0;
  SelectedNormal = -1;
  FORM_MOVING = 0;
  EDIT_NORMALS = 0;
  decalx = decaly = 0;
  Zoom = 12;
  PARAM_DEF = 16;
  PARAM_MISC = 4;
  PARAM_RAYON = 4.0f;
  for (float& h : HEIGHTS) h = 0;
  for (float& h : HEIGHTS2) h = 0;
}

namespace form_rows {

// Bytes of the largest forms file read back: far beyond any set of forms
// a script edits by hand.
constexpr size_t MAX_FILE_BYTES = size_t(256) << 20;
constexpr size_t SAVED_NAME = 1023;

FormState& F() { return Forms(); }

// A new list holding the form; the selection does not change.
int32_t Append(std::unique_ptr<CForm> f) {
  FormState& s = F();
  const int n = s.NewList();
  s.lists[size_t(n)]->forms.push_back(std::move(f));
  return DONE;
}

int32_t script_form_param_get_def(Variable*) { return F().PARAM_DEF; }
int32_t script_form_param_get_misc(Variable*) { return F().PARAM_MISC; }
int32_t script_form_param_get_rayon(Variable*) { return int32_t(F().PARAM_RAYON); }
int32_t script_form_param_set_def(Variable* v) {
  F().PARAM_DEF = v[0].value_int;
  return DONE;
}
int32_t script_form_param_set_misc(Variable* v) {
  F().PARAM_MISC = v[0].value_int;
  return DONE;
}
int32_t script_form_param_set_rayon(Variable* v) {
  F().PARAM_RAYON = float(v[0].value_int);
  return DONE;
}

int32_t script_form_create_circle(Variable*) {
  auto f = MakeForm(0);
  if (!f->circle(F().PARAM_RAYON, F().PARAM_DEF)) return FAILED;
  return Append(std::move(f));
}

int32_t script_form_create_quad(Variable*) {
  auto f = MakeForm(0);
  f->quad(F().PARAM_RAYON, F().PARAM_RAYON);
  return Append(std::move(f));
}

int32_t script_form_create_spiral(Variable*) {
  auto f = MakeForm(1);
  if (!f->spiral(F().PARAM_DEF, F().PARAM_MISC, F().PARAM_RAYON)) return FAILED;
  return Append(std::move(f));
}

int32_t script_form_create_tri(Variable*) {
  auto f = MakeForm(0);
  f->tri(F().PARAM_RAYON);
  return Append(std::move(f));
}

int32_t script_form_create_copy(Variable*) {
  CForm* sel = F().SelectedCF;
  if (!sel) return DONE;
  auto f = MakeForm(sel->tag);
  f->copy(sel);
  f->tag = sel->tag;
  return Append(std::move(f));
}

int32_t script_form_subdivise(Variable*) {
  CForm* sel = F().SelectedCF;
  if (!sel) return DONE;
  auto f = MakeForm(sel->tag);
  if (!f->subdivise(sel)) return FAILED;
  return Append(std::move(f));
}

bool Pair(CForm*& a, CForm*& b) {
  a = F().SelectedCF;
  b = F().OldCF;
  return a && b && a != b;
}

// The result of a combination as the form of a new list.
int32_t AppendResult(const CForm& r) {
  auto f = MakeForm(r.tag);
  f->nb = r.nb;
  f->position = r.position;
  f->param = r.param;
  for (int i = 0; i < r.nb; i++) f->coords[i] = r.coords[i], f->arrayLength[i] = r.arrayLength[i];
  return Append(std::move(f));
}

int32_t script_forms_add(Variable*) {
  CForm *a, *b;
  if (!Pair(a, b)) return DONE;
  auto r = MakeForm(0);
  if (!Add(a, b, r.get())) return FAILED;
  return AppendResult(*r);
}

int32_t Combine(int add) {
  CForm *a, *b;
  if (!Pair(a, b)) return DONE;
  BOOLEAN_ADD = add;
  auto r = MakeForm(0);
  if (!Boolean(a, b, r.get(), add)) return FAILED;
  return AppendResult(*r);
}

int32_t script_forms_merge(Variable*) { return Combine(1); }
int32_t script_forms_subtract(Variable*) { return Combine(0); }

int32_t script_form_tag(Variable*) {
  if (CForm* s = F().SelectedCF) s->tag = 1 - (s->tag & 1);
  return DONE;
}

int32_t script_form_invert(Variable*) {
  if (CForm* s = F().SelectedCF) s->reverse();
  return DONE;
}

int32_t script_form_scale(Variable* v) {
  if (CForm* s = F().SelectedCF) FORM_SCALE(s, v[0].value_float, v[1].value_float);
  return DONE;
}

int32_t script_form_rotate(Variable* v) {
  if (CForm* s = F().SelectedCF) FORM_ROTATE(s, v[0].value_float);
  return DONE;
}

int32_t script_selected_cf_num(Variable*) { return F().SELECTED_CLF; }
int32_t script_form_nb_clforms(Variable*) { return int32_t(F().lists.size()); }

int32_t script_form_nb_forms_in_clform(Variable* v) {
  FormList* l = F().list(v[0].value_int);
  return l ? int32_t(l->forms.size()) : FAILED;
}

int32_t script_form_select(Variable* v) {
  FormState& s = F();
  if (s.lists.empty()) return DONE;
  FormList* l = s.list(v[0].value_int);
  if (!l) return FAILED;
  CForm* f = nullptr;
  if (!l->forms.empty()) {
    f = s.form(v[0].value_int, v[1].value_int);
    if (!f) return FAILED;
  }
  s.OldCF = s.SelectedCF;
  s.SelectedCF = f;
  return DONE;
}

int32_t script_form_delete(Variable* v) {
  F().DeleteList(v[0].value_int);
  return DONE;
}

bool Point(CForm* f, int n) { return f && n >= 0 && n < f->nb; }

void PutVector(float* out, const CVector2& p) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = 0;
}

int32_t GetPoint(CForm* f, Variable* v) {
  float* out = VectorArg(v[1]);
  if (!Point(f, v[0].value_int) || !out) return FAILED;
  PutVector(out, f->coords[v[0].value_int]);
  return DONE;
}

int32_t script_form_selget_nb(Variable*) { return F().SelectedCF ? F().SelectedCF->nb : FAILED; }
int32_t script_form_selget_point(Variable* v) { return GetPoint(F().SelectedCF, v); }

int32_t script_form_selset_point(Variable* v) {
  CForm* f = F().SelectedCF;
  if (!Point(f, v[0].value_int)) return FAILED;
  f->coords[v[0].value_int] = {v[1].value_float, v[2].value_float};
  return DONE;
}

float script_form_selget_len(Variable* v) {
  CForm* f = F().SelectedCF;
  return Point(f, v[0].value_int) ? f->arrayLength[v[0].value_int] : -1.0f;
}

int32_t script_form_selset_len(Variable* v) {
  CForm* f = F().SelectedCF;
  if (!Point(f, v[0].value_int)) return FAILED;
  f->arrayLength[v[0].value_int] = v[1].value_float;
  return DONE;
}

int32_t script_form_oldget_nb(Variable*) { return F().OldCF ? F().OldCF->nb : FAILED; }
int32_t script_form_oldget_point(Variable* v) { return GetPoint(F().OldCF, v); }

float script_form_oldget_len(Variable* v) {
  CForm* f = F().OldCF;
  return Point(f, v[0].value_int) ? f->arrayLength[v[0].value_int] : -1.0f;
}

CForm* Indexed(Variable* v) { return F().form(v[0].value_int, v[1].value_int); }

int32_t script_form_func1(Variable* v) {
  CForm* f = Indexed(v);
  if (!f) return FAILED;
  f->del(v[2].value_int);
  return DONE;
}

int32_t script_form_func2(Variable* v) {
  CForm* f = Indexed(v);
  float* out = VectorArg(v[3]);
  if (!Point(f, v[2].value_int) || !out) return FAILED;
  PutVector(out, f->coords[v[2].value_int]);
  return DONE;
}

int32_t script_form_func3(Variable* v) {
  CForm* f = Indexed(v);
  const float* in = VectorArg(v[3]);
  if (!Point(f, v[2].value_int) || !in) return FAILED;
  f->coords[v[2].value_int] = {in[0], in[1]};
  return DONE;
}

int32_t script_form_func4(Variable* v) {
  CForm* f = Indexed(v);
  const int nb = v[2].value_int;
  if (!f || nb < 0 || nb > FORM_MAX_POINTS) return FAILED;
  f->nb = nb;
  return DONE;
}

int32_t script_form_func5(Variable* v) {
  CForm* f = Indexed(v);
  if (!f) return FAILED;
  f->tag = v[2].value_int;
  return DONE;
}

int32_t script_form_func6(Variable* v) {
  FormList* l = F().list(v[0].value_int);
  if (!l) return FAILED;
  const int32_t n = int32_t(l->forms.size());
  F().NewForm(v[0].value_int, 0);
  return n;
}

int32_t script_form_func7(Variable*) { return F().NewList(); }

int32_t script_form_setimage(Variable* v) {
  const char* name = v[0].text;
  if (!name) return FAILED;
  const size_t n = strnlen(name, FORM_IMAGE_NAME_SIZE);
  if (n >= FORM_IMAGE_NAME_SIZE) return FAILED;
  std::memcpy(F().str_image_filename, name, n + 1);
  return DONE;
}

int32_t script_form_getimage(Variable* v) {
  qor::rt::TextOut out = qor::rt::text_out(v[0]);
  if (!out.ok()) return FAILED;
  qor::rt::set_text(out, F().str_image_filename);
  return DONE;
}

int32_t script_form_reset(Variable*) {
  F().Reset();
  return DONE;
}

// ---- the forms file ----

bool FilePath(char* out, size_t cap) {
  return ScriptResolvePath(out, cap, ExecutablePath, "forms.dat", SCRIPT_PATH_SLASH);
}

qor::forms_file::File Snapshot() {
  FormState& s = F();
  qor::forms_file::File file;
  std::memcpy(file.name, s.str_image_filename, SAVED_NAME);
  file.lists.resize(s.lists.size());
  for (size_t l = 0; l < s.lists.size(); l++)
    for (const std::unique_ptr<CForm>& f : s.lists[l]->forms) {
      qor::forms_file::Form r;
      r.tag = f->tag;
      r.reserved = int32_t(f->param);
      r.x = f->position.x;
      r.y = f->position.y;
      for (int i = 0; i < f->nb; i++) {
        r.points.push_back(f->coords[i].x);
        r.points.push_back(f->coords[i].y);
        r.lengths.push_back(f->arrayLength[i]);
      }
      file.lists[l].push_back(std::move(r));
    }
  return file;
}

// Writes the file beside its place and renames it over the old one, so a
// failed write never leaves a cut file. -1 when the data folder refuses.
int32_t script_form_backup(Variable*) {
  char path[SCRIPT_FOLDER_SIZE + 16];
  if (!FilePath(path, SCRIPT_FOLDER_SIZE)) return FAILED;
  char temp[sizeof path + 8];
  if (!qor::str_format(temp, sizeof temp, "%s.tmp", path)) return FAILED;
  const std::vector<uint8_t> bytes = qor::forms_file::Write(Snapshot());
  FILE* f = std::fopen(temp, "wb");
  if (!f) return FAILED;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp, path) != 0) {
    std::remove(temp);
    return FAILED;
  }
  return DONE;
}

// 0 without a file (nothing changed); -1 for a file that does not hold
// what its counts announce (nothing changed).
int32_t script_form_restore(Variable*) {
  char path[SCRIPT_FOLDER_SIZE + 16];
  std::vector<uint8_t> bytes;
  if (!FilePath(path, sizeof path) || !qor::read_whole_file(path, bytes, MAX_FILE_BYTES)) return DONE;
  qor::forms_file::File file;
  if (!qor::forms_file::Read(bytes.data(), bytes.size(), file)) return FAILED;
  FormState& s = F();
  std::memcpy(s.str_image_filename, file.name, qor::forms_file::NAME_SIZE);
  s.str_image_filename[qor::forms_file::NAME_SIZE - 1] = 0;
  for (const std::vector<qor::forms_file::Form>& list : file.lists) {
    const int n = s.NewList();
    for (const qor::forms_file::Form& r : list) {
      CForm* f = s.NewForm(n, r.tag);
      f->nb = int(r.lengths.size());
      f->param = float(r.reserved);
      f->position = {r.x, r.y};
      for (int i = 0; i < f->nb; i++) {
        f->coords[i] = {r.points[size_t(2 * i)], r.points[size_t(2 * i + 1)]};
        f->arrayLength[i] = r.lengths[size_t(i)];
      }
    }
  }
  return DONE;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kIntRows[] = {
    {"formsGetDEF", as_int<script_form_param_get_def>},
    {"formsGetMISC", as_int<script_form_param_get_misc>},
    {"formsGetRAYON", as_int<script_form_param_get_rayon>},
    {"formsSetDEF", as_int<script_form_param_set_def>},
    {"formsSetMISC", as_int<script_form_param_set_misc>},
    {"formsSetRAYON", as_int<script_form_param_set_rayon>},
    {"formCreateCircle", as_int<script_form_create_circle>},
    {"formCreateQuad", as_int<script_form_create_quad>},
    {"formCreateSpiral", as_int<script_form_create_spiral>},
    {"formCreateTri", as_int<script_form_create_tri>},
    {"formCreateCopy", as_int<script_form_create_copy>},
    {"formSubdivise", as_int<script_form_subdivise>},
    {"formsAdd", as_int<script_forms_add>},
    {"formsMerge", as_int<script_forms_merge>},
    {"formsSubtract", as_int<script_forms_subtract>},
    {"formTag", as_int<script_form_tag>},
    {"formInvert", as_int<script_form_invert>},
    {"formScale", as_int<script_form_scale>},
    {"formRotate", as_int<script_form_rotate>},
    {"formSelectedNum", as_int<script_selected_cf_num>},
    {"formGetNBForms", as_int<script_form_nb_clforms>},
    {"formGetFormNumber", as_int<script_form_nb_forms_in_clform>},
    {"formSelect", as_int<script_form_select>},
    {"formDelete", as_int<script_form_delete>},
    {"formSelectedNB", as_int<script_form_selget_nb>},
    {"formSelectedGetPoint", as_int<script_form_selget_point>},
    {"formSelectedSetPoint", as_int<script_form_selset_point>},
    {"formSelectedSetLen", as_int<script_form_selset_len>},
    {"formOldNB", as_int<script_form_oldget_nb>},
    {"formOldGetPoint", as_int<script_form_oldget_point>},
    {"formDelPointFromIndex", as_int<script_form_func1>},
    {"formGetPointFromIndex", as_int<script_form_func2>},
    {"formSetPointFromIndex", as_int<script_form_func3>},
    {"formSetNumberOfPointsFromIndex", as_int<script_form_func4>},
    {"formSetTagFormFromIndex", as_int<script_form_func5>},
    {"formNewFormFromIndex", as_int<script_form_func6>},
    {"formNewForms", as_int<script_form_func7>},
    {"setFormImageFile", as_int<script_form_setimage>},
    {"getFormImageFile", as_int<script_form_getimage>},
    {"formsReset", as_int<script_form_reset>},
    {"formsBackup", as_int<script_form_backup>},
    {"formsRestore", as_int<script_form_restore>},
};
constexpr qor::registry::BuiltinRow<FloatCallback> kFloatRows[] = {
    {"formSelectedGetLen", as_float<script_form_selget_len>},
    {"formOldGetLen", as_float<script_form_oldget_len>},
};

}  // namespace form_rows

void FormBuiltinsInstall() {
  qor::registry::bind_builtins(form_rows::kIntRows);
  qor::registry::bind_builtins(form_rows::kFloatRows);
}
