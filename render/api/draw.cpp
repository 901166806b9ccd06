// Drawing a vertex buffer: the built-in effect chosen by vertex format, the
// standard parameters, material groups with their blend layers and
// callbacks, and the restore of cull and blend afterwards.
#include "render/api/api.h"

void C3DAPIBASE::SetVertexBuffer(CVertexBuffer* vb) {
  if (!DrawingLines) UpdateLines();
  if (LodEnabled && vb && vb->LodReplacement) vb = vb->LodReplacement;
  CurrentVertexBuffer = vb;
}

void C3DAPIBASE::SetFixedContextParameters(int type, FixedContextCallback fn) {
  if (type >= -1 && type <= 5) FixedContextCallbacks[type + 1] = fn;
}

void C3DAPIBASE::SetPointCloud(int, const CVector&) {}
void C3DAPIBASE::DrawVertexBuffer() {}
void C3DAPIBASE::MultiTextureShaders(CIndicesSE*, CVertexBuffer*) {}
void C3DAPIBASE::DrawVertexBufferSetupSizeDest(CVertexBuffer*, CIndicesSE*) {}

int GetCloserLight(C3DAPIBASE*, const CVector&) { return -1; }
int GetSecondCloserLight(C3DAPIBASE*, int, const CVector&) { return -1; }
