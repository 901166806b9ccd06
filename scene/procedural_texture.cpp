// The procedural texture's program: LOOP sets alpha to 255 and calls the
// user's Color() and Bump(). Texts of any length are composed.
#include "scene/procedural_texture.h"

#include "scene/procedural_table.h"
#include "script/compiler/fault.h"

std::string ProceduralProgramText(const char* text) {
  std::string t =
      "{\nint col;\nint alpha;\nint height;\nfloat x,y,z;\nfloat u,v;\n\nvoid OPEN()\n{\n}\n\nvoid CLOSE()\n{\n}\n\n"
      "void LOOP()\n{\nalpha=255;\ncol=Color();\nheight=Bump();\n}\n\n";
  t += text ? text : "";
  t += "}\n";
  return t;
}

Procedural::~Procedural() { Free(); }

bool Procedural::Init(const char* text) {
  Free();
  if (!text || !CompileFormulaProgram(ProceduralProgramText(text), &program)) return false;
  Fonction* loop = program.fn_loop;
  auto global = [&](const char* name) -> Variable* {
    const int i = loop->QuelleVariableGlobale(name);
    return i >= 0 ? &loop->globals[i] : nullptr;
  };
  x = global("x"), y = global("y"), z = global("z"), col = global("col");
  height = global("height"), alpha = global("alpha"), u = global("u"), v = global("v");
  if (!x || !y || !z || !col || !height || !alpha || !u || !v) {
    program.Release();
    return false;
  }
  alphavar = &alpha->value_int;
  ready = true;
  return true;
}

int32_t Procedural::Eval(const CVector& position, const CVector2& uv) {
  if (!ready) return 0;
  x->value_float = position.x;
  y->value_float = position.y;
  z->value_float = position.z;
  u->value_float = uv.x;
  v->value_float = uv.y;
  alphavar = &alpha->value_int;
  RunFormulaLoop(program.fn_loop);
  return (int32_t)(((uint32_t)alpha->value_int << 24) + (uint32_t)col->value_int);
}

int Procedural::Bump() const { return ready ? (height->value_int & 0xFF) : 0; }

void Procedural::SetTexture(uint8_t* pixels, int w, int h) {
  textureraw = pixels;
  texturew = w;
  textureh = h;
}

void Procedural::SetBump(uint8_t* pixels, int w, int h) {
  bumpraw = pixels;
  bumpw = w;
  bumph = h;
}

void Procedural::Free() {
  if (ready) program.Release();
  ready = false;
  textureraw = nullptr;
  bumpraw = nullptr;
  alphavar = nullptr;
}
