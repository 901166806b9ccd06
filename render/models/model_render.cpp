// The model on the render API: vertex buffers of its meshes, its textures
// and materials (DoStuffs / UndoStuffs).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/models/model.h"
#include "formats/png.h"
#include "render/api/api.h"
#include "render/api/effect_attach.h"
#include "render/api/vertexbuffer.h"

namespace {

constexpr unsigned MG_VERTEX_TABLE = 0x2000;  // the buffer keeps buffer vertex -> mesh vertex
constexpr unsigned MG_SECOND_TEXTURE = 0x800;
constexpr int WHITE_SIDE = 32;

const uint8_t* white_pixels() {
  static uint8_t pixels[WHITE_SIDE * WHITE_SIDE * 4];
  static const bool filled = (memset(pixels, 0xFF, sizeof pixels), true);
  (void)filled;
  return pixels;
}

int add_white(C3DAPIBASE* api) { return api->AddTexture(WHITE_SIDE, white_pixels(), WHITE_SIDE, 0); }

// The file part of a texture name: behind the last '/' or '\\'.
const char* file_part(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  return name.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

void set_colours(CMaterial* m, const BASIC3D_Material& mat) {
  if (!m) return;
  CMaterial::setAmbient(m, mat.ambient[0], mat.ambient[1], mat.ambient[2], 1.0f);
  CMaterial::setDiffuse(m, mat.diffuse[0], mat.diffuse[1], mat.diffuse[2], 1.0f);
  CMaterial::setSpecular(m, mat.specular[0], mat.specular[1], mat.specular[2], 1.0f);
}

bool in_list(int i, size_t n) { return i >= 0 && (size_t)i < n; }

// ---------------------------------------------------------------- buffers

void free_mesh_buffers(BASIC3D_Mesh& mesh) {
  for (CVertexBuffer** vb : {&mesh.vertexBuffer, &mesh.vertexBuffer2}) {
    if (!*vb) continue;
    (*vb)->Release();
    delete *vb;
    *vb = nullptr;
  }
}

// Buffers are made only here, so a program holding any has this unit and
// the release it sets at start-up.
[[maybe_unused]] const bool kBufferReleaseSet = (ModelFreeMeshBuffers = free_mesh_buffers, true);

}  // namespace

void BASIC3D::CalculateVertexBuffers(unsigned flags) {
  if (!api) return;
  ComputeFrame(-1, 0.0f);
  for (auto& m : meshes) {
    if (!m->object || m->vertexBuffer) continue;
    const unsigned f = flags | MG_VERTEX_TABLE | (m->hasTexture2 ? MG_SECOND_TEXTURE : 0);
    m->vertexBuffer = api->CreateMultiGroupFrom(m->object, f);
  }
}

void BASIC3D::UpdateVertexBuffers() {
  for (auto& m : meshes) {
    CVertexBuffer* vb = m->vertexBuffer;
    if (!(m->flags & BASIC3D_SKINNED) || !m->object || !vb || !vb->VertexSource) continue;
    vb->LockVertices();
    for (int i = 0; i < vb->nVertices; i++) {
      const int source = vb->VertexSource[i];
      if (in_list(source, (size_t)m->object->nVertices)) vb->SetVertex(i, m->object->Vertices[source].Calc);
    }
    vb->UnlockVertices();
  }
}

void BASIC3D::FreeVertexBuffers() {
  for (auto& m : meshes) {
    if (!m->vertexBuffer) continue;
    m->vertexBuffer->Release();
    delete m->vertexBuffer;
    m->vertexBuffer = nullptr;
  }
}

// ---------------------------------------------------------------- textures and materials

void BASIC3D::DoStuffs(int group, const char* folder) {
  char name[32];
  snprintf(name, sizeof name, "BASIC3D_GROUP_%d", group);
  DoStuffs(name, folder);
}

namespace {

// One texture's image read from the folder, or a white square in its place.
void load_texture(C3DAPIBASE* api, BASIC3D_Texture& t, const char* folder) {
  const std::string path = std::string(folder ? folder : "") + file_part(t.name);
  if (LOGING) LIB3DLog(path.c_str());
  IMAGE_DATAS image;
  if (!FichierExistant(path.c_str()) || READ_PNG(path.c_str(), &image, 0) != 0 || !image.data) {
    free(image.data);
    t.renderId = add_white(api);
    return;
  }
  api->SetParams(PARAM_TEXTURE_OPTIONS, 9);
  // Both sides go to the API, so a picture that is not square keeps its shape.
  const bool alpha = image.alpha == 1;
  t.renderId = api->AddTexture(image.width, image.height, image.data, image.width, image.height, alpha ? 1 : 0);
  t.alpha = alpha ? 1 : 0;
  free(image.data);
}

// The texture position each vertex's faces use (-1 for none) goes to the
// vertex tags; faces take their render textures.
void bind_faces(BASIC3D& model, BASIC3D_Mesh& mesh) {
  CObject3D& o = *mesh.object;
  const bool textures_loaded = model.flags[0] != 0;
  for (int v = 0; v < o.nVertices; v++) o.Vertices[v].tag = -1;
  for (int f = 0; f < o.nFaces; f++) {
    CFace& face = o.Faces[f];
    if (model.materials.empty() || !in_list(face.nT, model.materials.size())) continue;
    const BASIC3D_Material& mat = model.materials[face.nT];
    if (mat.texture < 0) {
      face.mark = 0;
      for (int c : {face.n0, face.n1, face.n2}) o.Vertices[c].tag = -1;
      if (textures_loaded) face.nT = (short)model.whiteTexture;
    } else if (in_list(mat.texture, model.textures.size())) {
      const BASIC3D_Texture& tex = model.textures[mat.texture];
      face.mark = tex.alpha;
      for (int c : {face.n0, face.n1, face.n2}) o.Vertices[c].tag = mat.texture;
      if (textures_loaded) face.nT = (short)tex.renderId;
    }
    if (in_list(mat.texture2, model.textures.size())) {
      if (textures_loaded) face.nT2 = (short)model.textures[mat.texture2].renderId;
      mesh.hasTexture2 = 1;
    }
  }
  for (int v = 0; v < o.nVertices; v++) {
    CVertex& vx = o.Vertices[v];
    if (!in_list(vx.tag, model.textures.size())) continue;
    const CMatrix& m = model.textures[vx.tag].transform;
    const float u = vx.Map.x, w = vx.Map.y;
    vx.Map.x = m.m[0] * u + m.m[4] * w;
    vx.Map.y = 1 - (m.m[1] * u + m.m[5] * w);
  }
}

}  // namespace

void BASIC3D::DoStuffs(const char* name, const char* folder) {
  if (!api) return;
  groupName = name ? name : "";
  api->SetTextureGroup(groupName.data());
  if (flags[0]) {
    api->SetParams(PARAM_TEXTURE_OPTIONS, 15);
    whiteTexture = add_white(api);
    for (BASIC3D_Texture& t : textures) load_texture(api, t, folder);
  } else {
    whiteTexture = 0;
  }
  if (flags[2]) {
    for (BASIC3D_Material& mat : materials) {
      if (mat.texture == -1 && mat.texture2 == -1) {
        const int id = add_white(api);
        set_colours(api->Material(id), mat);
        mat.texture = id;
      } else if (mat.texture >= 0 && in_list(mat.texture, textures.size())) {
        set_colours(api->Material(textures[mat.texture].renderId), mat);
      }
    }
  }
  if (flags[1])
    for (auto& m : meshes)
      if (m->object) bind_faces(*this, *m);
  api->SetTextureGroup(nullptr);
}

void BASIC3D::UndoStuffs() {
  if (!api) return;
  api->SetTextureGroup(groupName.data());
  api->FreeAllTextures();
  api->SetTextureGroup(nullptr);
}
