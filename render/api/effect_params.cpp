// Named effect parameters: the records of a translated program that drawing
// code fills by name, the first-letter cache in front of them, texture
// bindings and per-kind associations, and the effect-context callbacks.
#include <cstdlib>
#include <cstring>

#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "render/api/effect_attach.h"
#include "render/shader/vertexprogram.h"

ShaderElement::ShaderElement() {
  matrix.Id();
  for (CMatrix& m : matrices) m.Id();
}

namespace {

enum Kind { KIND_VECTOR = 0, KIND_MATRIX = 1, KIND_MATRIX_ARRAY = 2, KIND_VECTOR_ARRAY = 3,
            KIND_TEXTURE = 4, KIND_TEXTURE_VS = 5 };

// Names are kept whole in the record or not at all: a cut name would never
// match the effect's declaration.
bool fits(const char* name) { return name && strlen(name) < sizeof(ShaderParameter::name); }

ShaderParameterList& records(CVertexBuffer* vb) { return vb->Program->parameter_bindings; }

// FNV-1a of the name: the start of its probe in the list's index.
uint32_t name_hash(const char* name) {
  uint32_t h = 2166136261u;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; c++) h = (h ^ *c) * 16777619u;
  return h;
}

void index_insert(ShaderParameterList& list, ShaderParameter* p) {
  const uint32_t mask = uint32_t(list.index_size) - 1;
  uint32_t i = name_hash(p->name) & mask;
  while (list.index[i]) i = (i + 1) & mask;
  list.index[i] = p;
}

// Files a record already linked into the list, doubling the table when it
// would be more than half full.
void index_record(ShaderParameterList& list, ShaderParameter* p) {
  if (2 * list.count <= list.index_size) return index_insert(list, p);
  int size = list.index_size ? list.index_size : 16;
  while (2 * list.count > size) size *= 2;
  delete[] list.index;
  list.index = new ShaderParameter*[size]();
  list.index_size = size;
  for (ShaderParameter* q = list.first; q; q = q->next) index_insert(list, q);
}

// Array elements from..to of both arrays, cleared.
void clear_elements(ShaderParameter* p, int from, int to) {
  for (int k = from; k <= to && k < MTL_ARRAY_ELEMENTS; k++) {
    memset(p->matrix_array[k], 0, sizeof p->matrix_array[k]);
    memset(p->vector_array[k], 0, sizeof p->vector_array[k]);
  }
}

// The back end reads the elements up to highest_index: those it comes to
// are cleared first.
void raise_highest(ShaderParameter* p, int i) {
  if (i <= p->highest_index) return;
  clear_elements(p, p->highest_index + 1, i);
  p->highest_index = i;
}

ShaderParameter* append_record(CVertexBuffer* vb, const char* name, int kind) {
  if (!fits(name)) return nullptr;
  // Made without clearing its arrays: element 0 is cleared here, the others
  // by raise_highest.
  ShaderParameter* p = new ShaderParameter;
  clear_elements(p, 0, 0);
  qor::str_copy(p->name, name);
  p->kind = kind;
  ShaderParameterList& list = records(vb);
  if (list.last) list.last->next = p;
  else list.first = p;
  list.last = p;
  list.count++;
  index_record(list, p);
  if (vb->mtl.program) vb->mtl.program->parameters = list.first;
  return p;
}

// Names are unique in the list: every record is appended only after the
// name was not found.
ShaderParameter* find_record(CVertexBuffer* vb, const char* name) {
  const ShaderParameterList& list = records(vb);
  if (!list.index) return nullptr;
  const uint32_t mask = uint32_t(list.index_size) - 1;
  for (uint32_t i = name_hash(name) & mask; list.index[i]; i = (i + 1) & mask)
    if (strcmp(list.index[i]->name, name) == 0) return list.index[i];
  return nullptr;
}

// The record a value binder writes. The cache answers only for its own
// name: another name with the same first letter walks the list.
ShaderParameter* value_record(CVertexBuffer* vb, const char* name, int kind, int index, bool matrix_array) {
  if (!vb->Program || !fits(name)) return nullptr;
  ShaderParameter* p = vb->MatrixArrayParameter;
  if (matrix_array && p && strcmp(p->name, name) == 0) return p;
  p = vb->CachedParameter(static_cast<unsigned char>(name[0]));
  if (p && strcmp(p->name, name) == 0) return p;
  if ((p = find_record(vb, name))) return p;
  p = append_record(vb, name, kind);
  if (p && index > 0) raise_highest(p, index);
  return p;
}

ShaderParameter* bind_value(CVertexBuffer* vb, const char* name, int kind, int index = 0,
                            bool matrix_array = false) {
  ShaderParameter* p = value_record(vb, name, kind, index, matrix_array);
  if (!p) return nullptr;
  vb->ParametersChanged = 1;
  p->changed = 1;
  return p;
}

// An array element: i outside the 256 elements of a record is ignored.
ShaderParameter* bind_element(CVertexBuffer* vb, const char* name, int i, int kind) {
  if (!qor::in_range(i, MTL_ARRAY_ELEMENTS)) return nullptr;
  ShaderParameter* p = bind_value(vb, name, kind, i, kind == KIND_MATRIX_ARRAY);
  if (p) raise_highest(p, i);
  return p;
}

void store_vector(CVertexBuffer* vb, const char* name, float x, float y, float z, float w) {
  if (ShaderParameter* p = bind_value(vb, name, KIND_VECTOR)) {
    p->vector[0] = x;
    p->vector[1] = y;
    p->vector[2] = z;
    p->vector[3] = w;
  }
}

void store_matrix(CVertexBuffer* vb, const char* name, const CMatrix& m) {
  if (ShaderParameter* p = bind_value(vb, name, KIND_MATRIX)) memcpy(p->matrix, m.m, sizeof p->matrix);
}

C3DAPIBASE* api_of(const CVertexBuffer* vb) { return vb->Api ? vb->Api : TheClass3DAPI; }

// Index 0..15 of the name among the stage's declared textures (the last
// that matches), -1 when it is not declared.
int sampler_slot(char* const* names, const char* name) {
  int slot = -1;
  for (int i = 0; i < VP_TEXTURES; i++)
    if (names[i] && strcmp(names[i], name) == 0) slot = i;
  return slot;
}

ShaderParameter* texture_record(CVertexBuffer* vb, const char* name, int kind) {
  if (!vb->Program || !fits(name)) return nullptr;
  if (ShaderParameter* p = find_record(vb, name)) return p;
  ShaderParameter* p = append_record(vb, name, kind);
  if (p) p->sampler_slot = sampler_slot(kind == KIND_TEXTURE_VS ? vb->Program->vs_texture_names
                                                                : vb->Program->texture_names, name);
  return p;
}

void bind_texture(CVertexBuffer* vb, const char* name, int kind, int id) {
  if (ShaderParameter* p = texture_record(vb, name, kind)) {
    p->texture_id = id;
    vb->TexturesChanged = 1;
  }
}

// The GPU id of a container slot: 0 for an empty slot or a texture the
// GPU has not got, never a negative id (those name secondary targets).
int gpu_id(const CTextureAPI* t) { return t && t->getApiID() > 0 ? t->getApiID() : 0; }

const CTextureAPI* texture_in(CTextureAPIContainer* container, int t) {
  return container && t >= 0 ? container->get(t) : nullptr;
}

// The sizes an FSR or tiled effect reads for its size-source textures.
void set_size_vectors(CVertexBuffer* vb, const char* name, const CTextureAPI* t) {
  const CVertexProgram* vp = vb->Program;
  float w = float(t->Info.width), h = float(t->Info.height);
  if (w <= 0 || h <= 0) return;
  CVector4 size{w, h, 1.0f / w, 1.0f / h};
  auto same = [name](const char* source) { return source && strcmp(source, name) == 0; };
  if (vp->size_dest_z && same(vp->fsr_source0)) vb->setVector4("SIZEDESTZ", size);
  if (vp->size_dest0 && same(vp->fsr_source0)) vb->setVector4("SIZEDEST0", size);
  if (vp->size_dest1 && same(vp->fsr_source1)) vb->setVector4("SIZEDEST1", size);
}

int base_type(int32_t type) { return type & 0xFFFF; }
int array_length(int32_t type) { return (type >> 16) & 0xFFFF; }

int record_kind(int32_t type) {
  bool array = array_length(type) >= 2;
  if (base_type(type) == VP_TYPE_MATRIX) return array ? KIND_MATRIX_ARRAY : KIND_MATRIX;
  if (base_type(type) == VP_TYPE_VECTOR) return array ? KIND_VECTOR_ARRAY : KIND_VECTOR;
  return KIND_VECTOR;
}

// Declared parameters the drawing code sets: named, without a fixed value.
bool settable(const CVertexProgram* vp, int i) {
  return vp->vs_constant_names[i] && vp->vs_constant_names[i][0] && !vp->vs_constant_values[i];
}

}  // namespace

// ---------------------------------------------------------------- cache

void BuildParameterCache(CVertexBuffer* vb) {
  CVertexProgram* vp = vb->Program;
  vb->ParameterCache.reset();
  vb->MatrixArrayParameter = nullptr;
  int counts[VB_PARAMETER_CACHE] = {};
  auto letter = [](const char* name) { return static_cast<unsigned char>(name[0]); };
  for (int i = 0; i < vp->vs_constant_slots && i < VP_CONSTANT_SLOTS; i++)
    if (settable(vp, i)) counts[letter(vp->vs_constant_names[i])]++;
  for (int k = 0; k < vp->ps_vector_count && k < VP_PS_VECTORS; k++)
    if (vp->ps_vector_names[k] && vp->ps_vector_names[k][0]) counts[letter(vp->ps_vector_names[k])]++;

  for (int i = 0; i < vp->vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    if (!settable(vp, i)) continue;
    const char* name = vp->vs_constant_names[i];
    int32_t type = vp->vs_constant_types[i];
    // A matrix array with a unique initial is one record for both roles: a
    // second record of the same name would upload its unwritten elements
    // over the written ones.
    ShaderParameter* array = nullptr;
    if (array_length(type) >= 2 && base_type(type) == VP_TYPE_MATRIX)
      if ((array = append_record(vb, name, KIND_MATRIX_ARRAY))) vb->MatrixArrayParameter = array;
    if (counts[letter(name)] == 1) {
      if (!vb->ParameterCache) vb->ParameterCache = std::make_unique<ShaderParameter*[]>(VB_PARAMETER_CACHE);
      vb->ParameterCache[letter(name)] = array ? array : append_record(vb, name, record_kind(type));
    }
  }
}

void FreeParameterRecords(CVertexProgram* program) {
  ShaderParameterList& list = program->parameter_bindings;
  for (ShaderParameter* p = list.first; p;) {
    ShaderParameter* next = p->next;
    delete p;
    p = next;
  }
  delete[] list.index;
  list = ShaderParameterList{nullptr, nullptr, nullptr, 0, -1};
}

// ---------------------------------------------------------------- value binders

void CVertexBuffer::setMatrix(const char* name, const CMatrix& m) { store_matrix(this, name, m); }

void CVertexBuffer::setMatrixArrayElement(const char* name, int i, const CMatrix& m) {
  if (ShaderParameter* p = bind_element(this, name, i, KIND_MATRIX_ARRAY))
    memcpy(p->matrix_array[i], m.m, sizeof p->matrix_array[i]);
}

void CVertexBuffer::setVector4(const char* name, const CVector4& v) { store_vector(this, name, v.x, v.y, v.z, v.w); }

void CVertexBuffer::setVector4ArrayElement(const char* name, int i, const CVector4& v) {
  if (ShaderParameter* p = bind_element(this, name, i, KIND_VECTOR_ARRAY)) {
    float* e = p->vector_array[i];
    e[0] = v.x;
    e[1] = v.y;
    e[2] = v.z;
    e[3] = v.w;
  }
}

void CVertexBuffer::setVectorArrayElement(const char* name, int i, const CVector& v) {
  setVector4ArrayElement(name, i, CVector4{v.x, v.y, v.z, 0.0f});
}

void CVertexBuffer::setRGB(const char* name, const CRGBA& c) { store_vector(this, name, c.r, c.g, c.b, 0.0f); }
void CVertexBuffer::setRGB(const char* name, float r, float g, float b) { store_vector(this, name, r, g, b, 0.0f); }
void CVertexBuffer::setRGBA(const char* name, float r, float g, float b, float a) { store_vector(this, name, r, g, b, a); }
void CVertexBuffer::setPoint(const char* name, const CVector& p) { store_vector(this, name, p.x, p.y, p.z, 1.0f); }
void CVertexBuffer::setFloat(const char* name, float f) { store_vector(this, name, f, f, f, 0.0f); }

namespace {

// The sixteen light records of the buffer's program, found (or made, as
// the first setPoint of each name makes it) in the order the names are set.
ShaderParameter** light_records(CVertexBuffer* vb) {
  static const char* const kNames[2 * EFFECT_LIGHTS] = {"LIGHT1", "COUL1", "LIGHT2", "COUL2", "LIGHT3", "COUL3",
                                                        "LIGHT4", "COUL4", "LIGHT5", "COUL5", "LIGHT6", "COUL6",
                                                        "LIGHT7", "COUL7", "LIGHT8", "COUL8"};
  if (vb->LightRecords && vb->LightRecordsProgram == vb->Program) return vb->LightRecords.get();
  if (!vb->LightRecords) vb->LightRecords = std::make_unique<ShaderParameter*[]>(2 * EFFECT_LIGHTS);
  for (int i = 0; i < 2 * EFFECT_LIGHTS; i++) vb->LightRecords[i] = value_record(vb, kNames[i], KIND_VECTOR, 0, false);
  vb->LightRecordsProgram = vb->Program;
  return vb->LightRecords.get();
}

void store_point(ShaderParameter* p, const CVector& v) {
  p->changed = 1;
  p->vector[0] = v.x;
  p->vector[1] = v.y;
  p->vector[2] = v.z;
  p->vector[3] = 1.0f;
}

}  // namespace

void SetEffectLightPoints(CVertexBuffer* e, const CVector* positions, const CVector* colours) {
  if (!e || !e->Program) return;
  ShaderParameter** records = light_records(e);
  for (int i = 0; i < EFFECT_LIGHTS; i++) {
    ShaderParameter* light = records[2 * i];
    ShaderParameter* colour = records[2 * i + 1];
    if (light) store_point(light, positions[i]);
    if (colour) store_point(colour, colours[i]);
    if (light || colour) e->ParametersChanged = 1;
  }
}

void CVertexBuffer::setMatrixWorld(const char* name) {
  if (C3DAPIBASE* api = api_of(this)) store_matrix(this, name, api->EffectWorld);
}

void CVertexBuffer::setMatrixViewProj(const char* name) {
  if (C3DAPIBASE* api = api_of(this)) {
    ViewProjCopy = api->GetViewProj();
    store_matrix(this, name, ViewProjCopy);
  }
}

void CVertexBuffer::setMatrixViewProjTex(const char* name) {
  if (C3DAPIBASE* api = api_of(this)) store_matrix(this, name, api->GetViewProj());
}

void CVertexBuffer::setMatrixWorldViewProj(const char* name) {
  if (C3DAPIBASE* api = api_of(this)) store_matrix(this, name, api->EffectWorld * api->GetViewProj());
}

// ---------------------------------------------------------------- textures

void CVertexBuffer::setTexture(const char* name, int t) {
  if (!Program || !fits(name)) return;
  int id = t;
  if (t >= 0) {
    C3DAPIBASE* api = api_of(this);
    const CTextureAPI* tex = texture_in(api ? api->Textures : nullptr, t);
    if (tex) set_size_vectors(this, name, tex);
    id = gpu_id(tex);
  }
  bind_texture(this, name, KIND_TEXTURE, id);
}

void CVertexBuffer::setTextureVS(const char* name, int t) {
  C3DAPIBASE* api = api_of(this);
  bind_texture(this, name, KIND_TEXTURE_VS, t < 0 ? t : gpu_id(texture_in(api ? api->Textures : nullptr, t)));
}

void CVertexBuffer::setLightmap(const char* name, int t) {
  C3DAPIBASE* api = api_of(this);
  bind_texture(this, name, KIND_TEXTURE, gpu_id(texture_in(api ? api->Lightmaps : nullptr, t)));
}

void CVertexBuffer::setTextureAssociation(const char* name, int k) {
  if (!name || !name[0] || !qor::in_range(k, VB_ASSOCIATIONS)) return;
  ShaderParameter* p = texture_record(this, name, KIND_TEXTURE);
  if (!p) return;
  free(AssociationNames[k]);
  AssociationNames[k] = strdup(name);
  AssociationParameters[k] = p;
}

void CVertexBuffer::resetAssignation() {
  for (int k = 1; k < VB_ASSOCIATIONS; k++) {
    free(AssociationNames[k]);
    AssociationNames[k] = nullptr;
  }
}

// ---------------------------------------------------------------- other operations

void CVertexBuffer::ResetVariablesVertexProgram() {
  if (!Program) return;
  CVertexProgram* vp = Program;
  CMatrix id;
  id.Id();
  const CVector4 zero{0, 0, 0, 0};
  for (int i = 0; i < vp->vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    if (!settable(vp, i)) continue;
    const char* name = vp->vs_constant_names[i];
    int32_t type = vp->vs_constant_types[i];
    int n = array_length(type);
    if (n > MTL_ARRAY_ELEMENTS) n = MTL_ARRAY_ELEMENTS;
    if (base_type(type) == VP_TYPE_MATRIX) {
      if (n >= 2)
        for (int e = 0; e < n; e++) setMatrixArrayElement(name, e, id);
      else
        setMatrix(name, id);
    } else if (base_type(type) == VP_TYPE_VECTOR) {
      if (n >= 2)
        for (int e = 0; e < n; e++) setVector4ArrayElement(name, e, zero);
      else
        setVector4(name, zero);
    }
  }
  for (int k = 0; k < vp->ps_vector_count && k < VP_PS_VECTORS; k++)
    if (vp->ps_vector_names[k]) setVector4(vp->ps_vector_names[k], zero);
}

ShaderElement* CVertexBuffer::getName(const char* name) {
  char key[sizeof(ShaderElement::name)];
  qor::str_copy(key, name ? name : "");
  for (CElement<ShaderElement*>* e = NamedElements.first; e; e = e->next)
    if (strcmp(e->data->name, key) == 0) return e->data;
  ShaderElement* element = new ShaderElement;
  qor::str_copy(element->name, key);
  NamedElements.Add(element);
  return element;
}

namespace {

bool declares_texture(char* const* names, const char* name) {
  for (int i = 0; i < VP_TEXTURES; i++)
    if (names[i] && strcmp(names[i], name) == 0) return true;
  return false;
}

}  // namespace

// Textures count as parameters: the drawing code asks for "Tex", "Bump" and
// "Env" before it associates them with the groups' texture kinds.
int VertexProgramDefinedVar(CVertexBuffer* vb, const char* name) {
  if (!vb || !vb->Program || !name) return 0;
  CVertexProgram* vp = vb->Program;
  if (vp->is_constant(name) || vp->is_psvector(name) >= 0) return 1;
  return declares_texture(vp->texture_names, name) || declares_texture(vp->vs_texture_names, name) ? 1 : 0;
}

// ---------------------------------------------------------------- effect context

void CContextEffectParameters::reset() {
  header = -1;
  texture = texture2 = vector = vector2 = nullptr;
  context = nullptr;
  nnames = 0;
}

int CContextEffectParameters::registerName(char* name) {
  if (nnames >= EFFECT_CONTEXT_NAMES) return -1;
  names[nnames] = name;
  return nnames++;
}

bool CContextEffectParameters::update(CVertexBuffer* vb, int a, int b, int c) {
  for (int i = 0; i < nnames; i++) {
    char* name = names[i];
    if (texture) texture(vb, name, a);
    if (texture2) texture2(vb, name, b);
    if (vector) vector(vb, name, a);
    if (vector2) vector2(vb, name, b);
  }
  return context ? context(vb, a, b, c) : true;
}
