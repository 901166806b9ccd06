#include <cstdlib>
#include <cstring>

#include "render/api/api.h"
#include "render/shader/vertexprogram.h"

ShaderElement::ShaderElement() {
  matrix.Id();
  for (CMatrix& m : matrices) m.Id();
}

void CVertexBuffer::setMatrix(const char*, const CMatrix&) {}
void CVertexBuffer::setMatrixArrayElement(const char*, int, const CMatrix&) {}
void CVertexBuffer::setVector4(const char*, const CVector4&) {}
void CVertexBuffer::setVector4ArrayElement(const char*, int, const CVector4&) {}
void CVertexBuffer::setVectorArrayElement(const char*, int, const CVector&) {}
void CVertexBuffer::setRGB(const char*, const CRGBA&) {}
void CVertexBuffer::setRGB(const char*, float, float, float) {}
void CVertexBuffer::setRGBA(const char*, float, float, float, float) {}
void CVertexBuffer::setPoint(const char*, const CVector&) {}
void CVertexBuffer::setFloat(const char*, float) {}
void CVertexBuffer::setMatrixWorld(const char*) {}
void CVertexBuffer::setMatrixViewProj(const char*) {}
void CVertexBuffer::setMatrixViewProjTex(const char*) {}
void CVertexBuffer::setMatrixWorldViewProj(const char*) {}
void CVertexBuffer::setTexture(const char*, int) {}
void CVertexBuffer::setTextureVS(const char*, int) {}
void CVertexBuffer::setLightmap(const char*, int) {}
void CVertexBuffer::setTextureAssociation(const char*, int) {}
void CVertexBuffer::resetAssignation() {}
void CVertexBuffer::ResetVariablesVertexProgram() {}
ShaderElement* CVertexBuffer::getName(const char*) { return nullptr; }

int VertexProgramDefinedVar(CVertexBuffer*, const char*) { return 0; }

void CContextEffectParameters::reset() {}
int CContextEffectParameters::registerName(char*) { return -1; }
bool CContextEffectParameters::update(CVertexBuffer*, int, int, int) { return true; }
