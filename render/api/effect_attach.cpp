#include "render/api/effect_attach.h"

#include <cstdlib>
#include <cstring>

#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/shader/vertexprogram.h"

CList<CShaderString*> AllocatedShaders;
int LOGING = 0;

const char* CVertexBuffer::SetVertexProgram(const char*, int) { return "ERROR SHADER"; }
void CVertexBuffer::CloneVertexProgram(CVertexBuffer*) {}

void CVertexBuffer::ReleaseEffect() {
  if (!SharesProgram && Program) {
    if (RenderBackEndAlive()) MTLFreeProgramVertexBuffer(Sync());
    Program->Free();
    delete Program;
  }
  Program = nullptr;
  mtl.program = nullptr;
  mtl.effect_slot = -1;
}

CShaderString* IsSameShader(const char*, int) { return nullptr; }
CShaderString* RegisterShader(const char*, int, CVertexBuffer*) { return nullptr; }
void MigrateShader(CVertexBuffer*) {}
void UnregisterShader(CVertexBuffer*) {}
void SuppressShader(CVertexBuffer*) {}
void ErrorManagement(CVertexProgram*, const char*, char* out) { out[0] = 0; }
int LineDebugReadShader(const char*, const char*) { return -1; }
int LineDebugReadShaderXX(const char*, const char*, int) { return -1; }
int LineDebugReadShader2(const char*, const char*, int) { return -1; }
int LineDebugCompileVP(const char*, CVertexProgram*, int, const char*) { return -1; }
void PlusMoinsEgalCase(const char*, char*) {}
int GetNumberLines(const char*) { return 0; }
int GetNumberLinesFrom(const char*, int) { return 0; }
int LineBug(const char*) { return -1; }
char* addlineinfo(const char*, int) { return nullptr; }
char* str_vb_parse(const char*, int*) { return nullptr; }
