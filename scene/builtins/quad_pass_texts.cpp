// The effect texts of the quad passes: exposure, grey copy and the FSR
// sharpener and upscaler. Each draws one rectangle of the batched quads
// (position through PROJ, texture stage 0).
#include "scene/builtins/quad_pass_texts.h"

#include <cstdlib>

#include "foundation/log.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"

#define EXPOSURE_QUAD_HEAD                                                                                \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n" EXPOSURE_DEFINES      \
  "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n" \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n\t[SHADER]\n\t\tc = sample(0,Tex0);\n"                 \
  "\t\tt = c.xxxx * 0.3;\n\t\tt = t + c.yyyy * 0.6;\n\t\tt = t + c.zzzz * 0.1;\n"
#define EXPOSURE_QUAD_TAIL "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n"

#define EXPOSURE_DEFINES ""
// The texture's luminance 0.3 r + 0.6 g + 0.1 b as grey, alpha 1.
const char kQuadGrayscaleEffect[] = EXPOSURE_QUAD_HEAD "\t\tt.w = 1.0;\n\t\tOut = t;\n" EXPOSURE_QUAD_TAIL;
#undef EXPOSURE_DEFINES
#define EXPOSURE_DEFINES "\tPSVECTOR PARAM;\n"
// rgb += (PARAM.x + luminance^PARAM.y) rgb, clamped, alpha 1.
const char kQuadExposureEffect[] = EXPOSURE_QUAD_HEAD
    "\t\tt.x = pow(t.x, PARAM.y);\n\t\tt.x = t.x + PARAM.x;\n\t\tc = c + c * t.xxxx;\n"
    "\t\tc = saturate(c);\n\t\tc.w = 1.0;\n\t\tOut = c;\n" EXPOSURE_QUAD_TAIL;
#undef EXPOSURE_DEFINES

#define FSR_QUAD_HEAD                                                                                      \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n\tPSVECTOR RCAS;\n"     \
  FSR_DEFINES "[TECHNIQUE]\n\tFSR\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n"                     \
  "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n\t[SHADER]\n"
#define FSR_QUAD_TAIL "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n"

#define FSR_DEFINES ""
// The sharpener of the source at the destination's pixels.
const char kQuadRcasEffect[] = FSR_QUAD_HEAD "\t\tOut = fsrRCAS(RCAS.x,Tex0);\n" FSR_QUAD_TAIL;
// The upscaler, kept with its sizes (no pass draws with it).
const char kQuadEasuEffect[] = FSR_QUAD_HEAD "\t\tOut = fsrEASU(Tex0);\n" FSR_QUAD_TAIL;
#undef FSR_DEFINES
#define FSR_DEFINES "\tPSVECTOR PARAM;\n"
// The sharpener, then the exposure curve.
const char kQuadRcasExposureEffect[] = FSR_QUAD_HEAD
    "\t\tc = fsrRCAS(RCAS.x,Tex0);\n\t\tt = c.xxxx * 0.3;\n\t\tt = t + c.yyyy * 0.6;\n\t\tt = t + c.zzzz * 0.1;\n"
    "\t\tt.x = pow(t.x, PARAM.y);\n\t\tt.x = t.x + PARAM.x;\n\t\tc = c + c * t.xxxx;\n"
    "\t\tc = saturate(c);\n\t\tc.w = 1.0;\n\t\tOut = c;\n" FSR_QUAD_TAIL;
#undef FSR_DEFINES

#undef EXPOSURE_QUAD_HEAD
#undef EXPOSURE_QUAD_TAIL
#undef FSR_QUAD_HEAD
#undef FSR_QUAD_TAIL

CVertexBuffer* PassHolder(CVertexBuffer*& vb, const char* text) {
  if (!vb) {
    vb = new CVertexBuffer;
    vb->BasicEffect();
    if (const char* message = vb->SetVertexProgram(text)) {
      qor::log_text("effects", qor::LogLevel::Error, message);
      if (vb->Program && !vb->Program->translated) std::free(const_cast<char*>(message));
    }
  }
  return (vb->Type & VB_EFFECT) ? vb : nullptr;
}
