// 3D texts: glyph meshes split into vertex buffers, drawn glyph by glyph
// or gathered into one text mesh with its buffers and edge buffer.
#include <cstring>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "ui/font3d.h"

namespace {

// The textured parts: colour from the parameters, "tex" looked up by the
// transformed normal.
const char kGlyphEffect[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tCONST zero;\n\tCONST "
    "one=1.0,1.0,1.0,1.0;\n\tCONST med=0.5;\n\tVECTOR alpha;\n\tVECTOR color;\n\tTEXTURE tex;\n\t\n[TECHNIQUE]\tAll "
    "cards\n[PASS0]\n\t[POSITION]\n\t\ttPos=iPos*4WORLD;\n\t\ttNorm.xyz=iNorm.xyz;\n\t\ttNorm.w=zero.x;\n\t\ttNorm=tNorm*"
    "3WORLD;\n\t\toPos=tPos*4VIEWPROJ;\n\t[DIFFUSE]\n\t\tc=color;\n\t\toDiffuse=alpha*c;\n\t\toDiffuse.w=one.x;\n\t["
    "MAPPING0]\n\t\toTexture0.x=med.x+med.x*tNorm.x;\n\t\toTexture0.y=med.x+med.x*tNorm.y;\n\t[RENDER_STATE]\n\t\tShadeMode"
    "\t\t\t\tSmooth\n\t\tTexture[0]\t\t\t\ttex\n\t\tColorOp[0]\t\t\t\tModulate\n\t\tColorArg1[0]\t\t\tTexture "
    "\n\t\tColorArg2[0]\t\t\tDiffuse\n\t\tAlphaOp[0]\t\t\t\tSelectArg2\n\t\tAlphaArg2[0]\t\t\tDiffuse\n\t\tColorOp[1]\t\t\t\t"
    "Disable\n\t\tAlphaOp[1]\t\t\t\tDisable\n\t\tCull\t\t\t\t\tCcw\n\t\tZBuffer\t\t\t\t\tTrue\n\t\tZBufferWrite\t\t\tTrue\n\t\t"
    "TextureCoordinate[0]\tTexCoo0\n[END]\n\n";

// The edge buffer: vertices facing away from "light" pushed away from it by
// "longueur", drawn additively.
const char kEdgeEffect[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR longueur;\n\tVECTOR "
    "light;\n\tVECTOR decal;\n\tCONST zero=;\n\tCONST one=1.0,1.0,1.0,1.0;\n\tCONST med=0.5,0.5,0.5,0.5;\n\tTEXTURE "
    "tex;\n\t\n[TECHNIQUE]\tAll cards\n[PASS0]\n\t[POSITION]\n\t\ttPos=iPos*4WORLD;\n\t\ttNorm=iNorm*3WORLD;\n\t\tu=tPos-"
    "light;\n\t\ts=sge((u|tNorm),zero);\n\t\tu1=tPos+longueur*s*u*rsq(u|u);\n\t\toPos=u1*4VIEWPROJ;\n\t[DIFFUSE]\n\t\t"
    "oDiffuse=med-s;\n\t[MAPPING0]\n\t\toTexture0.x=iTexture0.x+decal.x;\n\t\toTexture0.y=iTexture0.y;\n\t[RENDER_STATE]"
    "\n\t\tShadeMode\t\t\t\tSmooth\n\t\tBlend\t\t\t\t\tTrue\n\t\tSrcBlend\t\t\t\tSrcAlpha\n\t\tDstBlend\t\t\t\tOne\n\t\t"
    "Texture[0]\t\t\t\ttex\n\t\tColorOp[0]\t\t\t\tModulate\n\t\tColorArg1[0]\t\t\tTexture \n\t\tColorArg2[0]\t\t\tDiffuse"
    "\n\t\tAlphaOp[0]\t\t\t\tSelectArg2\n\t\tAlphaArg2[0]\t\t\tDiffuse\n\t\tColorOp[1]\t\t\t\tDisable\n\t\tAlphaOp[1]\t\t"
    "\t\tDisable\n\t\tCull\t\t\t\t\tNone\n\t\tZBuffer\t\t\t\t\tTrue\n\t\tZBufferWrite\t\t\tFalse\n\t\tTextureCoordinate[0]"
    "\tTexCoo0\n[END]\n\n";

constexpr unsigned kMaskColours = 135, kMaskNormals = 141;

CVertexBuffer* effect_holder(const char* text) {
  auto* e = new CVertexBuffer;
  e->BasicEffect();
  e->SetVertexProgram(text);
  return e;
}

CMatrix translation(float x) {
  CMatrix t;
  t.Id();
  t.Translation(x, 0, 0);
  return t;
}

void free_mesh(CObject3D* m) {
  if (!m) return;
  m->Free();
  delete m;
}

// Sets what a textured part draws with, as every draw of one does.
void textured_parameters(CVertexBuffer* vb) {
  vb->setFloat("alpha", 1.0f);
  vb->setFloat("color", 1.0f);
  vb->resetAssignation();
  vb->setTextureAssociation("tex", 1);
  vb->setMatrixWorld("WORLD");
  vb->setMatrixViewProj("VIEWPROJ");
}

}  // namespace

void Font3DFreeBuffer(CVertexBuffer*& b) {
  if (!b) return;
  b->Release();
  delete b;
  b = nullptr;
}

void CFont3DManager::release_text() {
  free_mesh(text);
  text = nullptr;
  for (CVertexBuffer*& b : text_buffers) Font3DFreeBuffer(b);
}

void CFont3DManager::split(CObject3D* mesh, CVertexBuffer** plain, CVertexBuffer** textured, CVertexBuffer* effect) {
  const unsigned mask = normals == 1 ? kMaskNormals : kMaskColours;
  bool any = false;
  for (int i = 0; i < mesh->nFaces && !any; i++) any = mesh->Faces[i].tag != 0;
  if (!api) return;
  if (!any) {
    *plain = api->CreateMultiGroupFrom(mesh, mask);
    return;
  }
  CObject3D* untextured = mesh->DuplicateSelected2(0);
  CObject3D* withTexture = mesh->DuplicateSelected2(1);
  if (untextured && untextured->nFaces > 0) *plain = api->CreateMultiGroupFrom(untextured, mask);
  if (withTexture && withTexture->nFaces > 0) {
    *textured = api->CreateMultiGroupFrom(withTexture, kMaskNormals);
    if (*textured && effect) (*textured)->CloneVertexProgram(effect);
  }
  free_mesh(untextured);
  free_mesh(withTexture);
}

CObject3D* CFont3DManager::getChar(char c) {
  if (!glyphs[uint8_t(c)]) genChar(c, curve_steps, 2 * border);
  return glyphs[uint8_t(c)];
}

float CFont3DManager::advance_of(char c) {
  getChar(c);
  return advances[uint8_t(c)];
}

void CFont3DManager::genVBChar(char c) {
  if (!effects[0]) effects[0] = effect_holder(kGlyphEffect);
  CVertexBuffer** b = buffers[uint8_t(c)];
  if (b[0] || b[1]) return;
  if (CObject3D* m = getChar(c)) split(m, &b[0], &b[1], effects[0]);
}

void CFont3DManager::draw_glyph(char c, const CMatrix& world) {
  if (!api) return;
  api->LoadWorldMatrix(world);
  if (c == ' ') {
    getChar(c);
    return;
  }
  genVBChar(c);
  CVertexBuffer** b = buffers[uint8_t(c)];
  if (b[0]) {
    api->SetVertexBuffer(b[0]);
    api->DrawVertexBuffer();
  }
  if (b[1]) {
    textured_parameters(b[1]);
    api->SetVertexBuffer(b[1]);
    api->DrawVertexBuffer();
  }
}

void CFont3DManager::drawChar(char c, CMatrix world) { draw_glyph(c, world); }

void CFont3DManager::drawString(const char* s, CMatrix world) {
  float pen = 0;
  for (; *s; s++) {
    draw_glyph(*s, translation(pen) * world);
    pen += advances[uint8_t(*s)];
  }
}

void CFont3DManager::drawString_c(const char* s, CMatrix world) {
  float w = 0;
  for (const char* p = s; *p; p++) w += advance_of(*p);
  drawString(s, translation(-w / 2) * world);
}

void CFont3DManager::genString(const char* s) {
  CGenerator gen(GENERATOR_DEFAULT_VERTICES, GENERATOR_DEFAULT_FACES);
  release_text();
  float w = 0;
  for (const char* p = s; *p; p++) w += advance_of(*p);
  float pen = 0;
  CMatrix rotation;
  rotation.Id();
  for (const char* p = s; *p; p++) {
    CObject3D* m = *p == ' ' ? nullptr : getChar(*p);
    if (m) {
      const CMatrix t = translation(pen - w / 2);
      m->Calculate(&t, &rotation);
      gen.AddCalc(m);
    }
    pen += advances[uint8_t(*p)];
  }
  text = gen.pResObjet();
  if (text) text->BoundingCentered();
  if (!effects[1]) effects[1] = effect_holder(kGlyphEffect);
  if (!effects[2]) effects[2] = effect_holder(kEdgeEffect);
  if (!text || text->nFaces == 0) return;
  split(text, &text_buffers[0], &text_buffers[1], effects[1]);
  text_buffers[2] = new CVertexBuffer;
  text_buffers[2]->CreateDegeneratedEdgesDynamic(text);
  text_buffers[2]->CloneVertexProgram(effects[2]);
}

void CFont3DManager::drawPrecalc() {
  if (!api) return;
  if (text_buffers[0]) {
    api->SetVertexBuffer(text_buffers[0]);
    api->DrawVertexBuffer();
  }
  if (text_buffers[1]) {
    textured_parameters(text_buffers[1]);
    api->SetVertexBuffer(text_buffers[1]);
    api->DrawVertexBuffer();
  }
}

CVertexBuffer* CFont3DManager::getEdgesPrecalc() {
  CVertexBuffer* e = text_buffers[2];
  if (!e) return nullptr;
  e->setMatrixWorld("WORLD");
  e->setMatrixViewProj("VIEWPROJ");
  e->setFloat("decal", 0.0f);
  return e;
}
