#pragma once
// One pixel of a scene texture read or painted under texture coordinates
// wrapped into the image. A slot outside the texture table, a slot without
// pixels or a coordinate that is not finite does nothing.
class QOR;
struct CVertex;

// r, g, b of the pixel under (u, v) of texture n; left as they are when
// nothing is read.
void ColorTex(QOR& s, int n, float u, float v, int* r, int* g, int* b);
// The low bytes of r, g, b and 255 into the pixel under the vertex's
// texture coordinates. The texture's render copy is not refreshed.
void SetTex(QOR& s, int n, int r, int g, int b, const CVertex* vertex);
