#pragma once
// Effect attachment: the registry of translated effect texts shared between
// vertex buffers, and the tools that turn a translation error into a message
// naming the line of the effect text at fault.
#include <cstdint>

#include "foundation/list.h"

class CVertexBuffer;
class CVertexProgram;

// One translated text, its owner (which holds the program) and its users.
struct CShaderString {
  char* text = nullptr;  // malloc'ed, freed with the entry
  CVertexBuffer* owner = nullptr;
  CList<CVertexBuffer*> users;
  int32_t length = 0;
  ~CShaderString();
};

extern CList<CShaderString> AllocatedShaders;
// The render API's debug-log switch: messages also go to LIB3DLog when set.
extern int LOGING;

// The entry of that text, null when none.
CShaderString* IsSameShader(const char* text, int length);
CShaderString* RegisterShader(const char* text, int length, CVertexBuffer* owner);
// The first user becomes the owner, or the entry goes when there is none.
void MigrateShader(CVertexBuffer* owner);
void UnregisterShader(CVertexBuffer* user);
void SuppressShader(CVertexBuffer* owner);

// Parameter records of a freshly translated program: the first-letter cache
// and the matrix-array parameter of the buffer.
void BuildParameterCache(CVertexBuffer* vb);
// Deletes the program's parameter records (the buffer that frees the program).
void FreeParameterRecords(CVertexProgram* program);

// The message for the program's error report, 128 bytes in out.
void ErrorManagement(CVertexProgram* program, const char* text, char* out);
// 0-based line of the text holding the statement, -1 when none.
int LineDebugReadShader(const char* text, const char* statement);
int LineDebugReadShaderXX(const char* text, const char* statement, int from);
int LineDebugReadShader2(const char* text, const char* statement, int pass);
int LineDebugCompileVP(const char* text, CVertexProgram* program, int line, const char* output);
// X=X+E becomes X+=E in out (which starts as a copy of the statement).
void PlusMoinsEgalCase(const char* statement, char* out);
int GetNumberLines(const char* text);
int GetNumberLinesFrom(const char* text, int n);
int LineBug(const char* text);
// A malloc'ed copy with CR LF line ends and, when numbered, "0001\t" prefixes.
char* addlineinfo(const char* text, int numbered);
// The line at *pos without its newline (a shared buffer sized to the line);
// null at the end.
char* str_vb_parse(const char* text, int* pos);
