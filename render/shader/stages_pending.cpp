// Stage naming and the per-pass vertex and pixel stage compilers are built
// with the stage headers and the Metal function assembly. Until they land, a
// pass of a translated effect produces no stage code; the driver, the
// declarations and the prepared section texts are complete without them.
#include "render/shader/vertexprogram.h"

void CVertexProgram::setIO(int32_t) {}
void CVertexProgram::compile_vertex_stage(int, int32_t) {}
void CVertexProgram::compile_pixel_stage(int) {}
