// The current object's attribute changes and its information text, with
// the size texts of its vertex-buffer, texture and bump-map memory.
#include "mesh/toolbox/boxes.h"
#include "scene/edit/edit_object_info.h"

#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/bounds.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

char ss_mem_VB[SIZE_TEXT_MAX];
char ss_mem_TEX[SIZE_TEXT_MAX];
char ss_mem_BUMP[SIZE_TEXT_MAX];

namespace object_info_detail {

constexpr int64_t kKilo = 1024, kMega = kKilo * 1024, kGiga = kMega * 1024;
constexpr const char* kStatusNames[4] = {"EMPTY", "PLAIN", "EXTERIOR", ""};
constexpr const char* kGroupNames[4] = {"FIRST SCENE", "SECOND SCENE", "THIRD SCENE", "FOURTH SCENE"};

// Line breaks of the information text.
constexpr char CR = 13, LF = 10;

int64_t VertexBufferBytes(const CObject3D* o) { return int64_t(o->nVertices) * 32 + int64_t(o->nFaces) * 12; }

// The bytes of the slots of `slots` that the faces of o use, each counted
// once; face texture numbers outside the slots count for nothing.
int64_t SlotBytes(const InfoTexture* slots, const CObject3D* o) {
  bool used[QOR_TEXTURE_SLOTS] = {};
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].nT;
    if (t >= 0 && t < QOR_TEXTURE_SLOTS) used[t] = true;
  }
  int64_t bytes = 0;
  for (int t = 0; t < QOR_TEXTURE_SLOTS; t++)
    if (used[t]) bytes += sizetex(slots[t].width, slots[t].height);
  return bytes;
}

const char* LightLabel(int light, char (&out)[24]) {
  if (light == LIGHT_SUN) return "DAYLIGHT";
  if (light < 0) return "NO";
  std::snprintf(out, sizeof out, "LIGHT%d", light);
  return out;
}

const char* GroupName(int group) { return group >= 0 && group < 4 ? kGroupNames[group] : ""; }

// The box of the stored positions, or the empty box without a vertex.
void MeasureBox(CObject3D* o) {
  o->XMin = o->YMin = o->ZMin = 10000000.0f;
  o->XMax = o->YMax = o->ZMax = -10000000.0f;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    GrowBox(o, p);
  }
}

// What every form of the text shows first.
struct Common {
  char name[MESH_NAME_SIZE];
  char mem[SIZE_TEXT_MAX];
  float radius;
};

void WorldText(QOR& s, CObject3D* o, const Common& c, char* info, size_t cap) {
  const int i = s.SelectedObject;
  char l[3][24];
  const char* L[3];
  for (int k = 0; k < 3; k++) L[k] = LightLabel(o->Params[LIGHT_BLOCK_LIGHTS + k], l[k]);
  const int lightRef = s.LightListCounts[i];
  const CObject3D* D = s.WorldPrecalcObjects[i];
  char counts[96];
  if (D)
    std::snprintf(counts, sizeof counts, "Nf=%d/%d Nv=%d/%d", o->nFaces, D->nFaces, o->nVertices, D->nVertices);
  else
    std::snprintf(counts, sizeof counts, "Nf=%d Nv=%d", o->nFaces, o->nVertices);
  qor::str_format(info, cap,
                  "X:%3.3f , Y:%3.3f , Z:%3.3f %c%cRX:%3.3f , RY:%3.3f , RZ:%3.3f %c%cDX:%3.3f , DY:%3.3f , DZ:%3.3f "
                  "%c%cObject %d [%s]%c%cPlanes:%d Keys:%d%c%c%s%c%cMEM:%s TEX:%s BUMP:%s%c%cLights:(%d)[%s][%s][%s]"
                  "%c%cR=%3.3f%c%c%s",
                  o->Coo.x, o->Coo.y, o->Coo.z, CR, LF, o->Rot.x, o->Rot.y, o->Rot.z, CR, LF, o->XMax - o->XMin,
                  o->YMax - o->YMin, o->ZMax - o->ZMin, CR, LF, i, c.name, CR, LF, o->nPlanes, o->nKeys, CR, LF, counts,
                  CR, LF, c.mem, ss_mem_TEX, ss_mem_BUMP, CR, LF, lightRef, L[0], L[1], L[2], CR, LF, c.radius, CR, LF,
                  GroupName(o->nGroup));
}

void AddedText(QOR& s, CObject3D* o, const Common& c, char* info, size_t cap) {
  const int i = s.SelectedObject;
  const char* shadows = (o->Attribut & 8) ? "DONT CAST SHADOWS" : "CAST SHADOWS";
  const int owner = s.AddedOwner[i];
  char ref[MESH_NAME_SIZE];
  if (owner < 0)
    qor::str_copy(ref, "VOID");
  else if (owner < s.nbWorldObjects && owner < QOR_MAX_OBJECTS && s.WorldObjects[owner])
    qor::str_copy(ref, s.WorldObjects[owner]->Name);
  else
    qor::str_copy(ref, "NO REFERENCE");
  char t[2][24], l[3][24];
  const char* T[2];
  const char* L[3];
  for (int k = 0; k < 2; k++) T[k] = LightLabel(o->Params[LIGHT_BLOCK_LIGHTS + k], t[k]);
  for (int k = 0; k < 3; k++) L[k] = LightLabel(o->Params[LIGHT_BLOCK_NEAR + k], l[k]);
  char lod[SIZE_TEXT_MAX + 48] = "";
  if (const CObject3D* d = o->ObjSecond) {
    char vb[SIZE_TEXT_MAX];
    printMOKOGO(vb, sizeof vb, VertexBufferBytes(d));
    std::snprintf(lod, sizeof lod, "LOD:(%d,%d) VB:%s", d->nVertices, d->nFaces, vb);
  }
  // Splat objects get a line of their own after the counts.
  char splats[24] = "";
  if (o->Status >= 88) {
    const char* kind = o->Status == 88 ? "GAUSSIAN SPLATS" : o->Status == 99 ? "TEXTURE SPLATS" : "";
    std::snprintf(splats, sizeof splats, "%s%c%c", kind, CR, LF);
  }
  qor::str_format(info, cap,
                  "X:%3.3f , Y:%3.3f , Z:%3.3f%c%cRX:%3.3f , RY:%3.3f , RZ:%3.3f%c%cDX:%3.3f , DY:%3.3f , DZ:%3.3f"
                  "%c%cObject %d [%s]%c%cKeys:%d%c%cNf=%d Nv=%d%c%c%sMEM:%s TEX:%s BUMP:%s%c%cTag:(%s) [%s,%s]%c%c"
                  "Lights:[%s,%s,%s]%c%cR=%3.3f%c%c%s%c%c%s%c%c%s%c%c%s",
                  o->Coo.x, o->Coo.y, o->Coo.z, CR, LF, o->Rot.x, o->Rot.y, o->Rot.z, CR, LF, o->XMax - o->XMin,
                  o->YMax - o->YMin, o->ZMax - o->ZMin, CR, LF, i, c.name, CR, LF, o->nKeys, CR, LF, o->nFaces,
                  o->nVertices, CR, LF, splats, c.mem, ss_mem_TEX, ss_mem_BUMP, CR, LF, ref, T[0], T[1], CR, LF, L[0],
                  L[1], L[2], CR, LF, c.radius, CR, LF, kStatusNames[o->Attribut & 3], CR, LF, shadows, CR, LF,
                  GroupName(o->nGroup), CR, LF, lod);
}

}  // namespace object_info_detail

void ModifySelectedWOName(QOR& s, const char* text) {
  CObject3D* o = CurrentObject(s);
  if (o && text) qor::str_copy(o->Name, text);
}

void ModifySelectedWOEnv(QOR& s, bool on) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  o->Env = on ? 1 : 0;
  o->Modified = 1;
}

void ModifySelectedWOAttributes(QOR& s, int status) {
  if (CObject3D* o = CurrentObject(s)) o->Status = status;
}

int printMOKOGO(char* out, size_t cap, int64_t n) {
  using namespace object_info_detail;
  if (!out || cap == 0) return 0;
  int written;
  if (n > kGiga) written = std::snprintf(out, cap, "%3.3fGo", double(float(n) * (1.0f / float(kGiga))));
  else if (n > kMega) written = std::snprintf(out, cap, "%3.3fMo", double(float(n) * (1.0f / float(kMega))));
  else if (n > kKilo) written = std::snprintf(out, cap, "%3.3fKo", double(float(n) * (1.0f / float(kKilo))));
  else written = std::snprintf(out, cap, "%lldo", static_cast<long long>(n));
  if (written < 0) {
    out[0] = 0;
    return 0;
  }
  return int(std::strlen(out));
}

int64_t sizetex(int w, int h) {
  if (w < 2 || h < 2) return 0;
  int64_t bytes = 0;
  for (int64_t x = w, y = h;; x /= 2, y /= 2) {
    bytes += x * y * 4;
    if (x < 4 || y < 4) break;
  }
  return bytes;
}

const char* sizeVBKO(const CObject3D* o) {
  using namespace object_info_detail;
  printMOKOGO(ss_mem_VB, sizeof ss_mem_VB, o ? VertexBufferBytes(o) : 0);
  return ss_mem_VB;
}

const char* sizeVBTEX(const QOR& s, const CObject3D* o) {
  using namespace object_info_detail;
  printMOKOGO(ss_mem_TEX, sizeof ss_mem_TEX, o ? SlotBytes(s.Textures, o) : 0);
  return ss_mem_TEX;
}

const char* sizeVBBUMP(const QOR& s, const CObject3D* o) {
  using namespace object_info_detail;
  printMOKOGO(ss_mem_BUMP, sizeof ss_mem_BUMP, o ? SlotBytes(s.BumpTextures, o) : 0);
  return ss_mem_BUMP;
}

void SetTextForSelectedWorldObject(QOR& s, char* info, size_t infoCap, char* name, size_t nameCap) {
  using namespace object_info_detail;
  if (info && infoCap) info[0] = 0;
  if (name && nameCap) qor::str_copy(name, nameCap, "(null)");
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  Common c;
  qor::str_copy(c.name, o->Name);  // bounded by the name's own size
  if (name && nameCap) qor::str_copy(name, nameCap, c.name);
  if (!STENCILSHADOW_MANIA) MeasureBox(o);
  printMOKOGO(c.mem, sizeof c.mem, VertexBufferBytes(o));
  sizeVBKO(o);
  sizeVBTEX(s, o);
  sizeVBBUMP(s, o);
  c.radius = o->CalculateRadius();
  if (!info || !infoCap) return;
  if (TOGGLE_ADDED) {
    AddedText(s, o, c, info, infoCap);
  } else {
    o->Calculate();
    WorldText(s, o, c, info, infoCap);
  }
}
