// The bank and model import commands: LOADBANK fills one of the four banks
// from a model file, GETBANK from the current object, IMPORT3D adds the
// meshes of a model file to the world or added table. A load spans lines
// from OPEN to CLOSE; its state lives here between them, and a GET or a
// CLOSE with no load open does nothing. File names are resolved below the
// scene folder (or the data folder) and refused when they leave it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "formats/models/model.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_words.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/scene_run.h"
#include "script/runtime/script_paths.h"

BASIC3D ActualBASIC3D;
CGenerator* GT = nullptr;
int32_t load_bank_number = 0, load_bank_top = 0, load_bank_tex = 0, load_bank_loaded = 0;
char load_bank_name[512] = {};
int32_t import3d_mergeall = 0, import3d_added = 0, import3d_textures = 0;

namespace {

using edit_words::Release;

constexpr float kTopStart = 10000.0f;
constexpr int kMeshNameMax = 127;

bool g_open = false;

// Scene folder first, then the data folder.
bool resolve(const char* name, char* out, size_t cap) {
  if (ScriptResolvePath(out, cap, str_directory_qor, name, SCRIPT_PATH_SLASH)) return true;
  return ExecutablePath[0] && ScriptResolvePath(out, cap, ExecutablePath, name, SCRIPT_PATH_SLASH);
}

void close_model() {
  delete GT;
  GT = nullptr;
  ActualBASIC3D.UndoStuffs();
  ActualBASIC3D.Free();
  g_open = false;
}

// Opens a model; a load still open is ended first. A name the folders do
// not hold is refused, and no load starts.
bool open_model(QOR& s, const char* name) {
  if (g_open) close_model();
  char path[QOR_PATH_SIZE];
  if (!resolve(name, path, sizeof path)) return false;
  ActualBASIC3D.api = s.RenderApi;
  ActualBASIC3D.Load(path);
  ActualBASIC3D.SetFlag(2, 0);
  ActualBASIC3D.SetFlag(0, 0);
  if (ActualBASIC3D.api) ActualBASIC3D.DoStuffs(0, nullptr);
  ActualBASIC3D.ComputeFrame(-1, 0.0f);
  GT = new CGenerator();
  g_open = true;
  return true;
}

// The mesh of that name placed as in the model, normals recomputed; null
// when the model holds no such mesh.
CObject3D* take_mesh(const char* name) {
  BASIC3D_Mesh* m = ActualBASIC3D.GetMesh(name);
  if (!m || !m->object) return nullptr;
  CMatrix id;
  id.Id();
  m->object->Apply(m->world, id);
  m->object->CalculateNormals(-1);
  return m->object;
}

std::string inside(const char* word) { return str_return_parentheses(word); }

CVector current_world_position(QOR& s) {
  const int i = s.SelectedObject, n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  return i >= 0 && i < n && s.WorldObjects[i] ? s.WorldObjects[i]->Coo : CVector{0, 0, 0};
}

void loadbank(QOR& s, const EditWords& w) {
  if (w.is(3, "OPEN")) {
    int bank = -1;
    // Banks 0 to 3 only: another number starts no load.
    if (!ReadInt(inside(w[2]).c_str(), bank) || bank < 0 || bank >= OBJECT_BANKS) return;
    const std::string name = inside(w[4]);
    if (!open_model(s, name.c_str())) return;
    load_bank_top = load_bank_tex = load_bank_loaded = 0;
    load_bank_number = bank;
    qor::str_copy(load_bank_name, name.c_str());
    return;
  }
  if (w.is(2, "TOP")) load_bank_top = 1;
  else if (w.is(2, "TEX")) load_bank_tex = 1;
  else if (w.is(2, "GET")) {
    if (!g_open) return;
    if (CObject3D* o = take_mesh(inside(w[3]).c_str())) GT->Add(o);
  } else if (w.is(2, "CLOSE")) {
    if (!g_open) return;
    CObject3D*& bank = Bank_Object[load_bank_number];
    Release(bank);
    bank = GT->pResObjet();
    if (bank) {
      bank->Centered();
      if (load_bank_top == 1) {
        float h = kTopStart;
        for (int k = 0; k < bank->nVertices; k++) h = std::min(h, bank->Vertices[k].Stok.y);
        for (int k = 0; k < bank->nVertices; k++) bank->Vertices[k].Stok.y -= h;
      }
    }
    close_model();
  }
}

void getbank(EditCall& c) {
  QOR& s = c.scene;
  int k = 0;
  ReadInt(c.w[2], k);
  if (k < 0 || k >= OBJECT_BANKS)
    return RefuseLine(c.line, ("there is no bank " + std::to_string(k) + " (banks 0 to 3)").c_str());
  CObject3D* o = CurrentObject(s);
  if (!o) return RefuseLine(c.line, "there is no current object to keep in the bank");
  CObject3D* copy = TOGGLE_ADDED || o->Status == 0 ? o->Duplicate2() : o->Inverse2();
  if (!copy) return;
  Release(Bank_Object[k]);
  copy->Coo = {0, 0, 0};
  copy->Rot = {0, 0, 0};
  Bank_Object[k] = copy;
}

void append_added(QOR& s, CObject3D* o) {
  const int m = s.nbAddedObjects;
  o->FreeKeys();  // no morph keys: the count goes to 0 with the keys released
  ResetWO(o);
  o->Rot = {0, 0, 0};
  o->Coo = current_world_position(s);
  o->Status = 0;
  o->Modified = 1;
  s.AddedObjects[m] = o;
  s.nbAddedObjects = m + 1;
}

bool table_full(const QOR& s, bool added) {
  const int n = added ? s.nbAddedObjects : s.nbWorldObjects;
  return n < 0 || n >= QOR_MAX_OBJECTS;
}

void import_get(QOR& s, const EditWords& w) {
  if (!g_open) return;
  char name[kMeshNameMax + 1];
  qor::str_copy(name, inside(w[3]).c_str());
  CObject3D* o = take_mesh(name);
  if (!o) return;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = o->Faces[f].nT2 = 0;
  if (import3d_mergeall == 1) return GT->Add(o);
  if (table_full(s, import3d_added == 1)) return;
  CObject3D* copy = o->Duplicate2();
  if (!copy) return;
  copy->Env = o->Env;
  if (import3d_added == 1) {
    const int m = s.nbAddedObjects;
    std::snprintf(copy->Name, sizeof copy->Name, "WOA %d", m);
    append_added(s, copy);
    return;
  }
  const int n = s.nbWorldObjects;
  ResetWO(copy);
  qor::str_copy(copy->Name, name);
  copy->Rot = {0, 0, 0};
  CVector base{0, 0, 0};
  // Into an empty table the import is the only object, and current; with
  // no current object it stands at the origin and none is made current
  // (object 0 is not the line's to choose).
  if (n == 0) s.SelectedObject = 0;
  else if (s.SelectedObject >= 0) base = current_world_position(s);
  copy->Coo = copy->Center() + base;
  copy->Centered();
  copy->Status = 0;
  copy->Modified = 1;
  s.WorldObjects[n] = copy;
  s.nbWorldObjects = n + 1;
}

void import_close(QOR& s) {
  if (!g_open) return;
  if (import3d_mergeall == 1) {
    CObject3D* o = GT->pResObjet();
    if (o && !table_full(s, import3d_added == 1)) {
      if (import3d_added == 1) {
        append_added(s, o);
      } else {
        ResetWO(o);
        o->Rot = o->Coo = {0, 0, 0};
        o->Status = 0;
        o->Modified = 1;
        AppendCurrentWorldObject(s, o);
      }
    } else {
      Release(o);
    }
  }
  close_model();
}

void import3d(QOR& s, const EditWords& w) {
  if (w.is(2, "OPEN")) {
    if (!open_model(s, inside(w[3]).c_str())) return;
    import3d_textures = import3d_mergeall = import3d_added = 0;
  } else if (w.is(2, "SET") && w.is(3, "MERGE")) {
    import3d_mergeall = 1;
  } else if (w.is(2, "SET") && w.is(3, "TO")) {
    import3d_added = 1;
  } else if (w.is(2, "GET")) {
    import_get(s, w);
  } else if (w.is(2, "CLOSE")) {
    import_close(s);
  }
}

}  // namespace

bool ImportCommands(EditCall& c) {
  if (c.w.is(1, "LOADBANK")) return loadbank(c.scene, c.w), true;
  if (c.w.is(1, "GETBANK")) return getbank(c), true;
  if (c.w.is(1, "IMPORT3D")) return import3d(c.scene, c.w), true;
  return false;
}

bool ImportIsOpen() { return g_open; }
